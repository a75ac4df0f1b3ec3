// The registry's edits of a version's own files: port values, map lines and
// NPC lines, in the file's own encoding and line ends, every other byte kept.
#include <gtest/gtest.h>

#include "base/text_codec.h"
#include "support/temp_dir.h"
#include "versions/server_tree.h"
#include "versions/version_manager.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// A record whose files are the given paths (no registry needed for the edits).
VersionRecord record_with(const TempDir& d, const std::string& config = "Config.ini",
                          const std::string& mapinfo = "MapInfo.txt", const std::string& npcs = "Npcs.txt",
                          const std::string& merchant = "Merchant.txt") {
  VersionRecord r;
  r.name = "测试";
  r.path = d.path().string();
  r.engine = "通用引擎";
  r.config = d.file(config);
  r.mapinfo = d.file(mapinfo);
  r.npcs = d.file(npcs);
  r.merchant = d.file(merchant);
  return r;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// ---------------------------------------------------------------- ports

TEST(VersionPorts, ReadsEveryPortKeyAndOnlyThose) {
  TempDir d;
  write_bytes(d.file("Config.ini"),
              "[Server]\r\nGamePort = 7000\r\nRunGatePort=7200\r\nGatePort1=10\r\nGATEPORT=1\r\n"
              ";GatePort=5100\r\nDB_port=3306 ServerPort=5000\r\n\xC3\xFBPort=9\r\nMaxUser=2000\r\nPort=\r\n");
  const std::vector<PortEntry> want = {{"GamePort", 1, "7000"},  {"RunGatePort", 2, "7200"}, {"GatePort", 5, "5100"},
                                       {"DB_port", 6, "3306"},   {"ServerPort", 6, "5000"},  {"Port", 7, "9"}};
  EXPECT_EQ(VersionManager::read_ports(record_with(d)), want);
  VersionRecord none = record_with(d);
  none.config.reset();
  EXPECT_TRUE(VersionManager::read_ports(none).empty());
  EXPECT_EQ(VersionManager::write_port(none, "GamePort", "7001").message, "未找到配置文件（版本不标准）");
}

TEST(VersionPorts, RealConfigChangesOnlyTheDigitsOfTheKey) {
  LZK_NEED_REAL_TREE();
  TempDir d;
  const fs::path root = d.path() / "gee";
  test::copy_real_tree(root, false);
  VersionRecord rec;
  rec.name = "gee";
  rec.config = (root / "Config.ini").string();
  const std::string before = file_bytes(*rec.config);
  // Five sections hold GatePort, each with its own value.
  int gate = 0;
  for (const auto& p : VersionManager::read_ports(rec)) gate += p.key == "GatePort";
  ASSERT_EQ(gate, 5);

  Result r = VersionManager::write_port(rec, "GatePort", "7777");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "已修改 5 处：GatePort = 7777（Config.ini）");
  EXPECT_EQ(r.count, 5);
  std::string want = before;
  for (const char* old : {"5100", "5000", "7000", "7100", "5500"}) {
    want = replace_all(want, std::string("\nGatePort=") + old + "\n", "\nGatePort=7777\n");
  }
  EXPECT_EQ(file_bytes(*rec.config), want);  // GatePort1=…, DBPort… and the LF line ends as they were
  EXPECT_EQ(file_bytes(*rec.config + ".bak"), before);
}

TEST(VersionPorts, BomLineEndsAndLookAlikeKeysStay) {
  TempDir d;
  const std::string before =
      "\xEF\xBB\xBF[网关]\r\nRunGatePort = 7200\nGatePort  =  7000\r\nxGatePort=1 GatePort=2;GatePort=3\r\n"
      "名称=传奇 GatePort=4\r\nGatePort=5";
  write_bytes(d.file("Config.ini"), before);
  Result r = VersionManager::write_port(record_with(d), "GatePort", "7100");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.count, 5);
  EXPECT_EQ(file_bytes(d.file("Config.ini")),
            "\xEF\xBB\xBF[网关]\r\nRunGatePort = 7200\nGatePort  =  7100\r\nxGatePort=1 GatePort=7100;GatePort=7100\r\n"
            "名称=传奇 GatePort=7100\r\nGatePort=7100");
}

