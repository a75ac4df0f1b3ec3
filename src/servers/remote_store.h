// Small JSON documents kept in one folder of an FTP server, so that UI texts
// and server lists follow the operator from machine to machine. Every call
// opens its own connection and closes it again; nothing is cached.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/ui_text.h"
#include <nlohmann/json.hpp>

#include "base/json_fwd.h"
#include "base/result.h"
#include "servers/ftp_client.h"

namespace lzk {

struct DeployConfig;

struct RemoteSettings {
  FtpEndpoint endpoint;  // REMOTE_HOST, REMOTE_PORT, REMOTE_USER, REMOTE_PASS, REMOTE_TLS, REMOTE_TLS_CA
  std::string dir;       // REMOTE_DIR
};

// The store's settings from deploy.json; `error` says what is wrong with
// them (a bad port or TLS mode). No host: not configured.
struct RemoteSettingsRead {
  bool configured = false;
  RemoteSettings settings;
  std::string error;
};
RemoteSettingsRead remote_settings(const DeployConfig& deploy);

// All the traffic of one call of the store (fetch, put, update) ends within
// this many seconds, whatever the server does; a ServerBook call that makes
// several shares one such limit among them.
extern const int STORE_CALL_LIMIT_S;  // 20

enum class RemoteState {
  Read,     // the document
  Missing,  // the server has no such document: refused, and a listing of the folder shows it absent
  Failed,   // could not tell: no connection, refused login, time-out, not JSON…
};

struct RemoteRead {
  RemoteState state = RemoteState::Failed;
  Json data;
  std::string error;  // Chinese, when Failed
};

class RemoteStore : public TextStore {
 public:
  explicit RemoteStore(RemoteSettings settings);

  RemoteRead fetch(const std::string& name) const;
  // Stores under a temporary name in the same folder and renames it over the
  // document, so a reader never sees half a document.
  Result put(const std::string& name, const Json& data) const;

  // Read, change, write of one document with the store's lock on it, so
  // writers on several machines never write over each other. `change` gets
  // the document (null when Missing) and returns false to write nothing.
  // A lock that cannot be had within `wait_ms` fails; the lock is a folder
  // NAME.lock made with MKD (atomic on the server) holding an owner file, and
  // counts as abandoned once the owner file is older than 60 s by the
  // server's clock.
  Result update(const std::string& name, const std::function<bool(Json& doc)>& change, int wait_ms = 15000) const;

  // TextStore: a missing document gives no value; other failures throw.
  std::optional<Json> read(const std::string& name) override;
  void write(const std::string& name, const Json& data) override;
  // Through update(): the store's lock held from the read to the write.
  void change(const std::string& name, const std::function<bool(Json& doc)>& change) override;

  const RemoteSettings& settings() const { return settings_; }
  // A copy whose every call ends by `deadline` (none when default) and gives
  // up at once when `cancel` is set; the limits of this store are kept where
  // the arguments give none.
  RemoteStore bounded(std::chrono::steady_clock::time_point deadline,
                      std::shared_ptr<const std::atomic<bool>> cancel = nullptr) const;

 private:
  RemoteRead fetch_in(FtpSession& s, const std::string& name) const;
  // The endpoint for one call: its deadline at most STORE_CALL_LIMIT_S away.
  FtpEndpoint call_endpoint() const;
  Result put_in(FtpSession& s, const std::string& name, const Json& data) const;

  RemoteSettings settings_;
};

// The UI texts without a remote store: ui_text.json in the base folder.
class LocalTextStore : public TextStore {
 public:
  std::optional<Json> read(const std::string& name) override;
  void write(const std::string& name, const Json& data) override;
  void change(const std::string& name, const std::function<bool(Json& doc)>& change) override;
};

// The process's one store, made at start from deploy.json (null when none is
// configured), and the status text for that case.
void set_process_store(std::shared_ptr<RemoteStore> store);
std::shared_ptr<RemoteStore> process_store();
extern const char* const NO_REMOTE_STORE;  // "未配置远程存储（仅本地）"

// At start, in both editions: makes the store from deploy.json and binds the
// UI text catalogue to it (or to the local file). "" or a warning for the console.
// With `texts_in_background` the store's texts are read on a thread of their
// own (the web edition serves meanwhile, with the texts it has).
std::string bind_process_store(bool texts_in_background = false);

}  // namespace lzk
