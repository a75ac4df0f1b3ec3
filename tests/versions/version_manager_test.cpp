// The registry: detection of a version's files, import, naming, switching,
// removal and versions.json itself.
#include "versions/version_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "versions/server_tree.h"
#include "versions/version_info.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// A tree of files ("a/b.txt") and folders ("a/c/"), each file holding one line.
void make_tree(const fs::path& root, const std::vector<std::string>& entries) {
  // An entry must not be empty, because back() reads its last character; the trailing slash alone
  // decides between folder and file.
  for (const auto& e : entries) {
    const fs::path p = root / e;
    if (e.back() == '/') {
      fs::create_directories(p);
    } else {
      // Parents are created first, so a list needs only its leaves: "Mir200/Envir/MapInfo.txt"
      // also brings Mir200 and Envir into being.
      fs::create_directories(p.parent_path());
      write_bytes(p.string(), "x\r\n");
    }
  }
}

// Cuts the temporary root off a stored path so that expectations can be written as fixed text. A
// path that was not found becomes the word "null". lexically_relative compares the parts of the
// paths only and does not look at the disk.
std::string rel(const std::optional<std::string>& p, const fs::path& root) {
  // With '/' between the parts on every system.
  return p ? platform::path_to_utf8_generic(platform::path_from_utf8(*p).lexically_relative(root)) : "null";
}

// One row of the table: the tree to lay out and what detection must report for it. The paths are
// relative to the tree's root, with "null" for a file that must not be found. Rows are initialised
// by position, so a new field has to be added to each row in the same place.
struct DetectCase {
  const char* name;
  std::vector<std::string> entries;
  std::string config, mapinfo, npcs, merchant, monitems, engine;
  int64_t drops;
};

TEST(VersionDetect, FindsTheFilesByPrecedence) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are case-insensitive: folders that differ only in case, which this lays out, cannot both exist";
#endif
  // In the second row MonItems holds four entries and the expected count is 3, so one of them is
  // left out. In the last row the Config.ini in Envir/Sub must stay unfound: the search does not
  // go down into such subfolders, and without a configuration file the engine gets its own
  // "unknown" label.
  const DetectCase cases[] = {
      {"a file in the root wins over one in Mir200",
       {"Mir200.ini", "Mir200/Config.ini", "Mir200/Envir/MapInfo.txt"},
       "Mir200.ini", "Mir200/Envir/MapInfo.txt", "null", "null", "null", "GOM/GEE系", 0},
      {"a gameserver folder stands in for Mir200",
       {"gameserver/GameServer.ini", "gameserver/Envir/Npcs.txt", "gameserver/Envir/MonItems/a.txt",
        "gameserver/Envir/MonItems/b.TXT", "gameserver/Envir/MonItems/c.bak", "gameserver/Envir/MonItems/d.txt/"},
       "gameserver/GameServer.ini", "null", "gameserver/Envir/Npcs.txt", "null", "gameserver/Envir/MonItems",
       "BLUE系", 3},
      {"letter case of folders and files does not matter, names keep theirs",
       {"MIR200/envir/monitems/x.txt", "MIR200/envir/MAPINFO.TXT", "MIR200/envir/MerChant.txt", "MIR200/DBSrc.ini"},
       "MIR200/DBSrc.ini", "MIR200/envir/MAPINFO.TXT", "null", "MIR200/envir/MerChant.txt", "MIR200/envir/monitems",
       "DBSRC系", 1},
      {"a root file wins over the one in Envir; a folder named like a file is skipped",
       {"MapInfo.txt", "Config.ini/", "Mir200/Envir/MapInfo.txt", "Mir200/LoginSrv.ini"},
       "Mir200/LoginSrv.ini", "MapInfo.txt", "null", "null", "null", "自定义引擎", 0},
      {"no configuration file at all",
       {"Mir200/Envir/MapInfo.txt", "Mir200/Envir/Npcs.txt", "Mir200/Envir/Sub/Config.ini"},
       "null", "Mir200/Envir/MapInfo.txt", "Mir200/Envir/Npcs.txt", "null", "null", "未知引擎", 0},
  };
  for (const auto& c : cases) {
    // The rows share the checks below, so a failure can only be matched to its row through this
    // trace.
    SCOPED_TRACE(c.name);
    // A new folder for each row; files left from an earlier row would otherwise take part in the
    // precedence being tested.
    TempDir d;
    make_tree(d.path(), c.entries);
    Detection got = VersionManager::detect(d.path());
    EXPECT_EQ(rel(got.config, d.path()), c.config);
    EXPECT_EQ(rel(got.mapinfo, d.path()), c.mapinfo);
    EXPECT_EQ(rel(got.npcs, d.path()), c.npcs);
    EXPECT_EQ(rel(got.merchant, d.path()), c.merchant);
    EXPECT_EQ(rel(got.monitems, d.path()), c.monitems);
    EXPECT_EQ(got.engine, c.engine);
    EXPECT_EQ(got.drop_count, c.drops);
  }
}