TEST(VersionPorts, GbkTrailBytesAreNotTakenForLetters) {
  TempDir d;
  // B0 41 is one GBK character whose trail byte is an "A": the first line
  // sets "Port", not "APort", and writing "APort" must leave it.
  const std::string before = "\xB0\x41Port=5\r\nAPort=6\r\n\xD6\xD0=\xCE\xC4\r\n";
  write_bytes(d.file("Config.ini"), before);
  const std::vector<PortEntry> want = {{"Port", 0, "5"}, {"APort", 1, "6"}};
  EXPECT_EQ(VersionManager::read_ports(record_with(d)), want);
  ASSERT_TRUE(VersionManager::write_port(record_with(d), "APort", "60").ok);
  EXPECT_EQ(file_bytes(d.file("Config.ini")), "\xB0\x41Port=5\r\nAPort=60\r\n\xD6\xD0=\xCE\xC4\r\n");
}

TEST(VersionPorts, RefusedValuesAndKeysChangeNothing) {
  TempDir d;
  const std::string before = "GatePort=7000\r\nMainFormX=1\r\n";
  write_bytes(d.file("Config.ini"), before);
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"GatePort", "abc", "GatePort 的值必须是数字"},
      {"GatePort", "70 00", "GatePort 的值必须是数字"},
      {"GatePort", "7000\r\nGamePort=1", "GatePort 的值必须是数字"},
      {"GatePort", "+7000", "GatePort 的值必须是数字"},
      {"GatePort", "", "GatePort 的值必须是数字"},
      {"GatePort", "0", "GatePort 的值必须在 1–65535 之间"},
      {"GatePort", "65536", "GatePort 的值必须在 1–65535 之间"},
      {"GatePort", "999999999", "GatePort 的值必须在 1–65535 之间"},
      {"GamePort", "7000", "未找到端口项：GamePort"},
      {"MainFormX", "5", "未找到端口项：MainFormX"},
      {"Gate\nPort", "7000", "端口项名称不能含有换行、制表符或其他控制字符"},
  };
  for (const auto& [key, value, msg] : cases) {
    Result r = VersionManager::write_port(record_with(d), key, value);
    EXPECT_FALSE(r.ok) << key << "=" << value;
    EXPECT_EQ(r.message, msg);
  }
  EXPECT_EQ(file_bytes(d.file("Config.ini")), before);
  EXPECT_FALSE(fs::exists(d.file("Config.ini.bak")));
  // Leading zeros and full-width digits are written as a plain number.
  ASSERT_TRUE(VersionManager::write_port(record_with(d), "GatePort", "０７１００").ok);
  EXPECT_EQ(file_bytes(d.file("Config.ini")), "GatePort=7100\r\nMainFormX=1\r\n");
}

TEST(VersionPorts, SeveralKeysInOneRunKeepOneBackupOfTheStart) {
  TempDir d;
  const std::string before = "GatePort=7000\r\nServerPort=5000\r\n";
  write_bytes(d.file("Config.ini"), before);
  auto results = VersionManager::write_ports(record_with(d), {{"GatePort", "7100"}, {"ServerPort", "x"}, {"GatePort", "1"}});
  ASSERT_EQ(results.size(), 2u);  // the refused key ends the run
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[1].message, "ServerPort 的值必须是数字");
  EXPECT_EQ(file_bytes(d.file("Config.ini")), "GatePort=7100\r\nServerPort=5000\r\n");
  EXPECT_EQ(file_bytes(d.file("Config.ini.bak")), before);
  results = VersionManager::write_ports(record_with(d), {{"GatePort", "7200"}, {"ServerPort", "5100"}});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].message, "已修改 1 处：ServerPort = 5100（Config.ini）");
  EXPECT_EQ(file_bytes(d.file("Config.ini")), "GatePort=7200\r\nServerPort=5100\r\n");
  EXPECT_EQ(file_bytes(d.file("Config.ini.bak")), "GatePort=7100\r\nServerPort=5000\r\n");
}

