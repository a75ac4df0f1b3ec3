// The scanner's rules on one-line files, its repairs (once, byte-exact) and the cap.
#include "versions/version_scanner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace lzk {
namespace {
namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// Position 0 alone is enough for the gate findings below and position 2 alone for the script
// findings, so the order of the flags matters wherever a test spells them out.
constexpr std::array<bool, 5> ALL = {true, true, true, true, true};

// Braces fill the settings in the order gate defaults, GM defaults, database defaults, replacement
// password. An empty replacement leaves password findings reported but not fixable, which the
// report test relies on.
ScanSettings lists(std::string new_password = "Str0ngPass") {
  return ScanSettings{{"gatedef"}, {"gmdef"}, {"dbdef"}, std::move(new_password)};
}

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  write_bytes(p.string(), bytes);
}

// One planted file and the single finding it must give. The relative path matters as much as the
// content, because the file name or folder picks the rules: the same kind of port line is
// described as 登录网关 in one file and 角色网关 in another.
struct RuleCase {
  const char* rel;
  const char* content;
  const char* rule;
  const char* severity;
  const char* description;
  // Counted from 1. A 0 marks a finding about the file as a whole, such as a leftover backup or
  // unequal #IF and #ACT counts.
  int line;
  bool fixable;
};

TEST(Scanner, EachRuleOnAOneLineFile) {
  const RuleCase cases[] = {
      {"LoginSrv.ini", "AdminPassword=gatedef\r\n", "G1", "高危", "登录网关存在默认或弱密码：AdminPassword=******", 1, true},
      {"GameGate.ini", "Pwd=\r\n", "G1", "高危", "游戏网关存在默认或弱密码：Pwd=", 1, true},
      {"SelGate.ini", "GatePort=70000\r\n", "G2", "严重", "角色网关端口配置错误：GatePort=70000", 1, true},
      {"DBServer.ini", "AllowIP=0.0.0.0\r\n", "G3", "中危", "数据库网关未限制IP访问：AllowIP=0.0.0.0", 1, true},
      {"!Setup.ini", "GMPassword=gmdef\r\n", "C1", "严重", "GM密码为默认值：GMPassword=******", 1, true},
      {"Setup.ini", "DBPassword=ab\r\n", "C2", "严重", "数据库密码为默认或弱密码：DBPassword=******", 1, true},
      {"M2Server.ini", "RemoteAdmin=1\r\n", "C3", "高危", "远程管理已开启，存在安全风险：RemoteAdmin=1", 1, true},
      {"Mir200/Envir/QuestDiary/a.txt", "#IF\r\n", "S1", "高危", "脚本中 #IF(1) 和 #ACT(0) 数量不匹配", 0, false},
      {"Mir200/Envir/Market_Def/b.txt", "goto @nowhere\r\n", "S2", "中危", "GOTO 跳转到未定义的标签：goto @nowhere", 1,
       false},
      {"Mir200/Envir/mapquest_def/c.txt", "#IF\r\n#ACT\r\n\r\n", "S3", "低危", "#ACT 块为空，没有执行内容", 2, true},
      {"Mir200/old.bak", "x", "X1", "中危", "存在备份文件，可能泄露敏感信息：old.bak", 0, false},
      {"gm.txt", "x", "X2", "高危", "存在明文凭据文件：gm.txt", 0, false},
      {"Mir200/Envir/MonItems/m.txt", "1/1 金币 200000\r\n", "P1", "低危", "爆率设置过高（200000），可能影响游戏平衡：1/1 金币 200000",
       1, true},
      {"Mir200/Envir/monitems/n.txt", "1/1 金币 0\r\n", "P2", "提示", "爆率为0，该物品不会掉落：1/1 金币 0", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    // A fresh folder for each row keeps the count of one finding meaningful; a shared folder would
    // add up the files of earlier rows.
    TempDir t;
    put(t.path() / c.rel, c.content);
    ScanOutcome o = scan_version(t.path(), ALL, lists());
    // This has to be an ASSERT, since reading findings[0] from an empty list would be out of
    // range. A failure here ends the test and skips the remaining rows.
    ASSERT_EQ(o.findings.size(), 1u);
    const ScanFinding& f = o.findings[0];
    EXPECT_EQ(f.rule, c.rule);
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.description, c.description);
    EXPECT_EQ(f.line, c.line);
    EXPECT_EQ(f.fixable, c.fixable);
    // A configured default is shown as ****** and must not leak through the description. An empty
    // value has nothing to hide and stays as written, as in "Pwd=".
    EXPECT_EQ(f.description.find("gatedef"), std::string::npos);
  }
}

