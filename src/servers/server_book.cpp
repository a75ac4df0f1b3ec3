/*
 * Keeps one operator's server list in step between a local file, a file of pending changes beside
 * it and an optional remote store. Saving or updating finds the records that differ by id, writes
 * those changes and the new list to the two local files under one lock, then replays the changes
 * onto the store's document. Changes leave the pending file only after the store has accepted
 * them, so a failed send is repeated later. Loading remembers the list it returned, and the next
 * save is compared with that. Passwords are protected on the way in and bound to operator, field
 * and address.
 */
#include "servers/server_book.h"

#include "base/doc_lock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/app_dir.h"
#include "base/json_store.h"
#include "base/platform.h"
#include "base/text_io.h"
#include "servers/remote_store.h"
#include "servers/secret_box.h"

namespace lzk {
namespace fs = std::filesystem;

const char* const SERVERS_DOCUMENT = "servers.json";
// sealed() and masked() walk this array while password_of() checks the same three names itself, so
// a new password field has to be added in both places and in the header's array size.
const char* const PASSWORD_FIELDS[3] = {"pass", "ftp_pass", "pw"};

fs::path local_servers_file() { return platform::path_from_utf8(base_dir()) / platform::path_from_utf8(SERVERS_DOCUMENT); }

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
  // Records of older versions get their id here; it is stored with the next write.
  for (size_t i = 0; i < out.size(); ++i) {
    // The position counts the records kept, not the array slots: in [record, 5, record] the second
    // record gets i = 1. An id has to exist from here on, since changes, marks and comparisons all
    // find records by it.
    if (out[i].id.empty()) out[i].id = legacy_server_id(op, i, out[i]);
  }
  return out;
}

Json list_json(const std::vector<ServerRecord>& list) {
  Json arr = Json::array();
  for (const auto& rec : list) arr.push_back(server_to_json(rec));
  return arr;
}

std::string loaded_status(const std::string& op, size_t n) {
  return "已加载「" + op + "」的 " + std::to_string(n) + " 个服务器（仅本人可见）";
}

const char* const LOCAL_COPY_NOTE = "（本地副本，尚未与远程存储同步）";

const std::string NOT_SYNCED_NOTE = "（仅保存到本地，尚未同步；下次同步时合并）";

// A pending change: {"seq", "do": "add"|"edit"|"remove", "id", "record"}.
// Applying one twice gives the same list, so a copy that already has it
// takes no harm.
void apply_changes(std::vector<ServerRecord>& list, const Json& changes) {
  if (!changes.is_array()) return;
  for (const auto& c : changes) {
    if (!c.is_object() || !c.contains("id") || !c["id"].is_string()) continue;
    std::string id = c["id"].get<std::string>();
    std::string kind = c.value("do", "");
    auto at = std::find_if(list.begin(), list.end(), [&](const ServerRecord& r) { return r.id == id; });
    if (kind == "remove") {
      if (at != list.end()) list.erase(at);
      continue;
    }
    if (kind != "add" && kind != "edit") continue;
    ServerRecord rec = server_from_json(c.value("record", Json::object()));
    rec.id = id;
    // An id already in the list is overwritten in place, for an add as well as an edit. This keeps
    // the record's position and stops a repeated add from making a second copy.
    if (at != list.end()) {
      *at = rec;
    } else if (kind == "add") {
      // An edit of a record another machine removed stays removed.
      list.push_back(rec);
    }
  }
}

// One letter and two eight-digit hex numbers make 17 characters plus the terminator, within the 24
// of buf. sync_counting compares whole changes, so the random tag tells an edit already sent from
// an equal one made again meanwhile.
std::string change_tag() {
  std::random_device rd;
  char buf[24];
  std::snprintf(buf, sizeof buf, "c%08x%08x", rd(), rd());
  return buf;
}