TEST(VersionDetect, RealServerTree) {
  LZK_NEED_REAL_TREE();
  TempDir d;
  const fs::path root = d.path() / "randall-gee";
  const int drops = test::copy_real_tree(root);
  // Guards the comparison of the counts at the end: with an empty copy, 0 == 0 would pass without
  // testing anything.
  ASSERT_GT(drops, 100);
  Detection got = VersionManager::detect(root);
  // Config.ini in the root comes before anything in Mir200; the merchant file
  // is spelt MerChant.txt on disk and keeps that spelling.
  EXPECT_EQ(rel(got.config, root), "Config.ini");
  EXPECT_EQ(got.engine, "通用引擎");
  EXPECT_EQ(rel(got.mapinfo, root), "Mir200/Envir/MapInfo.txt");
  EXPECT_EQ(rel(got.npcs, root), "Mir200/Envir/Npcs.txt");
  EXPECT_EQ(rel(got.merchant, root), "Mir200/Envir/MerChant.txt");
  EXPECT_EQ(rel(got.monitems, root), "Mir200/Envir/MonItems");
  EXPECT_EQ(rel(got.mir200, root), "Mir200");
  EXPECT_EQ(got.drop_count, drops);
}

// GoogleTest builds a new fixture object for each test, so each starts without versions.json and
// without version folders. The list and the version folders live in two separate temporary
// directories, which keeps the registry's own file out of the trees that are scanned.
class Registry : public testing::Test {
 protected:
  fs::path file() const { return home_.path() / "versions.json"; }
  // The default entry yields a version with a map file but no configuration file. Calling this
  // twice with one path is fine, since create_directories accepts a folder that is already there.
  fs::path version_dir(const std::string& rel_path, std::vector<std::string> entries = {"Mir200/Envir/MapInfo.txt"}) {
    const fs::path p = trees_.path() / rel_path;
    fs::create_directories(p);
    make_tree(p, entries);
    return p;
  }
  TempDir home_, trees_;
};

