#include "web/web_api.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "shell/ui_text.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "base/unicode_text.h"
#include "core/bulk_scale.h"
#include "core/drop_file.h"
#include "core/rates.h"
#include "items/equipment_request.h"
#include "items/item_db.h"
#include "scripts/script_matcher.h"
#include "scripts/script_templates.h"
#include "versions/version_manager.h"
#include "web/web_page.h"
#include "web/web_servers.h"

namespace fs = std::filesystem;

namespace lzk {

namespace {

constexpr const char* NEED_LOGIN = "未登录";
constexpr const char* EXPIRED = "登录已过期，请重新登录";
constexpr const char* NO_VERSION = "未选择版本";

// A failure a handler reports as the 500 reply; its text holds no paths.
struct WebFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A name from a request that may not be joined to a folder.
struct BadName {
  std::string name;
};

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

WebReply json_reply(const Json& j, int status = 200) {
  WebReply r;
  r.status = status;
  r.body = dump(j);
  return r;
}

Json refusal(const std::string& msg) {
  Json j = Json::object();
  j["ok"] = false;
  j["msg"] = msg;
  return j;
}

Json ok_obj() {
  Json j = Json::object();
  j["ok"] = true;
  return j;
}

// A request field as text: missing, null or empty gives the default.
std::string text_of(const Json& req, const char* key, const std::string& def = "") {
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return def;
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    return s.empty() ? def : s;
  }
  if ((it->is_array() || it->is_object()) && it->empty()) return def;
  return dump(*it);
}

// The text of a value inside a row or map (numbers as written).
std::string value_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return dump(v);
}

std::optional<double> to_double(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_string()) {
    std::string s(trim(v.get<std::string>()));
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

// The whole number in a field; none for anything else.
std::optional<long long> whole_number(const Json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::floor(d) == d && std::abs(d) < 1e15) return static_cast<long long>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    std::string s(trim(v.get<std::string>()));
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    long long n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return n;
  }
  return std::nullopt;
}

std::string hex_of(const unsigned char* p, size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

// Sessions are keyed by a hash of the token, so a lookup compares hashes and
// never the secret itself.
std::string token_key(const std::string& token) {
  unsigned char h[crypto_generichash_BYTES];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  return hex_of(h, sizeof h);
}

std::optional<std::string> decode_b64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

struct FileCount {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t drops = 0;
};

}  // namespace

std::string reduce_name(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string content_disposition(std::string_view name) {
  std::string ascii, encoded;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '-' || c == '_';
    ascii.push_back(plain ? static_cast<char>(c) : '_');
    if (plain) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

std::string web_auto_recycle_script(const std::string& npc, const std::string& quality, const std::string& reward,
                                    bool enabled, const std::vector<std::vector<std::string>>& rows) {
  const std::string reward_name = reward == "CREDITPOINT" ? "元宝" : reward == "DIAMOND" ? "金刚石" : "金币";
  const std::string state = enabled ? "已开启" : "已关闭";
  const std::string bar = "; ============================================";
  std::vector<std::string> l = {bar,
                                "; 自动回收NPC：" + npc,
                                "; 最低品质：" + quality + "，奖励类型：" + reward_name + "，默认状态：" + state,
                                bar,
                                "[@main]",
                                "#IF",
                                "#SAY",
                                "欢迎来到" + npc + "！\\",
                                "我可以帮你自动回收背包中的装备。\\",
                                "当前状态：" + state + "\\",
                                "最低回收品质：【" + quality + "】\\",
                                "已配置自动回收装备：" + std::to_string(rows.size()) + "件\\",
                                "\\",
                                "<开启自动回收/@on>\\",
                                "<关闭自动回收/@off>\\",
                                "<立即回收/@now>\\",
                                "<离开/@exit>",
                                "#ACT",
                                "",
                                "[@on]",
                                "#IF",
                                "#ACT",
                                "SENDMSG 5 自动回收已开启！",
                                "#SAY",
                                "自动回收已开启！\\",
                                "<返回/@main>",
                                "",
                                "[@off]",
                                "#IF",
                                "#ACT",
                                "SENDMSG 5 自动回收已关闭",
                                "#SAY",
                                "自动回收已关闭。\\",
                                "<返回/@main>",
                                "",
                                "[@now]",
                                "#IF",
                                "#ACT",
                                "#SAY",
                                "正在自动回收背包中达到【" + quality + "】品质的装备...\\"};
  if (!rows.empty()) {
    l.push_back("===== 自动回收装备清单 =====");
    static const char* units[] = {"金币", "元宝", "金刚石", "声望", "经验"};
    for (const auto& row : rows) {
      std::string rewards;
      for (size_t i = 0; i < 5; ++i) {
        const std::string& v = row[i + 1];
        std::string s(trim(v));
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) s = s[0] == '-' ? "-" + s.substr(1) : s.substr(1);
        long long n = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (s.empty() || ec != std::errc() || p != s.data() + s.size()) break;
        if (n > 0) rewards += (rewards.empty() ? "" : "+") + v + units[i];
      }
      l.push_back(row[0] + " → " + (rewards.empty() ? "无奖励" : rewards) + "\\");
    }
    l.push_back("==========================");
  }
  for (const char* s : {"\\", "<返回/@main>", "", "[@exit]", "#ACT", "CLOSE"}) l.push_back(s);
  std::string out;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i) out += '\n';
    out += l[i];
  }
  return out;
}

