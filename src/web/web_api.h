// The web edition's JSON API without any HTTP library: a request in, a reply
// out. web_server.cpp puts it behind a socket; tests may call it directly.
#pragma once

#include <cstddef>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "web/web_accounts.h"

namespace lzk {

inline constexpr const char* WEB_HOST = "127.0.0.1";
inline constexpr int WEB_PORT = 18632;
inline constexpr double TOKEN_LIFETIME = 86400;
inline constexpr const char* WEB_SERVER_NAME = "LanzhouKit/3.21";

struct WebRequest {
  std::string method;  // "GET", "POST", …
  std::string path;
  std::map<std::string, std::string> query;  // decoded; the first value of each parameter
  std::string token;                         // X-Token ("" when absent)
  std::string content_type;
  std::string body;
};

struct WebReply {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides the content type
  bool no_store = true;  // Cache-Control: no-store (not on downloads)
};

// One lock per path, so two requests never write one file at once.
class PathLocks {
 public:
  std::shared_ptr<std::mutex> lock_for(const std::filesystem::path& path);

 private:
  std::mutex mu_;
  std::map<std::string, std::weak_ptr<std::mutex>> locks_;
};

class WebApi {
 public:
  // `base` holds versions.json, the item databases and web_uploads/;
  // `accounts` checks logins.
  WebApi(std::filesystem::path base, std::shared_ptr<AccountStore> accounts);
  ~WebApi();

  WebReply handle(const WebRequest& req);

  // Seconds since the epoch; tests move it to see tokens expire.
  std::function<double()> clock;
  // How long a folder's file list may be reused while the folder itself is
  // unchanged, in seconds (a file another program rewrites in place shows
  // after this long).
  std::atomic<double> listing_max_age{1.0};

  // The operator's upload folder (created when missing).
  std::filesystem::path upload_dir(const std::string& op) const;
  size_t session_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The last component of a name from a request ("/" and "\" both separate).
std::string reduce_name(std::string_view name);
// The Content-Disposition value for a download of `name`: an ASCII fallback
// and the UTF-8 name, percent-encoded.
std::string content_disposition(std::string_view name);

}  // namespace lzk