TEST_F(Registry, ImportWritesTheRecordWithItsKeysInOrder) {
  VersionManager reg(file());
  // No file yet is a state of its own, apart from Unreadable: there is nothing to move aside at
  // the first save.
  EXPECT_EQ(reg.file_state(), JsonState::Missing);
  const fs::path dir = version_dir("GeeServer", {"Mir200/Mir200.ini", "Mir200/Envir/MonItems/a.txt"});
  // The slash is added on purpose. std::filesystem gives an empty filename() for a path that ends
  // in a separator, yet the version must still be called GeeServer.
  AddVersionResult r = reg.add_version(dir.string() + "/");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "OK");
  EXPECT_EQ(r.record->path, dir.string());  // made absolute and without the trailing separator
  EXPECT_EQ(reg.current_name(), "GeeServer");  // the first version becomes current
  EXPECT_TRUE(reg.last_save().ok);

  // ordered_json keeps the keys as they stand in the file; plain nlohmann::json sorts them, and
  // the order checked below would be lost.
  const auto doc = nlohmann::ordered_json::parse(file_bytes(file().string()));
  std::vector<std::string> top, keys;
  for (auto& [k, v] : doc.items()) top.push_back(k);
  EXPECT_EQ(top, (std::vector<std::string>{"versions", "current"}));
  for (auto& [k, v] : doc["versions"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "engine", "config", "mapinfo", "npcs", "merchant",
                                            "monitems", "drop_count", "added_at"}));
  EXPECT_EQ(doc["versions"][0]["engine"], "GOM/GEE系");
  // The tree has no map file, and the key must still be written, with null as its value.
  EXPECT_TRUE(doc["versions"][0]["mapinfo"].is_null());
  EXPECT_EQ(doc["versions"][0]["drop_count"], 1);
  EXPECT_EQ(doc["current"], "GeeServer");
  // "%Y-%m-%d %H:%M"
  const std::string at = doc["versions"][0]["added_at"];
  // The length is asserted before the characters are indexed. Four digits, two, two, a blank, then
  // two and two make 16 with their separators, which puts the first '-' at 4, the blank at 10 and
  // the ':' at 13.
  ASSERT_EQ(at.size(), 16u) << at;
  EXPECT_EQ(at[4], '-');
  EXPECT_EQ(at[10], ' ');
  EXPECT_EQ(at[13], ':');
  // Two spaces of indentation, non-ASCII as it is.
  EXPECT_NE(file_bytes(file().string()).find("\n  \"versions\": [\n    {\n      \"name\""), std::string::npos);
  EXPECT_NE(file_bytes(file().string()).find("GOM/GEE系"), std::string::npos);

  // A second registry reads the same.
  VersionManager again(file());
  ASSERT_EQ(again.versions().size(), 1u);
  EXPECT_EQ(again.get_current()->monitems, r.record->monitems);
}

// Unpacked from a Windows archive on Linux, a folder's name is GBK bytes:
// 传奇 as B4 AB C6 E6. The files inside are cut from the real tree's shape
// (server_layout/mrzhqiang__randall-gee: Config.ini at the root with
// ServerPort in [DBServer] and [LoginServer], Mir200/Envir/MapInfo.txt).
TEST_F(Registry, AFolderNamedInGbkIsKeptByteForByte) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows stores names as UTF-16: a folder cannot be named with GBK bytes";
#endif
  // These bytes are not valid UTF-8, so they cannot be put into a JSON string as they are:
  // nlohmann's dump() throws on them by default. That is why the record needs a second, escaped
  // form of its paths.
  const fs::path dir = trees_.path() / "\xB4\xAB\xC6\xE6";
  fs::create_directories(dir / "Mir200/Envir");
  write_bytes((dir / "Config.ini").string(), "[DBServer]\nGatePort=5100\nServerPort=6000\n[LoginServer]\nServerPort=5600\n");
  write_bytes((dir / "Mir200/Envir/MapInfo.txt").string(), "[0\tA] SAFE\n");
  // An ordinary name beside the GBK one, to show at the end that such a record gets no extra
  // "_bytes" keys.
  const fs::path plain = version_dir("plain");
  {
    // This registry is gone at the end of the block, so what the next one knows can only come from
    // versions.json.
    VersionManager reg(file());
    ASSERT_TRUE(reg.add_version(dir.string()).ok);
    ASSERT_TRUE(reg.add_version(plain.string()).ok);
  }
  // Read back, the paths are the system's bytes: the files are found and edited.
  VersionManager again(file());
  ASSERT_EQ(again.versions().size(), 2u);
  // A copy and not a reference, because add_version is called on the same registry below while rec
  // is still in use.
  const VersionRecord rec = again.versions()[0];
  // The name is decoded for display, while path, config and mapinfo keep the raw bytes that the
  // file system needs to find them.
  EXPECT_EQ(rec.name, "传奇");
  EXPECT_EQ(rec.path, dir.string());
  EXPECT_EQ(rec.config, (dir / "Config.ini").string());
  EXPECT_EQ(rec.mapinfo, (dir / "Mir200/Envir/MapInfo.txt").string());
  // GatePort and ServerPort in [DBServer] plus ServerPort in [LoginServer] make three. The same
  // key stands in two sections, so write_port has to be told the section as well.
  EXPECT_EQ(VersionManager::read_ports(rec).size(), 3u);
  EXPECT_TRUE(VersionManager::write_port(rec, "DBServer/ServerPort", "6001").ok);
  EXPECT_TRUE(VersionManager::add_map(rec, "0121", "B", "").ok);
  // Compared as bytes: the same folder is not a new version.
  AddVersionResult twice = again.add_version(dir.string());
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.message, "该版本已导入过");
  // Shown readably.
  const std::vector<std::string> info = version_info_lines(&rec);
  EXPECT_NE(std::find(info.begin(), info.end(), "版本路径：" + trees_.path().string() + "/传奇"), info.end());

  // versions.json: the readable path in the usual field, the bytes beside it,
  // only for such paths.
  const auto doc = nlohmann::ordered_json::parse(file_bytes(file().string()));
  const auto& gbk = doc["versions"][0];
  const std::string root = trees_.path().string();
  EXPECT_EQ(gbk["path"], root + "/传奇");
  // Each byte outside ASCII becomes '%' and two upper-case hex digits, so B4 AB C6 E6 turns into
  // %B4%AB%C6%E6; the slashes stay as they are.
  EXPECT_EQ(gbk["path_bytes"], root + "/%B4%AB%C6%E6");
  EXPECT_EQ(gbk["config_bytes"], root + "/%B4%AB%C6%E6/Config.ini");
  EXPECT_EQ(gbk["mapinfo_bytes"], root + "/%B4%AB%C6%E6/Mir200/Envir/MapInfo.txt");
  EXPECT_FALSE(gbk.contains("npcs_bytes"));  // none found: null, as for any record
  std::vector<std::string> keys;
  for (auto& [k, v] : doc["versions"][1].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "engine", "config", "mapinfo", "npcs", "merchant",
                                            "monitems", "drop_count", "added_at"}));
}