// Real gates keep LoginGate/Config.ini, SelGate/Config.ini and
// RunGate/Config.ini or RunGate/RunGate.ini (server_layout/mrzhqiang__randall-gee),
// beside a Config.ini of the root's own. Lines cut from those files: LF,
// `IPPasswordErrTime=60` (LoginGate/Config.ini line 28) names no password,
// `CheckClientPassword=1` (RunGate/Config.ini line 51) is a switch.
TEST(Scanner, GateConfigFilesOfRealTrees) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are case-insensitive: folders that differ only in case, which this lays out, cannot both exist";
#endif
  struct Case {
    const char* rel;
    const char* content;
    const char* description;  // the one finding
    int line;
  };
  // Most rows pair a fault with harmless neighbours. The mask replaces what follows the equals
  // sign, including its leading space, but keeps a space before it: "UserPassword = gatedef"
  // becomes "UserPassword =******".
  const Case cases[] = {
      {"LoginGate/Config.ini", "[LoginGate]\nGatePort=70000\nIPPasswordErrTime=60\nIPPasswordErrLimit=5\n",
       "登录网关端口配置错误：GatePort=70000", 2},
      {"SelGate/Config.ini", "[SelGate]\nServerPort=5100\nGatePort=0\n", "角色网关端口配置错误：GatePort=0", 3},
      {"RunGate/Config.ini", "[GameGate]\nClientPassWord=gatedef\nCheckClientPassword=1\n",
       "游戏网关存在默认或弱密码：ClientPassWord=******", 2},
      {"rungate/RunGate.ini", "[RunGate]\nGatePort=7200\nUserPassword = gatedef\n",
       "游戏网关存在默认或弱密码：UserPassword =******", 3},
      {"!Setup.ini", "[Server]\nGMPassword = gmdef\n", "GM密码为默认值：GMPassword =******", 2},
      // A bare password key is a password whatever its value.
      {"SelGate/Config.ini", "[SelGate]\nCheckPassword=0\nPassword=1\n", "角色网关存在默认或弱密码：Password=******", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    TempDir t;
    // The root's own Config.ini is no gate: its port line is not a gate finding.
    put(t.path() / "Config.ini", "[DBServer]\nGatePort=70000\n");
    put(t.path() / c.rel, c.content);
    ScanOutcome o = scan_version(t.path(), {true, true, false, false, false}, lists());
    // Exactly one finding also proves that the 70000 in the root's Config.ini and the neighbouring
    // keys, such as IPPasswordErrLimit=5, were passed over.
    ASSERT_EQ(o.findings.size(), 1u);
    // (compared as paths: Windows writes its own separators)
    EXPECT_EQ(platform::path_from_utf8(o.findings[0].file).lexically_normal(), (t.path() / c.rel).lexically_normal());
    EXPECT_EQ(o.findings[0].description, c.description);
    EXPECT_EQ(o.findings[0].line, c.line);
  }
}

TEST(Scanner, RealGateFilesGiveOnlyTheirPassword) {
  const fs::path real = fs::path(LZK_REALDATA) / "server_layout" / "mrzhqiang__randall-gee";
  // The sample tree is optional, so its absence skips the test and does not fail it.
  if (!fs::is_directory(real)) GTEST_SKIP() << "no real files at " << real;
  // GeeM2 as a known default: RunGate/Config.ini line 50 `ClientPassWord=GeeM2`.
  ScanOutcome o = scan_version(real, {true, false, false, false, false}, ScanSettings{{"GeeM2"}, {}, {}, ""});
  ASSERT_EQ(o.findings.size(), 1u);
  EXPECT_EQ(o.findings[0].file, (real / "RunGate" / "Config.ini").string());
  // Tied to the sample file as it stands: adding or removing a line above the password there
  // breaks this check.
  EXPECT_EQ(o.findings[0].line, 50);
  EXPECT_EQ(o.findings[0].rule, "G1");
}