std::shared_ptr<std::mutex> PathLocks::lock_for(const fs::path& path) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string key = path.lexically_normal().string();
  auto& slot = locks_[key];
  if (auto m = slot.lock()) return m;
  auto m = std::make_shared<std::mutex>();
  slot = m;
  if (locks_.size() > 4096) {
    for (auto it = locks_.begin(); it != locks_.end();) it = it->second.expired() ? locks_.erase(it) : std::next(it);
  }
  return m;
}

struct WebApi::Impl {
  const std::atomic<double>* listing_max_age = nullptr;
  double max_age() const { return listing_max_age ? listing_max_age->load() : 1.0; }
  fs::path base;
  std::shared_ptr<AccountStore> accounts;
  mutable std::mutex sessions_mu;
  std::map<std::string, std::pair<std::string, double>> sessions;  // token hash → (operator, valid until)
  std::mutex counts_mu;
  std::map<std::string, FileCount> counts;
  // The last file list of each folder, kept while the folder's own time is
  // unchanged (every write here replaces or removes a file by name) and for
  // at most a second (a file changed in place by another program).
  struct Listing {
    int64_t dir_mtime_ns = 0;
    std::chrono::steady_clock::time_point made;
    bool refreshing = false;
    Json files;
  };
  std::mutex listings_mu;
  std::map<std::string, Listing> listings;
  uint64_t listing_gen = 0;  // moves with every write to an upload folder
  PathLocks locks;

  // ------------------------------------------------------------ sessions
  std::string new_token(const std::string& op, double now) {
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    std::string token = hex_of(raw, sizeof raw);
    std::lock_guard<std::mutex> lock(sessions_mu);
    sessions[token_key(token)] = {op, now + TOKEN_LIFETIME};
    return token;
  }

  // The operator, or the refusal message in `msg`.
  std::optional<std::string> session(const std::string& token, double now, std::string& msg) {
    if (token.empty()) {
      msg = NEED_LOGIN;
      return std::nullopt;
    }
    const std::string key = token_key(token);
    std::pair<std::string, double> entry;
    {
      std::lock_guard<std::mutex> lock(sessions_mu);
      auto it = sessions.find(key);
      if (it == sessions.end()) {
        msg = EXPIRED;
        return std::nullopt;
      }
      entry = it->second;
    }
    if (now > entry.second) {
      std::lock_guard<std::mutex> lock(sessions_mu);
      sessions.erase(key);
      msg = EXPIRED;
      return std::nullopt;
    }
    return entry.first;
  }

  // ------------------------------------------------------------ upload folder
  fs::path folder(const std::string& op) const {
    fs::path dir = base / "web_uploads" / op;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
  }