TEST_F(Registry, EscapedPathBytesReadBack) {
  // Written by hand: "%" itself escaped, a bad escape falls back to the field.
  write_bytes(file().string(),
              "{\"versions\": [{\"name\": \"a\", \"path\": \"/x/传奇\", \"path_bytes\": \"/x/%25%B4%ab%C6%E6\"},"
              "{\"name\": \"b\", \"path\": \"/y/传奇\", \"path_bytes\": \"/y/%B4%A\"}], \"current\": \"a\"}");
  VersionManager reg(file());
  ASSERT_EQ(reg.versions().size(), 2u);
  // %25 decodes to a plain '%', and the lower-case %ab counts as the byte AB. The decoded bytes
  // win over the readable "path" next to them.
  EXPECT_EQ(reg.versions()[0].path, "/x/%\xB4\xAB\xC6\xE6");
  // "%B4%A" ends in an escape with one digit missing. The whole "path_bytes" value is then
  // dropped, with no half-decoded path kept from it.
  EXPECT_EQ(reg.versions()[1].path, "/y/传奇");
  ASSERT_TRUE(reg.save());
  const auto doc = nlohmann::json::parse(file_bytes(file().string()));
  // Saving encodes anew from the bytes in memory: '%' is escaped again and %ab comes out as %AB.
  EXPECT_EQ(doc["versions"][0]["path_bytes"], "/x/%25%B4%AB%C6%E6");
  // The readable field is derived from the bytes too, so it gains the '%' that the hand-written
  // "path" did not have.
  EXPECT_EQ(doc["versions"][0]["path"], "/x/%传奇");
  // The second path is valid UTF-8 and needs no byte form, so the broken one is not carried over.
  EXPECT_FALSE(doc["versions"][1].contains("path_bytes"));
}

TEST_F(Registry, RefusedImports) {
  VersionManager reg(file());
  const fs::path dir = version_dir("A");
  ASSERT_TRUE(reg.add_version(dir.string()).ok);
  // The second path spells the folder A by way of "..", so a comparison of the raw text would miss
  // the duplicate. The empty path is refused like a missing folder.
  const std::pair<std::string, std::string> cases[] = {
      {(trees_.path() / "missing").string(), "目录不存在"},
      {version_dir("A").string() + "/../A", "该版本已导入过"},
      {"", "目录不存在"},
  };
  for (const auto& [path, msg] : cases) {
    AddVersionResult r = reg.add_version(path);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.message, msg) << path;
  }
  // Something exists at this path, but it is a regular file; it gets the same answer as a missing
  // folder.
  write_bytes((trees_.path() / "file").string(), "x");
  EXPECT_EQ(reg.add_version((trees_.path() / "file").string()).message, "目录不存在");
  // None of the refusals above may leave a record behind.
  EXPECT_EQ(reg.versions().size(), 1u);
}

