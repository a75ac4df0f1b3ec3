// A real web server on a free loopback port, with two accounts, and a real
// HTTP client.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "support/temp_dir.h"
#include "web/web_accounts.h"
#include "web/web_api.h"
#include "web/web_server.h"

namespace lzk::test {

// A port nobody listens on right now.
inline int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel pick a free port; getsockname then reads back which one it chose.
  a.sin_port = 0;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// Listens on the port (no SO_REUSEPORT); -1 when it is taken.
inline int occupy(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // SO_REUSEADDR lets the bind succeed over connections still in TIME_WAIT, while a port with a
  // live listener still fails.
  int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) {
    ::close(s);
    return -1;
  }
  // The caller owns the descriptor: the port stays taken until it is closed.
  return s;
}

inline std::string b64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a closing NUL, which must not end up in the JSON: one byte gives a
  // buffer of 5, cut to 4 characters.
  out.pop_back();
  return out;
}

// Accounts are hashed once per run (Argon2id is slow on purpose) and copied
// into each test's folder.
inline const std::string& accounts_bytes() {
  // A function-local static is built on the first call only; the bytes stay in memory after the
  // temporary folder is gone.
  static const std::string bytes = [] {
    TempDir d;
    AccountStore s(d.path() / "accounts.json");
    EXPECT_TRUE(s.add("admin1", "pw-admin", true).ok);
    EXPECT_TRUE(s.add("op1", "pw-op", false).ok);
    EXPECT_TRUE(s.add("操作员乙", "pw-乙", false).ok);
    return file_bytes((d.path() / "accounts.json").string());
  }();
  return bytes;
}

// Each test gets its own home folder, account store, API and running server; post, get and login
// talk to that server over HTTP.
class WebFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LANZHOU_HOME", home.path().c_str(), 1);
    write_bytes((home.path() / "accounts.json").string(), accounts_bytes());
    accounts = std::make_shared<AccountStore>(home.path() / "accounts.json");
    api = std::make_shared<WebApi>(home.path(), accounts);
    // The API reads its time from `now`, so a test can move the clock by assigning to it. The
    // lambda holds `this`, so the API must not be called once the fixture is gone.
    api->clock = [this] { return now; };
    server = std::make_unique<WebServer>(api);
    WebServerOptions o;
    o.port = free_port();
    // Short enough for the slow-client tests to see the cut-off within their own limits of a few
    // seconds.
    o.read_deadline_ms = 2000;
    WebStart s = server->start(o);
    ASSERT_TRUE(s.ok) << s.error;
    // The server moves on to a later port when the requested one is taken, so requests must use
    // the port it reports.
    port = s.port;
    ASSERT_EQ(s.address, "http://127.0.0.1:" + std::to_string(port));
  }
  void TearDown() override { server->stop(); }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    return c;
  }

  // POST of a JSON body; the reply parsed (null when it is not JSON).
  Json post(const std::string& path, const Json& body, const std::string& token = "", int* status = nullptr) {
    auto c = client();
    httplib::Headers h;
    if (!token.empty()) h.emplace("X-Token", token);
    auto res = c.Post(path.c_str(), h, body.dump(), "application/json");
    // EXPECT rather than ASSERT, since ASSERT can only return from a void function; hence the
    // separate early return.
    EXPECT_TRUE(res) << path;
    if (!res) return Json();
    if (status) *status = res->status;
    // With exceptions off, a malformed body gives a discarded value instead of throwing.
    return Json::parse(res->body, nullptr, false);
  }
  Json get(const std::string& path, const std::string& token = "", int* status = nullptr) {
    auto c = client();
    httplib::Headers h;
    // An empty token sends no header at all, which is how tests make a request without a login.
    if (!token.empty()) h.emplace("X-Token", token);
    auto res = c.Get(path.c_str(), h);
    EXPECT_TRUE(res) << path;
    if (!res) return Json();
    if (status) *status = res->status;
    return Json::parse(res->body, nullptr, false);
  }
  std::string login(const std::string& u, const std::string& p) {
    Json r = post("/api/login", {{"u", u}, {"p", p}});
    EXPECT_EQ(r.value("ok", false), true) << r.dump();
    return r.value("token", "");
  }

  // Declared first so that it is destroyed last, after the server and the API that use the folder.
  TempDir home;
  double now = 1.7e9;
  std::shared_ptr<AccountStore> accounts;
  std::shared_ptr<WebApi> api;
  std::unique_ptr<WebServer> server;
  int port = 0;
};

}  // namespace lzk::test