// ---------------------------------------------------------------- maps and NPCs

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;  // with the map "100 新地图 [安全区]" appended
};

TEST(VersionMaps, AppendedLineTakesTheFilesEncodingAndLineEnds) {
  const std::string gbk_line = encode_gbk("100 新地图 [安全区]");
  const std::string utf8_line = "100 新地图 [安全区]";
  std::string utf8_head(5000, 'a');
  utf8_head += "\r\n";
  const AppendCase cases[] = {
      {"GBK with LF and a final line end", encode_gbk("0 比奇省\n1 沃玛森林\n"), encode_gbk("0 比奇省\n1 沃玛森林\n") + gbk_line + "\n"},
      {"GBK with CRLF and no final line end", encode_gbk("0 比奇省\r\n1 沃玛"), encode_gbk("0 比奇省\r\n1 沃玛\r\n") + gbk_line},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" "0 比奇省\r\n", "\xEF\xBB\xBF" "0 比奇省\r\n" + utf8_line + "\r\n"},
      {"UTF-8 without BOM", "0 比奇省\n", "0 比奇省\n" + utf8_line + "\n"},
      {"plain ASCII is UTF-8", "0 BiQi\r\n", "0 BiQi\r\n" + utf8_line + "\r\n"},
      {"an empty file", "", utf8_line + "\r\n"},
      // The first 4096 bytes read as UTF-8; the GBK after them decides.
      {"GBK after a long ASCII head", utf8_head + encode_gbk("1 沃玛\r\n"), utf8_head + encode_gbk("1 沃玛\r\n") + gbk_line + "\r\n"},
      {"mostly LF with one CR", "0 a\n1 b\r2 c\n", "0 a\n1 b\r2 c\n" + utf8_line + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    write_bytes(d.file("MapInfo.txt"), c.before);
    Result r = VersionManager::add_map(record_with(d), "100", "新地图", "安全区");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "已写入地图 100 → MapInfo.txt");
    EXPECT_EQ(file_bytes(d.file("MapInfo.txt")), c.after);
    EXPECT_EQ(file_bytes(d.file("MapInfo.txt.bak")), c.before);
  }
}

TEST(VersionMaps, EncodingDetection) {
  TempDir d;
  const std::pair<std::string, FileEncoding> cases[] = {
      {"\xEF\xBB\xBF" "比奇", FileEncoding::Utf8Bom},
      {"比奇", FileEncoding::Utf8},
      {"plain", FileEncoding::Utf8},
      {encode_gbk("比奇"), FileEncoding::Gbk},
      {"\xEF\xBB\xBF" + encode_gbk("比奇"), FileEncoding::Gbk},
      {std::string(4095, 'a') + "比", FileEncoding::Utf8},  // a character across the 4096-byte mark
  };
  for (const auto& [bytes, enc] : cases) {
    write_bytes(d.file("f.txt"), bytes);
    EXPECT_EQ(VersionManager::_detect_enc(d.file("f.txt")), enc) << bytes;
  }
  EXPECT_EQ(VersionManager::_detect_enc(d.file("missing.txt")), FileEncoding::Gbk);
}

