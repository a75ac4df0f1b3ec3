#include "scripts/script_lang.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "base/text_io.h"
#include "support/text_fixture.h"

namespace lzk {

// Readable findings in failure messages.
void PrintTo(const ScriptIssue& i, std::ostream* os) { *os << i.line << ":" << i.kind << ":" << i.description; }

namespace {

TEST(ScriptWordLists, HoldTheLanguageWordsInOrder) {
  EXPECT_EQ(SCRIPT_KEYWORDS.front(), "#IF");
  EXPECT_EQ(SCRIPT_KEYWORDS[4], "#ELSESAY");
  EXPECT_EQ(SCRIPT_KEYWORDS.back(), "#FUNC");
  EXPECT_EQ(SCRIPT_CONDITIONS[7], "CHECKOFLINE");  // one F, as the engines spell it
  EXPECT_EQ(SCRIPT_CONDITIONS.back(), "SMALLEQUAL");
  EXPECT_EQ(SCRIPT_ACTIONS.front(), "MAPMOVE");
  EXPECT_EQ(SCRIPT_ACTIONS.back(), "ITEMRATE");
  EXPECT_EQ(SCRIPT_VARIABLES.front(), "<$USERNAME>");
  EXPECT_EQ(SCRIPT_VARIABLES.back(), "<$MAXHANDWEIGHT>");
}

struct FormatCase {
  const char* name;
  std::string input;
  std::string expected;
  ScriptSpace space = ScriptSpace::unicode;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatScript : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatScript, ProducesTheExpectedText) {
  EXPECT_EQ(format_script(GetParam().input, GetParam().space), GetParam().expected);
}

const std::string kTeleportInput =
    "[@main]\n#IF\n#SAY\n我可以送你去想去的地方。\\\n<离开/@exit>\n#ACT\n\n[@exit]\n#ACT\nCLOSE";
const std::string kTeleportFormatted =
    "[@main]\n#IF\n#SAY\n    我可以送你去想去的地方。\\\n    <离开/@exit>\n#ACT\n\n\n[@exit]\n#ACT\n    CLOSE\n";

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FormatScript,
    testing::Values(
        FormatCase{"Empty", "", ""},
        FormatCase{"BlankLinesOnly", "\n   \n\t\n\xE3\x80\x80\n", ""},
        // The blank kept before [@exit] plus the header's own empty line.
        FormatCase{"TeleportExample", kTeleportInput, kTeleportFormatted},
        FormatCase{"CrOnlyLineEnds", replace_all(kTeleportInput, "\n", "\r"), kTeleportFormatted},
        FormatCase{"CrLfLineEnds", replace_all(kTeleportInput, "\n", "\r\n"), kTeleportFormatted},
        // A keyword with a condition on the same line is no bare block keyword.
        FormatCase{"IfWithConditionDoesNotIndent", "#IF CHECKGOLD LARGE 5000\nCHECKLEVELEX 10\n#ACT\nGIVE 屠龙刀 1",
                   "#IF CHECKGOLD LARGE 5000\nCHECKLEVELEX 10\n#ACT\n    GIVE 屠龙刀 1\n"},
        FormatCase{"CommentInsideActIsIndented", "#ACT\n; ----- 怪物刷新配置 -----\nMONGEN",
                   "#ACT\n    ; ----- 怪物刷新配置 -----\n    MONGEN\n"},
        FormatCase{"RunsOfBlankLinesCollapse", "\n\n#SAY\na\n\n\n\nb\n\n", "#SAY\n    a\n\n    b\n"},
        FormatCase{"IdeographicSpaceIsTrimmed", "\xE3\x80\x80#act\xE3\x80\x80\nclose\xE3\x80\x80  ", "#act\n    close\n"},
        // #IFS and #CALL with arguments are keyword lines that open no block.
        FormatCase{"PrefixKeywordsEndTheBlock", "#SAY\nhello\n#IFS\nx\n#CALL [f] @g\ny",
                   "#SAY\n    hello\n#IFS\nx\n#CALL [f] @g\ny\n"},
        FormatCase{"HeaderEndsIndentation", "#ACT\nCLOSE\n[@next]\nMOVE", "#ACT\n    CLOSE\n\n[@next]\nMOVE\n"},
        // Text read as Latin-1: U+0085, U+00A0 and U+3000 are bytes of unknown
        // characters there and stay; ASCII white space (FS..US too) still trims.
        FormatCase{"AsciiSpaceKeepsLatin1Bytes", "\xC2\xA0#ACT\nx\xC2\x85\n\xE3\x80\x80\n#act \x1F\n\t\xC2\xA0y\xC2\xA0 \r\n",
                   "\xC2\xA0#ACT\nx\xC2\x85\n\xE3\x80\x80\n#act\n    \xC2\xA0y\xC2\xA0\n", ScriptSpace::ascii},
        FormatCase{"UnicodeSpaceTrimsTheSameText", "\xC2\xA0#ACT\nx\xC2\x85\n\xE3\x80\x80\n#act \x1F\n\t\xC2\xA0y\xC2\xA0 \r\n",
                   "#ACT\n    x\n\n#act\n    y\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(FormatScript, IsStableOnItsOwnOutput) {
  std::string once = format_script(kTeleportInput);
  EXPECT_EQ(format_script(once), once);
}

// A header right under a text line gets one empty line from the first pass;
// on the next pass that line is a kept blank and the header adds its own on
// top. Two passes are as far as it goes.
TEST(FormatScript, AHeaderUnderTextSettlesOnTheSecondPass) {
  const std::string once = format_script("CLOSE\n[@next]\nMOVE");
  EXPECT_EQ(once, "CLOSE\n\n[@next]\nMOVE\n");
  const std::string twice = format_script(once);
  EXPECT_EQ(twice, "CLOSE\n\n\n[@next]\nMOVE\n");
  EXPECT_EQ(format_script(twice), twice);
}

bool is_header_line(const std::string& l) { return l.size() >= 2 && l.front() == '[' && l.back() == ']'; }

// A formatted text as the next pass leaves it: every run of empty lines right
// above a header made two lines long.
std::string with_header_gaps_of_two(const std::string& formatted) {
  std::vector<std::string> out;
  for (const auto& line : test::split_lines(formatted)) {
    if (is_header_line(line) && out.size() >= 2 && out.back().empty() && !out[out.size() - 2].empty()) {
      out.emplace_back();
    }
    out.push_back(line);
  }
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) text += (i ? "\n" : "") + out[i];
  return text;
}

std::vector<std::filesystem::path> real_scripts() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path root = std::filesystem::path(LZK_REALDATA) / "npc_scripts";
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every NPC script of the public server distributions, formatted again and
// again: the second pass differs from the first only by the header gaps above,
// and the third changes nothing.
TEST(FormatScript, SettlesOnEveryRealScript) {
  const auto files = real_scripts();
  if (files.empty()) GTEST_SKIP() << "no real scripts under " << LZK_REALDATA;
  ASSERT_GT(files.size(), 100u);
  int second_pass_changed = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    const std::string once = format_script(read_text(f).text);
    const std::string twice = format_script(once);
    second_pass_changed += twice != once;
    test::expect_same_text(twice, with_header_gaps_of_two(once));
    test::expect_same_text(format_script(twice), twice);
  }
  // Most real scripts put some header right under a text line.
  std::cout << "[          ] " << second_pass_changed << " of " << files.size()
            << " real scripts gained header gaps on the second pass\n";
}

using Issues = std::vector<ScriptIssue>;

ScriptIssue error(int line, std::string msg) { return {line, "错误", std::move(msg)}; }
ScriptIssue warning(int line, std::string msg) { return {line, "警告", std::move(msg)}; }

struct CheckCase {
  const char* name;
  std::string input;
  Issues expected;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckScript : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckScript, FindsExactlyTheExpectedIssues) {
  EXPECT_EQ(check_script_syntax(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CheckScript,
    testing::Values(
        CheckCase{"Empty", "", {}},
        // A header clears the #IF flag, so every exit section warns.
        CheckCase{"ExitSectionWarns", "[@exit]\n#ACT\nCLOSE", {warning(2, "#ACT 前没有 #IF")}},
        CheckCase{"ExitSectionWithCrLf", "[@exit]\r\n#ACT\r\nCLOSE\r\n", {warning(2, "#ACT 前没有 #IF")}},
        CheckCase{"SayDoesNotClearIf", "[@main]\n#IF\n#SAY\n你好\\\n<离开/@exit>\n#ACT\n[@exit]", {}},
        CheckCase{"ElseActClearsIf", "[@a]\n#IF\n#ACT\n#ELSEACT\n#ACT", {warning(5, "#ACT 前没有 #IF")}},
        CheckCase{"IfsAndActsCount", "[@a]\n#IFS\n#ACTS\n#ACTS", {warning(4, "#ACT 前没有 #IF")}},
        CheckCase{"DuplicateLabelWithAndWithoutAt", "[@main]\n[ main ]\n[@main]",
                  {error(2, "重复标签：main"), error(3, "重复标签：main")}},
        CheckCase{"UndefinedJumpReportedOnce", "[@main]\n#SAY\n<现在出发/@go>\n<再去/@go>", {warning(0, "跳转到未定义的标签：@go")}},
        CheckCase{"LowerCaseGotoWithSpaces", "[@main]\n#IF\n#ACT\ngoto    @target", {warning(0, "跳转到未定义的标签：@target")}},
        CheckCase{"GotoInsideAWord", "[@main]\n#IF\n#ACT\nXGOTO\t@t_1\n[@t_1]", {}},
        CheckCase{"GotoNeedsWhiteSpace", "[@main]\n#IF\n#ACT\nGOTO@nowhere", {}},
        CheckCase{"GotoAfterChineseLinkName", "[@main]\n#IF\n#ACT\n<甲/@稀GOTO @bb>", {warning(0, "跳转到未定义的标签：@bb")}},
        CheckCase{"JumpsCompareCase", "[@Main]\n<返回/@main>", {warning(0, "跳转到未定义的标签：@main")}},
        CheckCase{"ChineseLabelsAreNotJumps", "[@main]\n<稀有/@q_稀有>  \n<普通/@普通>", {}},
        CheckCase{"LinkInCommentIgnored", "[@main]\n; <离开/@nowhere>\n  ;<x/@gone>", {}},
        CheckCase{"GiveWithoutParameter", "[@a]\n#IF\n#ACT\nGIVE\ngive 屠龙刀 1\n take \nMAPMOVE 3 330 330",
                  {error(4, "GIVE 命令缺少参数"), error(6, "TAKE 命令缺少参数")}},
        // Line findings in line order, then missing targets in order of first use.
        CheckCase{"StableOrder", "[@main]\n<b/@beta>\n<a/@alpha>\n[@exit]\n#ACT\nMAPMOVE\n<b/@beta>\n<g/@gamma>",
                  {warning(5, "#ACT 前没有 #IF"), error(6, "MAPMOVE 命令缺少参数"),
                   warning(0, "跳转到未定义的标签：@beta"), warning(0, "跳转到未定义的标签：@alpha"),
                   warning(0, "跳转到未定义的标签：@gamma")}},
        CheckCase{"HeaderLinesAreNotSearchedForJumps", "[@main/@ghost]", {}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Texts pieced together from the characters the rules care about, broken
// UTF-8 included: both operations keep their promises on any input.
TEST(ScriptLanguage, HoldsItsShapeOnArbitraryText) {
  const std::vector<std::string> pieces = {"[", "]", "@", "/@", "<", ">", "#IF", "#act", "#ELSESAY", "GIVE", "goto ",
                                           ";", "\\", "\r", "\n", "\r\n", " ", "\t", "\xE3\x80\x80", "\xFF", "\xE4\xB8", "中",
                                           "a", "_", "9"};
  std::mt19937 rng(20240601);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    SCOPED_TRACE(testing::PrintToString(text));

    std::string f = format_script(text);
    EXPECT_TRUE(f.empty() || (f.back() == '\n' && !f.starts_with("\n")));
    EXPECT_EQ(f.find('\r'), std::string::npos);
    EXPECT_EQ(f.find("\n\n\n\n"), std::string::npos);

    int lines = 1;
    for (char c : text) lines += c == '\n';
    int last = 0;
    bool in_targets = false;
    for (const auto& issue : check_script_syntax(text)) {
      EXPECT_TRUE(issue.kind == "错误" || issue.kind == "警告");
      if (issue.line == 0) {
        in_targets = true;
        continue;
      }
      EXPECT_FALSE(in_targets) << "line finding after the jump warnings";
      EXPECT_GE(issue.line, last);
      EXPECT_LE(issue.line, lines);
      last = issue.line;
    }
  }
}

TEST(ScriptUpper, MapsBeyondAscii) {
  EXPECT_EQ(script_upper("#act"), "#ACT");
  EXPECT_EQ(script_upper("straße"), "STRASSE");  // full mapping, not one character for one
  EXPECT_EQ(script_upper("欢迎"), "欢迎");
}

}  // namespace
}  // namespace lzk
