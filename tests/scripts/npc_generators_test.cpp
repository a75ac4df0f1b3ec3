/*
 * Checks the text of the NPC script generators in two ways: seven scripts are compared whole with
 * fixture files, while the other tests look for particular lines, labels or sections. Tests of a
 * rule shared by many generators take their templates from generator_templates() and render them
 * through with_npc(), which sets the NPC name and nothing else. Tests of one generator call it
 * directly, split the text into lines and search those. The tests share no changing state, so they
 * can run in any order.
 */
#include "scripts/npc_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "scripts/script_lang.h"
#include "scripts/script_templates.h"
#include "support/template_lookup.h"
#include "support/text_fixture.h"

namespace lzk {
namespace {

using test::expect_same_text;
using test::read_fixture;
using test::split_lines;

// The name becomes part of the test's name, so it must be unique and hold just letters, digits or
// underscores. The generator is stored as a function, so it runs inside the test and not while the
// cases are being registered.
struct GoldenCase {
  const char* name;
  const char* fixture;
  std::function<std::string()> generate;
};
// gtest finds this by the argument's namespace, so it must stay in the same one as GoldenCase.
// Without it a case would be printed as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.fixture; }

class GeneratorGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(GeneratorGolden, MatchesTheExpectedScript) {
  expect_same_text(GetParam().generate(), read_fixture(std::string(LZK_SCRIPTS_DATA) + "/" + GetParam().fixture));
}

// The last argument names the cases, so the first one runs as
// Shapes/GeneratorGolden.MatchesTheExpectedScript/RandomTeleport and can be filtered by that name.
// A new case needs a fixture file with the expected script.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GeneratorGolden,
    testing::Values(
        GoldenCase{"RandomTeleport", "gen_random_tp.txt", [] { return _gen_random_tp("飞天使者", "11"); }},
        GoldenCase{"RecallScroll", "gen_recall_scroll.txt", [] { return _gen_recall_scroll("回城卷"); }},
        GoldenCase{"PlainFrame", "gen_repair_npc.txt", [] { return _gen_repair_npc("修理匠"); }},
        GoldenCase{"RollLadderAndInfoPage", "gen_money_tree.txt", [] { return _gen_money_tree("摇钱树"); }},
        GoldenCase{"ListDriven", "gen_level_reward.txt", [] { return _gen_level_reward("等级奖励使者"); }},
        GoldenCase{"ChainQuest", "gen_chain_quest.txt", [] { return _gen_chain_quest("连环任务使者"); }},
        GoldenCase{"DailyQuest", "gen_daily_quest.txt", [] { return _gen_daily_quest("日常任务使者"); }}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// The registry entries whose body is one of the feature generators: all but
// the scripts written out in the registry itself, the recall scroll (which has
// no NPC) and the compose NPC (a recipe list, checked with the equipment
// scripts). Names repeat: each one here stands for its first entry only.
std::vector<const ScriptTemplate*> generator_templates() {
  // Entries are told apart by address, not by name, so a later entry that repeats an excluded name
  // stays in the result. This needs named_template to return a reference into SCRIPT_TEMPLATES
  // itself; the address of a copy would match nothing.
  std::set<const ScriptTemplate*> other;
  for (const char* name : {"单传送NPC", "多地点选择传送", "多分支对话NPC", "每日签到", "抽奖NPC", "简单任务NPC",
                           "装备升级NPC", "空白脚本模板", "装备回收NPC", "自动回收脚本", "装备合成NPC", "回城卷脚本"}) {
    other.insert(&test::named_template(name));
  }
  std::vector<const ScriptTemplate*> out;
  // The loop variable must be a reference, or &t would be the address of a local copy.
  for (const auto& t : SCRIPT_TEMPLATES) {
    if (!other.count(&t)) out.push_back(&t);
  }
  return out;
}

// Parameters not given here take the template's defaults, so two calls for one template differ in
// the NPC name alone.
std::string with_npc(const ScriptTemplate& t, const std::string& npc) {
  return generate_template(t, {{"npc_name", npc}});
}

TEST(FeatureGenerators, AnEmptyNpcNameLeavesTheGreetingEmpty) {
  auto templates = generator_templates();
  // Both shapes are in: a generator of the NPC alone and one that takes a map too.
  auto has = [&](const ScriptTemplate* t) { return std::find(templates.begin(), templates.end(), t) != templates.end(); };
  EXPECT_TRUE(has(&test::named_template("随机传送NPC")));
  EXPECT_TRUE(has(&test::named_template("个人BOSS")));
  for (const auto* t : templates) {
    SCOPED_TRACE(t->name);
    auto lines = split_lines(with_npc(*t, ""));
    // The greeting is 欢迎来到 + name + ！ and a single backslash, written twice in the C++ literal;
    // with an empty name the parts close up. It must stand there exactly once, and so must the
    // exit label.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "欢迎来到！\\"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[@exit]"), 1);
  }
}

TEST(FeatureGenerators, InsertTheNpcNameVerbatimAndNowhereElse) {
  // Holds pieces that printf-style formatting (%s, %%), numbered placeholders ({1}) and the
  // script's own syntax (backslash, angle brackets) would react to, so a generator that formats or
  // escapes the name changes it and fails.
  const std::string odd = "%s\\<b>{1}%%";
  for (const auto* t : generator_templates()) {
    SCOPED_TRACE(t->name);
    auto plain = split_lines(with_npc(*t, "甲"));
    auto strange = split_lines(with_npc(*t, odd));
    // The loop indexes both lists by the same i, so unequal lengths must end the test here.
    ASSERT_EQ(plain.size(), strange.size());
    int greetings = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == "欢迎来到甲！\\") {
        EXPECT_EQ(strange[i], "欢迎来到" + odd + "！\\");
        ++greetings;
      } else {
        // A name that leaked into another line would show up here, as 甲 in one script and the odd
        // name in the other.
        EXPECT_EQ(strange[i], plain[i]);
      }
    }
    EXPECT_EQ(greetings, 1);
  }
}

// The item name must turn up in the check, the take and the refusal alike, or the scroll would
// test one item and remove another.
TEST(FeatureGenerators, RecallScrollIsTenLinesWithoutExit) {
  auto lines = split_lines(_gen_recall_scroll("神秘卷轴"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[2], "CHECKITEM 神秘卷轴 1");
  EXPECT_EQ(lines[4], "TAKE 神秘卷轴 1");
  EXPECT_EQ(lines[8], "MESSAGEBOX 你没有神秘卷轴！");
  EXPECT_EQ(lines.back(), "BREAK");
  EXPECT_TRUE(check_script_syntax(_gen_recall_scroll("回城卷")).empty());
}

// Compares whole lines, so the closing backslash counts and "[@lv_1]" is not satisfied by a longer
// line that contains it.
bool has_line(const std::string& script, const std::string& line) {
  auto lines = split_lines(script);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(FeatureGenerators, OnlineRewardLabelsReadAsMinutesAndHours) {
  std::string s = _gen_online_reward("在线奖励使者");
  EXPECT_TRUE(has_line(s, "<30分钟(10000金币)/@reward_1>\\"));
  EXPECT_TRUE(has_line(s, "<1小时(30000金币)/@reward_2>\\"));
  EXPECT_TRUE(has_line(s, "<2小时(80000金币)/@reward_3>\\"));
  EXPECT_TRUE(has_line(s, "<3小时(200000金币)/@reward_4>\\"));
  EXPECT_TRUE(has_line(s, "======================"));  // this list closes with 22
  // The label counts in hours but the message in minutes: 3 × 60 = 180.
  EXPECT_TRUE(has_line(s, "SENDMSG 5 领取在线180奖励成功！"));
  // No server script checks the time online: every reward stays closed until
  // the operator writes the engine's check in, and none pays before that.
  auto lines = split_lines(s);
  for (int i = 1; i <= 4; ++i) {
    auto at = std::find(lines.begin(), lines.end(), "[@reward_" + std::to_string(i) + "]");
    ASSERT_NE(at, lines.end()) << i;
    // The checks below read up to five lines past the label, so that many must exist before at is
    // moved.
    ASSERT_LT(at + 5, lines.end());
    EXPECT_TRUE((at + 1)->starts_with("#IF")) << i;
    EXPECT_TRUE((at + 2)->starts_with("#ACT")) << i;
    EXPECT_TRUE((at + 3)->starts_with("; ")) << i;
    EXPECT_EQ(*(at + 4), "MESSAGEBOX 在线时长不足！") << i;
    EXPECT_EQ(*(at + 5), "BREAK") << i;
  }
  // The word must not appear anywhere in the script, not even inside a comment line.
  EXPECT_EQ(s.find("ONLINELONG"), std::string::npos);
}

// The two scripts number their labels differently: the gift's are rows 1 to 8, so level 80 is
// @lv_8, while the reward's carry the level itself, as in @lv_30.
TEST(FeatureGenerators, LevelGiftCountsRowsWhileLevelRewardUsesLevels) {
  std::string gift = _gen_level_gift("等级礼包使者");
  std::string reward = _gen_level_reward("等级奖励使者");
  for (int i = 1; i <= 8; ++i) EXPECT_TRUE(has_line(gift, "[@lv_" + std::to_string(i) + "]")) << i;
  EXPECT_FALSE(has_line(gift, "[@lv_9]"));
  EXPECT_TRUE(has_line(gift, "<80级礼包(奖励3000000)/@lv_8>\\"));
  EXPECT_TRUE(has_line(gift, "CHECKLEVEL 80"));
  // Each gift once: its own name list turns a second claim away.
  EXPECT_TRUE(has_line(gift, "CHECKNAMELIST ..\\QuestDiary\\等级礼包\\80.txt"));
  EXPECT_TRUE(has_line(gift, "ADDNAMELIST ..\\QuestDiary\\等级礼包\\80.txt"));
  for (int lv = 30; lv <= 70; lv += 10) EXPECT_TRUE(has_line(reward, "[@lv_" + std::to_string(lv) + "]")) << lv;
  EXPECT_FALSE(has_line(reward, "[@lv_1]"));
}

TEST(FeatureGenerators, TowerFloorPageShowsItsGold) {
  auto lines = split_lines(_gen_tower_climb("通天塔守卫"));
  auto at = std::find(lines.begin(), lines.end(), "[@floor_3]");
  ASSERT_NE(at, lines.end());
  // A section runs from its label up to the next empty line, or to the end of the script if none
  // follows.
  std::vector<std::string> section(at, std::find(at, lines.end(), ""));
  // Each floor pays once: who is on its list is turned away, the gold is the
  // item 金币.
  std::vector<std::string> expected = {"[@floor_3]", "#IF", "CHECKNAMELIST ..\\QuestDiary\\通天塔\\3.txt", "#ACT",
                                       "MESSAGEBOX 你已经领取过第3层的奖励了！", "BREAK", "#IF", "#ACT",
                                       "ADDNAMELIST ..\\QuestDiary\\通天塔\\3.txt", "GIVE 金币 30000",
                                       "SENDMSG 5 挑战第3层成功！获得30000金币！", "#SAY", "第3层挑战成功！\\",
                                       "获得：30000金币\\", "继续挑战下一层！\\", "<返回/@main>"};
  EXPECT_EQ(section, expected);
}

// Level 7 is enough to pin the factors: experience 7 × 5 = 35%, drops 7 × 3 = 21%, daily gold 7 ×
// 10000 = 70000, and 7 free trips.
TEST(FeatureGenerators, VipPagesGrowWithTheLevelNumber) {
  std::string s = _gen_vip_system("VIP管理员");
  EXPECT_TRUE(has_line(s, "===== VIP7特权 =====\\"));
  EXPECT_TRUE(has_line(s, "打怪经验+35%\\"));
  EXPECT_TRUE(has_line(s, "打怪掉落+21%\\"));
  EXPECT_TRUE(has_line(s, "每日领取金币：70000\\"));
  EXPECT_TRUE(has_line(s, "免费传送次数：7次/天\\"));
  EXPECT_TRUE(has_line(s, "<领取VIP礼包/@gift>"));
  EXPECT_TRUE(has_line(s, "<查看VIP特权/@privilege>"));
}

TEST(FeatureGenerators, FishingExchangeLinksEveryRow) {
  std::string s = _gen_fishing("钓鱼老翁");
  EXPECT_TRUE(has_line(s, "===== 鱼兑换 =====\\"));
  EXPECT_TRUE(has_line(s, "<鲫鱼x10 -> 10000金币/@ex1>\\"));
  // A row's number ties its link to its section: @ex5 here must have the label [@ex5], checked
  // below. The mining script is held to the same link form.
  EXPECT_TRUE(has_line(s, "<金龙鱼x1 -> 1000000金币/@ex5>\\"));
  EXPECT_TRUE(has_line(s, "[@ex5]"));
  EXPECT_TRUE(has_line(s, "MESSAGEBOX 金龙鱼不足！"));
  EXPECT_TRUE(has_line(_gen_mining("矿洞管理员"), "<钻石矿x1 -> 2000000金币/@ex5>\\"));
}

TEST(FeatureGenerators, WorldBossWritesInfoThenTeleportPerRow) {
  auto lines = split_lines(_gen_world_boss("世界BOSS传送员"));
  std::vector<std::string> headers;
  for (const auto& l : lines) {
    if (l.starts_with("[@")) headers.push_back(l);
  }
  // The whole order is compared, 14 labels in all: main, then an info page followed directly by
  // its teleport for each of the six bosses, then exit. A missing, extra or swapped label fails.
  std::vector<std::string> expected = {"[@main]"};
  for (int i = 1; i <= 6; ++i) {
    expected.push_back("[@boss_" + std::to_string(i) + "]");
    expected.push_back("[@tp_" + std::to_string(i) + "]");
  }
  expected.push_back("[@exit]");
  EXPECT_EQ(headers, expected);
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "<传送前往/@tp_6>  <返回/@main>") != lines.end());
}

// The checker has nothing to say about any member.
TEST(FeatureGenerators, CheckerFindsNothing) {
  for (const auto* t : generator_templates()) {
    SCOPED_TRACE(t->name);
    for (const auto& issue : check_script_syntax(with_npc(*t, "甲"))) {
      // ADD_FAILURE lets the loop go on, so one run lists every issue of every template.
      ADD_FAILURE() << issue.line << ": " << issue.kind << ": " << issue.description;
    }
  }
}

}  // namespace
}  // namespace lzk
