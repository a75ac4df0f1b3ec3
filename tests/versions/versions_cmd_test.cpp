// `lanzhoukit versions …` on copies of a server tree: the registry verbs,
// the edits of the current version's files, exit codes and help.
#include "cli/versions_cmd.h"
#include "cli/zones_cmd.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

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

// Both streams are kept apart, so a test can require that a refusal goes to err and a result to
// out. The zones helper in the last test returns this type too.
struct CmdRun {
  int code;
  std::string out, err;
};

// gtest builds a new fixture object for each test. home_ holds the registry, versions.json, and
// trees_ holds the imported server trees, so a check on one folder is not disturbed by files in
// the other.
class VersionsCmd : public testing::Test {
 protected:
  // The variable belongs to the whole process, so run(), a VersionManager built directly in a test
  // and a started program all see the same registry. TearDown takes it away again for later tests.
  void SetUp() override { setenv("LANZHOU_HOME", home_.path().c_str(), 1); }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  // Calls the verb code in this process. args begins with the verb, without the program name or
  // the word "versions".
  CmdRun run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = run_versions(args, out, err);
    return {code, out.str(), err.str()};
  }
  // A small version: Mir200 with Mir200.ini, MapInfo, Npcs, Merchant and two drop files.
  fs::path small(const std::string& rel) {
    // The last part of rel matters: it becomes the version name. "one/Server" and "two/Server" are
    // different folders that both ask for the name "Server".
    const fs::path root = trees_.path() / rel;
    fs::create_directories(root / "Mir200/Envir/MonItems");
    write_bytes((root / "Mir200/Mir200.ini").string(), "[Server]\r\nGamePort=7000\r\n");
    write_bytes((root / "Mir200/Envir/MapInfo.txt").string(), encode_gbk("[0 比奇省]\r\n"));
    // Npcs.txt and Merchant.txt exist but hold no bytes, so a later add-npc line is the whole
    // content of its file.
    write_bytes((root / "Mir200/Envir/Npcs.txt").string(), "");
    write_bytes((root / "Mir200/Envir/Merchant.txt").string(), "");
    for (const char* f : {"a.txt", "b.txt"}) write_bytes((root / "Mir200/Envir/MonItems" / f).string(), "1/2 x\r\n");
    return root;
  }
  TempDir home_, trees_;
};

// Follows the registry from empty through two imports, a switch and a removal. The order counts:
// each expectation on the list builds on the state left by the step before.
TEST_F(VersionsCmd, ImportListSelectRemove) {
  EXPECT_EQ(run({"list"}).out, "");
  const fs::path a = small("one/Server"), b = small("two/Server");
  CmdRun add = run({"add", a.string()});
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out,
            "OK\n已导入版本「Server」\n引擎：GOM/GEE系\n配置文件：Mir200.ini\n地图文件：MapInfo.txt\n"
            "NPC文件：Npcs.txt\n爆率目录：MonItems\n爆率文件：2 个\n");
  // The folder is also called Server, but its path is new, so the import goes through and the name
  // gets a suffix, Server_2.
  ASSERT_EQ(run({"add", b.string()}).code, 0);
  // Here the path is already registered, so the import is refused with 1 instead of producing a
  // Server_3.
  CmdRun again = run({"add", a.string()});
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.err, "该版本已导入过\n");
  EXPECT_EQ(run({"add", (trees_.path() / "none").string()}).code, 1);

  // The columns are marker, name, engine and path, parted by tabs. The star is still on the first
  // import: a second one does not take over the selection.
  EXPECT_EQ(run({"list"}).out, "*\tServer\tGOM/GEE系\t" + a.string() + "\n \tServer_2\tGOM/GEE系\t" + b.string() + "\n");
  EXPECT_EQ(run({"select", "Server_2"}).out, "已切换到版本「Server_2」\n");
  // A manager built afresh has to read the selection back from the registry, which shows that
  // select stored it.
  EXPECT_EQ(VersionManager().current_name(), "Server_2");
  EXPECT_EQ(run({"select", "nope"}).code, 1);
  CmdRun removed = run({"remove", "Server_2"});
  EXPECT_EQ(removed.code, 0);
  EXPECT_EQ(removed.out, "已移除版本「Server_2」（版本文件未删除，仅移出清单）\n");
  // Server_2 was the current version when it was removed, so the star must have moved to the one
  // that is left.
  EXPECT_EQ(run({"list"}).out, "*\tServer\tGOM/GEE系\t" + a.string() + "\n");
  // Removing a name that is not there changes nothing and says so.
  CmdRun absent = run({"remove", "Server_2"});
  EXPECT_EQ(absent.code, 0);
  EXPECT_EQ(absent.err, "未找到版本：Server_2，清单未改动\n");
  EXPECT_TRUE(fs::exists(b / "Mir200/Mir200.ini"));
}

