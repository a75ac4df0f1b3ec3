#include "cli/scripts_cmd.h"

#include <gtest/gtest.h>

#include <chrono>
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
#include "support/template_lookup.h"
#include "support/text_fixture.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;

// The number `templates` lists for the first entry of that name.
std::string number_of(std::string_view name) { return std::to_string(test::template_index(test::named_template(name))); }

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
  // The exit section's #ACT right under its label is no finding; the missing
  // target is reported at the line of its first use.
  EXPECT_EQ(r.out, f.string() + ":6: 错误: GIVE 命令缺少参数\n" + f.string() + ":4: 警告: 跳转到未定义的标签：@go\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ScriptsCommand, CheckWithWarningsOnlySucceeds) {
  fs::path a = file("a.txt");
  fs::path b = file("b.txt");
  write_gbk(a, _gen_shop_npc("杂货商人") + "\n#ACT");
  write_gbk(b, "; 空脚本\n");
  CmdResult r = run({"check", a.string(), b.string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, a.string() + ":" + std::to_string(test::split_lines(_gen_shop_npc("杂货商人")).size() + 1) +
                       ": 警告: #ACT 前没有 #IF\n");
}

TEST_F(ScriptsCommand, CheckReportsUnreadableFilesAndGoesOn) {
  fs::path ok = file("ok.txt");
  write_gbk(ok, "[@main]\nTAKE");
  CmdResult r = run({"check", file("missing.txt").string(), ok.string()});
  EXPECT_EQ(r.code, 1);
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

// One script in each codec a server file comes in. --write gives back the
// codec (and byte-order mark) it read, LF only for a file of LF alone, keeps
// the original as .bak with its mode and time, and a second run finds nothing
// left to change.
struct WriteCase {
  const char* name;
  std::string original;
  std::string codec;  // as the file is read
  std::string formatted;
  std::string label;  // what the message says was written
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// 欢迎光临 and 离开 in GBK (and GB18030).
#define WELCOME_GBK "\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9"
#define LEAVE_GBK "\xC0\xEB\xBF\xAA"

class ScriptFormatWrite : public ScriptsCommand, public testing::WithParamInterface<WriteCase> {};

TEST_P(ScriptFormatWrite, WritesTheCodecAndLineEndsItRead) {
  const WriteCase& c = GetParam();
  ASSERT_EQ(decode_text(c.original).codec, c.codec) << "the fixture is not read as intended";
  const fs::path f = file("npc.txt");
  const fs::path bak = file("npc.txt.bak");
  test::write_bytes(f.string(), c.original);
  fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::hours(240));
  const auto mtime = fs::last_write_time(f);

  CmdResult first = run({"format", f.string(), "--write"});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out, "已格式化并保存 " + f.string() + "（" + c.label + "；原文件已备份为 " + bak.string() + "）\n");
  EXPECT_EQ(read_bytes(f), c.formatted);
  EXPECT_EQ(read_bytes(bak), c.original);
  EXPECT_EQ(fs::last_write_time(bak), mtime);
  EXPECT_EQ(fs::status(bak).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status(f).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  CmdResult second = run({"format", f.string(), "--write"});
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(second.out, f.string() + " 已是格式化后的样子，未改动\n");
  EXPECT_EQ(read_bytes(f), c.formatted);
  EXPECT_EQ(read_bytes(bak), c.original);  // the backup of the real original stays
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ScriptFormatWrite,
    testing::Values(
        WriteCase{"GbkMixedLineEnds",
                  "[@main]\r\n#SAY\n" WELCOME_GBK "\\\r\n<" LEAVE_GBK "/@exit>\n\r\n[@exit]\r\n#ACT\r\nCLOSE", "gbk",
                  "[@main]\r\n#SAY\r\n    " WELCOME_GBK "\\\r\n    <" LEAVE_GBK "/@exit>\r\n\r\n[@exit]\r\n#ACT\r\n    CLOSE\r\n",
                  "GBK，CRLF"},
        // A1A1 is the ideographic space: text that lays out a dialog, which stays.
        WriteCase{"GbkLf", "[@main]\n#ACT\n \xA1\xA1" "CLOSE\xA1\xA1\t", "gbk", "[@main]\n#ACT\n    \xA1\xA1" "CLOSE\xA1\xA1\n",
                  "GBK，LF"},
        // 离 before "/" is no GBK pair, so the file cannot pass for GBK.
        WriteCase{"Utf8WithBom",
                  "\xEF\xBB\xBF[@main]\n#say\n　欢迎光临！\\　\n<离/@exit>\n\n\n\n[@exit]\n#act\nclose\n", "utf-8",
                  "\xEF\xBB\xBF[@main]\n#say\n    　欢迎光临！\\　\n    <离/@exit>\n\n[@exit]\n#act\n    close\n",
                  "UTF-8 带 BOM，LF"},
        // U+20000 and U+1F600 have four-byte forms only GB18030 holds.
        WriteCase{"Gb18030FourByteCharacters",
                  "[@main]\r\n#SAY\r\n\x95\x32\x82\x36" WELCOME_GBK "\x94\x39\xFC\x36\\\r\n\r\n[@exit]\r\n#ACT\r\nCLOSE\r\n",
                  "gb18030",
                  "[@main]\r\n#SAY\r\n    \x95\x32\x82\x36" WELCOME_GBK "\x94\x39\xFC\x36\\\r\n\r\n[@exit]\r\n#ACT\r\n    CLOSE\r\n",
                  "GB18030，CRLF"},
        // GBK with one stray byte (81 before a space). Lines start with 85 and
        // end with A0, which as Latin-1 are NEL and NBSP: they must stay.
        WriteCase{"Latin1GbkWithAStrayByte",
                  "[@main]\n#SAY\n  \x85\x40" "\xBB\xB6\xD3\xAD\n\xB9\xE2\xC1\xD9\xB0\xA0  \n<" LEAVE_GBK "\x81 /@exit>\n\n[@exit]\n#ACT\nCLOSE",
                  "latin-1",
                  "[@main]\n#SAY\n    \x85\x40" "\xBB\xB6\xD3\xAD\n    \xB9\xE2\xC1\xD9\xB0\xA0\n    <" LEAVE_GBK
                  "\x81 /@exit>\n\n[@exit]\n#ACT\n    CLOSE\n",
                  "原始字节，LF"},
        // A GBK file with one line pasted in UTF-8; 习 ends in the byte A0.
        WriteCase{"Latin1GbkWithAUtf8Line",
                  "[@main]\r\n#SAY\r\n" WELCOME_GBK "\\\r\n\t欢迎光临！练习\t\r\n<" LEAVE_GBK "/@exit>\r\n\r\n[@exit]\r\n#ACT\r\nCLOSE\r\n",
                  "latin-1",
                  "[@main]\r\n#SAY\r\n    " WELCOME_GBK "\\\r\n    欢迎光临！练习\r\n    <" LEAVE_GBK
                  "/@exit>\r\n\r\n[@exit]\r\n#ACT\r\n    CLOSE\r\n",
                  "原始字节，CRLF"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Whatever stood at the backup's name before, --write puts a file of its own
// there and never writes through a link to the script or to anything else.
TEST_F(ScriptsCommand, FormatWriteReplacesAnOldBackupInsteadOfWritingThroughIt) {
  const std::string original = "[@main]\r\n#ACT\r\n" LEAVE_GBK "\r\n";
  const std::string formatted = "[@main]\r\n#ACT\r\n    " LEAVE_GBK "\r\n";
  struct Case {
    const char* name;
    void (*make)(const fs::path& script, const fs::path& bak, const fs::path& other);
  };
  const std::vector<Case> cases = {
      {"plain file", [](const fs::path&, const fs::path& bak, const fs::path&) { test::write_bytes(bak.string(), "old"); }},
      {"hard link to the script", [](const fs::path& f, const fs::path& bak, const fs::path&) { fs::create_hard_link(f, bak); }},
      {"symbolic link to the script", [](const fs::path& f, const fs::path& bak, const fs::path&) { fs::create_symlink(f, bak); }},
      {"symbolic link elsewhere", [](const fs::path&, const fs::path& bak, const fs::path& other) { fs::create_symlink(other, bak); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path f = dir.path() / "npc.txt";
    const fs::path bak = dir.path() / "npc.txt.bak";
    const fs::path other = dir.path() / "other.txt";
    test::write_bytes(f.string(), original);
    test::write_bytes(other.string(), "someone else's");
    c.make(f, bak, other);
    CmdResult r = run({"format", f.string(), "--write"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_bytes(f), formatted);
    EXPECT_FALSE(fs::is_symlink(bak));
    EXPECT_EQ(read_bytes(bak), original);
    EXPECT_EQ(read_bytes(other), "someone else's");
  }
}

// A failure is reported on stderr with exit code 2, never as success, and the
// script keeps its bytes.
TEST_F(ScriptsCommand, FormatWriteReportsFailuresAndLeavesTheScript) {
  const std::string original = "[@main]\n#ACT\nCLOSE\n";
  struct Case {
    const char* name;
    void (*make)(const fs::path& script, const fs::path& bak);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"backup name taken by a folder", [](const fs::path&, const fs::path& bak) { fs::create_directory(bak); }, "无法备份为 "},
      {"read-only script",
       [](const fs::path& f, const fs::path&) { fs::permissions(f, fs::perms::owner_read | fs::perms::group_read); },
       "失败：文件是只读的"},
      {"script is a folder",
       [](const fs::path& f, const fs::path&) {
         fs::remove(f);
         fs::create_directory(f);
       },
       "无法读取 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path f = dir.path() / "npc.txt";
    const fs::path bak = dir.path() / "npc.txt.bak";
    test::write_bytes(f.string(), original);
    c.make(f, bak);
    CmdResult r = run({"format", f.string(), "--write"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("错误：")) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (fs::is_regular_file(f)) {
      EXPECT_EQ(read_bytes(f), original);
    }
    EXPECT_FALSE(fs::is_regular_file(bak));
    for (const auto& e : fs::directory_iterator(dir.path())) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "left behind: " << e.path();
    }
  }
}

TEST_F(ScriptsCommand, FormatNeedsExactlyOneReadableFile) {
  EXPECT_EQ(run({"format"}).code, 2);
  EXPECT_EQ(run({"format", "a", "b"}).code, 2);
  EXPECT_EQ(run({"format", "a", "--inplace"}).code, 2);
  CmdResult r = run({"format", file("none.txt").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("无法读取"), std::string::npos);
}

TEST_F(ScriptsCommand, TemplatesListsEveryEntry) {
  CmdResult r = run({"templates"});
  EXPECT_EQ(r.code, 0);
  auto lines = test::split_lines(r.out);
  // One line per entry, numbered as `template N` takes them, and the empty rest after the last LF.
  ASSERT_EQ(lines.size(), SCRIPT_TEMPLATES.size() + 1);
  for (size_t i = 0; i < SCRIPT_TEMPLATES.size(); ++i) {
    const auto& t = SCRIPT_TEMPLATES[i];
    EXPECT_EQ(lines[i], std::to_string(i) + "\t" + t.category + "\t" + t.name + "\t" + t.desc);
  }
  EXPECT_EQ(lines.back(), "");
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
  EXPECT_EQ(r.out, generate_template(test::named_template("单传送NPC"), {{"npc_name", "老船夫"}, {"gold_cost", "a=b"}}) + "\n");
  EXPECT_NE(r.out.find("你好，我是老船夫。\\\n"), std::string::npos);
  EXPECT_NE(r.out.find("CHECKGOLD a=b\n"), std::string::npos);
  // An empty value is a value.
  CmdResult blank = run({"template", number_of("单传送NPC"), "npc_name="});
  EXPECT_NE(blank.out.find("你好，我是。\\\n"), std::string::npos);
}

TEST_F(ScriptsCommand, TemplateRefusesWhatItCannotUse) {
  struct Bad {
    std::vector<std::string> args;
    std::string message;
    int code;  // 1: a template that is not there; 2: words that do not fit
  };
  const std::string past_end = std::to_string(SCRIPT_TEMPLATES.size());
  const std::vector<Bad> cases = {
      {{"template", past_end}, "模板不存在：" + past_end, 1},
      {{"template", "不存在的模板"}, "模板不存在：不存在的模板", 1},
      {{"template", "0", "npc_name"}, "参数格式应为 键=值：npc_name", 2},
      {{"template", "0", "=传送员"}, "参数格式应为 键=值：=传送员", 2},
      {{"template", number_of("每日签到"), "npc_name=甲"}, "模板「每日签到」没有参数 npc_name", 2},
      {{"template"}, "template 需要模板序号或名称", 2},
      {{"frobnicate"}, "未知命令「frobnicate」", 2},
  };
  for (const auto& c : cases) {
    CmdResult r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(ScriptsCommand, SmartPrintsTheNoteApartFromTheScript) {
  CmdResult r = run({"smart", "做一个", "每日签到"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "已根据描述匹配模板「每日签到」，请在编辑器中调整参数\n");
  EXPECT_EQ(r.out, generate_template(test::named_template("每日签到"), {}) + "\n");
  CmdResult blank = run({"smart", "  "});
  EXPECT_EQ(blank.code, 2);
  EXPECT_TRUE(blank.err.starts_with("请输入脚本描述\n用法：lanzhoukit scripts smart")) << blank.err;
  EXPECT_EQ(blank.out, "");
}

// The executable hands the verb to the command.
TEST(ScriptsBinary, RunsTheScriptsVerb) {
  std::string cmd = std::string(LZK_BINARY) + " scripts template " + number_of("回城卷脚本");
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