TEST(VersionMaps, DuplicateIdsAreFoundInPlainAndBracketedLines) {
  TempDir d;
  const std::string before = encode_gbk(
      ";地图\r\n[0\t比奇省] SAFE\r\n[ 3 盟重省]\r\n100 旧地图\r\n0100 别的\r\n[01142\t任务地图]\tFIGHT\r\n\r\n");
  write_bytes(d.file("MapInfo.txt"), before);
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"0", "新地图", "地图编号 0 已存在：[0\t比奇省] SAFE"},
      {"3", "新地图", "地图编号 3 已存在：[ 3 盟重省]"},
      {"100", "新地图", "地图编号 100 已存在：100 旧地图"},
      {"00100", "新地图", "地图编号 100 已存在：100 旧地图"},  // written in plain decimal, so compared so
  };
  for (const auto& [id, name, msg] : cases) {
    Result r = VersionManager::add_map(record_with(d), id, name, "");
    EXPECT_FALSE(r.ok) << id;
    EXPECT_EQ(r.message, msg);
  }
  EXPECT_EQ(file_bytes(d.file("MapInfo.txt")), before);
  // Other ids, and ids inside other brackets, are free.
  ASSERT_TRUE(VersionManager::add_map(record_with(d), "1142", "新地图", "").ok);
  EXPECT_EQ(file_bytes(d.file("MapInfo.txt")), before + encode_gbk("1142 新地图\r\n"));
  EXPECT_EQ(VersionManager::read_maps(record_with(d)).size(), 7u);
}

TEST(VersionMaps, RealMapInfo) {
  LZK_NEED_REAL_TREE();
  TempDir d;
  const fs::path root = d.path() / "gee";
  test::copy_real_tree(root, false);
  VersionRecord rec;
  rec.name = "gee";
  rec.mapinfo = (root / "Mir200/Envir/MapInfo.txt").string();
  const std::string before = file_bytes(*rec.mapinfo);
  const size_t maps = VersionManager::read_maps(rec).size();
  ASSERT_GT(maps, 100u);
  Result dup = VersionManager::add_map(rec, "0", "新地图", "");
  EXPECT_FALSE(dup.ok);
  EXPECT_EQ(dup.message, "地图编号 0 已存在：[0\t错误地图] NORECONNECT(n0)");
  ASSERT_TRUE(VersionManager::add_map(rec, "100", "新地图", "安全区").ok);
  // The real file is GBK with LF and ends in blank lines: one GBK line after them.
  EXPECT_EQ(file_bytes(*rec.mapinfo), before + encode_gbk("100 新地图 [安全区]") + "\n");
  EXPECT_EQ(VersionManager::read_maps(rec).size(), maps + 1);
  EXPECT_EQ(VersionManager::add_map(rec, "100", "再来", "").message, "地图编号 100 已存在：100 新地图 [安全区]");
}

TEST(VersionMaps, RefusedInputChangesNothing) {
  TempDir d;
  write_bytes(d.file("MapInfo.txt"), "0 a\r\n");
  const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
      {"abc", "新地图", "", "地图编号必须是整数：abc"},
      {"1.5", "新地图", "", "地图编号必须是整数：1.5"},
      {"1\r\n2", "新地图", "", "地图编号不能含有换行、制表符或其他控制字符"},
      {"100", "", "", "请输入地图名称"},
      {"100", "新 地图", "", "地图名称不能含有空格（文件中的各项以空格分隔）"},
      {"100", "新\u3000地图", "", "地图名称不能含有空格（文件中的各项以空格分隔）"},
      {"100", "新\t地图", "", "地图名称不能含有换行、制表符或其他控制字符"},
      {"100", "新地图", "安全区\n101 假地图", "地图参数不能含有换行、制表符或其他控制字符"},
      {"100", "\xB1\xC8", "", "地图名称不是有效的文字"},
  };
  for (const auto& [id, name, params, msg] : cases) {
    Result r = VersionManager::add_map(record_with(d), id, name, params);
    EXPECT_FALSE(r.ok) << id << " " << name;
    EXPECT_EQ(r.message, msg);
  }
  VersionRecord none = record_with(d);
  none.mapinfo = d.file("gone.txt");
  EXPECT_EQ(VersionManager::add_map(none, "100", "新地图", "").message,
            "未找到 MapInfo.txt（版本不标准，请确认已导入正确的版本目录）");
  EXPECT_EQ(file_bytes(d.file("MapInfo.txt")), "0 a\r\n");
  EXPECT_FALSE(fs::exists(d.file("MapInfo.txt.bak")));
}