  // A request's name reduced to one safe component; throws BadName.
  static std::string safe_name(std::string_view raw) {
    std::string name = reduce_name(raw);
    if (!is_safe_component(name) || name.front() == '.') throw BadName{name};
    return name;
  }

  int64_t drop_count(const fs::path& p, uint64_t size, int64_t mtime) {
    const std::string key = p.string();
    {
      std::lock_guard<std::mutex> lock(counts_mu);
      auto it = counts.find(key);
      if (it != counts.end() && it->second.size == size && it->second.mtime_ns == mtime) return it->second.drops;
    }
    int64_t n = 0;
    try {
      DropFile f(key);
      f.load();
      n = static_cast<int64_t>(f.count_drops());
    } catch (const std::exception&) {
      n = 0;
    }
    std::lock_guard<std::mutex> lock(counts_mu);
    if (counts.size() > 200000) counts.clear();
    counts[key] = {size, mtime, n};
    return n;
  }

  // Every write to an upload folder drops the kept lists: the folder's time
  // may not move between two writes in the same clock tick.
  void forget_listings() {
    std::lock_guard<std::mutex> lock(listings_mu);
    listings.clear();
    ++listing_gen;
  }

  Json list_files(const std::string& op) {
    fs::path dir = folder(op);
    struct stat dst {};
    const bool dir_ok = ::stat(dir.c_str(), &dst) == 0;
    const int64_t dir_mtime = static_cast<int64_t>(dst.st_mtim.tv_sec) * 1000000000 + dst.st_mtim.tv_nsec;
    const auto now = std::chrono::steady_clock::now();
    uint64_t gen = 0;
    if (dir_ok) {
      std::lock_guard<std::mutex> lock(listings_mu);
      gen = listing_gen;
      auto it = listings.find(dir.string());
      if (it != listings.end() && it->second.dir_mtime_ns == dir_mtime) {
        Listing& l = it->second;
        // One request reads the folder again; the others meanwhile get the
        // list that is at most a second old.
        const double age = std::chrono::duration<double>(now - l.made).count();
        if (age < max_age() || l.refreshing) return l.files;
        l.refreshing = true;
      }
    }
    Json files;
    try {
      files = read_listing(dir);
    } catch (...) {
      std::lock_guard<std::mutex> lock(listings_mu);
      listings.erase(dir.string());
      throw;
    }
    if (dir_ok) {
      std::lock_guard<std::mutex> lock(listings_mu);
      // A write since this read began makes the list not worth keeping.
      if (gen == listing_gen) listings[dir.string()] = {dir_mtime, now, false, files};
    }
    return files;
  }

