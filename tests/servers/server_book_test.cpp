// Server lists, protected passwords, uploads and downloads, the probe and the
// remote-desktop start, with a real FTP server on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/json_io.h"
#include "servers/ftp_fixture.h"
#include "servers/remote_store.h"
#include "servers/secret_box.h"
#include "servers/server_book.h"
#include "servers/server_ops.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::FtpServer;
using test::TempDir;
using test::write_bytes;
namespace fs = std::filesystem;

RemoteSettings settings_for(const FtpServer& srv, const std::string& pass = "secret") {
  RemoteSettings s;
  s.endpoint = {"127.0.0.1", srv.port(), "op", pass, FtpTls::Off, "", 5};
  s.dir = "/store";
  return s;
}

class ServerBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (t_.path() / "config").c_str(), 1);
    setenv("LANZHOU_HOME", (t_.path() / "base").c_str(), 1);
    fs::create_directories(t_.path() / "base");
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("LANZHOU_HOME");
  }
  fs::path local() const { return t_.path() / "base/servers.json"; }
  TempDir t_;
};

ServerRecord rec(const std::string& name, const std::string& ip) {
  ServerRecord r;
  r.name = name;
  r.ip = ip;
  r.port = "3389";
  r.user = "administrator";
  r.ftp_port = "21";
  r.ftp_user = "ftp";
  r.ftp_dir = "/MonItems";
  return r;
}

// Known fields read as text (a port stored as a number too); what this
// version does not know goes back out unchanged; empty fields are left out.
TEST(ServerRecordCodec, KnownFieldsAsTextAndTheRestCarriedAlong) {
  const Json j = Json::parse(R"({"name":"一区","ip":"1.2.3.4","port":3389,"ftp_port":"21","note":null,)"
                             R"("id":"s-1","tags":["a",{"b":[1,2]}],"pass":""})");
  ServerRecord r = server_from_json(j);
  EXPECT_EQ(r.name, "一区");
  EXPECT_EQ(r.port, "3389");
  EXPECT_EQ(r.ftp_port, "21");
  EXPECT_EQ(r.note, "");
  Json back = server_to_json(r);
  EXPECT_EQ(back["port"], "3389");
  EXPECT_EQ(back["id"], "s-1");
  EXPECT_EQ(back["tags"], j["tags"]);
  EXPECT_FALSE(back.contains("note"));
  EXPECT_FALSE(back.contains("pass"));
  EXPECT_EQ(server_from_json(back).others, r.others);
  EXPECT_EQ(server_to_json(server_from_json(Json::array({1}))), Json({{"name", ""}}));
  ServerRecord f;
  ASSERT_NE(server_field(f, "ftp_dir"), nullptr);
  *server_field(f, "ftp_dir") = "/MonItems";
  EXPECT_EQ(f.ftp_dir, "/MonItems");
  EXPECT_EQ(server_field(f, "others"), nullptr);
}

// The older array document opens as this operator's list; saving writes the
// map form to both copies and keeps other operators' entries of each copy.
TEST_F(ServerBookTest, ArrayDocumentMigratesAndOtherOperatorsSurvive) {
  FtpServer srv(t_.path() / "ftp");
  fs::create_directories(t_.path() / "ftp/store");
  write_bytes((t_.path() / "ftp/store/servers.json").string(), R"([{"name":"旧","ip":"10.0.0.1"}])");
  write_bytes(local().string(), R"({"别人":[{"name":"B","ip":"10.0.0.9"}]})");
  auto store = std::make_shared<RemoteStore>(settings_for(srv));
  ServerBook book("小明", store, local(), user_secret_box());
  ServerListLoad l = book.load();
  ASSERT_EQ(l.servers.size(), 1u);
  EXPECT_EQ(l.servers[0].name, "旧");
  EXPECT_EQ(l.status, "已加载「小明」的 1 个服务器（仅本人可见）");

  l.servers.push_back(rec("新服务器2", "10.0.0.2"));
  Result r = book.save(l.servers);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "已同步「小明」的 2 个服务器（仅本人可见）");
  Json remote = store->fetch("servers.json").data;
  EXPECT_EQ(remote["小明"].size(), 2u);
  Json local_doc = load_json(local());
  EXPECT_EQ(local_doc["别人"][0]["name"], "B");
  EXPECT_EQ(local_doc["小明"].size(), 2u);

  // Another operator saves: this operator's entry is untouched.
  ServerBook other("小红", store, local(), user_secret_box());
  ASSERT_TRUE(other.save({rec("R", "10.0.0.3")}).ok);
  EXPECT_EQ(store->fetch("servers.json").data["小明"].size(), 2u);
}