TEST(Scanner, QuietLinesAndUnconfiguredLists) {
  TempDir t;
  // A listed default that goes unnoticed without lists, a port inside 1 to 65535 and an address
  // that is not 0.0.0.0.
  put(t.path() / "LoginSrv.ini", "Password=gatedef\r\nGatePort=7000\r\nAllowIP=127.0.0.1\r\n");
  put(t.path() / "Mir200/Envir/QuestDiary/s.txt", "[@main]\r\n#IF\r\n#ACT\r\ngoto @later\r\n[@later]\r\n#ACT\r\n");
  ScanSettings none;
  ScanOutcome o = scan_version(t.path(), ALL, none);
  // Without lists the default password is not a finding; the other lines are clean
  // (a forward GOTO to a label further down is defined; #IF 1 vs #ACT 2 is S1).
  ASSERT_EQ(o.findings.size(), 1u);
  EXPECT_EQ(o.findings[0].rule, "S1");
  // The caller can still learn that the checks ran with empty settings, so a short result is not
  // mistaken for a full one.
  EXPECT_FALSE(scan_settings_notes(none).empty());
  // The weak-password test runs without lists, and is not fixable without a replacement.
  put(t.path() / "GameGate.ini", "pwd=12\r\n");
  // Only the gate group runs, which keeps the S1 finding of s.txt out of the count. LoginSrv.ini
  // is read again and still gives nothing, so the one finding is the short password in
  // GameGate.ini.
  o = scan_version(t.path(), {true, false, false, false, false}, none);
  ASSERT_EQ(o.findings.size(), 1u);
  EXPECT_EQ(o.findings[0].rule, "G1");
  EXPECT_FALSE(o.findings[0].fixable);
  EXPECT_EQ(fixable_text(o.findings[0]), "否");
}

TEST(Scanner, GatewayFileFoundByWalkAndCategoriesOff) {
  TempDir t;
  // The gate file lies under Mir200, not in the root, so a lookup of fixed root paths would miss
  // it. Port 0 is the fault.
  put(t.path() / "Mir200/GameGate.ini", "ServerPort=0\r\n");
  ScanOutcome o = scan_version(t.path(), ALL, lists());
  ASSERT_EQ(o.findings.size(), 1u);
  EXPECT_EQ(platform::path_from_utf8(o.findings[0].file).lexically_normal(),
            (t.path() / "Mir200/GameGate.ini").lexically_normal());
  // The same faulty tree with each group off gives no findings, and the status line still lists
  // all severities with zeros.
  o = scan_version(t.path(), {false, false, false, false, false}, lists());
  EXPECT_EQ(scan_status_line(o), "扫描完成！共发现 0 个问题（严重:0 高危:0 中危:0 低危:0 提示:0）");
}

TEST(Scanner, RepairChangesOnlyItsLinesAndOnlyOnce) {
  TempDir t;
  // GBK bytes around the repaired lines, a LF file with a missing final line end.
  const std::string gate = "; \xCD\xF8\xB9\xD8\r\nGatePort = 99999 \r\nPassword=gatedef\r\nTail=\xB2\xE2\r\n";
  put(t.path() / "LoginSrv.ini", gate);
  // Two #IF and two #ACT keep the counts equal, so S1 stays quiet. The first #ACT is followed by a
  // blank line and the second directly by #ELSEACT; both count as empty blocks.
  const std::string script = "[@a]\n#IF\n#ACT\n\n#IF\n#ACT\n#ELSEACT\nSENDMSG 0 x";
  put(t.path() / "Mir200/Envir/QuestDiary/q.txt", script);
  put(t.path() / "Mir200/Envir/MonItems/d.txt", "1/1\t\xBD\xF0\xB1\xD2\t0\r\n");

  ScanOutcome o = scan_version(t.path(), ALL, lists());
  std::vector<std::string> problems;
  // These are positions in o.findings, not copies, so the list must not be reordered or rescanned
  // between this call and the repair.
  const auto fix = repairable_indices(o.findings);
  // Five repairs: port and password in LoginSrv.ini, two empty #ACT blocks in q.txt and the zero
  // rate in d.txt. Two of the files need two repairs each, so an inserted line must not spoil the
  // position of the other finding.
  EXPECT_EQ(repair_findings(o.findings, fix, lists(), problems), 5);
  EXPECT_TRUE(problems.empty());
  // Text up to the equals sign stays and everything after it is replaced, so "GatePort = 99999 "
  // turns into "GatePort =7000" with its inner space kept.
  EXPECT_EQ(file_bytes((t.path() / "LoginSrv.ini").string()),
            "; \xCD\xF8\xB9\xD8\r\nGatePort =7000\r\nPassword=Str0ngPass\r\nTail=\xB2\xE2\r\n");
  // The inserted line takes the file's own LF ending, and the last line still has no line end.
  EXPECT_EQ(file_bytes((t.path() / "Mir200/Envir/QuestDiary/q.txt").string()),
            "[@a]\n#IF\n#ACT\n    SENDMSG 0 \xCC\xE1\xCA\xBE\n\n#IF\n#ACT\n    SENDMSG 0 \xCC\xE1\xCA\xBE\n#ELSEACT\nSENDMSG 0 x");
  EXPECT_EQ(file_bytes((t.path() / "Mir200/Envir/MonItems/d.txt").string()), "1/1\t\xBD\xF0\xB1\xD2\t1000\r\n");
  // Two lines of this file were repaired, yet the backup holds the bytes from before the first of
  // them.
  EXPECT_EQ(file_bytes((t.path() / "LoginSrv.ini.bak").string()), gate);
  for (size_t i : fix) EXPECT_TRUE(o.findings[i].repaired);

  // The same findings again: nothing matches any more, nothing changes.
  for (auto& f : o.findings) f.repaired = false;
  const std::string after = file_bytes((t.path() / "Mir200/Envir/QuestDiary/q.txt").string());
  problems.clear();
  EXPECT_EQ(repair_findings(o.findings, fix, lists(), problems), 0);
  // Each refused repair leaves one message, so none is dropped silently.
  EXPECT_EQ(problems.size(), fix.size());
  EXPECT_EQ(file_bytes((t.path() / "Mir200/Envir/QuestDiary/q.txt").string()), after);
}