  Json read_listing(const fs::path& dir) {
    // One directory handle and one stat per entry, relative to it: the file
    // list is asked for with every page view.
    struct Entry {
      std::string name;
      uint64_t size;
      int64_t mtime_ns;
    };
    std::vector<Entry> entries;
    if (DIR* d = ::opendir(dir.c_str())) {
      const int fd = ::dirfd(d);
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' || e->d_name[0] == '\0') continue;
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        entries.push_back({e->d_name, static_cast<uint64_t>(st.st_size),
                           static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
      }
      ::closedir(d);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    Json files = Json::array();
    for (const auto& en : entries) {
      Json e = Json::object();
      e["name"] = en.name;
      e["drops"] = drop_count(dir / en.name, en.size, en.mtime_ns);
      e["size"] = en.size;
      files.push_back(std::move(e));
    }
    return files;
  }

  Json with_files(Json j, const std::string& op) {
    j["files"] = list_files(op);
    return j;
  }

  // ------------------------------------------------------------ GET
  WebReply get(const WebRequest& req, double now) {
    const std::string& p = req.path;
    if (p == "/" || p == "/index.html" || p == "/web") {
      WebReply r;
      r.content_type = "text/html; charset=utf-8";
      r.body = std::string(web_page());
      return r;
    }
    static const std::vector<std::string> known = {"/api/me",       "/api/dash",     "/api/monfiles", "/api/monfile",
                                                   "/api/download", "/api/templates", "/api/items",   "/api/versions",
                                                   "/api/ports",    "/api/servers",  "/api/ui"};
    if (std::find(known.begin(), known.end(), p) == known.end()) return json_reply(refusal("未知接口"), 404);
    std::string msg;
    auto op = session(req.token, now, msg);
    if (!op) {
      if (p == "/api/download") {
        WebReply r;
        r.status = 403;
        r.content_type = "text/plain; charset=utf-8";
        r.body = "forbidden";
        return r;
      }
      Json j = Json::object();
      j["need_login"] = true;
      if (p == "/api/me") j["msg"] = msg;
      return json_reply(j);
    }
    auto q = [&](const char* key) {
      auto it = req.query.find(key);
      return it == req.query.end() ? std::string() : it->second;
    };
    if (p == "/api/me") {
      Json j = ok_obj();
      j["user"] = Json::object({{"username", *op}});
      return json_reply(j);
    }
    if (p == "/api/dash" || p == "/api/monfiles") return json_reply(with_files(ok_obj(), *op));
    if (p == "/api/monfile") {
      std::string name;
      try {
        name = safe_name(q("name"));
      } catch (const BadName& b) {
        return json_reply(refusal("文件名不合法：" + b.name));
      }
      fs::path path = folder(*op) / name;
      if (!is_regular(path)) return json_reply(refusal("文件不存在"));
      Json j = ok_obj();
      try {
        j["content"] = read_text(path).text;
      } catch (const FileError& e) {
        throw WebFailure(std::string("无法读取文件：") + e.what());
      }
      return json_reply(j);
    }
    if (p == "/api/download") {
      std::string name;
      try {
        name = safe_name(q("name"));
      } catch (const BadName& b) {
        return json_reply(refusal("文件名不合法：" + b.name), 400);
      }
      fs::path path = folder(*op) / name;
      WebReply r;
      if (!is_regular(path)) {
        r.status = 404;
        r.content_type = "text/plain; charset=utf-8";
        r.body = "not found";
        return r;
      }
      try {
        r.body = read_bytes(path, 256ull * 1024 * 1024);
      } catch (const FileError&) {
        r.body.clear();
      }
      r.content_type = "application/octet-stream";
      r.no_store = false;
      r.headers.push_back({"Content-Disposition", content_disposition(name)});
      return r;
    }
    if (p == "/api/templates") {
      Json j = ok_obj();
      Json t = Json::array();
      for (const auto& tpl : SCRIPT_TEMPLATES) {
        Json params = Json::array();
        for (const auto& prm : tpl.params) params.push_back(Json::array({prm.key, prm.label, prm.def}));
        t.push_back(Json::object({{"name", tpl.name}, {"category", tpl.category}, {"desc", tpl.desc}, {"params", params}}));
      }
      j["templates"] = t;
      Json s = Json::array();
      for (const auto& sc : SCHEMES) s.push_back(sc.to_json());
      j["schemes"] = s;
      return json_reply(j);
    }
    if (p == "/api/items") {
      ItemDB db(base, *op);
      Json j = ok_obj();
      j["items"] = db.items();
      return json_reply(j);
    }
    if (p == "/api/versions") {
      VersionManager vm(base / "versions.json");
      Json j = ok_obj();
      Json list = Json::array();
      for (const auto& rec : vm.versions()) list.push_back(version_record_json(rec));
      j["versions"] = list;
      j["current"] = vm.get_current() ? Json(vm.current_name()) : Json(nullptr);
      return json_reply(j);
    }
    if (p == "/api/ports") {
      VersionManager vm(base / "versions.json");
      Json j = ok_obj();
      Json ports = Json::array();
      const VersionRecord* rec = vm.get_current();
      if (!rec) {
        j["ports"] = ports;
        j["info"] = NO_VERSION;
        return json_reply(j);
      }
      for (const auto& e : VersionManager::read_ports(*rec)) ports.push_back(Json::array({e.key, e.line, e.value}));
      j["ports"] = ports;
      std::string info = "版本：【" + rec->name + "】 " + rec->engine + "\n路径：" + rec->path +
                         "\n配置文件：" + rec->config.value_or("未找到") + "\n地图文件：" +
                         rec->mapinfo.value_or("未找到") + "\nNPC文件：" + rec->npcs.value_or("未找到");
      if (rec->mapinfo) info += "\n地图数量：" + std::to_string(VersionManager::read_maps(*rec).size());
      j["info"] = info;
      return json_reply(j);
    }
    if (p == "/api/servers") return json_reply(web_servers_list(Json::object(), *op));
    // "/api/ui"
    Json j = ok_obj();
    Json items = Json::array();
    for (const auto& [k, cur, def] : UITextManager::instance().all_items()) items.push_back(Json::array({k, cur, def}));
    j["items"] = items;
    return json_reply(j);
  }

  // ------------------------------------------------------------ POST
  WebReply post(const WebRequest& req, double now) {
    Json body = Json::object();
    if (is_json_type(req.content_type) && !req.body.empty()) {
      Json parsed = Json::parse(req.body, nullptr, false);
      if (!parsed.is_discarded()) body = std::move(parsed);
    }
    const std::string& p = req.path;
    if (p == "/api/login") {
      if (!body.is_object()) throw WebFailure("请求内容应为 JSON 对象");
      std::string u(trim(text_of(body, "u")));
      std::string pw = text_of(body, "p");
      LoginCheck c = accounts->check(u, pw, now);
      if (!c.ok) return json_reply(refusal(c.msg));
      Json j = ok_obj();
      j["token"] = new_token(c.name, now);
      j["user"] = Json::object({{"username", c.name}});
      return json_reply(j);
    }
    if (p == "/api/logout") {
      if (!req.token.empty()) {
        std::lock_guard<std::mutex> lock(sessions_mu);
        sessions.erase(token_key(req.token));
      }
      return json_reply(ok_obj());
    }
    std::string msg;
    auto op = session(req.token, now, msg);
    if (!op) {
      Json j = Json::object();
      j["need_login"] = true;
      j["msg"] = msg;
      return json_reply(j);
    }
    if (!body.is_object()) throw WebFailure("请求内容应为 JSON 对象");
    try {
      Json out = post_op(p, body, *op);
      if (out.is_null()) return json_reply(refusal("未知接口"), 404);
      return json_reply(out);
    } catch (const BadName& b) {
      return json_reply(refusal("文件名不合法：" + b.name));
    }
  }

  static bool is_json_type(std::string_view ct) {
    std::string t(trim(ct.substr(0, ct.find(';'))));
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "application/json";
  }

  Json post_op(const std::string& p, const Json& body, const std::string& op) {
    if (p == "/api/mon_upload") return mon_upload(body, op);
    if (p == "/api/mon_delete") {
      std::string name = safe_name(text_of(body, "name"));
      fs::path path = folder(op) / name;
      auto lock = locks.lock_for(path);
      std::lock_guard<std::mutex> guard(*lock);
      std::error_code ec;
      if (is_regular(path)) {
        fs::remove(path, ec);
        forget_listings();
      }
      return with_files(ok_obj(), op);
    }
    if (p == "/api/mon_adjust") return mon_adjust(body, op);
    if (p == "/api/gen_template") return gen_template(body);
    if (p == "/api/smart_script") {
      std::string desc = text_of(body, "desc");
      if (trim(desc).empty()) return refusal("请描述需求");
      DescScript d = generate_script_from_desc(desc);
      if (!d.script) return refusal("请描述需求");
      Json j = ok_obj();
      j["script"] = *d.script;
      j["note"] = d.note;
      return j;
    }
    if (p == "/api/equip_gen") return equip_gen(body);
    if (p == "/api/items_op") return items_op(body, op);
    if (p == "/api/version_add" || p == "/api/version_del" || p == "/api/version_select" || p == "/api/ports_save" ||
        p == "/api/map_add" || p == "/api/npc_add") {
      return version_op(p, body);
    }
    if (p == "/api/server_add") return web_server_add(body, op);
    if (p == "/api/server_del") return web_server_del(body, op);
    if (p == "/api/server_test") return web_server_test(body, op);
    if (p == "/api/ftp_upload") return web_ftp_upload(body, op);
    if (p == "/api/ui_save" || p == "/api/ui_reset") {
      if (!accounts->is_admin(op)) return refusal("需要管理员权限");
      auto lock = locks.lock_for(base / "ui_text.json");
      std::lock_guard<std::mutex> guard(*lock);
      if (p == "/api/ui_reset") {
        Json j = Json::object();
        Result r = UITextManager::instance().reset_all();
        j["ok"] = r.ok;
        if (!r.ok) j["msg"] = "恢复默认失败：" + r.message;
        return j;
      }
      std::map<std::string, std::string> texts;
      if (auto it = body.find("texts"); it != body.end() && it->is_object()) {
        for (const auto& [k, v] : it->items()) texts[k] = value_text(v);
      }
      // Only the texts sent are put into the stored document, read again
      // first: what another operator saved meanwhile stays.
      bool ok = UITextManager::instance().save_changes(texts).ok;
      Json j = Json::object();
      j["ok"] = ok;
      j["msg"] = ok ? "已保存并在线生效" : "保存失败";
      return j;
    }
    return Json();
  }

  Json mon_upload(const Json& body, const std::string& op) {
    auto it = body.find("files");
    if (it == body.end() || !it->is_array() || it->empty()) return refusal("没有文件");
    // Every name is checked before anything is written.
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    for (const auto& f : *it) {
      if (!f.is_object()) throw WebFailure("files 中有一项不是对象");
      std::string raw = text_of(f, "name");
      std::string name = raw.empty() ? "file.txt" : safe_name(raw);
      files.push_back({name, decode_b64(text_of(f, "content_b64"))});
    }
    fs::path dir = folder(op);
    for (const auto& [name, bytes] : files) {
      fs::path path = dir / name;
      auto lock = locks.lock_for(path);
      std::lock_guard<std::mutex> guard(*lock);
      std::error_code ec;
      const auto type = fs::symlink_status(path, ec).type();
      if (type != fs::file_type::not_found && type != fs::file_type::regular) {
        throw WebFailure("无法写入文件：" + name);
      }
      // Content that does not decode never replaces a file already there.
      if (!bytes && type == fs::file_type::regular) continue;
      try {
        write_file_atomic(path, bytes ? *bytes : std::string());
        forget_listings();
      } catch (const FileError& e) {
        throw WebFailure("无法写入文件 " + name + "：" + e.what());
      }
    }
    return with_files(ok_obj(), op);
  }

  Json mon_adjust(const Json& body, const std::string& op) {
    std::vector<std::string> names;
    if (auto it = body.find("names"); it != body.end() && it->is_array()) {
      for (const auto& n : *it) {
        std::string t = value_text(n);
        if (!t.empty()) names.push_back(safe_name(t));
      }
    }
    if (names.empty()) return refusal("请先勾选文件");
    const std::string mode = text_of(body, "mode", "global");
    const std::string keyword = text_of(body, "keyword");
    Json mult = 1;
    if (auto it = body.find("mult"); it != body.end()) mult = *it;
    const std::optional<double> factor = to_double(mult);
    fs::path dir = folder(op);
    Json results = Json::array();
    for (const auto& name : names) {
      fs::path path = dir / name;
      auto lock = locks.lock_for(path);
      std::lock_guard<std::mutex> guard(*lock);
      if (!is_regular(path)) continue;
      DropFile f(path.string());
      try {
        f.load();
      } catch (const std::exception& e) {
        return refusal("调整失败：" + name + "：" + e.what());
      }
      if (f.binary()) return refusal("调整失败：" + name + " 不是文本文件（含 NUL 字节）");
      int64_t changed = 0;
      if (mode == "keyword") {
        if (!keyword.empty() && factor) {
          std::vector<size_t> rows;
          for (size_t i = 0; i < f.lines.size(); ++i) {
            const DropLine& l = f.lines[i];
            if (l.is_drop() && l.item().find(keyword) != std::string_view::npos) rows.push_back(i);
          }
          changed = scale_file_lines(f, rows, *factor);
        }
      } else if (mode == "tier" && mult.is_object()) {
        Scheme s;
        for (size_t i = 0; i < TIER_KEYS.size(); ++i) {
          auto v = mult.find(std::string(TIER_KEYS[i]));
          std::optional<double> m = v == mult.end() ? std::optional<double>(1.0) : to_double(*v);
          s.mult[i] = m.value_or(1.0);
        }
        changed = apply_scheme(f, s);
      } else if (factor) {
        changed = scale_file(f, *factor);
      }
      try {
        f.save();
        forget_listings();
      } catch (const std::exception& e) {
        return refusal("调整失败：" + name + "：" + e.what());
      }
      results.push_back(Json::object({{"name", name}, {"changed", changed}, {"drops", f.count_drops()}}));
    }
    Json j = ok_obj();
    j["results"] = results;
    return with_files(j, op);
  }

  static Json gen_template(const Json& body) {
    long long index = 0;
    if (auto it = body.find("index"); it != body.end() && !it->is_null() && !(it->is_string() && it->get_ref<const std::string&>().empty())) {
      auto n = whole_number(*it);
      if (!n) return refusal("模板不存在");
      index = *n;
    }
    if (index < 0 || index >= static_cast<long long>(SCRIPT_TEMPLATES.size())) return refusal("模板不存在");
    const ScriptTemplate& tpl = SCRIPT_TEMPLATES[static_cast<size_t>(index)];
    ScriptParams params;
    const Json* given = nullptr;
    if (auto it = body.find("params"); it != body.end() && it->is_object()) given = &*it;
    for (const auto& prm : tpl.params) {
      if (given && given->contains(prm.key)) {
        params[prm.key] = value_text((*given)[prm.key]);
      } else {
        params[prm.key] = prm.def;
      }
    }
    Json j = ok_obj();
    try {
      j["script"] = generate_template(tpl, params);
    } catch (const std::exception& e) {
      return refusal(std::string("生成失败：") + e.what());
    }
    return j;
  }

  static Json equip_gen(const Json& body) {
    const std::string kind = text_of(body, "kind");
    if (kind != "recycle" && kind != "auto" && kind != "compose") return refusal("未知装备类型");
    const std::string npc = text_of(body, "npc", "NPC");
    Json j = ok_obj();
    if (kind == "auto") {
      std::vector<std::vector<std::string>> rows;
      if (auto it = body.find("items"); it != body.end() && it->is_array()) {
        for (const auto& row : *it) {
          if (!row.is_array() || row.size() < 6) throw WebFailure("自动回收每行至少需要 6 个值");
          std::vector<std::string> r;
          for (const auto& v : row) r.push_back(value_text(v));
          rows.push_back(std::move(r));
        }
      }
      bool enabled = true;
      if (auto it = body.find("enabled"); it != body.end()) {
        const Json& e = *it;
        enabled = e.is_boolean() ? e.get<bool>()
                  : e.is_null()  ? false
                  : e.is_number() ? e.get<double>() != 0
                  : e.is_string() ? !e.get_ref<const std::string&>().empty()
                                  : !e.empty();
      }
      j["script"] = web_auto_recycle_script(npc, text_of(body, "quality", "稀有"), text_of(body, "reward", "GOLD"),
                                            enabled, rows);
      return j;
    }
    Json req = Json::object();
    req["kind"] = kind;
    req["npc"] = npc;
    if (auto it = body.find("items"); it != body.end()) req["items"] = *it;
    EquipmentScript s = generate_equipment_request(req);
    if (!s.ok) throw WebFailure(s.msg);
    j["script"] = s.script;
    return j;
  }

  Json items_op(const Json& body, const std::string& op) {
    const std::string what = text_of(body, "op");
    if (what != "add" && what != "import" && what != "reset") return refusal("未知操作");
    auto lock = locks.lock_for(base / ("items_" + op + ".json"));
    std::lock_guard<std::mutex> guard(*lock);
    ItemDB db(base, op);
    if (!db.refused().empty()) return refusal(db.refused());
    Json j = ok_obj();
    Result saved = Result::done();
    if (what == "add") {
      saved = db.add(text_of(body, "name")).saved;
    } else if (what == "import") {
      const std::string text = text_of(body, "names");
      int added = 0;
      size_t pos = 0;
      while (pos <= text.size()) {
        size_t nl = text.find_first_of("\r\n", pos);
        std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
        if (auto name = _parse_item_line(line)) added += db.add(*name, false).changed ? 1 : 0;
        if (nl == std::string::npos) break;
        pos = nl + ((text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n') ? 2 : 1);
      }
      saved = db.save();
      j["added"] = added;
    } else {
      saved = db.reset();
    }
    if (!saved.ok) {
      j["ok"] = false;
      j["msg"] = saved.message;
    }
    j["items"] = db.items();
    return j;
  }

  Json version_op(const std::string& p, const Json& body) {
    auto lock = locks.lock_for(base / "versions.json");
    std::lock_guard<std::mutex> guard(*lock);
    VersionManager vm(base / "versions.json");
    if (p == "/api/version_add") {
      AddVersionResult r = vm.add_version(text_of(body, "path"));
      if (!r.ok || !r.record) return refusal(r.message);
      Json j = ok_obj();
      j["ver"] = Json::object({{"name", r.record->name}, {"engine", r.record->engine}});
      j["msg"] = r.message;
      return j;
    }
    if (p == "/api/version_del") {
      (void)vm.remove_version(text_of(body, "name"));
      return ok_obj();
    }
    if (p == "/api/version_select") {
      (void)vm.set_current(text_of(body, "name"));
      return ok_obj();
    }
    const VersionRecord* rec = vm.get_current();
    if (!rec) return refusal(NO_VERSION);
    if (p == "/api/ports_save") {
      Json msgs = Json::array();
      bool all = true;
      if (auto it = body.find("ports"); it != body.end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) {
          Result r = VersionManager::write_port(*rec, key, value_text(value));
          all = all && r.ok;
          msgs.push_back(r.message);
        }
      }
      Json j = Json::object();
      j["ok"] = all;
      j["msgs"] = msgs;
      return j;
    }
    Result r;
    if (p == "/api/map_add") {
      r = VersionManager::add_map(*rec, text_of(body, "id"), text_of(body, "name"), text_of(body, "params"));
    } else {
      r = VersionManager::add_npc(*rec, {text_of(body, "name"), text_of(body, "map", "0"), text_of(body, "x", "0"),
                                         text_of(body, "y", "0"), text_of(body, "script"), text_of(body, "range", "0"),
                                         text_of(body, "dir", "0"), text_of(body, "type") == "商人NPC"});
    }
    Json j = Json::object();
    j["ok"] = r.ok;
    j["msg"] = r.message;
    return j;
  }
};

WebApi::WebApi(fs::path base, std::shared_ptr<AccountStore> accounts) : impl_(std::make_unique<Impl>()) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium init failed");
  impl_->base = std::move(base);
  impl_->listing_max_age = &listing_max_age;
  impl_->accounts = std::move(accounts);
  clock = [] {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  };
}

WebApi::~WebApi() = default;

fs::path WebApi::upload_dir(const std::string& op) const { return impl_->folder(op); }

size_t WebApi::session_count() const {
  std::lock_guard<std::mutex> lock(impl_->sessions_mu);
  return impl_->sessions.size();
}

WebReply WebApi::handle(const WebRequest& req) {
  const double now = clock();
  try {
    if (req.method == "GET") return impl_->get(req, now);
    if (req.method == "POST") return impl_->post(req, now);
    WebReply r;
    r.status = 501;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "not implemented";
    return r;
  } catch (const WebFailure& e) {
    return json_reply(refusal(std::string("服务器错误：") + e.what()), 500);
  } catch (const Json::exception& e) {
    return json_reply(refusal(std::string("服务器错误：请求内容不符合要求（") + e.what() + "）"), 500);
  } catch (const std::exception&) {
    // Other failures may carry paths of this machine: name the kind only.
    return json_reply(refusal("服务器错误：内部错误"), 500);
  }
}

}  // namespace lzk
