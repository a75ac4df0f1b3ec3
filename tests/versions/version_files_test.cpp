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
  // The paths are filled in whether or not the files exist; a test writes the ones it needs.
  // config, mapinfo, npcs and merchant can also be reset, to stand for a version where that file
  // was not found.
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

// ---------------------------------------------------------------- ports

TEST(VersionPorts, ReadsEveryPortLineWithItsSection) {
  TempDir d;
  write_bytes(d.file("Config.ini"),
              "MainPort=1\r\n[Server]\r\nGamePort = 7000\r\nRunGatePort=7200\r\nGatePort1=10\r\nGATEPORT=1\r\n"
              ";GatePort=5100\r\nDB_port=3306 ServerPort=5000\r\n\xC3\xFBPort=9\r\nMaxUser=2000\r\nPort=\r\n"
              "  # GatePort=1\r\n// ServerPort=2\r\n[ LoginServer ]\r\nServerPort=5600\r\nGatePort16x=3\r\n");
  // Line numbers count from 0 here, while messages count from 1. The section is empty above the
  // first header, and blanks inside the brackets are dropped: "[ LoginServer ]" gives LoginServer.
  const std::vector<PortEntry> want = {
      {"MainPort", 0, "1", ""},           {"GamePort", 2, "7000", "Server"},   {"RunGatePort", 3, "7200", "Server"},
      {"GatePort1", 4, "10", "Server"},   {"DB_port", 7, "3306", "Server"},    {"ServerPort", 7, "5000", "Server"},
      {"Port", 8, "9", "Server"},         {"ServerPort", 14, "5600", "LoginServer"}};
  EXPECT_EQ(VersionManager::read_ports(record_with(d)), want);
  VersionRecord none = record_with(d);
  none.config.reset();
  EXPECT_TRUE(VersionManager::read_ports(none).empty());
  EXPECT_EQ(VersionManager::write_port(none, "GamePort", "7001").message, "未找到配置文件（版本不标准）");
}

// Cut from the real Config.ini (server_layout/mrzhqiang__randall-gee/Config.ini):
// ServerPort stands in [DBServer] (line 18, 6000), [LoginServer] (line 71,
// 5600) and [Client] (line 84, 10); GatePort in five sections with five
// values; GatePort1…GatePort8 of [RunGate] (lines 35–42) are the game gates'.
// LF line ends as there. A key above every header and a section that comes
// twice (in another letter case) are added.
const std::string REAL_CUT =
    "ServerPort=1\n[GameConf]\nGameName=Legend\n[DBServer]\nDBName=HeroDB\nGatePort=5100\nServerPort=6000\n"
    "[RunGate]\nCount=3\nGatePort1=7200\nGatePort2=7300\n[LoginGate]\nGatePort=7000\nGatePort1=10\n"
    "[LoginServer]\nGatePort=5500\nServerPort=5600\n[Client]\nServerPort=10\n[client]\nServerPort=11\n";