// No shared document yet: the local list; a store that cannot be read:
// the local list with the reason, and a save writes only the local copy.
TEST_F(ServerBookTest, RemoteTroubleFallsBackToTheLocalFileAndNeverOverwrites) {
  FtpServer srv(t_.path() / "ftp");
  write_bytes(local().string(), R"({"小明":[{"name":"本地","ip":"1.1.1.1"}]})");
  ServerBook fresh("小明", std::make_shared<RemoteStore>(settings_for(srv)), local(), user_secret_box());
  ServerListLoad l = fresh.load();
  ASSERT_EQ(l.servers.size(), 1u);
  EXPECT_FALSE(l.remote_failed);

  fs::create_directories(t_.path() / "ftp/store");
  std::string shared = R"({"别人":[{"name":"B"}],"小明":[]})";
  write_bytes((t_.path() / "ftp/store/servers.json").string(), shared);
  ServerBook refused("小明", std::make_shared<RemoteStore>(settings_for(srv, "wrong")), local(), user_secret_box());
  l = refused.load();
  EXPECT_TRUE(l.remote_failed);
  EXPECT_EQ(l.status.rfind("远程同步失败（暂用本地数据）：", 0), 0u) << l.status;
  ASSERT_EQ(l.servers.size(), 1u);
  Result r = refused.save({rec("改过", "2.2.2.2")});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("仅保存到本地"), std::string::npos) << r.message;
  EXPECT_EQ(file_bytes((t_.path() / "ftp/store/servers.json").string()), shared);
  EXPECT_EQ(load_json(local())["小明"][0]["name"], "改过");

  ServerBook none("小明", nullptr, local(), user_secret_box());
  EXPECT_NE(none.load().status.find("未配置远程存储（仅本地）"), std::string::npos);
}

