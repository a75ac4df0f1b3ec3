// Each operator's list of game servers: servers.json beside the program and in
// the remote store, a map from operator name to that operator's records. Other
// operators' entries are carried along untouched; passwords are stored
// protected.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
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
  std::string status;         // for the window's status line
  bool remote_failed = false;
};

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

  // The operator's list: from the store; when it has no document yet, or
  // cannot be reached, from the local file (the status says which).
  ServerListLoad load() const;
  // Writes the list as this operator's entry: the local file (its other
  // entries kept), then the store's document read again and changed only in
  // this entry. When that read fails the store is not written. `message` is
  // the status text; ok when every copy that should be written was.
  Result save(const std::vector<ServerRecord>& servers) const;

  // load, `change`, save — with the folder of the local file locked, so two
  // programs changing lists at once do not lose each other's change. A change
  // that returns a failure saves nothing and is returned as it is.
  Result update(const std::function<Result(std::vector<ServerRecord>&)>& change) const;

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

  std::string op_;
  std::shared_ptr<RemoteStore> store_;
  std::filesystem::path local_;
  SecretBox& box_;
};

// The local servers.json in the program's base folder.
std::filesystem::path local_servers_file();

}  // namespace lzk
