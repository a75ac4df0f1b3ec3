#include "web/web_servers.h"

#include <sodium.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/settings.h"
#include "base/number_text.h"
#include "base/tree_path.h"
#include "servers/remote_store.h"
#include "servers/secret_box.h"
#include "servers/server_book.h"
#include "servers/server_ops.h"
#include "base/unicode_text.h"
#include "web/web_api.h"
#include "web/web_helpers.h"
#include "web/web_routes.h"

namespace lzk {
namespace {

// A field as text; an array or object is refused naming the field.
std::string text(const Json& j, const char* key, const std::string& fallback = {}) {
  return text_of(j, key, fallback);
}

Json reply(bool ok, const std::string& msg) {
  Json j = Json::object();
  j["ok"] = ok;
  j["msg"] = msg;
  return j;
}

ServerBook book_for(const std::string& op) {
  return ServerBook(op, process_store(), local_servers_file(), user_secret_box());
}

// The whole number in `index`: -1 when missing or empty; anything else that
// is not a whole number is refused naming the field.
long long index_of(const Json& req) {
  std::string t = text(req, "index");
  if (t.empty()) return -1;
  auto v = read_whole(t);
  if (!v) throw BadField{"index"};
  return *v;
}

// The row a request names by its index, still holding the server the page
// showed there: the name, IP and port sent with the index must match, so a
// list changed meanwhile (another tab, another device) never has the wrong
// server deleted or used. Null with `why` set when it does not.
enum class Identity { Required, IfSent, Unused };

const ServerRecord* row_of(const std::vector<ServerRecord>& list, const Json& req, Identity identity,
                           std::string& why) {
  const long long i = index_of(req);
  if (i < 0 || i >= static_cast<long long>(list.size())) {
    why = "服务器不存在";
    return nullptr;
  }
  const ServerRecord& rec = list[static_cast<size_t>(i)];
  const bool sent = req.contains("name") || req.contains("ip") || req.contains("port");
  if (identity == Identity::Required || (identity == Identity::IfSent && sent)) {
    if (text(req, "name") != rec.name || text(req, "ip") != rec.ip || text(req, "port") != rec.port) {
      why = "服务器列表已变化，请刷新后重试";
      return nullptr;
    }
  }
  return &rec;
}

// A port as stored: empty, or a whole number 1 … 65535.
bool port_ok(const std::string& port) {
  if (port.empty()) return true;
  auto v = read_whole(port);
  return v && *v >= 1 && *v <= 65535;
}

std::optional<std::string> base64(const std::string& text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_init() < 0) return std::nullopt;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// The change is kept here and sent with the next successful sync.
std::string saved_not_synced(const Result& r) {
  return "已在本地保存，尚未同步到远程存储（恢复后自动同步）：" + r.message;
}


// Each operator's list is refreshed from the store on a thread of its own,
// one refresh per operator at a time, so no request waits on a slow or
// silent store: a request that starts a refresh waits for it a moment and
// otherwise answers from the local copy, which the refresh brings up to date
// for the requests after it.
class ListRefresher {
 public:
  static ListRefresher& instance() {
    static auto* shared = new ListRefresher();  // outlives the threads it starts
    return *shared;
  }

  ServerListLoad list(const std::string& op, std::chrono::milliseconds grace) {
    std::shared_ptr<RemoteStore> store = process_store();
    if (!store) return book_for(op).load();
    std::unique_lock<std::mutex> lock(mu_);
    Refresh& r = ops_[op];
    if (!r.running && !stopping_) {
      r.running = true;
      r.result.reset();
      ++running_;
      auto bounded = std::make_shared<RemoteStore>(store->bounded({}, cancel_));
      std::thread([this, op, bounded, file = local_servers_file()] { run(op, bounded, file); }).detach();
      cv_.wait_for(lock, grace, [&] { return !r.running; });
      if (!r.running && r.result) return *r.result;
    }
    lock.unlock();
    ServerListLoad local = book_for(op).load_local();
    local.status = LOCAL_ANSWER + local.status;
    local.remote_failed = true;
    return local;
  }

