#include "scripts/script_lang.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "base/text_io.h"
#include "base/unicode_text.h"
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
    "[@main]\n#IF\n#SAY\n    我可以送你去想去的地方。\\\n    <离开/@exit>\n#ACT\n\n[@exit]\n#ACT\n    CLOSE\n";

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FormatScript,
    testing::Values(
        FormatCase{"Empty", "", ""},
        FormatCase{"BlankLinesOnly", "\n   \n\t\n \r\n", ""},
        // An ideographic space is text, even alone on its line.
        FormatCase{"IdeographicSpaceAloneIsText", "\n   \n\t\n\xE3\x80\x80\n", "\xE3\x80\x80\n"},
        // The blank kept before [@exit] is the header's empty line.
        FormatCase{"TeleportExample", kTeleportInput, kTeleportFormatted},
        FormatCase{"CrOnlyLineEnds", replace_all(kTeleportInput, "\n", "\r"), kTeleportFormatted},
        FormatCase{"CrLfLineEnds", replace_all(kTeleportInput, "\n", "\r\n"), kTeleportFormatted},
        // A keyword with a condition on the same line is no bare block keyword.
        FormatCase{"IfWithConditionDoesNotIndent", "#IF CHECKGOLD LARGE 5000\nCHECKLEVELEX 10\n#ACT\nGIVE 屠龙刀 1",
                   "#IF CHECKGOLD LARGE 5000\nCHECKLEVELEX 10\n#ACT\n    GIVE 屠龙刀 1\n"},
        FormatCase{"CommentInsideActIsIndented", "#ACT\n; ----- 怪物刷新配置 -----\nMONGEN",
                   "#ACT\n    ; ----- 怪物刷新配置 -----\n    MONGEN\n"},
        FormatCase{"RunsOfBlankLinesCollapse", "\n\n#SAY\na\n\n\n\nb\n\n", "#SAY\n    a\n\n    b\n"},
        // Dialog text laid out with ideographic spaces keeps them, at both ends;
        // a line that starts with one is no keyword line.
        FormatCase{"IdeographicSpaceIsText", "\xE3\x80\x80#act\xE3\x80\x80\nclose\xE3\x80\x80  ",
                   "\xE3\x80\x80#act\xE3\x80\x80\nclose\xE3\x80\x80\n"},
        FormatCase{"RightAlignedListKeepsItsSpaces",
                   "#SAY\n\xE3\x80\x80\xE3\x80\x80<离开/@exit>\n  \xE3\x80\x80<返回/@main>\xE3\x80\x80\t",
                   "#SAY\n    \xE3\x80\x80\xE3\x80\x80<离开/@exit>\n    \xE3\x80\x80<返回/@main>\xE3\x80\x80\n"},
        // #IFS and #CALL with arguments are keyword lines that open no block.
        FormatCase{"PrefixKeywordsEndTheBlock", "#SAY\nhello\n#IFS\nx\n#CALL [f] @g\ny",
                   "#SAY\n    hello\n#IFS\nx\n#CALL [f] @g\ny\n"},
        FormatCase{"HeaderEndsIndentation", "#ACT\nCLOSE\n[@next]\nMOVE", "#ACT\n    CLOSE\n\n[@next]\nMOVE\n"},
        // Text read as Latin-1: U+0085, U+00A0 and U+3000 are bytes of unknown
        // characters there and stay; ASCII white space (FS..US too) still trims.
        FormatCase{"AsciiSpaceKeepsLatin1Bytes", "\xC2\xA0#ACT\nx\xC2\x85\n\xE3\x80\x80\n#act \x1F\n\t\xC2\xA0y\xC2\xA0 \r\n",
                   "\xC2\xA0#ACT\nx\xC2\x85\n\xE3\x80\x80\n#act\n    \xC2\xA0y\xC2\xA0\n", ScriptSpace::ascii},
        // Read as Unicode the same: only ASCII white space is indentation.
        FormatCase{"UnicodeTextKeepsItsOtherSpaces", "\xC2\xA0#ACT\nx\xC2\x85\n\xE3\x80\x80\n#act \x1F\n\t\xC2\xA0y\xC2\xA0 \r\n",
                   "\xC2\xA0#ACT\nx\xC2\x85\n\xE3\x80\x80\n#act\n    \xC2\xA0y\xC2\xA0\n"},
        // A header under a text line, under a kept blank line and under a run
        // of blank lines: one empty line above it each time.
        FormatCase{"OneEmptyLineAboveEveryHeader", "CLOSE\n[@a]\nMOVE\n\n[@b]\nX\n\n\n\n[@c]\n",
                   "CLOSE\n\n[@a]\nMOVE\n\n[@b]\nX\n\n[@c]\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(FormatScript, IsStableOnItsOwnOutput) {
  std::string once = format_script(kTeleportInput);
  EXPECT_EQ(format_script(once), once);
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

// The characters beyond ASCII of a text, in order: all that formatting must
// keep of it.
std::u32string beyond_ascii(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = utf8_next(text, i);
    if (cp >= 0x80) out.push_back(cp);
  }
  return out;
}

// Every NPC script of the public server distributions: one pass is the
// fixed point, and no character beyond ASCII (U+3000 included) is lost.
TEST(FormatScript, OnePassSettlesEveryRealScriptAndKeepsItsText) {
  const auto files = real_scripts();
  if (files.empty()) GTEST_SKIP() << "no real scripts under " << LZK_REALDATA;
  ASSERT_GT(files.size(), 100u);
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    const std::string text = read_text(f).text;
    const std::string once = format_script(text);
    test::expect_same_text(format_script(once), once);
    EXPECT_TRUE(beyond_ascii(once) == beyond_ascii(text));
  }
}