// Goes by id: before {a, b} and after {b changed, c} give remove a, edit b, add c. An edit carries
// the whole new record. Position is not compared, so moving a record makes no change. Both lists
// need their ids filled in first.
Json diff_lists(const std::vector<ServerRecord>& before, const std::vector<ServerRecord>& after) {
  Json out = Json::array();
  auto find = [](const std::vector<ServerRecord>& l, const std::string& id) {
    return std::find_if(l.begin(), l.end(), [&](const ServerRecord& r) { return r.id == id; });
  };
  for (const auto& b : before) {
    if (find(after, b.id) == after.end()) out.push_back({{"seq", change_tag()}, {"do", "remove"}, {"id", b.id}});
  }
  for (const auto& a : after) {
    auto b = find(before, a.id);
    if (b == before.end()) {
      out.push_back({{"seq", change_tag()}, {"do", "add"}, {"id", a.id}, {"record", server_to_json(a)}});
    } else if (server_to_json(*b) != server_to_json(a)) {
      out.push_back({{"seq", change_tag()}, {"do", "edit"}, {"id", a.id}, {"record", server_to_json(a)}});
    }
  }
  return out;
}

Json changes_of(const Json& pending_map, const std::string& op) {
  auto it = pending_map.find(op);
  return it != pending_map.end() && it->is_array() ? *it : Json::array();
}

// The records a pending add or edit touches.
std::vector<bool> unsynced_marks(const std::vector<ServerRecord>& list, const Json& changes) {
  std::vector<bool> out(list.size(), false);
  for (const auto& c : changes) {
    if (!c.is_object() || c.value("do", "") == "remove" || !c.contains("id") || !c["id"].is_string()) continue;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == c["id"].get<std::string>()) out[i] = true;
    }
  }
  return out;
}

// Both maps hold the entries of all operators. A caller changes its own key and writes the whole
// map back, which is how the others' records and pending changes survive.
struct LocalCopy {
  Json map = Json::object();
  Json pending = Json::object();
  std::string note;  // the local file does not read
};

// Takes no lock itself. refresh_local, sync_counting and change_list call it while holding one,
// because they write back what they read; load and load_local only look, and go without.
LocalCopy read_local(const fs::path& file, const fs::path& pending, const std::string& op, bool keep_array) {
  LocalCopy c;
  JsonRead r = read_json(file);
  // Kept as it is until the next save moves it aside; the operator hears of it.
  if (r.state == JsonState::Unreadable) c.note = "；本地 servers.json 无法读取（" + r.reason + "）";
  if (r.state == JsonState::Read) c.map = as_map(r.data, op, keep_array);
  JsonRead p = read_json(pending, require_object);
  if (p.state == JsonState::Read) c.pending = p.data;
  return c;
}

}  // namespace

const char* const UNSYNCED_MARK = "（未同步）";

ServerBook::ServerBook(std::string operator_name, std::shared_ptr<RemoteStore> store, fs::path local_file,
                       SecretBox& box)
    : op_(std::move(operator_name)), store_(std::move(store)), local_(std::move(local_file)), box_(box) {}

fs::path ServerBook::pending_file() const { return local_.parent_path() / platform::path_from_utf8(platform::path_to_utf8(local_.stem()) + ".pending.json");
}

// Returns text for the status line, empty when there is nothing to tell. The pending list is read
// again under the lock although load() found it empty: a change made since then must be laid over
// the store's list, or the local copy would lose it.
std::string ServerBook::refresh_local(const std::vector<ServerRecord>& remote) const {
  DocumentLock lock;  // servers.json and its pending list, changed together
  std::string why;
  if (!lock.acquire(local_, why)) return "；本地副本未更新：" + why;
  LocalCopy c = read_local(local_, pending_file(), op_, false);
  std::vector<ServerRecord> list = remote;
  apply_changes(list, changes_of(c.pending, op_));
  Json arr = list_json(list);
  if (c.note.empty() && c.map.contains(op_) && c.map[op_] == arr) return {};
  c.map[op_] = arr;
  JsonWrite w = write_json(local_, c.map, require_object);
  if (!w.ok) return "；本地保存失败：" + w.message;
  return w.aside.empty() ? std::string() : "；" + w.message;
}

