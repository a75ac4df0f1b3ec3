// The HTTP side of the web edition: binds 127.0.0.1, checks Host, body size
// and read time, and hands each request to a WebApi.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "web/web_api.h"

namespace lzk {

struct WebServerOptions {
  std::string host = WEB_HOST;
  int port = WEB_PORT;
  // Ports tried after `port` when it is taken.
  int fallback = 29;
  size_t max_body = 64ull * 1024 * 1024;
  // A request (line, headers and body) must arrive within this time.
  int read_deadline_ms = 10000;
  // Connections served at once, each on its own thread; more wait.
  size_t max_threads = 128;
};

struct WebStart {
  bool ok = false;
  std::string address;  // "http://127.0.0.1:18632"
  std::string error;    // "端口被占用，无法启动网页版" etc.
  int port = 0;
};

class WebServer {
 public:
  explicit WebServer(std::shared_ptr<WebApi> api);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the first free port of port … port + fallback and serves on a
  // background thread.
  WebStart start(const WebServerOptions& options = {});
  // Stops accepting and waits for the requests in progress.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lzk