// The checker over every NPC script of the public server distributions. What
// it reports there was read by hand: each finding is a fault of that script (a
// doubled #ACT, a label written twice, links to sections no file has, `@exite`
// for `@exit`). Labels in another letter case, the engines' own pages, #OR
// blocks and #ACT under a label are no findings.
TEST(CheckScript, ReportsOnlyGenuineFaultsInTheRealScripts) {
#ifdef _WIN32
  GTEST_SKIP() << "expects '/' between the parts of the paths it compares; not yet written for Windows' backslashes";
#endif
  const auto files = real_scripts();
  if (files.empty()) GTEST_SKIP() << "no real scripts under " << LZK_REALDATA;
  const std::filesystem::path root = std::filesystem::path(LZK_REALDATA) / "npc_scripts";
  std::vector<std::string> found;
  for (const auto& f : files) {
    for (const auto& issue : check_script_syntax(read_text(f).text)) {
      found.push_back(std::filesystem::relative(f, root).string() + ":" + std::to_string(issue.line) + ": " +
                      issue.kind + ": " + issue.description);
    }
  }
  std::sort(found.begin(), found.end());
  const std::vector<std::string> genuine = {
      "bloodhero__176-mir2-red/Npc_Def/武馆教头-0137.txt:188: 错误: 重复标签：WateUnMaster",
      "cjlaaa__Mir2-GeeM2/market_def/4Bdm-0109.txt:13: 警告: 跳转到未定义的标签：@talkwith",
      "dreamHeroK__Mir200/Market_Def/QFunction-0.txt:7247: 警告: #ACT 前没有 #IF",
      "mirbeta__MirServer/Market_Def/LEGM2.CC假人NPC/假人上线NPC-jiaren.txt:37: 警告: 跳转到未定义的标签：@LQHL",
      "mirbeta__MirServer/Npc_Def/比奇国王-0122.txt:199: 警告: 跳转到未定义的标签：@exite",
      "mirbeta__MirServer/QuestDiary/游戏触发/五筹码.txt:28: 警告: 跳转到未定义的标签：@KAIz",
  };
  EXPECT_EQ(found, genuine);
  std::cout << "[          ] " << found.size() << " findings in " << files.size() << " real scripts\n";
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
        // #ACT as the first line under a label is a section that always runs.
        CheckCase{"ActRightAfterALabel", "[@exit]\n#ACT\nCLOSE", {}},
        CheckCase{"ActRightAfterALabelWithCrLf", "[@exit]\r\n#ACT\r\nCLOSE\r\n", {}},
        CheckCase{"SecondActAfterALabelWarns", "[@a]\n#ACT\nCLOSE\n#ACT", {warning(4, "#ACT 前没有 #IF")}},
        // #OR opens a condition block as #IF does.
        CheckCase{"OrOpensAConditionBlock", "[@a]\n#ACT\nBREAK\n#OR\nCHECKITEM 木剑 1\nNOT CHECKGOLD 5\n#ACT\nBREAK", {}},
        CheckCase{"SayDoesNotClearIf", "[@main]\n#IF\n#SAY\n你好\\\n<离开/@exit>\n#ACT\n[@exit]", {}},
        CheckCase{"ASecondActInTheBlockWarns", "[@a]\n#IF\n#ACT\n#ELSEACT\n#ACT", {warning(5, "#ACT 前没有 #IF")}},
        // The parts of a block in another order: its #ACT after #ELSESAY / #ELSEACT.
        CheckCase{"ActAfterTheElseParts", "[@a]\n#if\nCHECKLEVEL 50\n#elsesay\n不行\\\n#elseact\nbreak\n#act\nBREAK", {}},
        CheckCase{"IfsAndActsCount", "[@a]\n#IFS\n#ACTS\n#ACTS", {warning(4, "#ACT 前没有 #IF")}},
        CheckCase{"DuplicateLabelWithAndWithoutAt", "[@main]\n[ main ]\n[@main]",
                  {error(2, "重复标签：main"), error(3, "重复标签：main")}},
        CheckCase{"DuplicateLabelInOtherCase", "[@Main]\n[@main]", {error(2, "重复标签：main")}},
        // Only ASCII white space pads a label: ideographic spaces name labels.
        CheckCase{"IdeographicSpaceLabels", "[@\xE3\x80\x80]\n[@\xE3\x80\x80\xE3\x80\x80]\n[@ \xE3\x80\x80 ]",
                  {error(3, "重复标签：\xE3\x80\x80")}},
        // The line of the first use, for the editor to jump to.
        CheckCase{"UndefinedJumpReportedOnce", "[@main]\n#SAY\n<现在出发/@go>\n<再去/@go>", {warning(3, "跳转到未定义的标签：@go")}},
        CheckCase{"LowerCaseGotoWithSpaces", "[@main]\n#IF\n#ACT\ngoto    @target", {warning(4, "跳转到未定义的标签：@target")}},
        CheckCase{"GotoInsideAWord", "[@main]\n#IF\n#ACT\nXGOTO\t@t_1\n[@t_1]", {}},
        CheckCase{"GotoNeedsWhiteSpace", "[@main]\n#IF\n#ACT\nGOTO@nowhere", {}},
        CheckCase{"GotoAfterChineseLinkName", "[@main]\n#IF\n#ACT\n<甲/@稀GOTO @bb>", {warning(4, "跳转到未定义的标签：@bb")}},
        CheckCase{"JumpsIgnoreLetterCase", "[@Shop]\n<返回/@shop>\n<x/@SHOP>", {}},
        // Pages the engines answer themselves.
        CheckCase{"EngineLabels",
                  "[@x]\n<a/@exit>\n<b/@Main>\n<c/@buy>\n<d/@SELL>\n<e/@s_repair>\n<f/@storage>\n<g/@getback>\n"
                  "<h/@makedrug>\n<q/@trading>\n<r/@upgradenow>\n<s/@getbackupgnow>\n<i/@hirearchernow12>\n<j/@repairwallnow3>\n<k/@repairdoornow>\n"
                  "<l/@requestcastlewarnow>\n<m/@hireguardnow4>\n<n/@openmaindoor>\n<o/@closemaindoor>\n<p/@repair>",
                  {}},
        CheckCase{"NumberedCastlePagesNeedTheirNumber", "[@x]\n<a/@hirearchernow>\n<b/@repairwallnowA>",
                  {warning(2, "跳转到未定义的标签：@hirearchernow"), warning(3, "跳转到未定义的标签：@repairwallnowA")}},
        // A label runs to its closing bracket, a second @ included.
        CheckCase{"LabelWithASecondAt", "[@H_@bind]\n<a/@H_@bind>\n<b/@h_@BIND>\n<c/@z_@bind>",
                  {warning(4, "跳转到未定义的标签：@z_@bind")}},
        CheckCase{"ChineseLabelsAreNotJumps", "[@main]\n<稀有/@q_稀有>  \n<普通/@普通>", {}},
        CheckCase{"LinkInCommentIgnored", "[@main]\n; <离开/@nowhere>\n  ;<x/@gone>", {}},
        CheckCase{"GiveWithoutParameter", "[@a]\n#IF\n#ACT\nGIVE\ngive 屠龙刀 1\n take \nMAPMOVE 3 330 330",
                  {error(4, "GIVE 命令缺少参数"), error(6, "TAKE 命令缺少参数")}},
        // Line findings in line order, then missing targets in order of first use.
        CheckCase{"StableOrder", "[@main]\n<b/@beta>\n<a/@alpha>\n[@exit]\n#ACT\nMAPMOVE\n<b/@beta>\n<g/@gamma>",
                  {error(6, "MAPMOVE 命令缺少参数"), warning(2, "跳转到未定义的标签：@beta"),
                   warning(3, "跳转到未定义的标签：@alpha"), warning(8, "跳转到未定义的标签：@gamma")}},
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
      EXPECT_GE(issue.line, 1);
      EXPECT_LE(issue.line, lines);
      if (issue.description.starts_with("跳转到未定义的标签")) {
        in_targets = true;
        continue;
      }
      EXPECT_FALSE(in_targets) << "line finding after the jump warnings";
      EXPECT_GE(issue.line, last);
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
