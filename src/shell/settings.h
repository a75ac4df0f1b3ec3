// The program's base folder and its small JSON files (settings.json, deploy.json).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/app_dir.h"
#include "base/text_io.h"
#include "base/json_fwd.h"

namespace lzk {

// The program's version, from the project version in CMake. It lives in one
// generated source file, so a new version recompiles that file alone.
extern const char* const APP_VER;


// settings.json: a missing or unreadable file reads as an empty object.
Json read_settings();
// Reads the current object, sets one key, writes the whole object back.
// A file that exists but does not read as an object is first moved aside as
// settings.json.broken-<time>, so nothing the operator had is overwritten.
// Returns false when the write failed (the caller goes on).
bool write_setting(const std::string& key, const Json& value);

// Moves a JSON file that exists but does not read aside before it is written
// over; returns the new name, or "" when nothing had to be moved (or it could
// not be moved).
std::string set_aside_if_broken(const std::string& path);

// deploy.json: settings that name outside parties. Missing values are empty.
struct DeployConfig {
  std::string dev_qq;     // support contact shown in titles
  std::string sign_text;  // signature line
  std::string fake_password;  // the password given to generated fake-player accounts
  // The version scanner's default-password lists (gateway, GM, database) and
  // the password its repair writes; entries that are not text are ignored.
  std::vector<std::string> scan_gate_passwords, scan_gm_passwords, scan_db_passwords;
  std::string scan_new_password;
  // site_links: the site generator's preset links, link label → address
  // ("客户端下载", "充值入口"); entries that are not text are ignored.
  std::map<std::string, std::string, std::less<>> site_links;
  // Who works with this copy of the program ("" when not set); see operator_name().
  std::string operator_name;
  bool operator_not_text = false;  // "operator" is there but is not a text
  // The remote JSON store: REMOTE_HOST, REMOTE_PORT, REMOTE_USER, REMOTE_PASS
  // (or the environment's LANZHOU_REMOTE_PASS), REMOTE_DIR, REMOTE_TLS
  // ("off", "try", "require") and REMOTE_TLS_CA (a CA file to trust).
  // No host: the program runs without a store.
  std::string remote_host, remote_user, remote_pass, remote_dir, remote_tls, remote_tls_ca;
  std::string remote_port;  // as written ("" when absent)
  // FTP security towards the game servers: "off" (default), "try", "require".
  std::string server_ftp_tls;
  // The UI text editor opens only for administrators.
  bool ui_admin = false;
  // Self-update of a portable installation: the address of the signed
  // manifest (http or https) and the Ed25519 public key (base64) it must be
  // signed with. No built-in values: without both there are no updates.
  std::string update_url, update_public_key;
  // Why deploy.json is there but could not be read ("" when it was read or
  // is missing). Everything above then has its default, which must not be
  // taken for the operator's settings: callers refuse with this reason.
  std::string problem;
};
DeployConfig load_deploy();

// The name per-operator files are kept under (items_<name>.json, the server
// list, the web edition's upload folder): "operator" from deploy.json when it
// is set, otherwise the operating-system user's name made safe. The web
// edition's login name plays the same part there, so one person gets the same
// files in both. A deploy.json value that cannot be one folder-name component
// is refused, never changed: `name` is then empty and `error` says why.
struct OperatorName {
  std::string name;
  std::string error;  // Chinese, for the box or the console at start
  bool ok() const { return error.empty(); }
};
OperatorName operator_name();
// The operating-system user name reduced to one safe folder-name component.
std::string os_operator_name();
// Keeps letters, digits, CJK and "-_." ; anything else becomes "_"; never
// empty, ".", ".." or longer than 64 bytes.
std::string safe_component(const std::string& name);

}  // namespace lzk
