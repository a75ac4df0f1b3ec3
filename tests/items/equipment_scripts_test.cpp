/*
 * Checks the recycle, compose and auto-recycle script generators by the text they return. Whole
 * scripts are compared with fixture files, while the smaller tests cut out one section or look for
 * one line, so that a failure points at a single rule. Amounts in the records are text, which is
 * why values such as abc, -5 and 79.9 are fed in to see how they are read. No game engine runs the
 * scripts; two of them also go through check_script_syntax.
 */
#include "items/equipment_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "items/equipment_defaults.h"
#include "scripts/script_lang.h"
#include "support/text_fixture.h"

namespace lzk {
namespace {

using test::expect_same_text;
using test::read_fixture;
using test::split_lines;

std::string fixture(const char* name) { return read_fixture(std::string(LZK_ITEMS_DATA) + "/" + name); }

// The whole line has to match, including a closing backslash. Tests that want a word to be absent
// everywhere search the script text instead.
bool has_line(const std::string& script, const std::string& line) {
  auto lines = split_lines(script);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines of one section, from its header to the empty line after it.
std::vector<std::string> section(const std::string& script, const std::string& label) {
  auto lines = split_lines(script);
  auto at = std::find(lines.begin(), lines.end(), "[@" + label + "]");
  if (at == lines.end()) return {};
  // The header itself starts with "[@", so the scan may stop only once it is past it. It runs to
  // the next header or the end of the script, then steps back over the blank lines that close the
  // section.
  auto end = at;
  while (end != lines.end() && !(end > at && end->starts_with("[@"))) ++end;
  while (end > at && (end - 1)->empty()) --end;
  // Iterators do not convert to strings, so the braces pick the range constructor and copy the
  // lines.
  return {at, end};
}

const RecycleRecord kStaff{"裁决之杖", "50000", "100", "5", "50", "1000", "", "0"};

TEST(RecycleScript, MatchesTheExpectedScript) {
  std::vector<RecycleRecord> records = {kStaff, {"金矿", "1.5", "0", "0", "0", "0", "声望令", "2"}};
  expect_same_text(_gen_recycle_script("回收商人", records), fixture("recycle_two_records.txt"));
}

// An empty amount, abc, -5 and 0 all mean no reward, so the menu says 无奖励 and no GIVE line follows
// the TAKE. The count of 3 has no effect because the extra item has no name.
TEST(RecycleScript, RecordWithoutRewards) {
  std::string s = _gen_recycle_script("甲", {{"破布", "0", "", "abc", "-5", "0", "", "3"}});
  EXPECT_TRUE(has_line(s, "<破布(无奖励)/@rec_1>\\"));
  std::vector<std::string> expected = {"[@rec_1]", "#IF", "CHECKITEM 破布 1", "#ACT", "TAKE 破布 1",
                                       "SENDMSG 5 回收破布成功！获得：无", "#SAY", "回收成功！\\", "装备：破布\\",
                                       "获得：无\\", "<继续回收/@main>", "#ELSEACT", "MESSAGEBOX 你背包中没有破布！",
                                       "BREAK"};
  EXPECT_EQ(section(s, "rec_1"), expected);
}

// The reverse case: an extra item is named but its count is 0. It must be missing from the whole
// script, messages included.
TEST(RecycleScript, ExtraItemNeedsACount) {
  std::string s = _gen_recycle_script("甲", {{"铁剑", "100", "0", "0", "0", "0", "祝福油", "0"}});
  EXPECT_TRUE(has_line(s, "<铁剑(100金币)/@rec_1>\\"));
  EXPECT_EQ(s.find("祝福油"), std::string::npos);
}

TEST(RecycleScript, EmptyListIsStillComplete) {
  std::string s = _gen_recycle_script("甲", {});
  auto lines = split_lines(s);
  auto at = std::find(lines.begin(), lines.end(), "===== 可回收装备列表 =====");
  ASSERT_NE(at, lines.end());
  // With no records the closing rule comes straight after the heading.
  EXPECT_EQ(*(at + 1), std::string(26, '='));
  std::vector<std::string> batch = {"[@do_batch]", "#IF", "#ACT", "#SAY", "批量回收完成！\\", "请检查背包和奖励。\\",
                                    "<返回/@main>"};
  EXPECT_EQ(section(s, "do_batch"), batch);
  // The script ends right after CLOSE, without a line break.
  EXPECT_TRUE(s.ends_with("\n[@exit]\n#ACT\nCLOSE"));
  EXPECT_TRUE(check_script_syntax(s).empty());
}

// After the materials come the gold, 元宝 and 金刚石 costs, then rate, level and job. The last default
// recipe has to equal this one.
const ComposeRecipe kDragon{"屠龙刀", {{"裁决之杖", "2"}, {"黑铁矿", "10"}, {"金刚石", "5"}}, "500000", "500", "20",
                            "30", "40", "战士", {{"声望令", "10"}}};

TEST(ComposeScript, MatchesTheExpectedScript) {
  std::vector<ComposeRecipe> recipes = {default_compose_recipes()[0], kDragon};
  expect_same_text(_gen_compose_script("合成大师", recipes), fixture("compose_two_recipes.txt"));
}

// No materials, costs, level or job limit, so the rate is all that differs between the scripts
// built from it.
ComposeRecipe bare(std::string rate) { return {"木剑", {}, "0", "", "0", std::move(rate), "0", "无", {}}; }

TEST(ComposeScript, RollFollowsTheRate) {
  struct Case {
    std::string rate;
    std::string random;
  };
  // RANDOMEX k 100 holds k times in 100; from 100 per cent on nothing is rolled.
  for (const auto& c : std::vector<Case>{{"80", "RANDOMEX 80 100"}, {"100", ""}, {"150", ""},
                                         {"0", "RANDOMEX 0 100"}, {"abc", "RANDOMEX 0 100"}, {"79.9", "RANDOMEX 79 100"},
                                         {"-20", "RANDOMEX 0 100"}}) {
    std::string s = _gen_compose_script("甲", {bare(c.rate)});
    // sec[1] is the #IF of the costs block. Searching from sec[2] therefore finds the roll's #IF.
    auto sec = section(s, "comp_1");
    // The costs block, then the roll's own block right after it.
    auto roll = std::find(sec.begin() + 2, sec.end(), "#IF");
    ASSERT_NE(roll, sec.end()) << c.rate;
    if (c.random.empty()) {
      EXPECT_EQ(*(roll + 1), "#ACT") << c.rate;
    } else {
      EXPECT_EQ(*(roll + 1), c.random) << c.rate;
      EXPECT_EQ(*(roll + 2), "#ACT") << c.rate;
    }
    // The space after RANDOM matters: without it the search would also match RANDOMEX.
    EXPECT_EQ(s.find("RANDOM "), std::string::npos) << c.rate;
    // The menu shows the rate as it was typed, while the roll uses the whole number read from it:
    // 79.9 is shown as 79.9% but rolled as 79.
    EXPECT_TRUE(has_line(s, "<木剑(" + c.rate + "%,无消耗)/@comp_1>\\")) << c.rate;
  }
  // The rate also picks the success message. At 80 the line with the player's name goes out
  // through SENDMSG 0; at 79 it is the plain SENDMSG 5 line.
  EXPECT_TRUE(has_line(_gen_compose_script("甲", {bare("80")}), "SENDMSG 0 恭喜玩家<$USERNAME>合成了木剑！"));
  EXPECT_TRUE(has_line(_gen_compose_script("甲", {bare("79")}), "SENDMSG 5 合成成功！获得木剑！"));
}

// The costs block is written even when it is empty, so the roll still sits in the section's second
// #IF.
TEST(ComposeScript, RecipeWithoutCostsHasNoConditions) {
  auto sec = section(_gen_compose_script("甲", {bare("50")}), "comp_1");
  ASSERT_GE(sec.size(), 5u);
  EXPECT_EQ(sec[1], "#IF");
  EXPECT_EQ(sec[2], "#ACT");
  EXPECT_EQ(sec[3], "#IF");
  EXPECT_EQ(sec[4], "RANDOMEX 50 100");
}

// The costs are checked in the #IF and taken in its #ACT; who lacks them is
// turned away before the roll.
TEST(ComposeScript, CostsAreCheckedBeforeTheyAreTaken) {
  auto sec = section(_gen_compose_script("甲", {kDragon}), "comp_1");
  // Nineteen lines reach from the header to the BREAK that ends #ELSEACT. The joint check asks for
  // 5 + 20 = 25 金刚石, because separate checks for 5 and 20 would both let a player with 20 through.
  // The amounts are still taken separately, and "> 499" stands for at least 500.
  std::vector<std::string> head(sec.begin(), sec.begin() + 19);
  // 金刚石 is a material and the 金刚石 cost: one check for both together.
  std::vector<std::string> expected = {"[@comp_1]", "#IF", "CHECKLEVEL 40", "CHECKJOB 战士", "CHECKITEM 裁决之杖 2",
                                       "CHECKITEM 黑铁矿 10", "CHECKITEM 金刚石 25", "CHECKGOLD 500000",
                                       "CHECKGAMEGOLD > 499", "#ACT", "TAKE 裁决之杖 2",
                                       "TAKE 黑铁矿 10", "TAKE 金刚石 5", "TAKE 金币 500000", "GAMEGOLD - 500",
                                       "TAKE 金刚石 20", "#ELSEACT",
                                       "MESSAGEBOX 合成条件不足：需要500000金币+500元宝+20金刚石+裁决之杖x2+黑铁矿x10+金刚石x5，需40级 限战士",
                                       "BREAK"};
  EXPECT_EQ(head, expected);
}

TEST(ComposeScript, LevelAndJobTag) {
  std::string s = _gen_compose_script("甲", {kDragon});
  EXPECT_TRUE(has_line(s, "<屠龙刀(30%,500000金币+500元宝+20金刚石+裁决之杖x2+黑铁矿x10+金刚石x5)需40级 限战士/@comp_1>\\"));
  auto sec = section(s, "comp_1");
  EXPECT_EQ(sec[2], "CHECKLEVEL 40");
  EXPECT_EQ(sec[3], "CHECKJOB 战士");
  EXPECT_FALSE(has_line(s, "SENDMSG 0 恭喜玩家<$USERNAME>合成了屠龙刀！"));

  ComposeRecipe other = bare("50");
  other.job = "Mage";
  // An extra reward needs both a name and a count above 0, so of these three only 金条 is given.
  other.extras = {{"", "3"}, {"宝箱", "0"}, {"金条", "2"}};
  std::string t = _gen_compose_script("甲", {other});
  EXPECT_TRUE(has_line(t, "<木剑(50%,无消耗)限Mage/@comp_1>\\"));
  EXPECT_TRUE(has_line(t, "CHECKJOB Mage"));
  EXPECT_TRUE(has_line(t, "GIVE 金条 2"));
  EXPECT_TRUE(has_line(t, "额外获得：金条x2\\"));
  EXPECT_EQ(t.find("宝箱"), std::string::npos);
}

AutoRecycleRecord flagged(RecycleRecord r, std::string flag) {
  AutoRecycleRecord a;
  static_cast<RecycleRecord&>(a) = std::move(r);
  a.auto_flag = std::move(flag);
  return a;
}

// The rows cover a flagged item paid in amounts, an item that is not flagged, and a flagged item
// whose only reward is an extra item.
TEST(AutoRecycleScript, MatchesTheExpectedScript) {
  std::vector<AutoRecycleRecord> records = {flagged(kStaff, "1"),
                                            flagged({"龙纹剑", "35000", "70", "4", "35", "700", "", "0"}, "0"),
                                            flagged({"铁剑", "0", "0", "0", "0", "0", "声望令", "3"}, "1")};
  expect_same_text(_gen_auto_script("自动回收使者", "稀有", "CREDITPOINT", false, records), fixture("auto_recycle.txt"));
}

// Rows not flagged "1" count neither in the header nor in [@now], which keeps its empty #IF and
// #ACT.
TEST(AutoRecycleScript, NothingFlaggedLeavesTheListOut) {
  std::string s = _gen_auto_script("甲", "神器", "DIAMOND", true, {flagged(kStaff, "0")});
  EXPECT_TRUE(has_line(s, "; 最低品质：神器，奖励类型：金刚石，默认状态：已开启"));
  EXPECT_TRUE(has_line(s, "; 自动回收装备数：0件"));
  std::vector<std::string> now = {"[@now]", "#IF", "#ACT", "#SAY", "正在自动回收背包中达到【神器】品质的装备...\\",
                                  "回收完成后自动发放金刚石奖励。\\", "\\", "<返回/@main>"};
  EXPECT_EQ(section(s, "now"), now);
  // A listed item is taken and paid for only when the player carries it.
  std::string t = _gen_auto_script("甲", "神器", "DIAMOND", true, {flagged(kStaff, "1")});
  auto sec = section(t, "now");
  // Eleven lines reach from the header to the message that closes the first item's block.
  std::vector<std::string> head(sec.begin(), sec.begin() + 11);
  std::vector<std::string> taken = {"[@now]", "#IF", "CHECKITEM 裁决之杖 1", "#ACT", "TAKE 裁决之杖 1",
                                    "GIVE 金币 50000", "GAMEGOLD + 100", "GIVE 金刚石 5", "CREDITPOINT + 50",
                                    "CHANGEEXP + 1000", "SENDMSG 5 自动回收：裁决之杖"};
  EXPECT_EQ(head, taken);
  // The quality sections have Chinese labels, which the checker does not follow.
  auto issues = check_script_syntax(s);
  for (const auto& i : issues) EXPECT_NE(i.line, 0) << i.description;
}

TEST(AutoRecycleScript, RewardTypeNames) {
  EXPECT_EQ(reward_type_name("GOLD"), "金币");
  EXPECT_EQ(reward_type_name("CREDITPOINT"), "元宝");
  EXPECT_EQ(reward_type_name("DIAMOND"), "金刚石");
  // Lower-case gold and an empty type both read as 金币, the same as GOLD.
  EXPECT_EQ(reward_type_name("gold"), "金币");
  EXPECT_EQ(reward_type_name(""), "金币");
}

TEST(EquipmentDefaults, SixRecordsAndFourRecipes) {
  const auto& records = default_recycle_records();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0], kStaff);
  EXPECT_EQ(records[5].item, "炼狱战斧");
  for (const auto& r : records) {
    EXPECT_EQ(r.extra_item, "");
    EXPECT_EQ(r.extra_count, "0");
  }
  const auto& recipes = default_compose_recipes();
  ASSERT_EQ(recipes.size(), 4u);
  // The compose fixture is built from the first default recipe and kDragon, so a change to the
  // default recipes can break that test as well as this one.
  EXPECT_EQ(recipes[3], kDragon);
  EXPECT_EQ(recipes[1].materials[0].item, "魔杖");
}

}  // namespace
}  // namespace lzk