TEST(VersionNpcs, LinesForNpcsAndMerchants) {
  TempDir d;
  write_bytes(d.file("Npcs.txt"), encode_gbk(";NPC\r\n比奇卫士 0 330 270 卫士 0 0"));
  write_bytes(d.file("Merchant.txt"), encode_gbk("商人 0 1 1 商人 0 0 0\n"));
  Result r = VersionManager::add_npc(record_with(d), {"新NPC", "+007", "330", "-0", "", "00", "9"});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "已写入NPC 新NPC → Npcs.txt");
  EXPECT_EQ(file_bytes(d.file("Npcs.txt")), encode_gbk(";NPC\r\n比奇卫士 0 330 270 卫士 0 0\r\n新NPC 7 330 0 新NPC 0 9"));
  r = VersionManager::add_npc(record_with(d), {"药店", "3", "10", "20", "药店老板", "1", "2", true});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "已写入NPC 药店 → Merchant.txt");
  EXPECT_EQ(file_bytes(d.file("Merchant.txt")), encode_gbk("商人 0 1 1 商人 0 0 0\n药店 3 10 20 药店老板 1 2 0\n"));
}

TEST(VersionNpcs, RefusalsAndMissingFiles) {
  TempDir d;
  write_bytes(d.file("Npcs.txt"), "");
  const std::vector<std::vector<std::string>> bad = {
      {"", "0", "1", "1", "", "0", "0", "请输入NPC名称"},
      {"新 NPC", "0", "1", "1", "", "0", "0", "NPC名称不能含有空格（文件中的各项以空格分隔）"},
      {"新NPC", "0", "1", "1", "a b", "0", "0", "脚本文件名不能含有空格（文件中的各项以空格分隔）"},
      {"新NPC", "abc", "1", "1", "", "0", "0", "地图、坐标、范围、朝向必须是数字"},
      {"新NPC", "0", "1.5", "1", "", "0", "0", "地图、坐标、范围、朝向必须是数字"},
      {"新NPC", "0", "1", "1", "", "0", "", "地图、坐标、范围、朝向必须是数字"},
      {"新NPC", "0", "1", "1\n2", "", "0", "0", "地图、坐标、范围、朝向必须是数字"},
      {"新\rNPC", "0", "1", "1", "", "0", "0", "NPC名称不能含有换行、制表符或其他控制字符"},
  };
  for (const auto& c : bad) {
    Result r = VersionManager::add_npc(record_with(d), {c[0], c[1], c[2], c[3], c[4], c[5], c[6]});
    EXPECT_FALSE(r.ok) << c[0];
    EXPECT_EQ(r.message, c[7]);
  }
  EXPECT_EQ(file_bytes(d.file("Npcs.txt")), "");
  VersionRecord none = record_with(d);
  none.merchant.reset();
  EXPECT_EQ(VersionManager::add_npc(none, {"a", "0", "1", "1", "", "0", "0", true}).message, "未找到 Merchant.txt（版本不标准）");
  none.npcs = d.file("gone.txt");
  EXPECT_EQ(VersionManager::add_npc(none, {"a", "0", "1", "1", "", "0", "0"}).message, "未找到 Npcs.txt（版本不标准）");
}

TEST(VersionNpcs, ReadOnlyFileIsAFailureNotAnOverride) {
  TempDir d;
  write_bytes(d.file("Npcs.txt"), "a 0 1 1 a 0 0\r\n");
  fs::permissions(d.file("Npcs.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Result r = VersionManager::add_npc(record_with(d), {"b", "0", "1", "1", "", "0", "0"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.rfind("写入失败：", 0), 0u) << r.message;
  EXPECT_EQ(file_bytes(d.file("Npcs.txt")), "a 0 1 1 a 0 0\r\n");
}

}  // namespace
}  // namespace lzk
