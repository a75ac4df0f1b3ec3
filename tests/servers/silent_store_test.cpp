// A store that accepts connections and never answers: every wait of the FTP
// client ends, one call's store traffic ends within its limit, and the
// command line shows the local list saying the store did not answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/json_io.h"
#include "cli/servers_cmd.h"
#include "servers/ftp_client.h"
#include "servers/ftp_fixture.h"
#include "servers/remote_store.h"
#include "servers/server_book.h"
#include "servers/silent_server.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::FtpServer;
using test::SilentServer;
using test::TempDir;
using test::write_bytes;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

FtpEndpoint endpoint_at(int port) {
  FtpEndpoint ep;
  ep.host = "127.0.0.1";
  ep.port = port;
  ep.user = "op";
  ep.pass = "secret";
  return ep;
}

// One kind of silence, started on demand: `port` is where it listens.
struct Silence {
  std::unique_ptr<SilentServer> bare;
  std::unique_ptr<FtpServer> ftp;
  int port() const { return bare ? bare->port() : ftp->port(); }
};

// Every wait of one session ends: the connection (greeting and login
// included), each reply, a data connection that carries nothing.
TEST(SilentStore, EveryWaitOfTheFtpClientIsBounded) {
  TempDir t;
  fs::create_directories(t.path() / "ftp");
  write_bytes((t.path() / "ftp/x.txt").string(), "content");
  struct Case {
    const char* what;
    std::function<Silence()> start;
    double at_least_s, at_most_s;
  };
  const Case cases[] = {
      {"accepts and never greets", [] { return Silence{std::make_unique<SilentServer>(false), nullptr}; }, 1.5, 12},
      {"greets and never answers the login",
       [] { return Silence{std::make_unique<SilentServer>(true), nullptr}; }, 1.5, 12},
      {"answers the login, then nothing",
       [&] { return Silence{nullptr, std::make_unique<FtpServer>(t.path() / "ftp", std::vector<std::string>{"--mute-after-login"})}; },
       2.5, 15},
      {"opens the download and sends nothing",
       [&] { return Silence{nullptr, std::make_unique<FtpServer>(t.path() / "ftp", std::vector<std::string>{"--stall-retr"})}; },
       1.5, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Silence s = c.start();
    FtpEndpoint ep = endpoint_at(s.port());
    ep.connect_s = 2;
    ep.timeout_s = 3;
    ep.stall_s = 2;
    FtpSession session(ep);
    auto started = Clock::now();
    std::optional<std::string> got = session.retrieve("/x.txt");
    double took = seconds_since(started);
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(session.error().kind, FtpError::Failure);
    EXPECT_NE(session.error().text.find("秒内没有应答（超时）"), std::string::npos) << session.error().text;
    EXPECT_GE(took, c.at_least_s);
    EXPECT_LT(took, c.at_most_s);
  }
}

// The caller's deadline and its cancel flag end a wait long before the
// reply wait would.
TEST(SilentStore, DeadlineAndCancelEndAWaitEarly) {
  TempDir t;
  FtpServer mute(t.path() / "ftp", {"--mute-after-login"});
  {
    FtpEndpoint ep = endpoint_at(mute.port());
    ep.deadline = Clock::now() + std::chrono::milliseconds(1500);
    FtpSession session(ep);
    auto started = Clock::now();
    EXPECT_FALSE(session.retrieve("/x.txt").has_value());
    EXPECT_LT(seconds_since(started), 6);
    EXPECT_NE(session.error().text.find("超时"), std::string::npos) << session.error().text;
    // Past the deadline nothing more is tried.
    started = Clock::now();
    EXPECT_FALSE(session.retrieve("/x.txt").has_value());
    EXPECT_LT(seconds_since(started), 0.5);
    EXPECT_EQ(session.error().text, "等待服务器的时间已用完（超时）");
  }
  {
    // A few milliseconds left are no time for a round trip: nothing is tried.
    FtpEndpoint ep = endpoint_at(mute.port());
    ep.deadline = Clock::now() + std::chrono::milliseconds(40);
    FtpSession session(ep);
    auto started = Clock::now();
    EXPECT_FALSE(session.retrieve("/x.txt").has_value());
    EXPECT_LT(seconds_since(started), 0.5);
    EXPECT_EQ(session.error().text, "等待服务器的时间已用完（超时）");
  }
  {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    FtpEndpoint ep = endpoint_at(mute.port());
    ep.cancel = cancel;
    FtpSession session(ep);
    auto started = Clock::now();
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      cancel->store(true);
    });
    EXPECT_FALSE(session.retrieve("/x.txt").has_value());
    later.join();
    EXPECT_LT(seconds_since(started), 5);
    EXPECT_EQ(session.error().text, "已取消");
  }
}

