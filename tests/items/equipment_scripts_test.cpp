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

bool has_line(const std::string& script, const std::string& line) {
  auto lines = split_lines(script);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines of one section, from its header to the empty line after it.
std::vector<std::string> section(const std::string& script, const std::string& label) {
  auto lines = split_lines(script);
  auto at = std::find(lines.begin(), lines.end(), "[@" + label + "]");
  if (at == lines.end()) return {};
  auto end = at;
  while (end != lines.end() && !(end > at && end->starts_with("[@"))) ++end;
  while (end > at && (end - 1)->empty()) --end;
  return {at, end};
}

const RecycleRecord kStaff{"裁决之杖", "50000", "100", "5", "50", "1000", "", "0"};

TEST(RecycleScript, MatchesTheExpectedScript) {
  std::vector<RecycleRecord> records = {kStaff, {"金矿", "1.5", "0", "0", "0", "0", "声望令", "2"}};
  expect_same_text(_gen_recycle_script("回收商人", records), fixture("recycle_two_records.txt"));
}

TEST(RecycleScript, RecordWithoutRewards) {
  std::string s = _gen_recycle_script("甲", {{"破布", "0", "", "abc", "-5", "0", "", "3"}});
  EXPECT_TRUE(has_line(s, "<破布(无奖励)/@rec_1>\\"));
  std::vector<std::string> expected = {"[@rec_1]", "#IF", "CHECKITEM 破布 1", "#ACT", "TAKE 破布 1",
                                       "SENDMSG 5 回收破布成功！获得：无", "#SAY", "回收成功！\\", "装备：破布\\",
                                       "获得：无\\", "<继续回收/@main>", "#ELSEACT", "MESSAGEBOX 你背包中没有破布！",
                                       "BREAK"};
  EXPECT_EQ(section(s, "rec_1"), expected);
}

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
  EXPECT_EQ(*(at + 1), std::string(26, '='));
  std::vector<std::string> batch = {"[@do_batch]", "#IF", "#ACT", "#SAY", "批量回收完成！\\", "请检查背包和奖励。\\",
                                    "<返回/@main>"};
  EXPECT_EQ(section(s, "do_batch"), batch);
  EXPECT_TRUE(s.ends_with("\n[@exit]\n#ACT\nCLOSE"));
  EXPECT_TRUE(check_script_syntax(s).size() == 1u);  // the exit section's #ACT
}

const ComposeRecipe kDragon{"屠龙刀", {{"裁决之杖", "2"}, {"黑铁矿", "10"}, {"金刚石", "5"}}, "500000", "500", "20",
                            "30", "40", "战士", {{"声望令", "10"}}};

TEST(ComposeScript, MatchesTheExpectedScript) {
  std::vector<ComposeRecipe> recipes = {default_compose_recipes()[0], kDragon};
  expect_same_text(_gen_compose_script("合成大师", recipes), fixture("compose_two_recipes.txt"));
}

ComposeRecipe bare(std::string rate) { return {"木剑", {}, "0", "", "0", std::move(rate), "0", "无", {}}; }

TEST(ComposeScript, RollFollowsTheRate) {
  struct Case {
    std::string rate;
    std::string random;
  };
  for (const auto& c : std::vector<Case>{{"80", "RANDOM 21"}, {"100", "RANDOM 1"}, {"150", "RANDOM 1"},
                                         {"0", "RANDOM 101"}, {"abc", "RANDOM 101"}, {"79.9", "RANDOM 22"},
                                         {"-20", "RANDOM 121"}}) {
    std::string s = _gen_compose_script("甲", {bare(c.rate)});
    EXPECT_TRUE(has_line(s, c.random)) << c.rate;
    EXPECT_TRUE(has_line(s, "<木剑(" + c.rate + "%,无消耗)/@comp_1>\\")) << c.rate;
  }
  EXPECT_TRUE(has_line(_gen_compose_script("甲", {bare("80")}), "SENDMSG 0 恭喜玩家<$USERNAME>合成了木剑！"));
  EXPECT_TRUE(has_line(_gen_compose_script("甲", {bare("79")}), "SENDMSG 5 合成成功！获得木剑！"));
}

TEST(ComposeScript, RecipeWithoutCostsHasNoConditions) {
  auto sec = section(_gen_compose_script("甲", {bare("50")}), "comp_1");
  ASSERT_GE(sec.size(), 5u);
  EXPECT_EQ(sec[1], "#IF");
  EXPECT_EQ(sec[2], "#ACT");
  EXPECT_EQ(sec[3], "RANDOM 51");
}

TEST(ComposeScript, LevelAndJobTag) {
  std::string s = _gen_compose_script("甲", {kDragon});
  EXPECT_TRUE(has_line(s, "<屠龙刀(30%,500000金币+500元宝+20金刚石+裁决之杖x2+黑铁矿x10+金刚石x5)需40级 限战士/@comp_1>\\"));
  auto sec = section(s, "comp_1");
  EXPECT_EQ(sec[2], "CHECKLEVELEX 40");
  EXPECT_EQ(sec[3], "CHECKJOB warrior");
  EXPECT_FALSE(has_line(s, "SENDMSG 0 恭喜玩家<$USERNAME>合成了屠龙刀！"));

  ComposeRecipe other = bare("50");
  other.job = "Mage";
  other.extras = {{"", "3"}, {"宝箱", "0"}, {"金条", "2"}};
  std::string t = _gen_compose_script("甲", {other});
  EXPECT_TRUE(has_line(t, "<木剑(50%,无消耗)限Mage/@comp_1>\\"));
  EXPECT_TRUE(has_line(t, "CHECKJOB mage"));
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

TEST(AutoRecycleScript, MatchesTheExpectedScript) {
  std::vector<AutoRecycleRecord> records = {flagged(kStaff, "1"),
                                            flagged({"龙纹剑", "35000", "70", "4", "35", "700", "", "0"}, "0"),
                                            flagged({"铁剑", "0", "0", "0", "0", "0", "声望令", "3"}, "1")};
  expect_same_text(_gen_auto_script("自动回收使者", "稀有", "CREDITPOINT", false, records), fixture("auto_recycle.txt"));
}

TEST(AutoRecycleScript, NothingFlaggedLeavesTheListOut) {
  std::string s = _gen_auto_script("甲", "神器", "DIAMOND", true, {flagged(kStaff, "0")});
  EXPECT_TRUE(has_line(s, "; 最低品质：神器，奖励类型：金刚石，默认状态：已开启"));
  EXPECT_TRUE(has_line(s, "; 自动回收装备数：0件"));
  std::vector<std::string> now = {"[@now]", "#IF", "#ACT", "#SAY", "正在自动回收背包中达到【神器】品质的装备...\\",
                                  "回收完成后自动发放金刚石奖励。\\", "\\", "<返回/@main>"};
  EXPECT_EQ(section(s, "now"), now);
  // The quality sections have Chinese labels, which the checker does not follow.
  auto issues = check_script_syntax(s);
  for (const auto& i : issues) EXPECT_NE(i.line, 0) << i.description;
}

TEST(AutoRecycleScript, RewardTypeNames) {
  EXPECT_EQ(reward_type_name("GOLD"), "金币");
  EXPECT_EQ(reward_type_name("CREDITPOINT"), "元宝");
  EXPECT_EQ(reward_type_name("DIAMOND"), "金刚石");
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
  EXPECT_EQ(recipes[3], kDragon);
  EXPECT_EQ(recipes[1].materials[0].item, "魔杖");
}

}  // namespace
}  // namespace lzk