  // Gives up every refresh under way and waits until they have ended; later
  // requests start new ones.
  void stop() {
    std::unique_lock<std::mutex> lock(mu_);
    stopping_ = true;
    cancel_->store(true);
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return running_ == 0; });
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    stopping_ = false;
  }

  static const char* const LOCAL_ANSWER;

 private:
  struct Refresh {
    bool running = false;
    std::optional<ServerListLoad> result;
  };

  void run(const std::string& op, const std::shared_ptr<RemoteStore>& store, const std::filesystem::path& file) {
    std::optional<ServerListLoad> got;
    try {
      got = ServerBook(op, store, file, user_secret_box()).load();
    } catch (const std::exception&) {
      got.reset();
    }
    std::lock_guard<std::mutex> lock(mu_);
    Refresh& r = ops_[op];
    r.running = false;
    r.result = std::move(got);
    --running_;
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Refresh> ops_;
  int running_ = 0;
  bool stopping_ = false;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

// Followed by the local copy's status, which says it is not yet synchronised.
const char* const ListRefresher::LOCAL_ANSWER = "远程存储暂未应答，正在后台同步，稍后刷新可看到最新列表；";

// How long a list request waits for the refresh it started.
constexpr std::chrono::milliseconds LIST_GRACE{800};

}  // namespace

void stop_server_list_refreshes() { ListRefresher::instance().stop(); }

Json web_servers_list(const Json&, const std::string& op) {
  ServerListLoad l = ListRefresher::instance().list(op, LIST_GRACE);
  Json list = Json::array();
  for (size_t i = 0; i < l.servers.size(); ++i) {
    Json one = server_to_json(ServerBook::masked(l.servers[i]));
    if (i < l.unsynced.size() && l.unsynced[i]) one["unsynced"] = true;
    list.push_back(one);
  }
  Json j = reply(true, "");
  j.erase("msg");
  j["servers"] = list;
  if (l.remote_failed) j["msg"] = l.status;
  return j;
}

// Adds and deletes hold no lock of their own while they talk to the store:
// the server book locks the local files only while it reads and writes them,
// and the store's own lock orders writers of its document.
Json web_server_add(const Json& req, const std::string& op) {
  ServerBook book = book_for(op);
  ServerRecord rec;
  rec.name = std::string(trim(text(req, "name")));
  rec.ip = std::string(trim(text(req, "ip")));
  rec.port = std::string(trim(text(req, "port")));
  if (rec.name.empty() || rec.ip.empty()) return reply(false, "请填写名称和IP");
  if (!port_ok(rec.port)) return reply(false, "端口应为 1 到 65535 之间的整数");
  rec.user = text(req, "user");
  rec.note = text(req, "note");
  book.set_password(rec, "pw", text(req, "pw"));
  bool duplicate = false;
  // The local copy is always written; the store when it could be read.
  Result r = book.update([&](std::vector<ServerRecord>& list) {
    for (const auto& other : list) {
      if (other.ip == rec.ip && other.port == rec.port) {
        duplicate = true;
        return Result::error("相同 IP:端口 的服务器已存在");
      }
    }
    list.push_back(rec);
    return Result::done();
  });
  if (duplicate) return reply(false, "相同 IP:端口 的服务器已存在");
  if (!r.ok && r.severity == Severity::Error) return reply(false, r.message);
  if (!r.ok) return reply(true, saved_not_synced(r));
  return reply(true, "已保存服务器（仅本人可见）");
}

Json web_server_del(const Json& req, const std::string& op) {
  std::string name, why;
  Result r = book_for(op).update([&](std::vector<ServerRecord>& list) {
    const ServerRecord* rec = row_of(list, req, Identity::Required, why);
    if (!rec) return Result::error(why);
    name = rec->name;
    list.erase(list.begin() + (rec - list.data()));
    return Result::done();
  });
  if (!why.empty()) return reply(false, why);
  if (!r.ok && r.severity == Severity::Error) return reply(false, r.message);
  if (!r.ok) return reply(true, saved_not_synced(r));
  return reply(true, "已删除服务器：" + name);
}

Json web_server_test(const Json& req, const std::string& op) {
  // The row the page showed; the list is not fetched from the store again.
  ServerListLoad l = book_for(op).load_local();
  std::string why;
  const ServerRecord* row = row_of(l.servers, req, Identity::IfSent, why);
  if (!row) return reply(false, why);
  const ServerRecord& rec = *row;
  const std::string ip = rec.ip;
  const std::string port = rec.port;
  auto p = read_whole(port);
  if (ip.empty() || port.empty() || !p || *p == 0) return reply(false, "IP或端口为空");
  if (*p < 1 || *p > 65535) return reply(false, "连接失败：端口不是 1 到 65535 之间的整数");
  why = tcp_connect_error(ip, static_cast<int>(*p), 5);
  if (why.empty()) return reply(true, "连接成功：" + ip + ":" + port);
  return reply(false, "连接失败：" + why);
}

Json web_ftp_upload(const Json& req, const std::string& op) {
  ServerBook book = book_for(op);
  ServerListLoad l = book.load_local();
  if (index_of(req) < 0) return reply(false, "请先选择服务器");
  std::string why;
  const ServerRecord* row = row_of(l.servers, req, Identity::Unused, why);
  if (!row) return reply(false, "请先选择服务器");
  // The file's name is a string; anything else is no name at all.
  std::string name = reduce_name(name_text(req, "name", "file"));
  if (name.empty()) name = "file";
  if (!is_safe_component(name)) return reply(false, "文件名不合法：" + name);
  std::string content = base64(text(req, "content_b64")).value_or(std::string());
  const ServerRecord& rec = *row;
  if (rec.ip.empty()) return reply(false, "服务器IP为空");
  auto tls = parse_ftp_tls(load_deploy().server_ftp_tls).value_or(FtpTls::Off);
  // A record made in the desktop edition or on the command line keeps its FTP
  // side in ftp_*; its user/pass are the remote-desktop login.
  bool desktop_record = !rec.ftp_user.empty() || !rec.ftp_port.empty() || !rec.ftp_pass.empty() ||
                        !rec.ftp_dir.empty() || !rec.pass.empty();
  if (desktop_record && (rec.ftp_user.empty() || rec.ftp_pass.empty())) {
    std::string missing = rec.ftp_user.empty() && rec.ftp_pass.empty() ? "FTP 账号和 FTP 密码"
                          : rec.ftp_user.empty()                      ? "FTP 账号"
                                                                      : "FTP 密码";
    return reply(false, "FTP上传失败：该服务器没有填写 " + missing + "，请在服务器管理中填写");
  }
  ServerFtp ftp = desktop_record ? desktop_ftp(book, rec, tls) : web_ftp(book, rec, tls);
  ftp.dir = "/";
  if (ftp.locked) return reply(false, "FTP上传失败：该服务器的密码无法在本机解密，请删除后重新添加");
  Result r = ftp_upload_one(ftp, text(req, "remote_path"), name, content);
  return reply(r.ok, r.message);
}

void add_server_routes(std::vector<Route>& routes) {
  routes.push_back(get_json_route("/api/servers", Access::Login,
                                  [](const RouteCall& c) { return web_servers_list(Json::object(), c.op); }));
  routes.push_back(post_route("/api/server_add", Access::Login,
                              [](const RouteCall& c) { return web_server_add(c.body, c.op); }));
  routes.push_back(post_route("/api/server_del", Access::Login,
                              [](const RouteCall& c) { return web_server_del(c.body, c.op); }));
  routes.push_back(post_route("/api/server_test", Access::Login,
                              [](const RouteCall& c) { return web_server_test(c.body, c.op); }));
  routes.push_back(post_route("/api/ftp_upload", Access::Login,
                              [](const RouteCall& c) { return web_ftp_upload(c.body, c.op); }));
}

}  // namespace lzk