TEST_F(Registry, TakenNamesGetTheSmallestFreeSuffix) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows drops trailing spaces from names: a folder named with spaces only cannot exist";
#endif
  VersionManager reg(file());
  std::vector<std::string> names;
  // Three different folders whose last part is the same, so the suffix comes from the clash of
  // names and not from a repeated import.
  for (const char* parent : {"a", "b", "c"}) names.push_back(reg.add_version(version_dir(std::string(parent) + "/Server").string()).record->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Server", "Server_2", "Server_3"}));
  // Removing Server_2 leaves Server and Server_3. The next import fills the gap with Server_2, and
  // the one after it finds 2 and 3 taken and gets Server_4.
  ASSERT_TRUE(reg.remove_version("Server_2").ok);
  EXPECT_EQ(reg.add_version(version_dir("d/Server").string()).record->name, "Server_2");
  EXPECT_EQ(reg.add_version(version_dir("e/Server").string()).record->name, "Server_4");
  // A folder whose name is only blanks is called 版本.
  EXPECT_EQ(reg.add_version(version_dir("f/  ").string()).record->name, "版本");
}

TEST_F(Registry, SwitchingAndRemoval) {
  VersionManager reg(file());
  for (const char* n : {"A", "B", "C"}) ASSERT_TRUE(reg.add_version(version_dir(n).string()).ok);
  EXPECT_EQ(reg.current_name(), "A");  // later imports leave the current one
  EXPECT_FALSE(reg.set_current("nope"));
  EXPECT_TRUE(reg.set_current("C"));
  // A fresh registry reads the file, which shows that set_current saves by itself, without a call
  // to save().
  EXPECT_EQ(VersionManager(file()).current_name(), "C");

  EXPECT_FALSE(reg.remove_version("nope").ok);
  ASSERT_TRUE(reg.remove_version("C").ok);  // the current one: the first left takes over
  EXPECT_EQ(reg.current_name(), "A");
  ASSERT_TRUE(reg.remove_version("B").ok);
  EXPECT_EQ(reg.current_name(), "A");
  ASSERT_TRUE(reg.remove_version("A").ok);
  // With no version left there is no current one: callers get a null pointer, and the file holds
  // null instead of a name.
  EXPECT_EQ(reg.get_current(), nullptr);
  const auto doc = nlohmann::ordered_json::parse(file_bytes(file().string()));
  EXPECT_TRUE(doc["current"].is_null());
  EXPECT_TRUE(doc["versions"].empty());
  // The versions' own files stay.
  EXPECT_TRUE(fs::exists(trees_.path() / "A" / "Mir200" / "Envir" / "MapInfo.txt"));
}

TEST_F(Registry, RescanReplacesTheFoundFilesAndKeepsTheDropCount) {
  VersionManager reg(file());
  const fs::path dir = version_dir("A", {"Mir200/Envir/MonItems/a.txt", "Mir200/Envir/MonItems/b.txt"});
  ASSERT_TRUE(reg.add_version(dir.string()).ok);
  // Added after the import: a configuration file, a merchant file and a third drop file. The first
  // two must show up after the rescan, while the count stays at 2.
  make_tree(dir, {"Mir200/Mir200.ini", "Mir200/Envir/Merchant.txt", "Mir200/Envir/MonItems/c.txt"});
  Result r = reg.rescan("A");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "已重新扫描版本配置");
  // Kept as a named object because rec below refers to a record reached through it; a temporary
  // would be destroyed before the checks.
  const VersionManager reread(file());
  const VersionRecord& rec = *reread.get_current();
  EXPECT_EQ(rec.engine, "GOM/GEE系");
  EXPECT_EQ(rel(rec.merchant, dir), "Mir200/Envir/Merchant.txt");
  EXPECT_EQ(rec.drop_count, 2);  // as imported

  // A version folder that is gone is not "rescanned" into an empty record.
  fs::rename(dir, trees_.path() / "gone");
  // The refusal must also leave the saved record as it was, which the fresh registry on the next
  // line confirms.
  EXPECT_FALSE(reg.rescan("A").ok);
  EXPECT_EQ(VersionManager(file()).get_current()->engine, "GOM/GEE系");
}