// No password stands in the clear in either copy; a value protected under
// another key (another machine) is kept as it is, reads as locked, and is
// not sent anywhere; a changed address locks the password too.
TEST_F(ServerBookTest, PasswordsAreProtectedAndForeignValuesKept) {
  FtpServer srv(t_.path() / "ftp");
  auto store = std::make_shared<RemoteStore>(settings_for(srv));
  ServerBook book("小明", store, local(), user_secret_box());
  ServerRecord a = rec("A", "10.0.0.1");
  a.pass = "rdp-秘密";  // plain, as written by an older version
  book.set_password(a, "ftp_pass", "ftp-秘密");
  ASSERT_TRUE(book.save({a}).ok);
  for (const std::string& bytes :
       {file_bytes(local().string()), file_bytes((t_.path() / "ftp/store/servers.json").string())}) {
    EXPECT_EQ(bytes.find("秘密"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("lzk1-sodium:"), std::string::npos);
  }
  ServerRecord stored = book.load().servers.at(0);
  EXPECT_EQ(book.reveal(stored, "pass").plain, "rdp-秘密");
  EXPECT_EQ(book.reveal(stored, "ftp_pass").plain, "ftp-秘密");
  ServerRecord moved = stored;
  moved.ip = "6.6.6.6";
  EXPECT_TRUE(book.reveal(moved, "pass").locked);
  EXPECT_EQ(book.reveal(moved, "pass").plain, "");
  EXPECT_EQ(ServerBook::masked(stored).pass, "●●●●●●");

  // The same document read on "another machine" (another key).
  setenv("XDG_CONFIG_HOME", (t_.path() / "config2").c_str(), 1);
  ServerRecord there = book.load().servers.at(0);
  EXPECT_TRUE(book.reveal(there, "pass").locked);
  ServerFtp ftp = desktop_ftp(book, there, FtpTls::Off);
  EXPECT_TRUE(ftp.locked);
  EXPECT_EQ(ftp.endpoint.pass, "");
  there.name = "改名";
  ASSERT_TRUE(book.save({there}).ok);
  setenv("XDG_CONFIG_HOME", (t_.path() / "config").c_str(), 1);
  ServerRecord back = book.load().servers.at(0);
  EXPECT_EQ(back.name, "改名");
  EXPECT_EQ(book.reveal(back, "pass").plain, "rdp-秘密");
  // Any platform's tag counts as protected: never taken for a plain password.
  ServerRecord win = rec("W", "1.2.3.4");
  win.pass = "lzk1-dpapi:AAAA";
  EXPECT_TRUE(book.reveal(win, "pass").locked);
  EXPECT_EQ(book.sealed(win).pass, "lzk1-dpapi:AAAA");
}

// A local file that does not read is named when the list opens and moved
// aside, byte for byte, by the next save; a remote document that is not JSON
// is never written over.
TEST_F(ServerBookTest, UnreadableCopiesAreKept) {
  FtpServer srv(t_.path() / "ftp");
  const std::string junk("\x00\xff{\x01 not json", 14);
  write_bytes(local().string(), junk);
  fs::create_directories(t_.path() / "ftp/store");
  write_bytes((t_.path() / "ftp/store/servers.json").string(), "[1,");
  ServerBook book("小明", std::make_shared<RemoteStore>(settings_for(srv)), local(), user_secret_box());
  ServerListLoad l = book.load();
  EXPECT_TRUE(l.remote_failed);
  EXPECT_NE(l.status.find("本地 servers.json 无法读取"), std::string::npos) << l.status;
  Result r = book.save({rec("A", "1.1.1.1")});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("已改名为 servers.json.broken-"), std::string::npos) << r.message;
  EXPECT_EQ(file_bytes((t_.path() / "ftp/store/servers.json").string()), "[1,");
  int kept = 0;
  for (const auto& e : fs::directory_iterator(t_.path() / "base")) {
    if (e.path().filename().string().rfind("servers.json.broken-", 0) == 0) {
      EXPECT_EQ(file_bytes(e.path().string()), junk);
      ++kept;
    }
  }
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(load_json(local())["小明"][0]["name"], "A");
}

class TransferTest : public ServerBookTest {
 protected:
  ServerFtp ftp_for(const FtpServer& srv, const std::string& dir) {
    ServerFtp f;
    f.endpoint = {"127.0.0.1", srv.port(), "op", "secret", FtpTls::Off, "", 5};
    f.dir = dir;
    return f;
  }
};

TEST_F(TransferTest, UploadKeepsBackupsOfNonEmptyRemoteFiles) {
  fs::path home = t_.path() / "ftp";
  fs::create_directories(home / "MonItems");
  write_bytes((home / "MonItems/鸡.txt").string(), "old chicken");
  write_bytes((home / "MonItems/empty.txt").string(), "");
  fs::path loc = t_.path() / "local";
  fs::create_directories(loc);
  write_bytes((loc / "鸡.txt").string(), "1/2 金币\r\n");
  write_bytes((loc / "empty.txt").string(), "x");
  write_bytes((loc / "new.DB").string(), "db");
  write_bytes((loc / "note.md").string(), "skip");
  FtpServer srv(home);
  std::vector<std::string> files = drop_files_in({loc.string(), loc.string()});
  ASSERT_EQ(files.size(), 3u);
  TransferResult r = upload_drop_files(ftp_for(srv, "/MonItems/"), files);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.done, 3);
  EXPECT_EQ(r.backups, 1);
  EXPECT_EQ(file_bytes((home / "MonItems/鸡.txt").string()), "1/2 金币\r\n");
  EXPECT_EQ(file_bytes((home / "MonItems/鸡.txt.bak").string()), "old chicken");
  EXPECT_FALSE(fs::exists(home / "MonItems/empty.txt.bak"));
  EXPECT_FALSE(fs::exists(home / "MonItems/new.DB.bak"));
  EXPECT_EQ(r.message.rfind("已上传覆盖 3 个爆率文件到 127.0.0.1/MonItems", 0), 0u) << r.message;

  // An empty remote folder means the login folder.
  TransferResult root = upload_drop_files(ftp_for(srv, ""), {(loc / "鸡.txt").string()});
  ASSERT_TRUE(root.ok) << root.message;
  EXPECT_TRUE(fs::exists(home / "鸡.txt"));
}

