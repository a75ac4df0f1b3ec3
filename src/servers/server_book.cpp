#include "servers/server_book.h"

#include <stdexcept>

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

// The password field of that name; a name that is none is refused loudly,
// it is a programming error.
std::string& password_of(ServerRecord& r, const std::string& field) {
  std::string* f = server_field(r, field);
  if (!f || (field != "pass" && field != "ftp_pass" && field != "pw")) throw std::invalid_argument(field);
  return *f;
}

const std::string& password_of(const ServerRecord& r, const std::string& field) {
  return password_of(const_cast<ServerRecord&>(r), field);
}

// The map form of a document: an array (the older form) is `op`'s list
// when `keep_array`, otherwise dropped; anything else that is no map is empty.
Json as_map(const Json& doc, const std::string& op, bool keep_array) {
  if (doc.is_object()) return doc;
  Json map = Json::object();
  if (doc.is_array() && keep_array) map[op] = doc;
  return map;
}

std::vector<ServerRecord> entry_of(const Json& map, const std::string& op) {
  std::vector<ServerRecord> out;
  auto it = map.find(op);
  if (it == map.end() || !it->is_array()) return out;
  for (const auto& rec : *it) {
    if (rec.is_object()) out.push_back(server_from_json(rec));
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

Result ServerBook::save(const std::vector<ServerRecord>& servers) const {
  Json list = Json::array();
  for (const auto& rec : servers) list.push_back(server_to_json(sealed(rec)));

  JsonWrite lw;
  {
    // The local list is read and written under its own lock, released
    // before any network traffic.
    DocumentLock lock;
    if (std::string why; !lock.acquire(local_, why)) {
      lw.message = why;
    } else {
      JsonRead lr = read_json(local_);
      Json local = lr.state == JsonState::Read ? as_map(lr.data, op_, false) : Json::object();
      local[op_] = list;
      lw = write_json(local_, local, require_object);
    }
  }
  std::string local_note;
  if (!lw.ok) local_note = "；本地保存失败：" + lw.message;
  else if (!lw.aside.empty()) local_note = "；" + lw.message;

  const std::string n = std::to_string(servers.size());
  if (!store_) {
    if (!lw.ok) return Result::error("服务器列表未保存：本地保存失败：" + lw.message);
    Result r = Result::done();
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

Result ServerBook::update(const std::function<Result(std::vector<ServerRecord>&)>& change) const {
  FolderLock lock;
  std::string why;
  if (!lock.acquire(local_.parent_path(), 5000, why)) return Result::error(why);
  ServerListLoad l = load();
  Result r = change(l.servers);
  if (!r.ok) return r;
  Result s = save(l.servers);
  // The change's own "已保存服务器…" is said only when it was saved.
  if (!r.message.empty() && s.ok) s.message = r.message + "。" + s.message;
  return s;
}

std::string ServerBook::context(const ServerRecord& record, const std::string& field) const {
  // The password belongs to this operator, field and address: moved to
  // another record or address it no longer opens.
  const std::string& port = field == "ftp_pass" ? record.ftp_port : record.port;
  std::string ctx = "lanzhoukit-server-password";
  for (const std::string& part : {op_, field, record.ip, port}) {
    ctx.push_back('\0');
    ctx += part;
  }
  return ctx;
}

RevealedPassword ServerBook::reveal(const ServerRecord& record, const std::string& field) const {
  RevealedPassword out;
  const std::string& stored = password_of(record, field);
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

void ServerBook::set_password(ServerRecord& record, const std::string& field, const std::string& plain) const {
  password_of(record, field) = plain.empty() ? std::string() : box_.protect(plain, context(record, field));
}

ServerRecord ServerBook::sealed(ServerRecord record) const {
  for (const char* field : PASSWORD_FIELDS) {
    std::string v = password_of(record, field);
    if (!v.empty() && !is_protected_secret(v)) set_password(record, field, v);
  }
  return record;
}

ServerRecord ServerBook::masked(ServerRecord record) {
  for (const char* field : PASSWORD_FIELDS) {
    std::string& v = password_of(record, field);
    if (!v.empty()) v = "●●●●●●";
  }
  return record;
}

}  // namespace lzk