TEST_F(Registry, OlderRecordsWithoutOptionalKeysRead) {
  // The record has no monitems, drop_count or added_at. These read as no value, 0 and no value,
  // whereas a record without its path makes the whole file unreadable.
  write_bytes(file().string(), R"({"versions": [{"name": "旧版", "path": "/srv/old", "engine": "BLUE系",
    "config": null, "mapinfo": "/srv/old/Mir200/Envir/MapInfo.txt", "npcs": null, "merchant": null}],
    "current": "旧版"})");
  VersionManager reg(file());
  EXPECT_EQ(reg.file_state(), JsonState::Read);
  ASSERT_NE(reg.get_current(), nullptr);
  EXPECT_FALSE(reg.get_current()->monitems.has_value());
  EXPECT_EQ(reg.get_current()->drop_count, 0);
  EXPECT_FALSE(reg.get_current()->added_at.has_value());
}

TEST_F(Registry, UnreadableFileIsMovedAsideBeforeTheFirstWrite) {
  // Only the first text is broken JSON. The other three parse but have the wrong shape, and they
  // must be treated the same way, or the next save would overwrite them.
  const std::string broken[] = {
      "{\"versions\": [ {\"name\": \"A\"",              // cut off
      "[1, 2]",                                         // not an object
      "{\"versions\": [{\"name\": \"A\"}]}",             // a record without its path
      "{\"versions\": \"A\"}",                          // not a list
  };
  for (const auto& bytes : broken) {
    SCOPED_TRACE(bytes);
    // Each text gets its own home, so a file moved aside in one round cannot be taken for that of
    // the next.
    TempDir home;
    const fs::path f = home.path() / "versions.json";
    write_bytes(f.string(), bytes);
    VersionManager reg(f);
    EXPECT_EQ(reg.file_state(), JsonState::Unreadable);
    EXPECT_FALSE(reg.file_problem().empty());
    EXPECT_TRUE(reg.versions().empty());
    EXPECT_EQ(file_bytes(f.string()), bytes);  // reading changes nothing

    // The import triggers the first save, and the unreadable file has to be moved away before the
    // new list is written in its place.
    ASSERT_TRUE(reg.add_version(version_dir("V").string()).ok);
    ASSERT_TRUE(reg.last_save().ok);
    ASSERT_FALSE(reg.last_save().aside.empty());
    EXPECT_EQ(file_bytes(reg.last_save().aside), bytes);
    // The notice has to name the file that was moved, so that the user can find it; the check
    // looks for its file name only.
    EXPECT_NE(reg.save_notice().find(fs::path(reg.last_save().aside).filename().string()), std::string::npos);
    EXPECT_EQ(VersionManager(f).versions().size(), 1u);
    // Later saves have nothing more to move.
    ASSERT_TRUE(reg.set_current("V"));
    EXPECT_TRUE(reg.last_save().aside.empty());
    EXPECT_EQ(reg.save_notice(), "");
    // trees_ is shared by all rounds, so V is removed for the next round to lay it out again.
    fs::remove_all(trees_.path() / "V");
  }
}

TEST_F(Registry, FailedSaveIsReported) {
  // A folder where the file should be: nothing can be written there.
  fs::create_directories(file());
  VersionManager reg(file());
  EXPECT_EQ(reg.file_state(), JsonState::Unreadable);
  // The import is not reported as done when the list could not keep it.
  AddVersionResult add = reg.add_version(version_dir("V").string());
  EXPECT_FALSE(add.ok);
  EXPECT_EQ(add.severity, Severity::Error);
  EXPECT_NE(add.message.find("版本清单未能保存"), std::string::npos) << add.message;
  EXPECT_FALSE(reg.last_save().ok);
  EXPECT_NE(reg.save_notice().find("版本清单未能保存"), std::string::npos) << reg.save_notice();
  // The failed save must leave the folder where it was.
  EXPECT_TRUE(fs::is_directory(file()));
}

}  // namespace
}  // namespace lzk