struct Outcome {
  int code;
  std::string out, err;
  double took_s;
};

Outcome servers(std::vector<std::string> args, const std::string& input = "\n\n") {
  std::istringstream in(input);
  std::ostringstream out, err;
  auto started = Clock::now();
  int code = run_servers(args, "小明", in, out, err);
  return {code, out.str(), err.str(), seconds_since(started)};
}

class SilentStoreCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (t_.path() / "config").c_str(), 1);
    setenv("LANZHOU_HOME", t_.path().c_str(), 1);
    write_bytes((t_.path() / "servers.json").string(),
                R"({"小明":[{"id":"s1","name":"一区","ip":"10.0.0.1"},{"id":"s2","name":"二区","ip":"10.0.0.2"}]})");
  }
  void TearDown() override {
    set_process_store(nullptr);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("LANZHOU_HOME");
  }
  // The store at `port` with the program's own waits (connect 5 s, reply 10 s).
  static void store_at(int port) {
    RemoteSettings s;
    s.endpoint = endpoint_at(port);
    s.dir = "/store";
    set_process_store(std::make_shared<RemoteStore>(s));
  }
  TempDir t_;
};

// `servers list` against a silent store ends within the waits, shows the
// local list and says the store did not answer; the exit code is the one of
// an unreachable store.
TEST_F(SilentStoreCommand, ListShowsTheLocalCopyAndNamesTheTimeout) {
  for (bool greet : {false, true}) {
    SCOPED_TRACE(greet ? "greeting only" : "no greeting");
    SilentServer silent(greet);
    store_at(silent.port());
    Outcome o = servers({"list"});
    EXPECT_LT(o.took_s, 40);
    EXPECT_GE(silent.accepted(), 1);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "一区\t10.0.0.1\t3389\t\t\n二区\t10.0.0.2\t3389\t\t\n");
    EXPECT_NE(o.err.find("远程同步失败（暂用本地数据）"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("秒内没有应答（超时）"), std::string::npos) << o.err;
  }
}

// An add against a store that answers the login and then nothing: its
// read, its lock and its write share one limit, so the call ends within
// about STORE_CALL_LIMIT_S instead of one reply wait per step; the record is
// kept here as not yet synchronised.
TEST_F(SilentStoreCommand, AddEndsWithinTheCallLimitAndKeepsTheRecord) {
  FtpServer mute(t_.path() / "ftp", {"--mute-after-login"});
  store_at(mute.port());
  Outcome add = servers({"add", "三区", "10.0.0.3"});
  EXPECT_EQ(add.code, 1) << add.out;
  EXPECT_LT(add.took_s, STORE_CALL_LIMIT_S + 8);
  EXPECT_NE(add.out.find("超时"), std::string::npos) << add.out;
  EXPECT_NE(add.out.find("尚未同步"), std::string::npos) << add.out;
  Json local = load_json(t_.path() / "servers.json");
  ASSERT_EQ(local["小明"].size(), 3u) << local.dump();
  EXPECT_EQ(local["小明"][2]["name"], "三区");
  EXPECT_TRUE(fs::exists(t_.path() / "servers.pending.json"));
}

}  // namespace
}  // namespace lzk
