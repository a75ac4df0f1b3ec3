// The steps that lean on the server's own rules — rename onto an existing
// name, MKD of a folder that exists, MDTM, listings — against vsftpd, a
// second real FTP server beside pyftpdlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include <nlohmann/json.hpp>

#include "servers/remote_store.h"
#include "servers/server_ops.h"
#include "servers/vsftpd_fixture.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::names_in;
using test::TempDir;
using test::Vsftpd;
using test::write_bytes;
namespace fs = std::filesystem;

#define NEED_VSFTPD()                                          \
  do {                                                         \
    if (std::string why = Vsftpd::missing(); !why.empty()) {   \
      GTEST_SKIP() << why;                                     \
    }                                                          \
  } while (0)

ServerFtp ftp_at(const Vsftpd& srv, const std::string& rel) {
  ServerFtp f;
  f.endpoint = srv.endpoint();
  f.dir = srv.path(rel);
  return f;
}

// Drop files of every kind the tools keep: GBK and UTF-8 text, CRLF, bytes
// that are no text at all, Chinese names (one with a space), an empty file.
std::map<std::string, std::string> drop_set() {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  return {
      {"鸡.txt", "1/2 金币\r\n1/10 屠龙\r\n"},
      {"祖玛 教主.txt", "GBK body \xBD\xF0\xB1\xD2\r\n"},  // 金币 in GBK
      {"半兽人.DB", binary},
      {"MonGen.ini", "[a]\nb=1\n"},
      {"空.txt", ""},
  };
}

// A push over files the server has: each upload goes in under a temporary
// name and is renamed onto the live name once the old file became its .bak;
// a pull gives every byte back, names included.
TEST(Vsftpd, PushSwapsInEachFileAndPullGivesTheSameBytesBack) {
  NEED_VSFTPD();
  TempDir t;
  const fs::path served = t.path() / "ftp";
  fs::create_directories(served / "MonItems");
  write_bytes((served / "MonItems/鸡.txt").string(), "old chicken");
  write_bytes((served / "MonItems/MonGen.ini").string(), "old ini");
  write_bytes((served / "MonItems/鸡.txt.bak").string(), "an older backup");
  Vsftpd srv(served);
  const fs::path loc = t.path() / "local";
  fs::create_directories(loc);
  const auto files = drop_set();
  for (const auto& [name, bytes] : files) write_bytes((loc / name).string(), bytes);

  TransferResult up = upload_drop_files(ftp_at(srv, "/MonItems"), drop_files_in({loc.string()}));
  ASSERT_TRUE(up.ok) << up.message;
  EXPECT_EQ(up.done, 5);
  EXPECT_EQ(up.backups, 2);
  for (const auto& [name, bytes] : files) {
    EXPECT_TRUE(file_bytes((served / "MonItems" / name).string()) == bytes) << name;
  }
  EXPECT_EQ(file_bytes((served / "MonItems/鸡.txt.bak").string()), "old chicken");
  EXPECT_EQ(file_bytes((served / "MonItems/MonGen.ini.bak").string()), "old ini");
  std::set<std::string> expected;
  for (const auto& [name, bytes] : files) expected.insert(name);
  expected.insert("鸡.txt.bak");
  expected.insert("MonGen.ini.bak");
  EXPECT_EQ(names_in(served / "MonItems"), expected);

  // A second push of the same bytes changes nothing, backups included.
  TransferResult again = upload_drop_files(ftp_at(srv, "/MonItems"), drop_files_in({loc.string()}));
  ASSERT_TRUE(again.ok) << again.message;
  EXPECT_EQ(again.unchanged, 5);
  EXPECT_EQ(file_bytes((served / "MonItems/鸡.txt.bak").string()), "old chicken");

  const fs::path back = t.path() / "back";
  fs::create_directories(back);
  TransferResult down = download_drop_files(ftp_at(srv, "/MonItems"), back.string());
  ASSERT_TRUE(down.ok) << down.message;
  EXPECT_EQ(down.done, 5);
  for (const auto& [name, bytes] : files) {
    EXPECT_TRUE(file_bytes((back / name).string()) == bytes) << name;
  }
  EXPECT_EQ(names_in(back).size(), files.size());
}

// What an interrupted push leaves, put right by the next one on vsftpd.
TEST(Vsftpd, NextPushRepairsWhatAnInterruptionLeft) {
  NEED_VSFTPD();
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
  TempDir t;
  Vsftpd srv(t.path() / "ftp");
  const fs::path loc = t.path() / "local";
  fs::create_directories(loc);
  write_bytes((loc / "a.txt").string(), fresh);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rel = "/case" + std::to_string(n++);
    const fs::path dir = t.path() / "ftp" / rel.substr(1);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : c.remote) write_bytes((dir / name).string(), bytes);
    TransferResult r = upload_drop_files(ftp_at(srv, rel), {(loc / "a.txt").string()});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(file_bytes((dir / "a.txt").string()), fresh);
    EXPECT_EQ(file_bytes((dir / "a.txt.bak").string()), original);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"a.txt", "a.txt.bak"}));
  }
}

// Documents replaced in place (rename onto the existing name), a missing
// one told apart from a refused one, and the store's lock: MKD of a folder
// that exists is refused, an abandoned lock is dated with MDTM and cleared.
TEST(Vsftpd, StoreDocumentsAndTheirLock) {
  NEED_VSFTPD();
  TempDir t;
  const fs::path served = t.path() / "ftp";
  Vsftpd srv(served);
  RemoteSettings rs;
  rs.endpoint = srv.endpoint();
  rs.dir = srv.path("/store");
  RemoteStore store(rs);
  EXPECT_EQ(store.fetch("doc.json").state, RemoteState::Missing);
  for (int n = 1; n <= 3; ++n) {
    Result r = store.update("doc.json", [&](Json& doc) {
      if (!doc.is_object()) doc = Json::object();
      doc["n"] = doc.value("n", 0) + 1;
      return true;
    });
    ASSERT_TRUE(r.ok) << r.message;
  }
  RemoteRead read = store.fetch("doc.json");
  ASSERT_EQ(read.state, RemoteState::Read) << read.error;
  EXPECT_EQ(read.data["n"], 3);
  EXPECT_EQ(names_in(served / "store"), (std::set<std::string>{"doc.json"}));

  struct Case {
    const char* what;
    int owner_age_s;
    bool written;
  };
  const Case cases[] = {{"owner just written", 0, false}, {"owner 2 min old", 120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(served / "store/doc.json.lock");
    write_bytes((served / "store/doc.json.lock/owner").string(), "host=elsewhere\n");
    fs::last_write_time(served / "store/doc.json.lock/owner",
                        fs::file_time_type::clock::now() - std::chrono::seconds(c.owner_age_s));
    Result r = store.update(
        "doc.json",
        [](Json& doc) {
          doc["lock"] = true;
          return true;
        },
        2500);
    EXPECT_EQ(r.ok, c.written) << r.message;
    EXPECT_EQ(fs::exists(served / "store/doc.json.lock"), !c.written);
    if (!c.written) fs::remove_all(served / "store/doc.json.lock");
  }
  EXPECT_EQ(names_in(served / "store"), (std::set<std::string>{"doc.json"}));
}

}  // namespace
}  // namespace lzk