// Each operation asks for its own store object, so the time limit starts with the operation and
// covers its fetch and update together. The result is null without a store, so callers check
// store_ before they dereference it.
std::shared_ptr<RemoteStore> ServerBook::call_store() const {
  if (!store_) return nullptr;
  return std::make_shared<RemoteStore>(
      store_->bounded(std::chrono::steady_clock::now() + std::chrono::seconds(STORE_CALL_LIMIT_S)));
}

// The copy has its own loaded_, so a list loaded through it must be handed back with seen() before
// the original book compares a save with it.
ServerBook ServerBook::cancellable(std::shared_ptr<const std::atomic<bool>> cancel) const {
  ServerBook copy = *this;
  if (store_) copy.store_ = std::make_shared<RemoteStore>(store_->bounded({}, std::move(cancel)));
  return copy;
}

void ServerBook::seen(std::vector<ServerRecord> list) const { loaded_ = std::move(list); }

ServerListLoad ServerBook::load_local() const {
  ServerListLoad out;
  LocalCopy local = read_local(local_, pending_file(), op_, true);
  Json changes = changes_of(local.pending, op_);
  out.servers = entry_of(local.map, op_);
  apply_changes(out.servers, changes);
  out.status = loaded_status(op_, out.servers.size());
  out.status += store_ ? std::string(LOCAL_COPY_NOTE) : "；" + std::string(NO_REMOTE_STORE);
  out.unsynced = unsynced_marks(out.servers, changes);
  size_t waiting = std::count(out.unsynced.begin(), out.unsynced.end(), true);
  if (store_ && waiting > 0) out.status += "；" + std::to_string(waiting) + " 个服务器尚未同步到远程存储";
  out.status += local.note;
  // The next save() is measured against this list even if the store holds a newer one, so its
  // changes are limited to what the caller altered.
  loaded_ = out.servers;
  return out;
}

ServerListLoad ServerBook::load() const {
  ServerListLoad out;
  std::shared_ptr<RemoteStore> store = call_store();
  LocalCopy local = read_local(local_, pending_file(), op_, true);
  Json changes = changes_of(local.pending, op_);
  auto local_view = [&] {
    std::vector<ServerRecord> l = entry_of(local.map, op_);
    apply_changes(l, changes);
    return l;
  };
  if (!store_) {
    out.servers = local_view();
    out.status = loaded_status(op_, out.servers.size()) + "；" + NO_REMOTE_STORE;
  } else if (!changes.empty()) {
    // Changes made while the store could not be reached go first.
    size_t n = 0;
    Result s = sync_counting(n, *store);
    // sync_counting may have rewritten both files, and a change made meanwhile may still be
    // waiting. Reading again makes the list and the marks match what is on disk.
    local = read_local(local_, pending_file(), op_, true);
    changes = changes_of(local.pending, op_);
    out.servers = local_view();
    if (s.ok) {
      out.status = loaded_status(op_, out.servers.size());
    } else {
      out.status = s.message;
      out.remote_failed = true;
    }
  } else {
    RemoteRead r = store->fetch(SERVERS_DOCUMENT);
    if (r.state == RemoteState::Read) {
      out.servers = entry_of(as_map(r.data, op_, true), op_);
      std::string note = refresh_local(out.servers);
      out.status = loaded_status(op_, out.servers.size()) + note;
    } else if (r.state == RemoteState::Missing) {
      // No shared document yet: the local list is the truth until the first save.
      out.servers = local_view();
      out.status = loaded_status(op_, out.servers.size());
    } else {
      out.servers = local_view();
      out.status = "远程同步失败（暂用本地数据）：" + r.error;
      out.remote_failed = true;
    }
  }
  out.unsynced = unsynced_marks(out.servers, changes);
  size_t waiting = std::count(out.unsynced.begin(), out.unsynced.end(), true);
  if (store_ && waiting > 0) out.status += "；" + std::to_string(waiting) + " 个服务器尚未同步到远程存储";
  out.status += local.note;
  loaded_ = out.servers;
  return out;
}