// A target is a section, a slash and a key. The section is matched without regard to letter case,
// and the message shows it as the file spells it; an empty section means the lines above the first
// header. A bare key is enough when one line holds it, as with GatePort2.
TEST(VersionPorts, ATargetNamesOneLine) {
  struct Case {
    std::string target, value;
    std::string from, to;  // the line changed; empty for a refusal
    std::string message;
  };
  // The refusals come in three kinds. A target that fits several lines lists them and may suggest
  // the first as an example, /ServerPort or RunGate/GatePort1; CLIENT/ServerPort fits both
  // [Client] and [client], so naming the section does not settle it. DBName exists but is no port
  // key, so it is reported as not found, like a key in the wrong section. 70000 is over the range
  // although its target is good.
  const Case cases[] = {
      {"dbserver/ServerPort", "6001", "\nServerPort=6000\n", "\nServerPort=6001\n",
       "已修改 1 处：ServerPort = 6001（Config.ini [DBServer] 第 7 行）"},
      {"LoginServer/ServerPort", "5601", "\nServerPort=5600\n", "\nServerPort=5601\n",
       "已修改 1 处：ServerPort = 5601（Config.ini [LoginServer] 第 17 行）"},
      {"/ServerPort", "2", "ServerPort=1\n", "ServerPort=2\n", "已修改 1 处：ServerPort = 2（Config.ini 第 1 行）"},
      {"RunGate/GatePort2", "7301", "\nGatePort2=7300\n", "\nGatePort2=7301\n",
       "已修改 1 处：GatePort2 = 7301（Config.ini [RunGate] 第 11 行）"},
      {"GatePort2", "7301", "\nGatePort2=7300\n", "\nGatePort2=7301\n",
       "已修改 1 处：GatePort2 = 7301（Config.ini [RunGate] 第 11 行）"},
      {"LoginGate/GatePort1", "11", "\nGatePort1=10\n", "\nGatePort1=11\n",
       "已修改 1 处：GatePort1 = 11（Config.ini [LoginGate] 第 14 行）"},
      {"ServerPort", "6001", "", "",
       "ServerPort 出现在 5 行：第 1 行、[DBServer] 第 7 行、[LoginServer] 第 17 行、[Client] 第 19 行、[client] 第 21 行，"
       "未写入；请用「节/键」指明要改的一行，如 /ServerPort"},
      {"GatePort1", "7201", "", "",
       "GatePort1 出现在 2 行：[RunGate] 第 10 行、[LoginGate] 第 14 行，未写入；请用「节/键」指明要改的一行，如 "
       "RunGate/GatePort1"},
      {"CLIENT/ServerPort", "12", "", "",
       "CLIENT/ServerPort 出现在 2 行：[Client] 第 19 行、[client] 第 21 行，未写入；请用「节/键」指明要改的一行"
       "（同一节中有多行时请在窗口或网页中按行修改）"},
      {"M2Server/GatePort", "5001", "", "", "未找到端口项：M2Server/GatePort"},
      {"GameConf/ServerPort", "5001", "", "", "未找到端口项：GameConf/ServerPort"},
      {"DBServer/DBName", "1", "", "", "未找到端口项：DBServer/DBName"},
      {"DBServer/ServerPort", "70000", "", "", "ServerPort 的值必须在 1–65535 之间"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    TempDir d;
    write_bytes(d.file("Config.ini"), REAL_CUT);
    Result r = VersionManager::write_port(record_with(d), c.target, c.value);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.ok, !c.from.empty());
    // The expected text starts as the original and gets one replacement, so for a refusal the
    // comparison asks for an unchanged file. The line ends inside from pin it to a whole line:
    // "ServerPort=1\n" cannot match ServerPort=10 or ServerPort=11.
    std::string want = REAL_CUT;
    if (!c.from.empty()) {
      ASSERT_NE(want.find(c.from), std::string::npos);
      want.replace(want.find(c.from), c.from.size(), c.to);
    }
    EXPECT_EQ(file_bytes(d.file("Config.ini")), want);
    EXPECT_EQ(fs::exists(d.file("Config.ini.bak")), r.ok);
  }
}

// An edit carries a line and the key that was read there, so one made from an outdated listing is
// caught: the line must still hold the key. The edit's number counts from 0 and the message from
// 1, hence 6 and 第 7 行.
TEST(VersionPorts, AnEditWhoseLineNoLongerHoldsItsKeyIsRefused) {
  TempDir d;
  write_bytes(d.file("Config.ini"), REAL_CUT);
  // Line 6 is ServerPort=6000 of [DBServer]; line 5 holds GatePort.
  auto results = VersionManager::write_ports(record_with(d), {{6, "GatePort", "5101"}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].message, "第 7 行已没有端口项 GatePort，未写入");
  results = VersionManager::write_ports(record_with(d), {{99, "GatePort", "5101"}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].message, "第 100 行已没有端口项 GatePort，未写入");
  EXPECT_EQ(file_bytes(d.file("Config.ini")), REAL_CUT);
  EXPECT_FALSE(fs::exists(d.file("Config.ini.bak")));
  // Two lines of one key, each with its own value.
  results = VersionManager::write_ports(record_with(d), {{5, "GatePort", "5101"}, {15, "GatePort", "5501"}});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[1].ok) << results[1].message;
  std::string want = REAL_CUT;
  want.replace(want.find("GatePort=5100"), 13, "GatePort=5101");
  want.replace(want.find("GatePort=5500"), 13, "GatePort=5501");
  EXPECT_EQ(file_bytes(d.file("Config.ini")), want);
}

