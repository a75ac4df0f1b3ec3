#include "servers/server_book.h"

#include <nlohmann/json.hpp>

#include "base/app_dir.h"
#include "base/json_store.h"
#include "base/text_io.h"
#include "servers/remote_store.h"
#include "servers/secret_box.h"

namespace lzk {
namespace fs = std::filesystem;

const char* const SERVERS_DOCUMENT = "servers.json";
const char* const PASSWORD_FIELDS[3] = {"pass", "ftp_pass", "pw"};

fs::path local_servers_file() { return fs::path(base_dir()) / SERVERS_DOCUMENT; }

namespace {

std::string text_of(const Json& rec, const char* key) {
  auto it = rec.find(key);
  if (it == rec.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return std::to_string(it->get<long long>());
  return {};
}

// The map form of a document: an array (the older form) is `op`'s list
// when `keep_array`, otherwise dropped; anything else that is no map is empty.
Json as_map(const Json& doc, const std::string& op, bool keep_array) {
  if (doc.is_object()) return doc;
  Json map = Json::object();
  if (doc.is_array() && keep_array) map[op] = doc;
  return map;
}

std::vector<Json> entry_of(const Json& map, const std::string& op) {
  std::vector<Json> out;
  auto it = map.find(op);
  if (it == map.end() || !it->is_array()) return out;
  for (const auto& rec : *it) {
    if (rec.is_object()) out.push_back(rec);
  }
  return out;
}

std::string loaded_status(const std::string& op, size_t n) {
  return "已加载「" + op + "」的 " + std::to_string(n) + " 个服务器（仅本人可见）";
}

}  // namespace

ServerBook::ServerBook(std::string operator_name, std::shared_ptr<RemoteStore> store, fs::path local_file,
                       SecretBox& box)
    : op_(std::move(operator_name)), store_(std::move(store)), local_(std::move(local_file)), box_(box) {}

ServerListLoad ServerBook::load() const {
  ServerListLoad out;
  std::string local_note;
  auto local_map = [&] {
    JsonRead r = read_json(local_);
    // Kept as it is until the next save moves it aside; the operator hears of it.
    if (r.state == JsonState::Unreadable) local_note = "；本地 servers.json 无法读取（" + r.reason + "）";
    return r.state == JsonState::Read ? as_map(r.data, op_, true) : Json::object();
  };
  if (!store_) {
    out.servers = entry_of(local_map(), op_);
    out.status = loaded_status(op_, out.servers.size()) + "；" + NO_REMOTE_STORE;
    return out;
  }
  RemoteRead r = store_->fetch(SERVERS_DOCUMENT);
  if (r.state == RemoteState::Read) {
    out.servers = entry_of(as_map(r.data, op_, true), op_);
    out.status = loaded_status(op_, out.servers.size());
  } else if (r.state == RemoteState::Missing) {
    // No shared document yet: the local list is the truth until the first save.
    out.servers = entry_of(local_map(), op_);
    out.status = loaded_status(op_, out.servers.size());
  } else {
    out.servers = entry_of(local_map(), op_);
    out.status = "远程同步失败（暂用本地数据）：" + r.error;
    out.remote_failed = true;
  }
  out.status += local_note;
  return out;
}

Result ServerBook::save(const std::vector<Json>& servers) const {
  Json list = Json::array();
  for (const auto& rec : servers) list.push_back(sealed(rec));

  JsonRead lr = read_json(local_);
  Json local = lr.state == JsonState::Read ? as_map(lr.data, op_, false) : Json::object();
  local[op_] = list;
  JsonWrite lw = write_json(local_, local, require_object);
  std::string local_note;
  if (!lw.ok) local_note = "；本地保存失败：" + lw.message;
  else if (!lw.aside.empty()) local_note = "；" + lw.message;

  const std::string n = std::to_string(servers.size());
  if (!store_) {
    Result r = lw.ok ? Result::done() : Result::error("");
    r.message = "已保存「" + op_ + "」的 " + n + " 个服务器（仅本人可见）；" + NO_REMOTE_STORE + local_note;
    return r;
  }
  RemoteRead rr = store_->fetch(SERVERS_DOCUMENT);
  if (rr.state == RemoteState::Failed) {
    // Writing now could drop entries this read would have shown.
    Result r = Result::warning("远程同步失败：" + rr.error + "（仅保存到本地）" + local_note);
    return r;
  }
  Json remote = rr.state == RemoteState::Read ? as_map(rr.data, op_, false) : Json::object();
  remote[op_] = list;
  Result w = store_->put(SERVERS_DOCUMENT, remote);
  if (!w.ok) return Result::warning("远程同步失败：" + w.message + local_note);
  Result r = lw.ok ? Result::done() : Result::warning("");
  r.message = "已同步「" + op_ + "」的 " + n + " 个服务器（仅本人可见）" + local_note;
  return r;
}

Result ServerBook::update(const std::function<Result(std::vector<Json>&)>& change) const {
  FolderLock lock;
  std::string why;
  if (!lock.acquire(local_.parent_path(), 5000, why)) return Result::error(why);
  ServerListLoad l = load();
  Result r = change(l.servers);
  if (!r.ok) return r;
  Result s = save(l.servers);
  if (!r.message.empty()) s.message = r.message + "。" + s.message;
  return s;
}

std::string ServerBook::context(const Json& record, const std::string& field) const {
  // The password belongs to this operator, field and address: moved to
  // another record or address it no longer opens.
  const char* port_key = field == "ftp_pass" ? "ftp_port" : "port";
  std::string ctx = "lanzhoukit-server-password";
  for (const std::string& part : {op_, field, text_of(record, "ip"), text_of(record, port_key)}) {
    ctx.push_back('\0');
    ctx += part;
  }
  return ctx;
}

RevealedPassword ServerBook::reveal(const Json& record, const std::string& field) const {
  RevealedPassword out;
  std::string stored = text_of(record, field.c_str());
  if (stored.empty()) return out;
  if (!is_protected_secret(stored)) {
    out.plain = stored;  // written before passwords were protected
    return out;
  }
  auto plain = box_.unprotect(stored, context(record, field));
  if (plain) {
    out.plain = *plain;
  } else {
    out.locked = true;
  }
  return out;
}

void ServerBook::set_password(Json& record, const std::string& field, const std::string& plain) const {
  record[field] = plain.empty() ? std::string() : box_.protect(plain, context(record, field));
}

Json ServerBook::sealed(Json record) const {
  for (const char* field : PASSWORD_FIELDS) {
    std::string v = text_of(record, field);
    if (!v.empty() && !is_protected_secret(v)) set_password(record, field, v);
  }
  return record;
}

Json ServerBook::masked(Json record) {
  for (const char* field : PASSWORD_FIELDS) {
    if (record.contains(field)) record[field] = text_of(record, field).empty() ? "" : "●●●●●●";
  }
  return record;
}

}  // namespace lzk
