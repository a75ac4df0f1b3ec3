#include "cli/scripts_cmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_util.h"
#include "base/text_io.h"
#include "scripts/npc_generators.h"
#include "scripts/script_lang.h"
#include "scripts/script_templates.h"
#include "support/text_fixture.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;

struct CmdResult {
  int code;
  std::string out;
  std::string err;
};

CmdResult run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = run_scripts(args, out, err);
  return {code, out.str(), err.str()};
}

class ScriptsCommand : public testing::Test {
 protected:
  fs::path file(const std::string& name) const { return dir_.path() / name; }
  test::TempDir dir_;
};

TEST_F(ScriptsCommand, CheckReadsGbkWithCrLfAndReportsFindings) {
  fs::path f = file("npc.txt");
  write_gbk(f, "[@main]\n#IF\n#SAY\n<出发/@go>\n#ACT\nGIVE\n\n[@exit]\n#ACT\nCLOSE");
  ASSERT_NE(read_bytes(f).find("\r\n"), std::string::npos);
  CmdResult r = run({"check", f.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, f.string() + ":6: 错误: GIVE 命令缺少参数\n" + f.string() + ":9: 警告: #ACT 前没有 #IF\n" +
                       f.string() + ":0: 警告: 跳转到未定义的标签：@go\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ScriptsCommand, CheckWithWarningsOnlySucceeds) {
  fs::path a = file("a.txt");
  fs::path b = file("b.txt");
  write_gbk(a, _gen_shop_npc("杂货商人"));
  write_gbk(b, "; 空脚本\n");
  CmdResult r = run({"check", a.string(), b.string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, a.string() + ":" + std::to_string(test::split_lines(_gen_shop_npc("杂货商人")).size() - 1) +
                       ": 警告: #ACT 前没有 #IF\n");
}

TEST_F(ScriptsCommand, CheckReportsUnreadableFilesAndGoesOn) {
  fs::path ok = file("ok.txt");
  write_gbk(ok, "[@main]\nTAKE");
  CmdResult r = run({"check", file("missing.txt").string(), ok.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("错误：无法读取 " + file("missing.txt").string()), std::string::npos);
  EXPECT_EQ(r.out, ok.string() + ":2: 错误: TAKE 命令缺少参数\n");
}

TEST_F(ScriptsCommand, FormatPrintsWithoutTouchingTheFile) {
  fs::path f = file("fmt.txt");
  write_gbk(f, "[@main]\n#ACT\nCLOSE");
  std::string before = read_bytes(f);
  CmdResult r = run({"format", f.string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "[@main]\n#ACT\n    CLOSE\n");
  EXPECT_EQ(read_bytes(f), before);
  EXPECT_FALSE(fs::exists(f.string() + ".bak"));
}

TEST_F(ScriptsCommand, FormatWriteKeepsABackupAndWritesGbkCrLf) {
  fs::path f = file("fmt.txt");
  write_gbk(f, "[@main]\n#SAY\n欢迎光临\\\n");
  std::string before = read_bytes(f);
  CmdResult r = run({"format", f.string(), "--write"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_bytes(f.string() + ".bak"), before);
  // 欢迎光临 in GBK: BB B6 D3 AD B9 E2 C1 D9.
  EXPECT_EQ(read_bytes(f), "[@main]\r\n#SAY\r\n    \xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9\\\r\n");
}

TEST_F(ScriptsCommand, FormatNeedsExactlyOneReadableFile) {
  EXPECT_EQ(run({"format"}).code, 2);
  EXPECT_EQ(run({"format", "a", "b"}).code, 2);
  EXPECT_EQ(run({"format", "a", "--inplace"}).code, 2);
  CmdResult r = run({"format", file("none.txt").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("无法读取"), std::string::npos);
}

TEST_F(ScriptsCommand, TemplatesListsEveryEntry) {
  CmdResult r = run({"templates"});
  EXPECT_EQ(r.code, 0);
  auto lines = test::split_lines(r.out);
  ASSERT_EQ(lines.size(), 74u);  // 73 entries and the empty rest after the last LF
  EXPECT_EQ(lines[0], "0\t传送类\t单传送NPC\t点击NPC对话后传送到指定地图");
  EXPECT_EQ(lines[60], "60\t活动类\t每日签到\t7天连续签到，奖励递增，今日签到");
  EXPECT_EQ(lines[72], "72\t装备类\t装备转移\t把一件装备属性转移到另一件");
}

TEST_F(ScriptsCommand, EveryTemplateGeneratesWithItsDefaults) {
  for (size_t i = 0; i < SCRIPT_TEMPLATES.size(); ++i) {
    CmdResult r = run({"template", std::to_string(i)});
    EXPECT_EQ(r.code, 0) << i;
    EXPECT_EQ(r.out, *generate_template(i, {}) + "\n") << i;
  }
}

TEST_F(ScriptsCommand, TemplateByNameWithValues) {
  CmdResult r = run({"template", "单传送NPC", "npc_name=老船夫", "gold_cost=a=b"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, *generate_template(0, {{"npc_name", "老船夫"}, {"gold_cost", "a=b"}}) + "\n");
  EXPECT_NE(r.out.find("你好，我是老船夫。\\\n"), std::string::npos);
  EXPECT_NE(r.out.find("CHECKGOLD LARGE a=b\n"), std::string::npos);
  // An empty value is a value.
  CmdResult blank = run({"template", "0", "npc_name="});
  EXPECT_NE(blank.out.find("你好，我是。\\\n"), std::string::npos);
}

TEST_F(ScriptsCommand, TemplateRefusesWhatItCannotUse) {
  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Bad> cases = {
      {{"template", "73"}, "模板不存在：73"},
      {{"template", "不存在的模板"}, "模板不存在：不存在的模板"},
      {{"template", "0", "npc_name"}, "参数格式应为 键=值：npc_name"},
      {{"template", "0", "=传送员"}, "参数格式应为 键=值：=传送员"},
      {{"template", "3", "npc_name=甲"}, "模板「每日签到」没有参数 npc_name"},
      {{"template"}, "template 需要模板序号或名称"},
      {{"frobnicate"}, "未知命令 frobnicate"},
  };
  for (const auto& c : cases) {
    CmdResult r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(ScriptsCommand, SmartPrintsTheNoteApartFromTheScript) {
  CmdResult r = run({"smart", "做一个", "每日签到"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "已根据描述匹配模板「每日签到」，请在编辑器中调整参数\n");
  EXPECT_EQ(r.out, *generate_template(3, {}) + "\n");
  CmdResult blank = run({"smart", "  "});
  EXPECT_EQ(blank.code, 2);
  EXPECT_EQ(blank.err, "请输入脚本描述\n");
  EXPECT_EQ(blank.out, "");
}

// The executable hands the verb to the command.
TEST(ScriptsBinary, RunsTheScriptsVerb) {
  std::string cmd = std::string(LZK_BINARY) + " scripts template 12";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, _gen_recall_scroll("回城卷") + "\n");
}

}  // namespace
}  // namespace lzk
