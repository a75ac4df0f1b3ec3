/*
 * Turns a free-text request into a script and checks which template was chosen for it. Two tables
 * of descriptions feed one parameterised test, which calls the matcher and then compares both the
 * note and the script text with what the expected registry entry gives. The expected script is
 * generated on the spot, so rewording a template does not break these rows, while renaming one
 * does. A description of nothing but white space is tested separately, since it must yield no
 * script at all.
 */
#include "scripts/script_matcher.h"

#include <gtest/gtest.h>

#include <string>

#include "scripts/script_templates.h"
#include "support/template_lookup.h"

namespace lzk {
namespace {

// Compared as a whole string, so a change to the matcher's wording has to be repeated here.
const char* const kNoMatch = "未匹配到特定模板，已生成基础脚本结构，请手动编写";

std::string matched_note(const std::string& name) { return "已根据描述匹配模板「" + name + "」，请在编辑器中调整参数"; }

// The name becomes the suffix of the test's name, so it must be unique within its table and hold
// only ASCII letters, digits and underscores.
struct MatchCase {
  const char* name;
  std::string desc;
  const char* tpl;  // template written with its defaults; null: the blank template with label main
};
// GoogleTest finds this by argument-dependent lookup and prints the short name in failure output
// instead of the raw fields.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class DescriptionMatcher : public testing::TestWithParam<MatchCase> {};

TEST_P(DescriptionMatcher, PicksTheTemplate) {
  const auto& c = GetParam();
  DescScript r = generate_script_from_desc(c.desc);
  // Fatal, because the branches below dereference the script.
  ASSERT_TRUE(r.script.has_value());
  if (!c.tpl) {
    EXPECT_EQ(r.note, kNoMatch);
    EXPECT_EQ(*r.script, generate_template(test::named_template("空白脚本模板"), {{"label", "main"}}));
    // Checked as a literal because the comparison above would still hold if the generator dropped
    // the label on both sides.
    EXPECT_TRUE(r.script->starts_with("[@main]\n"));
  } else {
    const auto& t = test::named_template(c.tpl);
    EXPECT_EQ(r.note, matched_note(t.name));
    // An empty value list means the defaults: 充值100元送屠龙刀 must give 首充奖励 as it stands, with neither
    // the 100 nor the sword taken from the request.
    EXPECT_EQ(*r.script, generate_template(t, {}));
  }
}

// Several rows fix which rule wins when more than one could apply: 随机传送 also contains 传送, yet must
// not end at the plain teleport. PK and pk are both recognised, the mixed Pk is not. The bytes E3
// 80 80 are the ideographic space U+3000 in UTF-8, which has to be trimmed like a blank or tab.
INSTANTIATE_TEST_SUITE_P(
    Rules, DescriptionMatcher,
    testing::Values(
        // The first entry of that name, the one with reward parameters.
        MatchCase{"DailySignTakesFirstEntry", "我想要一个每日签到的NPC", "每日签到"},
        MatchCase{"PlainTeleport", "做一个传送到盟重的NPC", "单传送NPC"},
        MatchCase{"RandomTeleportBeforeTeleport", "随机传送", "随机传送NPC"},
        MatchCase{"CumulativeSpendingIsRebate", "累计消费送大礼", "消费返利"},
        MatchCase{"CumulativeRecharge", "累计充值送大礼", "累计充值"},
        MatchCase{"UpperPk", "帮我洗PK值", "PK值清洗NPC"},
        MatchCase{"LowerPk", "pk太高了", "PK值清洗NPC"},
        MatchCase{"MixedCasePkMatchesNothing", "Pk值", nullptr},
        // A broad word further down (升级) does not take a pet's upgrade.
        MatchCase{"PetBeforeBroadWord", "宠物升级", "宠物系统"},
        MatchCase{"Greeting", "你好啊", nullptr},
        MatchCase{"LastRule", "讲个故事", "多分支对话NPC"},
        MatchCase{"TrimmedFirst", "\xE3\x80\x80 师徒 \t", "师徒系统"}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Requests as operators type them, each with the template that does the job.
INSTANTIATE_TEST_SUITE_P(
    OperatorsWords, DescriptionMatcher,
    testing::Values(MatchCase{"SellPotions", "卖药水", "商店NPC"},
                    MatchCase{"RechargeGift", "充值100元送屠龙刀", "首充奖励"},
                    MatchCase{"NewcomerGift", "新手礼包", "等级礼包"},
                    MatchCase{"TakeMeToMengzhong", "带我去盟重", "单传送NPC"},
                    MatchCase{"IdleOnlineExperience", "在线挂机领经验", "在线时长奖励"},
                    MatchCase{"FullWidthPk", "帮我洗ＰＫ值", "PK值清洗NPC"},
                    MatchCase{"PetUpgradeNpc", "宠物升级NPC", "宠物系统"},
                    MatchCase{"SiegeSignUp", "行会争霸攻沙报名", "攻城战"},
                    MatchCase{"HandOutFlyingShoes", "给玩家发飞鞋", "每日签到"},
                    MatchCase{"MountUpgrade", "坐骑升级", "坐骑系统"},
                    MatchCase{"RecycleGear", "回收装备换元宝", "装备回收NPC"},
                    MatchCase{"DailyCheckIn", "每天签到领奖励", "每日签到"},
                    MatchCase{"Lottery", "抽奖送极品", "抽奖NPC"},
                    MatchCase{"Strengthen", "武器强化", "装备强化NPC"},
                    MatchCase{"Storage", "仓库管理员", "仓库NPC"},
                    MatchCase{"RedName", "洗红名", "PK值清洗NPC"},
                    MatchCase{"GiftCode", "输入CDK领奖", "礼包码兑换"},
                    MatchCase{"Rebirth", "转生系统", "转生系统NPC"},
                    MatchCase{"WorldBoss", "世界BOSS信息", "世界BOSS"},
                    MatchCase{"MoneyTree", "摇钱树", "摇钱树财神"},
                    MatchCase{"CumulativeRechargeStaysItsOwn", "累充活动", "累计充值"}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Parameterised suites are registered with their prefix, as in Rules/DescriptionMatcher, so this
// plain test can share the name without clashing.
TEST(DescriptionMatcher, BlankDescriptionGivesNoScript) {
  for (const char* blank : {"", "   ", "\xE3\x80\x80\t\n"}) {
    DescScript r = generate_script_from_desc(blank);
    EXPECT_FALSE(r.script.has_value());
    // The note asks for a description here; the no-match note belongs to text that was given but
    // not recognised.
    EXPECT_EQ(r.note, "请输入脚本描述");
  }
}

}  // namespace
}  // namespace lzk