TEST(VersionPorts, RealConfigChangesOneLine) {
  LZK_NEED_REAL_TREE();
  TempDir d;
  const fs::path root = d.path() / "gee";
  test::copy_real_tree(root, false);
  VersionRecord rec;
  rec.name = "gee";
  rec.config = (root / "Config.ini").string();
  const std::string before = file_bytes(*rec.config);
  // Five sections hold GatePort, each with its own value; [RunGate] holds GatePort1…8.
  std::vector<std::string> gate;
  int run_gate = 0;
  for (const auto& p : VersionManager::read_ports(rec)) {
    if (p.key == "GatePort") gate.push_back(p.section + "=" + p.value);
    run_gate += p.section == "RunGate" && p.key.starts_with("GatePort");
  }
  EXPECT_EQ(gate, (std::vector<std::string>{"DBServer=5100", "M2Server=5000", "LoginGate=7000", "SelGate=7100",
                                            "LoginServer=5500"}));
  EXPECT_EQ(run_gate, 8);

  Result r = VersionManager::write_port(rec, "ServerPort", "6001");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message,
            "ServerPort 出现在 3 行：[DBServer] 第 18 行、[LoginServer] 第 71 行、[Client] 第 84 行，未写入；"
            "请用「节/键」指明要改的一行，如 DBServer/ServerPort");
  EXPECT_EQ(file_bytes(*rec.config), before);
  r = VersionManager::write_port(rec, "DBServer/ServerPort", "6001");
  ASSERT_TRUE(r.ok) << r.message;
  std::string want = before;
  // The leading line end keeps the match from starting inside a longer key; 17 is 1 + 10 + 1 + 4 +
  // 1.
  want.replace(want.find("\nServerPort=6000\n"), 17, "\nServerPort=6001\n");
  EXPECT_EQ(file_bytes(*rec.config), want);  // the other ServerPorts and the LF line ends as they were
  EXPECT_EQ(file_bytes(*rec.config + ".bak"), before);
}

TEST(VersionPorts, BomLineEndsAndLookAlikeKeysStay) {
  TempDir d;
  // Five GatePort values are to be found, two of them on one line, where a ; in mid-line starts no
  // comment. RunGatePort and xGatePort merely end in the same letters and must stay. The BOM has
  // to be skipped for the first line to be seen as a header. LF is mixed with CRLF and the final
  // line end is absent, which must survive the edits.
  const std::string before =
      "\xEF\xBB\xBF[网关]\r\nRunGatePort = 7200\nGatePort  =  7000\r\nxGatePort=1 GatePort=2;GatePort=3\r\n"
      "名称=传奇 GatePort=4\r\nGatePort=5";
  write_bytes(d.file("Config.ini"), before);
  std::vector<PortEdit> edits;
  for (const auto& p : VersionManager::read_ports(record_with(d))) {
    EXPECT_EQ(p.section, "网关");
    if (p.key == "GatePort") edits.push_back({p.line, p.key, "7100"});
  }
  ASSERT_EQ(edits.size(), 5u);
  for (const Result& r : VersionManager::write_ports(record_with(d), edits)) EXPECT_TRUE(r.ok) << r.message;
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
  const std::vector<PortEntry> want = {{"Port", 0, "5", ""}, {"APort", 1, "6", ""}};
  EXPECT_EQ(VersionManager::read_ports(record_with(d)), want);
  ASSERT_TRUE(VersionManager::write_port(record_with(d), "APort", "60").ok);
  EXPECT_EQ(file_bytes(d.file("Config.ini")), "\xB0\x41Port=5\r\nAPort=60\r\n\xD6\xD0=\xCE\xC4\r\n");
}

