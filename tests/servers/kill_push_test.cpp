// `lanzhoukit servers push` killed at random moments, over and over, against
// a throttled FTP server so that many kills land inside a file: the server's
// folder never holds a part of a file under a live name, and the run that is
// finally let finish leaves every file new, every backup old and nothing of
// the interrupted runs behind. The local folder is never touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <random>
#include <thread>

#include "servers/ftp_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace lzk {
namespace {

using test::file_bytes;
using test::FtpServer;
using test::TempDir;
using test::write_bytes;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // name → bytes

const std::string UPLOADING = ".lzk-upload";
const std::string READY = ".lzk-ready";

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Files snapshot(const fs::path& dir) {
  Files out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = file_bytes(e.path().string());
  }
  return out;
}

// The local drop files: a real MonItems folder when the real data is here,
// else ~200 generated ones; two large files either way, so that a transfer
// lasts long enough to be cut.
Files local_drop_files() {
  Files out;
  const char* env = std::getenv("LZK_REALDATA");
  const fs::path real = fs::path(env && *env ? env : LZK_REALDATA) / "monitems" / "cjlaaa__Mir2-GeeM2";
  if (fs::is_directory(real)) {
    for (const auto& e : fs::directory_iterator(real)) {
      if (e.is_regular_file()) out[e.path().filename().string()] = file_bytes(e.path().string());
    }
  } else {
    for (int i = 0; i < 200; ++i) {
      std::string body = ";怪物" + std::to_string(i) + "\r\n";
      for (int line = 0; line < 20 + i % 50; ++line) body += "1/" + std::to_string(100 + line) + " 金币\r\n";
      out["怪物" + std::to_string(i) + ".txt"] = body;
    }
  }
  std::mt19937 rng(7);
  for (const char* name : {"大文件一.txt", "大文件二.txt"}) {
    std::string big;
    while (big.size() < 150000) big += "1/" + std::to_string(rng() % 100000) + " 屠龙\r\n";
    out[name] = big;
  }
  return out;
}

// What the server holds before the first push: an older version of most
// files, an empty one, none of some, and one file of its own.
Files server_before(const Files& local) {
  Files out;
  int i = 0;
  for (const auto& [name, bytes] : local) {
    ++i;
    if (i % 7 == 0) continue;  // new on the server
    out[name] = i % 11 == 0 ? std::string() : ";旧版本\r\n" + bytes.substr(0, bytes.size() / 2);
  }
  out["服务器自有.txt"] = "只在服务器上";
  return out;
}