// When the copy of an existing remote file fails, that file stays as it was.
TEST_F(TransferTest, FailedBackupLeavesTheRemoteFileAlone) {
  fs::path home = t_.path() / "ftp";
  fs::create_directories(home / "m");
  write_bytes((home / "m/a.txt").string(), "server a");
  fs::path loc = t_.path() / "local";
  fs::create_directories(loc);
  write_bytes((loc / "a.txt").string(), "local a");
  write_bytes((loc / "b.txt").string(), "local b");
  FtpServer srv(home, {"--deny-bak"});
  TransferResult r = upload_drop_files(ftp_for(srv, "/m"), drop_files_in({loc.string()}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(file_bytes((home / "m/a.txt").string()), "server a");
  EXPECT_EQ(file_bytes((home / "m/b.txt").string()), "local b");
  ASSERT_EQ(r.not_written.size(), 1u);
  EXPECT_EQ(r.not_written[0].rfind("a.txt（服务器原文件备份失败", 0), 0u) << r.not_written[0];
  EXPECT_EQ(r.message.find("已备份为 .bak）"), std::string::npos) << r.message;

  TransferResult no_login = upload_drop_files(
      [&] {
        ServerFtp f = ftp_for(srv, "/m");
        f.endpoint.pass = "wrong";
        return f;
      }(),
      drop_files_in({loc.string()}));
  EXPECT_EQ(no_login.message.rfind("FTP 连接失败：", 0), 0u) << no_login.message;
}

TEST_F(TransferTest, DownloadTakesDropFilesAndRefusesUnsafeNames) {
  fs::path home = t_.path() / "ftp";
  fs::create_directories(home / "m");
  write_bytes((home / "m/a.TXT").string(), "A");
  write_bytes((home / "m/b.ini").string(), "B");
  write_bytes((home / "m/c.exe").string(), "C");
  write_bytes((home / "m/x:y.txt").string(), "hostile");
  write_bytes((home / "m/CON.txt").string(), "device");
  fs::path loc = t_.path() / "local";
  fs::create_directories(loc);
  write_bytes((loc / "b.ini").string(), "old");
  // Left by a download that was killed while writing.
  write_bytes((loc / ".a.TXT.lzk-99999-1.tmp").string(), "half");
  FtpServer srv(home);
  TransferResult r = download_drop_files(ftp_for(srv, "/m"), loc.string());
  EXPECT_FALSE(fs::exists(loc / ".a.TXT.lzk-99999-1.tmp"));
  EXPECT_EQ(r.done, 2);
  EXPECT_EQ(file_bytes((loc / "a.TXT").string()), "A");
  EXPECT_EQ(file_bytes((loc / "b.ini").string()), "B");
  EXPECT_FALSE(fs::exists(loc / "c.exe"));
  EXPECT_FALSE(fs::exists(loc / "x:y.txt"));
  EXPECT_FALSE(fs::exists(loc / "CON.txt"));
  EXPECT_EQ(r.not_written.size(), 2u);
  EXPECT_FALSE(r.ok);
}

// The server stops half-way through a file: the live file is still the old
// one, and the retry makes the new one live with the old one as its backup.
TEST_F(TransferTest, PushCutOnTheServerNeverLeavesAPrefixLive) {
  fs::path home = t_.path() / "ftp";
  fs::create_directories(home / "m");
  const std::string original(1 << 20, 'o');
  const std::string fresh(3 << 20, 'n');
  write_bytes((home / "m/a.txt").string(), original);
  fs::path loc = t_.path() / "local";
  fs::create_directories(loc);
  write_bytes((loc / "a.txt").string(), fresh);
  write_bytes((loc / "b.txt").string(), "b");
  std::vector<std::string> files = drop_files_in({loc.string()});
  int port = 0;
  {
    FtpServer dying(home, {"--die-in-stor", "500000"});
    port = dying.port();
    TransferResult cut = upload_drop_files(ftp_for(dying, "/m"), files);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.done, 0);
    EXPECT_EQ(cut.message.rfind("上传 a.txt 失败：", 0), 0u) << cut.message;
  }
  // (Compared as booleans: a failure should not print megabytes.)
  EXPECT_TRUE(file_bytes((home / "m/a.txt").string()) == original);
  EXPECT_FALSE(fs::exists(home / "m/a.txt.bak"));
  EXPECT_FALSE(fs::exists(home / "m/b.txt"));
  ASSERT_TRUE(fs::exists(home / "m/a.txt.lzk-upload"));
  EXPECT_LT(fs::file_size(home / "m/a.txt.lzk-upload"), fresh.size());

  FtpServer back(home, {"--port", std::to_string(port)});
  TransferResult retry = upload_drop_files(ftp_for(back, "/m"), files);
  ASSERT_TRUE(retry.ok) << retry.message;
  EXPECT_EQ(retry.done, 2);
  EXPECT_TRUE(file_bytes((home / "m/a.txt").string()) == fresh);
  EXPECT_TRUE(file_bytes((home / "m/a.txt.bak").string()) == original);
  EXPECT_EQ(file_bytes((home / "m/b.txt").string()), "b");
  EXPECT_FALSE(fs::exists(home / "m/a.txt.lzk-upload"));
  // Run once more, the server already has these bytes: the backups stay.
  TransferResult again = upload_drop_files(ftp_for(back, "/m"), files);
  ASSERT_TRUE(again.ok) << again.message;
  EXPECT_EQ(again.unchanged, 2);
  EXPECT_TRUE(file_bytes((home / "m/a.txt.bak").string()) == original);
}

// What an interruption can leave between the steps of one file, and what the
// next push makes of it: the new file live, the original as .bak, no leftovers.
TEST_F(TransferTest, NextPushRepairsWhatAnInterruptionLeft) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> remote;  // name, content
  };
  const std::string original = "original", fresh = "fresh content";
  const Case cases[] = {
      {"cut during the upload", {{"a.txt", original}, {"a.txt.lzk-upload", "fre"}}},
      {"cut after the size check", {{"a.txt", original}, {"a.txt.bak", "older"}, {"a.txt.lzk-ready", fresh}}},
      {"cut after the old backup went", {{"a.txt", original}, {"a.txt.lzk-ready", fresh}}},
      {"cut after the live file became the backup", {{"a.txt.bak", original}, {"a.txt.lzk-ready", fresh}}},
      {"cut with only the backup left", {{"a.txt.bak", original}}},
  };
  fs::path loc = t_.path() / "local";
  fs::create_directories(loc);
  write_bytes((loc / "a.txt").string(), fresh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path home = t_.path() / "ftp" / c.what;
    fs::create_directories(home / "m");
    for (const auto& [name, bytes] : c.remote) write_bytes((home / "m" / name).string(), bytes);
    FtpServer srv(home, {"--no-rename-over"});
    TransferResult r = upload_drop_files(ftp_for(srv, "/m"), {(loc / "a.txt").string()});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(file_bytes((home / "m/a.txt").string()), fresh);
    EXPECT_EQ(file_bytes((home / "m/a.txt.bak").string()), original);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(home / "m")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "a.txt.bak"}));
  }
}