TEST(VersionPorts, RefusedValuesAndKeysChangeNothing) {
  TempDir d;
  const std::string before = "GatePort=7000\r\nMainFormX=1\r\n";
  write_bytes(d.file("Config.ini"), before);
  // A value may hold digits alone: no sign, no inner blank, and no line end, which would add a
  // second setting line to the file. The range 1 to 65535 comes after that, with 65536 as the
  // first value over it. A key with a control character is refused as such and not reported as
  // missing.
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
  // The run stops at the first refused edit: the first edit is already written and stays, the
  // second gets its reason, and the third gets no result, which is why two come back for three
  // edits.
  auto results =
      VersionManager::write_ports(record_with(d), {{0, "GatePort", "7100"}, {1, "ServerPort", "x"}, {0, "GatePort", "1"}});
  ASSERT_EQ(results.size(), 2u);  // the refused key ends the run
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[1].message, "ServerPort 的值必须是数字");
  EXPECT_EQ(file_bytes(d.file("Config.ini")), "GatePort=7100\r\nServerPort=5000\r\n");
  EXPECT_EQ(file_bytes(d.file("Config.ini.bak")), before);
  // The backup is taken once per run, from the text before its first edit. A copy before each edit
  // would leave GatePort=7200 with ServerPort=5000 in it here; the check below wants 7100.
  results = VersionManager::write_ports(record_with(d), {{0, "GatePort", "7200"}, {1, "ServerPort", "5100"}});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].message, "已修改 1 处：ServerPort = 5100（Config.ini 第 2 行）");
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
  // 5000 letters reach past the 4096-byte mark named below, so a look at the head alone would take
  // the file for UTF-8 and append the wrong bytes.
  std::string utf8_head(5000, 'a');
  utf8_head += "\r\n";
  // The new line takes the line end found in the file (a lone CR does not change an LF file), and
  // CRLF in an empty one. A last line without an end gets one first and the new line then has
  // none, so the file still ends as it did. The BOM stands in a string of its own because the 0
  // after it would otherwise be read as part of the \xBF escape.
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
  // A BOM is not enough for UTF-8: with GBK bytes behind it the file counts as GBK. In the last
  // case 4095 letters put the three bytes of 比 at 4096 to 4098, and cutting the character at the
  // mark must not make the text look invalid.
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
  // A file that is not there gives GBK and no error.
  EXPECT_EQ(VersionManager::_detect_enc(d.file("missing.txt")), FileEncoding::Gbk);
}

// Cut from the real MapInfo.txt (server_layout/mrzhqiang__randall-gee/Mir200/Envir/MapInfo.txt):
// maps in brackets with a tab or a space between id and name and the flags
// after the "]" (lines 1–5), ids with leading zeros (01142, line 5), and lines
// that start with an id but no bracket, which join two maps (line 13
// "n0114 20,21 -> n0 108,318"; line 1325 "12 323,476 -> n11 348,242", where
// no map 12 is defined). GBK with LF, as there; 0121 stands beside 121.
const std::string MAPINFO_CUT = encode_gbk(
    ";地图配置\n[0\t错误地图] NORECONNECT(n0)\n[n0114\t高级战士之家]\tFIGHT\n"
    "[01142\t任务地图]\tNORECALL\tFIGHT\tNORECONNECT(n0114)\n[ 3 盟重省]\n[0121\t兵营]\tRUNMON\n"
    "0121\t2\t16\t->\t0\t308\t615\n12         323,476              ->         n11         348,242\n\n");

