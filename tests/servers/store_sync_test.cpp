// One store shared by several machines: the store's lock, merging by record
// id, changes kept while the store cannot be reached. Every "machine" is a
// base folder of its own against a real FTP server on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/json_io.h"
#include "cli/servers_cmd.h"
#include "servers/ftp_fixture.h"
#include "servers/remote_store.h"
#include "servers/secret_box.h"
#include "servers/server_book.h"
#include "servers/vsftpd_fixture.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::FtpServer;
using test::TempDir;
using test::write_bytes;
namespace fs = std::filesystem;

RemoteSettings store_at(int port) {
  RemoteSettings s;
  s.endpoint = {"127.0.0.1", port, "op", "secret", FtpTls::Off, "", 5};
  s.dir = "/store";
  return s;
}

// A loopback port nobody listens on.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct Outcome {
  int code;
  std::string out, err;
};

Outcome servers(const std::string& op, std::vector<std::string> args, const std::string& input = "\n\n") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = run_servers(args, op, in, out, err);
  return {code, out.str(), err.str()};
}

// Each test switches between machines by LANZHOU_HOME.
class StoreSync : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (t_.path() / "config").c_str(), 1);
    for (const char* m : {"A", "B"}) fs::create_directories(t_.path() / m);
    on("A");
  }
  void TearDown() override {
    set_process_store(nullptr);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("LANZHOU_HOME");
  }
  void on(const std::string& machine) { setenv("LANZHOU_HOME", (t_.path() / machine).c_str(), 1); }
  Json local_of(const std::string& machine) { return load_json(t_.path() / machine / "servers.json"); }
  Json store_doc() { return Json::parse(file_bytes((t_.path() / "ftp/store/servers.json").string())); }
  static std::vector<std::string> names(const Json& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r["name"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  void parallel_adds_from_two_machines(const RemoteSettings& rs, const fs::path& store_dir);
  TempDir t_;
};

// Two machines, two operators, 15 adds each, all at once, against the store
// in `store_dir` (its folder on disk): every add is kept in the store and in
// each machine's own copy.
void StoreSync::parallel_adds_from_two_machines(const RemoteSettings& rs, const fs::path& store_dir) {
  set_process_store(std::make_shared<RemoteStore>(rs));
  const std::vector<std::pair<std::string, std::string>> machines = {{"A", "甲"}, {"B", "乙"}};
  std::vector<pid_t> kids;
  for (const auto& [machine, op] : machines) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      on(machine);
      std::atomic<int> failed{0};
      std::vector<std::thread> adds;
      for (int i = 0; i < 15; ++i) {
        adds.emplace_back([&, i, op = op] {
          Outcome o = servers(op, {"add", op + std::to_string(i), "10.0.0." + std::to_string(i)});
          if (o.code != 0 || o.out.find("已同步") == std::string::npos) {
            ++failed;
            std::fprintf(stderr, "add %s%d: %s%s\n", op.c_str(), i, o.out.c_str(), o.err.c_str());
          }
        });
      }
      for (auto& a : adds) a.join();
      ::_exit(failed.load());
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "adds that did not report 已同步";
  }
  Json doc = Json::parse(file_bytes((store_dir / "servers.json").string()));
  for (const auto& [machine, op] : machines) {
    EXPECT_EQ(doc[op].size(), 15u) << op;
    EXPECT_EQ(local_of(machine)[op].size(), 15u) << machine;
    std::set<std::string> ids;
    for (const auto& r : doc[op]) ids.insert(r["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 15u);
  }
  // No lock, probe or temporary file is left in the store's folder.
  for (const auto& e : fs::directory_iterator(store_dir)) {
    std::string inside;
    if (e.is_directory()) {
      for (const auto& f : fs::directory_iterator(e.path())) inside += " " + f.path().filename().string();
    }
    EXPECT_EQ(e.path().filename(), "servers.json") << "holding:" << inside;
  }
}

TEST_F(StoreSync, ParallelAddsFromTwoMachinesAllSurvive) {
  FtpServer srv(t_.path() / "ftp");
  parallel_adds_from_two_machines(store_at(srv.port()), t_.path() / "ftp/store");
}

// The same on vsftpd, whose refusals of MKD and rename rules are its own.
TEST_F(StoreSync, ParallelAddsFromTwoMachinesAllSurviveOnVsftpd) {
  if (std::string why = test::Vsftpd::missing(); !why.empty()) GTEST_SKIP() << why;
  test::Vsftpd srv(t_.path() / "ftp");
  RemoteSettings rs;
  rs.endpoint = srv.endpoint();
  rs.dir = srv.path("/store");
  parallel_adds_from_two_machines(rs, t_.path() / "ftp/store");
}

// An add while the store is down is kept, marked, and merged once the store
// is back, with what another machine added meanwhile; nothing is dropped by
// the next add either.
TEST_F(StoreSync, AddDuringAnOutageIsMergedWhenTheStoreReturns) {
  FtpServer srv(t_.path() / "ftp");
  auto live = std::make_shared<RemoteStore>(store_at(srv.port()));
  set_process_store(std::make_shared<RemoteStore>(store_at(closed_port())));
  Outcome down = servers("小明", {"add", "离线区", "10.0.0.1"});
  EXPECT_EQ(down.code, 1);
  EXPECT_NE(down.out.find("远程同步失败：无法连接服务器"), std::string::npos) << down.out;
  EXPECT_NE(down.out.find("尚未同步"), std::string::npos) << down.out;
  Outcome list = servers("小明", {"list"});
  EXPECT_EQ(list.code, 1);
  EXPECT_EQ(list.out, "离线区\t10.0.0.1\t3389\t\t\t（未同步）\n");

  on("B");
  set_process_store(live);
  ASSERT_EQ(servers("小明", {"add", "在线区", "10.0.0.2"}).code, 0);

  on("A");
  list = servers("小明", {"list"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out.find("未同步"), std::string::npos) << list.out;
  const std::vector<std::string> both = {"在线区", "离线区"};
  EXPECT_EQ(names(store_doc()["小明"]), both);
  EXPECT_EQ(names(local_of("A")["小明"]), both);
  on("B");
  ASSERT_EQ(servers("小明", {"list"}).code, 0);
  EXPECT_EQ(names(local_of("B")["小明"]), both);
  ASSERT_EQ(servers("小明", {"add", "三区", "10.0.0.3"}).code, 0);
  on("A");
  ASSERT_EQ(servers("小明", {"add", "四区", "10.0.0.4"}).code, 0);
  const std::vector<std::string> all = {"三区", "四区", "在线区", "离线区"};
  EXPECT_EQ(names(store_doc()["小明"]), all);
  EXPECT_EQ(names(local_of("A")["小明"]), all);
}

// Records are merged by id, so a removal on one machine and an edit on
// another of records with the same name both take effect; records of an
// older version get an id with their next write, the same on every machine.
TEST_F(StoreSync, ChangesMergeByIdAndNamesMayRepeat) {
  FtpServer srv(t_.path() / "ftp");
  fs::create_directories(t_.path() / "ftp/store");
  write_bytes((t_.path() / "ftp/store/servers.json").string(),
              R"({"小明":[{"name":"同名","ip":"1.1.1.1"},{"name":"同名","ip":"2.2.2.2"}]})");
  auto store = std::make_shared<RemoteStore>(store_at(srv.port()));
  ServerBook a("小明", store, t_.path() / "A/servers.json", user_secret_box());
  ServerBook b("小明", store, t_.path() / "B/servers.json", user_secret_box());
  std::vector<ServerRecord> seen_a = a.load().servers;
  std::vector<ServerRecord> seen_b = b.load().servers;
  ASSERT_EQ(seen_a.size(), 2u);
  EXPECT_EQ(seen_a[0].id, seen_b[0].id);
  EXPECT_NE(seen_a[0].id, seen_a[1].id);

  seen_a.erase(seen_a.begin());  // A removes the first
  ASSERT_TRUE(a.save(seen_a).ok);
  seen_b[1].note = "改过";  // B, from its older view, edits the second
  Result r = b.save(seen_b);
  ASSERT_TRUE(r.ok) << r.message;
  Json doc = store_doc()["小明"];
  ASSERT_EQ(doc.size(), 1u) << doc.dump();
  EXPECT_EQ(doc[0]["ip"], "2.2.2.2");
  EXPECT_EQ(doc[0]["note"], "改过");
  EXPECT_EQ(doc[0]["id"], seen_a[0].id);
  EXPECT_EQ(local_of("B")["小明"], doc);
}

// The store's lock: held by a live writer it makes others wait and give up
// after the wait; abandoned (owner file over 60 s old by the server's clock,
// or a folder without owner first seen that long ago) it is cleared.
TEST_F(StoreSync, StoreLockWaitsForLiveWritersAndClearsAbandonedOnes) {
  struct Case {
    const char* what;
    bool owner;
    int owner_age_s;
    bool seen;
    int seen_age_s;
    bool written;
  };
  const Case cases[] = {
      {"owner just written", true, 0, false, 0, false},
      {"owner 30 s old", true, 30, false, 0, false},
      {"owner 2 min old", true, 120, false, 0, true},
      {"no owner, first seen now", false, 0, false, 0, false},
      {"no owner, seen 2 min ago", false, 0, true, 120, true},
  };
  FtpServer srv(t_.path() / "ftp");
  RemoteStore store(store_at(srv.port()));
  const fs::path dir = t_.path() / "ftp/store";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir / "doc.json.lock");
    write_bytes((dir / "doc.json").string(), R"({"n":0})");
    auto age = [&](const char* name, bool present, int seconds) {
      if (!present) return;
      write_bytes((dir / "doc.json.lock" / name).string(), "host=elsewhere\n");
      fs::last_write_time(dir / "doc.json.lock" / name,
                          fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    };
    age("owner", c.owner, c.owner_age_s);
    age("seen", c.seen, c.seen_age_s);
    Result r = store.update(
        "doc.json",
        [](Json& doc) {
          doc["n"] = 1;
          return true;
        },
        2500);
    EXPECT_EQ(r.ok, c.written) << r.message;
    EXPECT_EQ(Json::parse(file_bytes((dir / "doc.json").string()))["n"], c.written ? 1 : 0);
    if (c.written) {
      for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "doc.json");
    } else {
      EXPECT_NE(r.message.find("远程存储正被另一台电脑写入"), std::string::npos) << r.message;
      EXPECT_TRUE(fs::exists(dir / "doc.json.lock"));
      // A folder without owner is dated now, for the writers after this one.
      EXPECT_TRUE(fs::exists(dir / "doc.json.lock/seen") || c.owner);
    }
  }
}

// A document the server refuses to give is not taken for a missing one:
// only a listing without it says that. Nothing is written over it.
TEST_F(StoreSync, RefusedReadIsAFailureNotAMissingDocument) {
  const std::string shared = R"({"别人":[{"name":"B","id":"s1"}]})";
  fs::create_directories(t_.path() / "ftp/store");
  write_bytes((t_.path() / "ftp/store/servers.json").string(), shared);
  FtpServer srv(t_.path() / "ftp", {"--deny-retr", "servers.json"});
  RemoteStore store(store_at(srv.port()));
  RemoteRead there = store.fetch("servers.json");
  EXPECT_EQ(there.state, RemoteState::Failed);
  EXPECT_NE(there.error.find("服务器拒绝（550）"), std::string::npos) << there.error;
  EXPECT_EQ(store.fetch("absent.json").state, RemoteState::Missing);
  ServerBook book("小明", std::make_shared<RemoteStore>(store_at(srv.port())), t_.path() / "A/servers.json",
                  user_secret_box());
  ServerRecord r;
  r.name = "新";
  Result saved = book.save({r});
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(file_bytes((t_.path() / "ftp/store/servers.json").string()), shared);
}

// With no store configured and a local file that does not read, the list
// says so instead of a bare "0 个服务器".
TEST_F(StoreSync, ListNamesABrokenLocalFile) {
  set_process_store(nullptr);
  write_bytes((t_.path() / "A/servers.json").string(), "{not json");
  Outcome o = servers("小明", {"list"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("本地 servers.json 无法读取"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("未配置远程存储（仅本地）"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace lzk