// Replays the pending changes on the store's document, removes exactly those from the pending file
// and rebuilds the local copy from the merged list. count is set once the store has accepted and
// is left alone when it has not.
Result ServerBook::sync_counting(size_t& count, const RemoteStore& store) const {
  JsonRead p = read_json(pending_file(), require_object);
  Json changes = p.state == JsonState::Read ? changes_of(p.data, op_) : Json::array();
  std::vector<ServerRecord> merged;
  Result r = store.update(SERVERS_DOCUMENT, [&](Json& doc) {
    Json map = doc.is_null() ? Json::object() : as_map(doc, op_, true);
    merged = entry_of(map, op_);
    apply_changes(merged, changes);
    Json arr = list_json(merged);
    // False reports that there is nothing to write. An array document is written even when its
    // list is equal, which turns it into the map form.
    if (doc.is_object() && map.contains(op_) && map[op_] == arr) return false;
    map[op_] = arr;
    doc = map;
    return true;
  });
  if (!r.ok) return Result::warning("远程同步失败：" + r.message + NOT_SYNCED_NOTE);
  count = merged.size();
  // What was sent leaves the pending list; what was added meanwhile stays.
  DocumentLock lock;
  std::string why;
  if (!lock.acquire(local_, why)) return Result::warning("已同步，但本地副本未更新：" + why);
  LocalCopy c = read_local(local_, pending_file(), op_, false);
  // Example: c1 and c2 were sent and c3 was made during the send. left is then [c3], and the local
  // copy becomes the merged list with c3 applied on top.
  Json left = Json::array();
  for (const auto& ch : changes_of(c.pending, op_)) {
    bool sent = std::any_of(changes.begin(), changes.end(), [&](const Json& x) { return x == ch; });
    if (!sent) left.push_back(ch);
  }
  if (left.size() != changes_of(c.pending, op_).size()) {
    if (left.empty()) c.pending.erase(op_);
    else c.pending[op_] = left;
    JsonWrite pw = write_json(pending_file(), c.pending, require_object);
    if (!pw.ok) return Result::warning("已同步，但本地待同步记录未能更新：" + pw.message);
  }
  std::vector<ServerRecord> list = merged;
  apply_changes(list, left);
  c.map[op_] = list_json(list);
  JsonWrite lw = write_json(local_, c.map, require_object);
  if (!lw.ok) return Result::warning("已同步，但本地保存失败：" + lw.message);
  Result done = Result::done();
  if (!lw.aside.empty()) done.message = "；" + lw.message;
  return done;
}

// With nothing pending the merge still runs, so the local copy is brought to the store's list.
Result ServerBook::sync() const {
  if (!store_) return Result::done();
  size_t n = 0;
  return sync_counting(n, *call_store());
}

