// The servers verbs over a real FTP server: one list, many machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/servers_cmd.h"
#include "servers/ftp_fixture.h"
#include "servers/remote_store.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::FtpServer;
using test::TempDir;
using test::write_bytes;
namespace fs = std::filesystem;

// Runs the servers command inside the test process, with string streams for its input and output,
// and checks exit codes, printed text and the files left on disk. Both tests point the two
// environment variables into a temp directory before the first command. The first test is one long
// scenario over a process-wide store and a second FTP server acting as the game machine, so its
// later steps depend on records and files from earlier ones. The second adds records from four
// threads with no remote store set.
struct Outcome {
  int code;
  std::string out, err;
};

Outcome servers(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = run_servers(args, "小明", in, out, err);
  return {code, out.str(), err.str()};
}

TEST(ServersCommand, AddPushPullRemoveOverOneList) {
  TempDir t;
  setenv("XDG_CONFIG_HOME", (t.path() / "config").c_str(), 1);
  setenv("LANZHOU_HOME", (t.path() / "base").c_str(), 1);
  fs::create_directories(t.path() / "base");
  FtpServer store_srv(t.path() / "store");
  FtpServer game(t.path() / "game", {"--user", "ftp", "--password", "ftp密码"});
  RemoteSettings rs;
  rs.endpoint = {"127.0.0.1", store_srv.port(), "op", "secret", FtpTls::Off, "", 5};
  rs.dir = "/lzk";
  // Must come before the first command: servers() passes no store, so the command can only find
  // this one through the process-wide setting.
  set_process_store(std::make_shared<RemoteStore>(rs));
  std::string port = std::to_string(game.port());

  for (const char* dir : {"/a", "/b"}) {
    // The input holds two lines, the remote password and then the FTP password; the second has to
    // match the game server's login or the push fails.
    Outcome add = servers({"add", "一区", "127.0.0.1", "--ftp-port", port, "--ftp-user", "ftp", "--ftp-dir", dir},
                      "远程密码\nftp密码\n");
    ASSERT_EQ(add.code, 0) << add.out << add.err;
  }
  EXPECT_EQ(servers({"add", "x", "1.1.1.1", "--port", "0"}).code, 2);
  Outcome list = servers({"list"});
  // No --port was given, so 3389 is the default. The rows differ only in the directory, and the
  // refused port 0 left no third row.
  EXPECT_EQ(list.out, "一区\t127.0.0.1\t3389\t\t/a\n一区\t127.0.0.1\t3389\t\t/b\n");
  EXPECT_EQ(file_bytes((t.path() / "store/lzk/servers.json").string()).find("密码"), std::string::npos);

  fs::path drops = t.path() / "drops";
  fs::create_directories(drops);
  write_bytes((drops / "鸡.txt").string(), "1/2 金币\n");
  write_bytes((drops / "x.ini").string(), "[a]\n");
  fs::create_directories(t.path() / "game/a");
  write_bytes((t.path() / "game/a/鸡.txt").string(), "old");
  // One name, two records: both get the files.
  Outcome push = servers({"push", drops.string(), "一区"});
  EXPECT_EQ(push.code, 0) << push.out << push.err;
  // One matching line satisfies this search, so the file checks on /a and /b are what prove both
  // records were served.
  EXPECT_NE(push.out.find("server=一区 ok=2 failed=0\n"), std::string::npos) << push.out;
  EXPECT_EQ(file_bytes((t.path() / "game/b/鸡.txt").string()), "1/2 金币\n");
  EXPECT_EQ(file_bytes((t.path() / "game/a/鸡.txt.bak").string()), "old");

  EXPECT_EQ(servers({"pull", "一区", (t.path() / "back").string()}).code, 1);  // ambiguous
  EXPECT_EQ(servers({"remove", "一区"}).code, 1);
  EXPECT_EQ(servers({"push", drops.string()}).code, 2);
  EXPECT_EQ(servers({"push", drops.string(), "没有"}).code, 1);

  // The empty first line leaves the remote password blank. Directory /b already holds the two
  // pushed files, hence ok=2 in the pull.
  ASSERT_EQ(servers({"add", "二区", "127.0.0.1", "--ftp-port", port, "--ftp-user", "ftp", "--ftp-dir", "/b"},
                    "\nftp密码\n").code, 0);
  Outcome pull = servers({"pull", "二区", (t.path() / "back").string()});
  ASSERT_EQ(pull.code, 0) << pull.out << pull.err;
  EXPECT_EQ(file_bytes((t.path() / "back/鸡.txt").string()), "1/2 金币\n");
  EXPECT_NE(pull.out.find("server=二区 ok=2 failed=0"), std::string::npos) << pull.out;
  EXPECT_EQ(servers({"remove", "二区"}).code, 0);
  EXPECT_EQ(servers({"list"}).out.find("二区"), std::string::npos);
  // A closed port fails the probe.
  Outcome probe = servers({"probe", "一区"});
  EXPECT_EQ(probe.code, 1);
  EXPECT_NE(probe.out.find("server=一区 ok=0 failed=1"), std::string::npos);
  set_process_store(nullptr);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("LANZHOU_HOME");
}

// Two programs adding at once do not lose each other's record.
TEST(ServersCommand, ConcurrentAddsAllStay) {
  TempDir t;
  setenv("XDG_CONFIG_HOME", (t.path() / "config").c_str(), 1);
  setenv("LANZHOU_HOME", t.path().c_str(), 1);
  set_process_store(nullptr);
  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int w = 0; w < 4; ++w) {
    // w is copied because the loop changes it while the thread runs.
    workers.emplace_back([&, w] {
      for (int i = 0; i < 5; ++i) {
        std::string name = "区" + std::to_string(w) + "-" + std::to_string(i);
        if (servers({"add", name, "10.0.0." + std::to_string(w)}, "a\nb\n").code != 0) ++failures;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  Outcome list = servers({"list"});
  // Four threads times five adds gives 20 lines; an overwritten record would lower this even if
  // every add returned 0.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 20) << list.out;
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