TEST(VersionMaps, IdsAreComparedAsWrittenWithBracketedMaps) {
  struct Case {
    std::string id, name, params;
    std::string message;
    std::string appended;  // "" for a refusal
  };
  // Ids are compared as text once full-width digits are turned into plain ones, so 121 is free
  // beside 0121, and 00 beside 0. Blanks after the bracket are skipped, which is how "[ 3 盟重省]"
  // holds id 3. Id 12 begins a joining line but names no map, so it is free. Empty params add no
  // tab after the bracket.
  const Case cases[] = {
      {"0121", "兵营2", "", "地图编号 0121 已存在：[0121\t兵营]\tRUNMON", ""},
      {"01142", "新地图", "", "地图编号 01142 已存在：[01142\t任务地图]\tNORECALL\tFIGHT\tNORECONNECT(n0114)", ""},
      {"0", "新地图", "", "地图编号 0 已存在：[0\t错误地图] NORECONNECT(n0)", ""},
      {"3", "新地图", "", "地图编号 3 已存在：[ 3 盟重省]", ""},
      // The file's last map line has a tab inside the brackets and after them.
      {"121", "兵营2", "SAFE", "已写入地图 121 → MapInfo.txt", "[121\t兵营2]\tSAFE\n"},
      {"00", "新地图", "", "已写入地图 00 → MapInfo.txt", "[00\t新地图]\n"},
      {"12", "新地图", "FIGHT NORECALL", "已写入地图 12 → MapInfo.txt", "[12\t新地图]\tFIGHT NORECALL\n"},
      {"１２１", "兵营2", "", "已写入地图 121 → MapInfo.txt", "[121\t兵营2]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir d;
    write_bytes(d.file("MapInfo.txt"), MAPINFO_CUT);
    Result r = VersionManager::add_map(record_with(d), c.id, c.name, c.params);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.ok, !c.appended.empty());
    // New lines go to the very end, after the blank line that closes the text. For a refusal
    // appended is empty, so the file must be as it was.
    EXPECT_EQ(file_bytes(d.file("MapInfo.txt")), MAPINFO_CUT + encode_gbk(c.appended));
  }
}

TEST(VersionMaps, PlainMapLinesKeepTheirStyle) {
  TempDir d;
  // No line here has brackets, so the new one is written as id, name and params with spaces
  // between, and the params get brackets of their own. In the bracketed style they stand bare
  // after the "]".
  const std::string before = encode_gbk(";地图\r\n0 比奇省\r\n100 旧地图\r\n\r\n");
  write_bytes(d.file("MapInfo.txt"), before);
  Result dup = VersionManager::add_map(record_with(d), "100", "新地图", "");
  EXPECT_FALSE(dup.ok);
  EXPECT_EQ(dup.message, "地图编号 100 已存在：100 旧地图");
  ASSERT_TRUE(VersionManager::add_map(record_with(d), "0100", "新地图", "安全区").ok);
  EXPECT_EQ(file_bytes(d.file("MapInfo.txt")), before + encode_gbk("0100 新地图 [安全区]\r\n"));
  // The comment line is no map.
  EXPECT_EQ(VersionManager::read_maps(record_with(d)).size(), 3u);
}

// The map count of a file in the real bracketed style counts the bracketed
// map lines only: real MapInfo.txt (server_layout/mrzhqiang__randall-gee)
// holds 468 of them among 2,298 lines, most of the rest joining two maps
// (line 1325: "12 … -> n11 …").
TEST(VersionMaps, ConnectionsAndCommentsAreNoMaps) {
  TempDir d;
  write_bytes(d.file("MapInfo.txt"), encode_gbk(";地图设置\n[0\t比奇省] FIGHT\n  [0121\t兵营]\tRUNMON\n"
                                                "0121\t2\t16\t->\t0\t308\t615\n// 备注\n\n[3 盟重省]\n"));
  const auto maps = VersionManager::read_maps(record_with(d));
  // The joining line, the // note and the blank line give no map. A line comes back decoded but
  // otherwise as the file has it, with its indent and tabs.
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[1], "  [0121\t兵营]\tRUNMON");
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
  ASSERT_TRUE(VersionManager::add_map(rec, "0121", "新地图", "安全区").ok);
  // The real file is GBK with LF and ends in blank lines; its last map line
  // ("[n0139 …] NORECALL …") has a space inside the brackets and after them.
  EXPECT_EQ(file_bytes(*rec.mapinfo), before + encode_gbk("[0121 新地图] 安全区") + "\n");
  EXPECT_EQ(VersionManager::read_maps(rec).size(), maps + 1);
  // The line added above is found by this later call, so a second add of the same id is refused
  // with the new line quoted.
  EXPECT_EQ(VersionManager::add_map(rec, "0121", "再来", "").message, "地图编号 0121 已存在：[0121 新地图] 安全区");
  // Line 1325 starts with 12 but joins two maps: 12 is free.
  EXPECT_TRUE(VersionManager::add_map(rec, "12", "新地图", "").ok);
}

