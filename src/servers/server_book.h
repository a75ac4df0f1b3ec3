// Each operator's list of game servers: servers.json beside the program and in
// the remote store, a map from operator name to that operator's records. Other
// operators' entries are carried along untouched; passwords are stored
// protected.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "servers/server_record.h"

namespace lzk {

class RemoteStore;
class SecretBox;

extern const char* const SERVERS_DOCUMENT;  // "servers.json"
// The password fields of a record: the desktop's remote-desktop and FTP
// passwords and the web edition's FTP password.
extern const char* const PASSWORD_FIELDS[3];  // "pass", "ftp_pass", "pw"

struct ServerListLoad {
  std::vector<ServerRecord> servers;  // as stored (passwords protected)
  std::vector<bool> unsynced;         // per record: changed here and not yet in the store
  std::string status;         // for the window's status line
  bool remote_failed = false;
};

// The mark the lists put after a record not yet in the store.
extern const char* const UNSYNCED_MARK;  // "（未同步）"

struct RevealedPassword {
  std::string plain;    // "" when none is stored or it cannot be read here
  bool locked = false;  // protected, but not readable on this machine / for this address
};

class ServerBook {
 public:
  // `store` may be null (no remote store configured).
  ServerBook(std::string operator_name, std::shared_ptr<RemoteStore> store, std::filesystem::path local_file,
             SecretBox& box);

  const std::string& operator_name() const { return op_; }
  bool has_store() const { return store_ != nullptr; }
  // A copy whose store traffic gives up at once when `cancel` is set (a load
  // on a background thread for a window that may close meanwhile).
  ServerBook cancellable(std::shared_ptr<const std::atomic<bool>> cancel) const;

  // The operator's list: from the store (changes made here and not yet sent
  // are sent first); when it has no document yet, or cannot be reached, from
  // the local file (the status says which). The local copy follows the store.
  ServerListLoad load() const;
  // The list as the local copy has it, with the changes not yet sent, and no
  // word with the store: what a window or page shows at once while load()
  // runs elsewhere. The status says when it is not yet synchronised.
  ServerListLoad load_local() const;
  // The list the caller now shows (a load() made by another ServerBook, for
  // instance on a background thread): the next save() is compared with it.
  void seen(std::vector<ServerRecord> list) const;
  // Makes `servers` the operator's list: what differs from the list last
  // loaded (added, changed, removed records, by id) is kept as pending in
  // the local folder and then sent to the store, merged there with what
  // other machines wrote meanwhile. `message` is the status text; ok when
  // the store has the change (or none is configured) and the local copy too.
  Result save(const std::vector<ServerRecord>& servers) const;

  // The current list, `change`, then as save. The local folder is locked
  // only while the local files are read and written, never while the store
  // is talked to. A change that returns a failure saves nothing and is
  // returned as it is.
  Result update(const std::function<Result(std::vector<ServerRecord>&)>& change) const;

  // Sends the pending changes of this operator to the store, if any.
  Result sync() const;

  // `field` is one of PASSWORD_FIELDS.
  RevealedPassword reveal(const ServerRecord& record, const std::string& field) const;
  // Puts `plain` protected into the field (an empty text removes the password).
  void set_password(ServerRecord& record, const std::string& field, const std::string& plain) const;
  // Protects every password still stored plain (documents of older versions).
  ServerRecord sealed(ServerRecord record) const;
  // A copy fit for showing: every stored password becomes "●●●●●●".
  static ServerRecord masked(ServerRecord record);

 private:
  std::string context(const ServerRecord& record, const std::string& field) const;

  Result change_list(const std::vector<ServerRecord>* base,
                     const std::function<Result(std::vector<ServerRecord>&)>& change) const;
  Result sync_counting(size_t& count, const RemoteStore& store) const;
  // The store for one call: all its traffic bounded by STORE_CALL_LIMIT_S from now.
  std::shared_ptr<RemoteStore> call_store() const;
  std::string refresh_local(const std::vector<ServerRecord>& remote) const;
  std::filesystem::path pending_file() const;

  std::string op_;
  std::shared_ptr<RemoteStore> store_;
  mutable std::optional<std::vector<ServerRecord>> loaded_;  // the list the caller last saw
  std::filesystem::path local_;
  SecretBox& box_;
};

// The local servers.json in the program's base folder.
std::filesystem::path local_servers_file();

}  // namespace lzk