// A is imported first and stays current. B is reached only through --version or as the word after
// rescan, so an edit that lands in the wrong tree shows up in the byte comparisons.
TEST_F(VersionsCmd, VerbsOnTheCurrentOrTheNamedVersion) {
  // With nothing imported the command is well formed but cannot run, hence exit 1; exit 2 is kept
  // for usage errors.
  CmdRun none = run({"ports"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "请先导入并选中一个版本\n");
  const fs::path a = small("A"), b = small("B");
  ASSERT_EQ(run({"add", a.string()}).code, 0);
  ASSERT_EQ(run({"add", b.string()}).code, 0);

  EXPECT_EQ(run({"ports"}).out, "GamePort\t1\t7000\tServer\n");
  CmdRun set = run({"set-port", "GamePort", "7100", "--version", "B"});
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(set.out, "已修改 1 处：GamePort = 7100（Mir200.ini [Server] 第 2 行）\n");
  EXPECT_EQ(file_bytes((b / "Mir200/Mir200.ini").string()), "[Server]\r\nGamePort=7100\r\n");
  // The edit named B, so the current version's file must still hold 7000.
  EXPECT_EQ(file_bytes((a / "Mir200/Mir200.ini").string()), "[Server]\r\nGamePort=7000\r\n");
  EXPECT_EQ(run({"ports", "--version", "nope"}).err, "未找到版本：nope\n");

  EXPECT_EQ(run({"add-map", "100", "新地图", "安全区"}).out, "已写入地图 100 → MapInfo.txt\n");
  // Maps in brackets: the new one in their style, the parameters after the "]".
  EXPECT_EQ(file_bytes((a / "Mir200/Envir/MapInfo.txt").string()), encode_gbk("[0 比奇省]\r\n[100 新地图] 安全区\r\n"));
  // A taken map number is refused, and the message quotes the existing line so the operator sees
  // what it collides with.
  CmdRun dup = run({"add-map", "0", "再来"});
  EXPECT_EQ(dup.code, 1);
  EXPECT_EQ(dup.err, "地图编号 0 已存在：[0 比奇省]\n");

  // "-5" has to be read as a coordinate and not as an option, and "+12" is written back as plain
  // 12. With no script given, the NPC's name takes that place, and range and direction become 0.
  EXPECT_EQ(run({"add-npc", "老兵", "0", "-5", "+12"}).out, "已写入NPC 老兵 → Npcs.txt\n");
  EXPECT_EQ(run({"add-npc", "药店", "3", "10", "20", "药店老板", "1", "2", "--merchant"}).out,
            "已写入NPC 药店 → Merchant.txt\n");
  // An empty file is plain ASCII: the Chinese lines are written as UTF-8.
  EXPECT_EQ(file_bytes((a / "Mir200/Envir/Npcs.txt").string()), "老兵 0 -5 12 老兵 0 0\r\n");
  // Seven fields come from the arguments: name, map, x, y, script, range and direction. A merchant
  // line ends with one further 0 that an Npcs.txt line does not have.
  EXPECT_EQ(file_bytes((a / "Mir200/Envir/Merchant.txt").string()), "药店 3 10 20 药店老板 1 2 0\r\n");
  EXPECT_EQ(run({"add-npc", "x", "a", "1", "1"}).code, 2);  // text where a number is needed

  const std::string info = run({"info"}).out;
  EXPECT_EQ(info.substr(0, info.find('\n')), "版本名称：A");
  EXPECT_NE(info.find("检测到端口：\n    GamePort = 7000\n"), std::string::npos) << info;
  // Two maps: number 0 from small() and number 100 added above. The refused duplicate is not
  // counted.
  EXPECT_NE(info.find("当前地图数量：2\n"), std::string::npos) << info;

  // rescan takes the name as a word or through --version.
  write_bytes((b / "Mir200.ini").string(), "GamePort=1\r\n");
  EXPECT_EQ(run({"rescan", "B"}).out, "已重新扫描版本配置\n");
  // The ini written into the version's top folder now wins over Mir200/Mir200.ini, which was the
  // only one at import. The star applies to config, not to the result of find.
  EXPECT_EQ(*VersionManager().find("B")->config, (b / "Mir200.ini").string());
  EXPECT_EQ(run({"rescan"}).code, 0);
}

TEST_F(VersionsCmd, UsageErrorsAndHelp) {
  // Each row breaks one rule: no verb, an unknown verb, too many or too few words, an option the
  // verb does not take, an option without its value, an unknown option, and a version named twice.
  const std::vector<std::vector<std::string>> usage = {
      {},
      {"bogus"},
      {"list", "extra"},
      {"add"},
      {"select", "a", "b"},
      {"set-port", "GamePort"},
      {"add-map", "100"},
      {"add-npc", "a", "0", "1"},
      {"list", "--version", "A"},
      {"ports", "--version"},
      {"ports", "--frobnicate"},
      {"add-map", "1", "a", "--merchant"},
      {"rescan", "A", "--version", "B"},
  };
  for (const auto& args : usage) {
    CmdRun r = run(args);
    // The first row has no words at all, so args[0] may be read only after the empty check.
    EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(r.err.empty());
  }
  CmdRun help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("add-npc NAME MAP X Y [SCRIPT [RANGE [DIR]]] [--merchant]"), std::string::npos);
  for (const char* verb : {"list", "add", "select", "remove", "rescan", "info", "ports", "set-port", "add-map", "add-npc"}) {
    CmdRun h = run({verb, "--help"});
    EXPECT_EQ(h.code, 0) << verb;
    // rfind with position 0 can match only at the very start, so this tests that the help begins
    // with the usage line of that verb.
    EXPECT_EQ(h.out.rfind(std::string("用法：lanzhoukit versions ") + verb, 0), 0u) << h.out;
  }
  EXPECT_FALSE(fs::exists(home_.path() / "versions.json"));  // help and usage errors write nothing
}