// The common path of save and update. base is the list the caller last saw, or null to compare
// with the current one. change edits the list in place while the lock is held, so a slow one keeps
// other writers waiting.
Result ServerBook::change_list(const std::vector<ServerRecord>* base,
                               const std::function<Result(std::vector<ServerRecord>&)>& change) const {
  // The store's current list, read without any lock held: the change is made
  // to what the operator would see now.
  std::shared_ptr<RemoteStore> store = call_store();
  std::optional<std::vector<ServerRecord>> remote;
  if (store && !base) {
    RemoteRead rr = store->fetch(SERVERS_DOCUMENT);
    if (rr.state == RemoteState::Read) remote = entry_of(as_map(rr.data, op_, true), op_);
  }
  std::string local_note;
  std::vector<ServerRecord> list;
  {
    DocumentLock lock;
    std::string why;
    if (!lock.acquire(local_, why)) return Result::error(why);
    LocalCopy c = read_local(local_, pending_file(), op_, true);
    Json changes = changes_of(c.pending, op_);
    list = remote ? *remote : entry_of(c.map, op_);
    apply_changes(list, changes);
    // Copied before change runs and before sealing, so an old plain password that sealed()
    // protects shows up as an edit and reaches the store too.
    std::vector<ServerRecord> before = base ? *base : list;
    Result r = change(list);
    if (!r.ok) return r;
    // Ids and sealing come before the comparison: diff_lists finds records by id, and a plain
    // password must not enter the pending file.
    for (auto& rec : list) {
      if (rec.id.empty()) rec.id = new_server_id();
      rec = sealed(rec);
    }
    Json made = diff_lists(before, list);
    if (base) {
      // The caller's list may lack what others added since it was loaded:
      // the local copy gets the change on top of what is known here.
      std::vector<ServerRecord> known = remote ? *remote : entry_of(c.map, op_);
      apply_changes(known, changes);
      apply_changes(known, made);
      list = known;
    }
    // The pending file is written before the local list. If that fails, the call ends in an error
    // with the local list not yet written. If the local write fails afterwards, the change is
    // still queued for the store and the failure becomes a note.
    if (store_ && !made.empty()) {
      for (const auto& m : made) changes.push_back(m);
      c.pending[op_] = changes;
      JsonWrite pw = write_json(pending_file(), c.pending, require_object);
      if (!pw.ok) return Result::error("本地保存失败：" + pw.message);
    }
    c.map[op_] = list_json(list);
    JsonWrite lw = write_json(local_, c.map, require_object);
    if (!lw.ok) local_note = "；本地保存失败：" + lw.message;
    else if (!lw.aside.empty()) local_note = "；" + lw.message;
  }
  loaded_ = list;
  if (!store_) {
    // local_note carries real failures as well as the notice of a file moved aside. Only a failure
    // means the list was not kept, as there is no store to hold it. The test depends on the
    // wording set above, so change both together.
    if (local_note.find("本地保存失败") != std::string::npos) {
      return Result::error("服务器列表未保存" + local_note);  // a failure never starts as a success
    }
    Result r = Result::done();
    r.message = "已保存「" + op_ + "」的 " + std::to_string(list.size()) + " 个服务器（仅本人可见）；" +
                NO_REMOTE_STORE + local_note;
    return r;
  }
  size_t n = list.size();
  Result s = sync_counting(n, *store);
  if (!s.ok) {
    s.message += local_note;
    return s;
  }
  Result r = local_note.empty() ? Result::done() : Result::warning("");
  r.message = "已同步「" + op_ + "」的 " + std::to_string(n) + " 个服务器（仅本人可见）" + local_note + s.message;
  return r;
}

// With no list seen yet, base is null and the comparison is with the current list, so records
// missing from servers count as removed. The copy keeps base independent of loaded_, which
// change_list assigns to.
Result ServerBook::save(const std::vector<ServerRecord>& servers) const {
  std::optional<std::vector<ServerRecord>> base = loaded_;
  return change_list(base ? &*base : nullptr, [&](std::vector<ServerRecord>& list) {
    list = servers;
    return Result::done();
  });
}

Result ServerBook::update(const std::function<Result(std::vector<ServerRecord>&)>& change) const {
  std::string said;
  bool changed = false;
  Result s = change_list(nullptr, [&](std::vector<ServerRecord>& list) {
    Result r = change(list);
    said = r.message;
    changed = r.ok;
    return r;
  });
  // A change that failed already comes back from change_list with its own message, so its text is
  // not put in front a second time.
  if (changed && !said.empty()) s.message = said + "。" + s.message;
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

// A protected password that does not open sets locked and leaves plain empty, so look at locked
// before taking an empty text to mean that none is stored.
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

// Set address and port in the record first. They go into the context, and changing them afterwards
// leaves a password that no longer opens.
void ServerBook::set_password(ServerRecord& record, const std::string& field, const std::string& plain) const {
  password_of(record, field) = plain.empty() ? std::string() : box_.protect(plain, context(record, field));
}

ServerRecord ServerBook::sealed(ServerRecord record) const {
  for (const char* field : PASSWORD_FIELDS) {
    // Taken as a copy because set_password assigns to the same field. Values already protected are
    // left as they are, so sealing twice changes nothing.
    std::string v = password_of(record, field);
    if (!v.empty() && !is_protected_secret(v)) set_password(record, field, v);
  }
  return record;
}

// An empty field stays empty, so a viewer can still see that no password is stored. The result is
// for display: saving it would replace the real passwords with the dots.
ServerRecord ServerBook::masked(ServerRecord record) {
  for (const char* field : PASSWORD_FIELDS) {
    std::string& v = password_of(record, field);
    if (!v.empty()) v = "●●●●●●";
  }
  return record;
}

}  // namespace lzk