struct Program {
  fs::path home, config;
  // Runs lanzhoukit with `args`; output goes to `log`. Returns its pid.
  pid_t start(const std::vector<std::string>& args, const fs::path& log, const fs::path& input = "/dev/null") const {
    std::vector<std::string> argv_s = {LZK_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = {"LANZHOU_HOME=" + home.string(), "XDG_CONFIG_HOME=" + config.string(),
                                      "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, LZK_BINARY, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
  }
  static int wait_for(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

// Every name of the server's folder is a file as it was, a file as it is
// locally, its backup holding what the server had, or a push's own
// temporary; no file the server had is gone.
void expect_whole_files(const Files& remote, const Files& before, const Files& local, const std::string& when) {
  SCOPED_TRACE(when);
  for (const auto& [name, bytes] : remote) {
    if (ends_with(name, UPLOADING)) continue;  // cut mid-upload: never live, removed by the next push
    if (ends_with(name, READY)) {
      std::string live = name.substr(0, name.size() - READY.size());
      EXPECT_TRUE(local.count(live) && bytes == local.at(live)) << name << " is not the whole new file";
      continue;
    }
    if (ends_with(name, ".bak")) {
      std::string live = name.substr(0, name.size() - 4);
      EXPECT_TRUE(before.count(live) && bytes == before.at(live)) << name << " is not what the server had";
      continue;
    }
    bool old_bytes = before.count(name) && bytes == before.at(name);
    bool new_bytes = local.count(name) && bytes == local.at(name);
    EXPECT_TRUE(old_bytes || new_bytes) << name << " (" << bytes.size() << " bytes) is neither the old nor the new file";
  }
  for (const auto& [name, bytes] : before) {
    bool kept = remote.count(name) || remote.count(name + ".bak") || (bytes.empty() && remote.count(name + READY));
    EXPECT_TRUE(kept) << name << " is gone from the server";
  }
}

TEST(KillPush, EveryKillLeavesWholeFilesAndTheLastRunFinishesTheJob) {
  TempDir t;
  Program lzk{t.path() / "base", t.path() / "config"};
  fs::create_directories(lzk.home);
  fs::create_directories(lzk.config);
  write_bytes((lzk.home / "deploy.json").string(), R"({"operator":"测试员"})");
  const fs::path loc = t.path() / "local";
  fs::create_directories(loc);
  const Files local = local_drop_files();
  for (const auto& [name, bytes] : local) write_bytes((loc / name).string(), bytes);
  const Files before = server_before(local);

  // Uploads are throttled per data connection, so the two large files take
  // most of a push's time and most kills land inside one; the small files and
  // the downloads that compare what is already there go at full speed.
  const std::string rate = "60000";
  auto served = [&](const std::string& dir) {
    fs::create_directories(t.path() / dir / "MonItems");
    for (const auto& [name, bytes] : before) write_bytes((t.path() / dir / "MonItems" / name).string(), bytes);
    return std::make_unique<FtpServer>(t.path() / dir, std::vector<std::string>{"--throttle-upload", rate});
  };
  auto add_record = [&](int port) {
    write_bytes((t.path() / "passwords").string(), "\nsecret\n");
    pid_t pid = lzk.start({"servers", "add", "游戏服", "127.0.0.1", "--ftp-port", std::to_string(port), "--ftp-user",
                           "op", "--ftp-dir", "/MonItems"},
                          t.path() / "add.log", t.path() / "passwords");
    ASSERT_EQ(Program::wait_for(pid), 0) << file_bytes((t.path() / "add.log").string());
  };
  const std::vector<std::string> push = {"servers", "push", loc.string(), "游戏服"};

  // One push left alone, on a server of its own, tells how long a push lasts.
  double full_s = 0;
  {
    auto ref = served("ref");
    add_record(ref->port());
    auto started = std::chrono::steady_clock::now();
    pid_t pid = lzk.start(push, t.path() / "ref.log");
    ASSERT_EQ(Program::wait_for(pid), 0) << file_bytes((t.path() / "ref.log").string());
    full_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(Program::wait_for(lzk.start({"servers", "remove", "游戏服"}, t.path() / "rm.log")), 0);
  }

  auto srv = served("ftp");
  add_record(srv->port());
  const fs::path remote_dir = t.path() / "ftp/MonItems";
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<double> moment(0.05, full_s);
  std::uniform_real_distribution<double> into_upload(0.0, 0.3);
  // Three rounds in four are killed a random moment after an upload has
  // begun (its temporary file holds bytes), the fourth at any moment.
  auto uploading = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(remote_dir, ec)) {
      if (ends_with(e.path().filename().string(), UPLOADING) && fs::file_size(e.path(), ec) > 0) return true;
    }
    return false;
  };
  int cut_uploads = 0;
  for (int round = 0; round < 8; ++round) {
    pid_t pid = lzk.start(push, t.path() / "round.log");
    ASSERT_GT(pid, 0);
    if (round % 4 == 3) {
      std::this_thread::sleep_for(std::chrono::duration<double>(moment(rng)));
    } else {
      auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(2 * full_s);
      while (!uploading() && ::waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::duration<double>(into_upload(rng)));
    }
    ::kill(pid, SIGKILL);
    Program::wait_for(pid);
    Files remote = snapshot(remote_dir);
    for (const auto& [name, bytes] : remote) cut_uploads += ends_with(name, UPLOADING) ? 1 : 0;
    expect_whole_files(remote, before, local, "after kill " + std::to_string(round + 1));
    if (HasFailure()) break;
  }
  // The rounds did cut files in the middle (else this test tried too little).
  EXPECT_GE(cut_uploads, 1);
  RecordProperty("cut_uploads", cut_uploads);
  RecordProperty("full_push_ms", static_cast<int>(full_s * 1000));

  pid_t last = lzk.start(push, t.path() / "last.log");
  EXPECT_EQ(Program::wait_for(last), 0) << file_bytes((t.path() / "last.log").string());
  Files remote = snapshot(remote_dir);
  expect_whole_files(remote, before, local, "after the finished push");
  for (const auto& [name, bytes] : local) {
    ASSERT_TRUE(remote.count(name)) << name;
    EXPECT_TRUE(remote.at(name) == bytes) << name << " is not the local file";
    auto had = before.find(name);
    if (had != before.end() && !had->second.empty()) {
      ASSERT_TRUE(remote.count(name + ".bak")) << name;
      EXPECT_TRUE(remote.at(name + ".bak") == had->second) << name << ".bak is not what the server had";
    } else {
      EXPECT_FALSE(remote.count(name + ".bak")) << name << ": nothing to back up, yet a .bak";
    }
  }
  for (const auto& [name, bytes] : remote) {
    EXPECT_FALSE(ends_with(name, UPLOADING) || ends_with(name, READY)) << name << " left behind";
  }
  EXPECT_EQ(remote.at("服务器自有.txt"), before.at("服务器自有.txt"));
  // The local folder is read, never written.
  EXPECT_TRUE(snapshot(loc) == local);
}

}  // namespace
}  // namespace lzk