// Entries that are no regular file or no safe name are named and skipped; the
// rest is downloaded; a connection lost on the way counts every file left.
TEST_F(TransferTest, PullGoesPastBadEntriesAndCountsEveryFileNotDownloaded) {
  fs::path home = t_.path() / "ftp";
  fs::create_directories(home / "m/zdir.txt");
  write_bytes((home / "m/a.txt").string(), "A");
  write_bytes((home / "m/..\\..\\evil.txt").string(), "evil");
  write_bytes((home / "m/z.ini").string(), "Z");
  fs::path loc = t_.path() / "local";
  fs::create_directories(loc);
  {
    FtpServer srv(home);
    TransferResult r = download_drop_files(ftp_for(srv, "/m"), loc.string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(file_bytes((loc / "a.txt").string()), "A");
    EXPECT_EQ(file_bytes((loc / "z.ini").string()), "Z");
    ASSERT_EQ(r.not_written.size(), 2u) << r.message;
    std::string all = r.not_written[0] + r.not_written[1];
    EXPECT_NE(all.find("zdir.txt（"), std::string::npos) << all;
    EXPECT_NE(all.find("..\\..\\evil.txt（"), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(t_.path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(loc / "evil.txt"));
  }
  fs::path loc2 = t_.path() / "local2";
  fs::create_directories(loc2);
  FtpServer dropping(home, {"--drop-retr"});
  TransferResult lost = download_drop_files(ftp_for(dropping, "/m"), loc2.string());
  EXPECT_FALSE(lost.ok);
  EXPECT_EQ(lost.done, 0);
  // a.txt, z.ini and zdir.txt are not downloaded, the unsafe name is refused.
  EXPECT_EQ(lost.not_written.size(), 4u) << lost.message;
  EXPECT_TRUE(fs::is_empty(loc2));
}

TEST_F(TransferTest, WebUploadWalksIntoTheRemotePath) {
  fs::path home = t_.path() / "ftp";
  FtpServer srv(home);
  Result r = ftp_upload_one(ftp_for(srv, "/"), " a\\b ", "x.txt", "bytes");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "已上传 x.txt → a/b");
  EXPECT_EQ(file_bytes((home / "a/b/x.txt").string()), "bytes");
  Result top = ftp_upload_one(ftp_for(srv, "/"), "", "y.txt", "y");
  ASSERT_TRUE(top.ok) << top.message;
  EXPECT_EQ(top.message, "已上传 y.txt → //y.txt");
}

TEST(ServerProbe, OpenAndClosedPorts) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::string port = std::to_string(ntohs(a.sin_port));
  Result open = probe_server("127.0.0.1", port);
  EXPECT_TRUE(open.ok);
  EXPECT_EQ(open.status, "连接正常：127.0.0.1:" + port + " 端口开放");
  EXPECT_EQ(open.message, "服务器 127.0.0.1:" + port + " 连接正常");
  ::close(fd);
  Result closed = probe_server("127.0.0.1", port);
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.status.rfind("连接失败：127.0.0.1:" + port + "（", 0), 0u) << closed.status;
  EXPECT_NE(closed.message.find("（请确认 IP 正确、远程端口已开放）"), std::string::npos);
  EXPECT_FALSE(probe_server("127.0.0.1", "33a").ok);
}