TEST(Scanner, ScriptCategoryStopsAfterTheFilePassingTheCap) {
  TempDir t;
  std::string many;
  // No label is defined, so each file gives 300 findings. The first file must stay within the cap
  // and the second must pass it, which needs a cap from 300 up to below 600.
  for (int i = 0; i < 300; ++i) many += "goto @x" + std::to_string(i) + "\r\n";
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) put(t.path() / "Mir200/Envir/QuestDiary" / name, many);
  ScanOutcome o = scan_version(t.path(), {false, false, true, false, false}, lists());
  EXPECT_TRUE(o.capped);
  EXPECT_EQ(o.findings.size(), 600u);  // a.txt and b.txt, then it stops
}

TEST(Scanner, QuarantineMovesLeftoversOutOfTheTree) {
  TempDir t;
  // The version sits one level down so that the quarantine folder "q" can lie beside it and not
  // within it.
  const fs::path root = t.path() / "ver";
  put(root / "Mir200/x.bak", "secret");
  put(root / "accounts.txt", "acc");
  ScanOutcome o = scan_version(root, ALL, lists());
  // Not part of repair-all.
  EXPECT_TRUE(repairable_indices(o.findings).empty());
  auto rows = quarantine_candidates(o.findings);
  ASSERT_EQ(rows.size(), 2u);
  // On success the status field carries the folder the files were moved to, which the checks below
  // read from.
  Result r = quarantine_files(o.findings, rows, root, t.path() / "q");
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(fs::exists(root / "Mir200/x.bak"));
  // The path below the version root is kept, so files of the same name from different folders do
  // not collide.
  EXPECT_EQ(file_bytes((fs::path(r.status) / "Mir200/x.bak").string()), "secret");
  EXPECT_EQ(file_bytes((fs::path(r.status) / "accounts.txt").string()), "acc");
  // A quarantine inside the version folder is refused.
  put(root / "y.old", "o");
  o = scan_version(root, ALL, lists());
  EXPECT_FALSE(quarantine_files(o.findings, quarantine_candidates(o.findings), root, root / "q").ok);
  // A refused quarantine must leave the file where it was.
  EXPECT_TRUE(fs::exists(root / "y.old"));
}

TEST(Scanner, ReportMasksPasswordsAndNotesMissingSettings) {
  TempDir t;
  put(t.path() / "LoginSrv.ini", "Password=gatedef\r\n");
  // The default password is known but there is no replacement: the finding must appear, marked
  // 可修复：否, and the report must name the missing scan_new_password setting.
  ScanSettings s = lists("");
  ScanOutcome o = scan_version(t.path(), ALL, s);
  // The time is passed in as text, so the report does not depend on the clock.
  std::string rep = scan_report(o.findings, t.path().string(), "2024-01-01 00:00:00", s);
  EXPECT_EQ(rep.find("gatedef"), std::string::npos);
  EXPECT_NE(rep.find("1. [高危] 网关漏洞\n"), std::string::npos);
  EXPECT_NE(rep.find("scan_new_password"), std::string::npos);
  EXPECT_NE(rep.find("   可修复：否\n"), std::string::npos);
}

}  // namespace
}  // namespace lzk