TEST(VersionMaps, RefusedInputChangesNothing) {
  TempDir d;
  write_bytes(d.file("MapInfo.txt"), "0 a\r\n");
  // Control characters in an id are looked for before its digits: "1\r\n2" gets that reason and
  // not the one about integers. In params a line end would add a second map line. The wide space
  // U+3000 counts as a space. B1 C8 is 比 in GBK but not valid UTF-8, the encoding expected of
  // arguments.
  const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
      {"abc", "新地图", "", "地图编号必须是整数：abc"},
      {"1.5", "新地图", "", "地图编号必须是整数：1.5"},
      {"+100", "新地图", "", "地图编号必须是整数：+100"},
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
  // Numbers are rewritten in plain form, +007 as 7 and both -0 and 00 as 0, unlike map ids, which
  // keep their leading zeros. An empty script name takes the NPC's name. The file has no final
  // line end, so CRLF is put in front of the new line and nothing after it.
  Result r = VersionManager::add_npc(record_with(d), {"新NPC", "+007", "330", "-0", "", "00", "9"});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "已写入NPC 新NPC → Npcs.txt");
  EXPECT_EQ(file_bytes(d.file("Npcs.txt")), encode_gbk(";NPC\r\n比奇卫士 0 330 270 卫士 0 0\r\n新NPC 7 330 0 新NPC 0 9"));
  // The true at the end makes it a merchant: the line goes to Merchant.txt and gets one more
  // field, a final 0.
  r = VersionManager::add_npc(record_with(d), {"药店", "3", "10", "20", "药店老板", "1", "2", true});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "已写入NPC 药店 → Merchant.txt");
  EXPECT_EQ(file_bytes(d.file("Merchant.txt")), encode_gbk("商人 0 1 1 商人 0 0 0\n药店 3 10 20 药店老板 1 2 0\n"));
}

TEST(VersionNpcs, RefusalsAndMissingFiles) {
  TempDir d;
  write_bytes(d.file("Npcs.txt"), "");
  // Seven arguments and then the expected reason. An empty script name is allowed but an empty
  // direction is not. A line end inside a number gets the reason about numbers, while one in the
  // name gets the reason about control characters.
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
  // Both ways of having no file are refused: a path that was reset and one that points to nothing.
  VersionRecord none = record_with(d);
  none.merchant.reset();
  EXPECT_EQ(VersionManager::add_npc(none, {"a", "0", "1", "1", "", "0", "0", true}).message, "未找到 Merchant.txt（版本不标准）");
  none.npcs = d.file("gone.txt");
  EXPECT_EQ(VersionManager::add_npc(none, {"a", "0", "1", "1", "", "0", "0"}).message, "未找到 Npcs.txt（版本不标准）");
}

TEST(VersionNpcs, ReadOnlyFileIsAFailureNotAnOverride) {
  TempDir d;
  write_bytes(d.file("Npcs.txt"), "a 0 1 1 a 0 0\r\n");
  // Write permission is taken from the file but not from its folder, where a new file could still
  // be made and moved into its place; that must not happen.
  fs::permissions(d.file("Npcs.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Result r = VersionManager::add_npc(record_with(d), {"b", "0", "1", "1", "", "0", "0"});
  EXPECT_FALSE(r.ok);
  // rfind with position 0 tests for a prefix; the text after it is left open.
  EXPECT_EQ(r.message.rfind("写入失败：", 0), 0u) << r.message;
  EXPECT_EQ(file_bytes(d.file("Npcs.txt")), "a 0 1 1 a 0 0\r\n");
}

}  // namespace
}  // namespace lzk