// The client gets the address and user as arguments and the password only on
// its standard input.
TEST(RemoteDesktop, PasswordGoesThroughStandardInputOnly) {
  TempDir t;
  fs::path bin = t.path() / "bin";
  fs::create_directories(bin);
  std::string log = (t.path() / "args.txt").string();
  std::string in = (t.path() / "stdin.txt").string();
  {
    std::ofstream f(bin / "xfreerdp");
    f << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << log << ".tmp\ncat > " << in << "\nmv " << log << ".tmp " << log
      << "\n";
  }
  fs::permissions(bin / "xfreerdp", fs::perms::owner_all);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  Result r = start_remote_desktop("10.1.2.3", "3390", "administrator", "p@ss 词");
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.status, "已发起远程桌面连接：10.1.2.3:3390");
  for (int i = 0; i < 100 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string args = file_bytes(log);
  EXPECT_EQ(args, "/v:10.1.2.3:3390\n/u:administrator\n/from-stdin:force\n/cert-tofu\n");
  EXPECT_EQ(args.find("p@ss"), std::string::npos);
  EXPECT_EQ(file_bytes(in), "p@ss 词\n");

  setenv("PATH", t.path().c_str(), 1);
  Result missing = start_remote_desktop("10.1.2.3", "3389", "u", "p");
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("freerdp2-x11"), std::string::npos);
}

}  // namespace
}  // namespace lzk