// A registry cut off in the middle must not be overwritten. Reading only reports it; the first
// command that has to write renames it and starts a new one.
TEST_F(VersionsCmd, UnreadableRegistryIsKeptAndReported) {
  write_bytes((home_.path() / "versions.json").string(), "{\"versions\": [");
  // A warning, not a failure: the exit code stays 0. The file is left where it is, since the add
  // below is the one that reports renaming it.
  CmdRun list = run({"list"});
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.err.find("versions.json 无法读取"), std::string::npos) << list.err;
  CmdRun add = run({"add", small("A").string()});
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_NE(add.err.find("已改名为 versions.json.broken-"), std::string::npos) << add.err;
  // Counts the renamed files, because the end of the name is not fixed. Exactly one may exist,
  // with its bytes unchanged.
  int broken = 0;
  for (const auto& e : fs::directory_iterator(home_.path())) {
    if (e.path().filename().string().rfind("versions.json.broken-", 0) == 0) {
      ++broken;
      EXPECT_EQ(file_bytes(e.path().string()), "{\"versions\": [");
    }
  }
  EXPECT_EQ(broken, 1);
  // After the add the registry parses again, so the warning is gone.
  EXPECT_EQ(run({"list"}).err, "");
}

// A copy of the real tree, driven the way an operator scripts a new zone.
TEST_F(VersionsCmd, RealTreeThroughTheProgram) {
  LZK_NEED_REAL_TREE();
  const fs::path root = trees_.path() / "randall-gee";
  const int drops = test::copy_real_tree(root);
  // Taken before any command runs, so later checks can compare whole files and catch a change
  // anywhere in them, not just on the edited line.
  const std::string config_before = file_bytes((root / "Config.ini").string());
  const std::string npcs_before = file_bytes((root / "Mir200/Envir/Npcs.txt").string());
  // This tree spells the name MerChant.txt. On a case-sensitive file system the merchant line must
  // go to that file, not to a new Merchant.txt.
  const std::string merchant_before = file_bytes((root / "Mir200/Envir/MerChant.txt").string());
  // Runs the built program through the shell. args is pasted in as it stands, so callers quote
  // paths themselves. Both streams land in one file, which the next call overwrites.
  auto prog = [&](const std::string& args, std::string& out) {
    const std::string cmd = "LANZHOU_HOME='" + home_.path().string() + "' " + LZK_BINARY + " versions " + args +
                            " >'" + trees_.file("out") + "' 2>&1";
    int status = std::system(cmd.c_str());
    out = file_bytes(trees_.file("out"));
    // system() returns a wait status, not an exit code. A program ended by a signal gives -1,
    // which no expectation here matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  ASSERT_EQ(prog("add '" + root.string() + "'", out), 0) << out;
  EXPECT_NE(out.find("爆率文件：" + std::to_string(drops) + " 个"), std::string::npos) << out;
  ASSERT_EQ(prog("ports", out), 0);
  // Config.ini lines 17–18 (from 1) are GatePort and ServerPort of [DBServer].
  EXPECT_NE(out.find("GatePort\t16\t5100\tDBServer\nServerPort\t17\t6000\tDBServer\nGatePort\t26\t5000\tM2Server\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("GatePort1\t34\t7200\tRunGate\n"), std::string::npos) << out;
  // A port set to 0 is listed like the others.
  EXPECT_NE(out.find("ControlPort\t75\t0\tLoginServer\n"), std::string::npos) << out;
  // ServerPort of three servers: a bare key is refused and nothing is written.
  EXPECT_EQ(prog("set-port ServerPort 6100", out), 1) << out;
  EXPECT_EQ(out,
            "ServerPort 出现在 3 行：[DBServer] 第 18 行、[LoginServer] 第 71 行、[Client] 第 84 行，未写入；"
            "请用「节/键」指明要改的一行，如 DBServer/ServerPort\n");
  // A refused edit leaves neither a changed byte nor a .bak file behind.
  EXPECT_EQ(file_bytes((root / "Config.ini").string()), config_before);
  EXPECT_FALSE(fs::exists(root / "Config.ini.bak"));
  ASSERT_EQ(prog("set-port DBServer/ServerPort 6100", out), 0) << out;
  EXPECT_EQ(out, "已修改 1 处：ServerPort = 6100（Config.ini [DBServer] 第 18 行）\n");
  std::string want = config_before;
  // The pattern is 17 characters: two line ends, ten letters, "=" and four digits. find stops at
  // the first match, and the DBServer line, 18, comes before the ones at 71 and 84.
  want.replace(want.find("\nServerPort=6000\n"), 17, "\nServerPort=6100\n");
  EXPECT_EQ(file_bytes((root / "Config.ini").string()), want);
  EXPECT_EQ(prog("add-map 0 重复", out), 1);
  const std::string maps_before = file_bytes((root / "Mir200/Envir/MapInfo.txt").string());
  EXPECT_EQ(prog("add-map 0121 兵营2", out), 0) << out;
  EXPECT_EQ(out, "已写入地图 0121 → MapInfo.txt\n");
  // The number is kept as text, so the leading 0 of 0121 survives. Without parameters nothing
  // follows the bracket, not even a blank.
  EXPECT_EQ(file_bytes((root / "Mir200/Envir/MapInfo.txt").string()), maps_before + encode_gbk("[0121 兵营2]") + "\n");
  EXPECT_EQ(prog("add-map 3000 新区地图", out), 0) << out;
  EXPECT_EQ(prog("add-npc 新区使者 3000 100 100", out), 0) << out;
  EXPECT_EQ(prog("add-npc 新区商人 3000 101 100 --merchant", out), 0) << out;
  // The real files are GBK with LF and a final line end.
  EXPECT_EQ(file_bytes((root / "Mir200/Envir/Npcs.txt").string()),
            npcs_before + encode_gbk("新区使者 3000 100 100 新区使者 0 0") + "\n");
  EXPECT_EQ(file_bytes((root / "Mir200/Envir/MerChant.txt").string()),
            merchant_before + encode_gbk("新区商人 3000 101 100 新区商人 0 0 0") + "\n");
  // Npcs.txt was edited once, so its backup equals the content from before that edit.
  EXPECT_EQ(file_bytes((root / "Mir200/Envir/Npcs.txt.bak").string()), npcs_before);
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// Runs the other verbs on one tree. Later steps use files changed by earlier ones, and the zone
// commands work on the version imported here.
TEST_F(VersionsCmd, ScanRepairOptimizeAndZonesOnACopy) {
  const fs::path root = small("scan/Server");
  write_bytes((root / "Mir200/GameGate.ini").string(), "GatePort=99999\r\npwd=1\r\n");
  ASSERT_EQ(run({"add", root.string()}).code, 0);
  CmdRun s = run({"scan"});
  EXPECT_EQ(s.code, 1);
  EXPECT_NE(s.out.find("Mir200/GameGate.ini:1: 严重: 游戏网关端口配置错误：GatePort=99999\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("Mir200/GameGate.ini:2: 高危: 游戏网关存在默认或弱密码：pwd=******\n"), std::string::npos);
  // Without scan_new_password the password finding stays: still exit 1 after the repair.
  s = run({"scan", "--repair", "--report", (trees_.path() / "r.txt").string()});
  EXPECT_EQ(s.code, 1);
  EXPECT_NE(s.out.find("GatePort=99999 [已修复]"), std::string::npos);
  // Only the port was repaired, from 99999 to 7000. The password line is untouched, which is why
  // the exit code above is still 1.
  EXPECT_EQ(file_bytes((root / "Mir200/GameGate.ini").string()), "GatePort=7000\r\npwd=1\r\n");
  EXPECT_NE(file_bytes((trees_.path() / "r.txt").string()).find("版本漏洞扫描报告"), std::string::npos);
  // An unknown version is a failure at run time, 1; a surplus word is a usage error, 2.
  EXPECT_EQ(run({"scan", "--version", "nope"}).code, 1);
  EXPECT_EQ(run({"scan", "extra"}).code, 2);

  write_bytes((root / "Mir200/Mir200.ini").string(), "[Server]\r\nGamePort=7000\r\nMaxConnect=10\r\nSocketTimeoutX=1\r\n");
  CmdRun o = run({"optimize", "--only", "max_connect", "timeout"});
  EXPECT_EQ(o.code, 0);
  // Without --apply the changes are only listed. The mark 未选 stands on a proposal that will not be
  // written: below, MaxConnect becomes 2000 while SocketTimeoutX keeps its 1.
  EXPECT_EQ(o.out,
            "Mir200/Mir200.ini:3: max_connect: MaxConnect=10 -> MaxConnect=2000\n"
            "Mir200/Mir200.ini:4: timeout: SocketTimeoutX=1 -> SocketTimeoutX=30 (未选)\n");
  EXPECT_EQ(run({"optimize", "--only", "bogus"}).code, 2);
  EXPECT_EQ(run({"optimize", "--only", "max_connect", "timeout", "--apply"}).code, 0);
  EXPECT_EQ(file_bytes((root / "Mir200/Mir200.ini").string()),
            "[Server]\r\nGamePort=7000\r\nMaxConnect=2000\r\nSocketTimeoutX=1\r\n");

  // The type is spelled out in the return because a lambda without a declared return type cannot
  // deduce one from bare braces.
  auto zones = [](std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = run_zones(args, out, err);
    return CmdRun{code, out.str(), err.str()};
  };
  EXPECT_EQ(zones({"add", "一区"}).code, 0);
  EXPECT_EQ(zones({"add", "a&b"}).code, 1);
  // The last port, 70000, is out of range and refuses the whole zone, so the list below still has
  // one row.
  EXPECT_EQ(zones({"add", "二区", "7001", "6001", "70000"}).code, 1);
  // A zone added by name alone gets the ports 7000, 6000 and 5000. The first column is the number
  // that remove takes.
  EXPECT_EQ(zones({"list"}).out, "1\t一区\t7000\t6000\t5000\t0\n");
  EXPECT_EQ(zones({"generate"}).code, 0);
  // The files go below the current version's folder, in a folder named from the zone's number and
  // name.
  EXPECT_TRUE(fs::exists(root / "多区配置/区1_一区/!Setup.ini"));
  EXPECT_EQ(zones({"remove", "1"}).code, 0);
  EXPECT_EQ(zones({"list"}).out, "");
}

}  // namespace
}  // namespace lzk
