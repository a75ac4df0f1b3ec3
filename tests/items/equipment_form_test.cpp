// The equipment window's forms without the window, and equipment-script
// requests as the command line and the web edition send them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_fwd.h"
#include "items/equipment_defaults.h"
#include "items/equipment_form.h"
#include "items/equipment_request.h"
#include "items/equipment_scripts.h"

namespace lzk {
namespace {

// A field that is empty or holds only spaces takes its default, and other text is trimmed before
// it is stored. The name falls back to 新装备 and the amounts to 0, while the extra item has no
// default and stays empty.
TEST(EquipmentForm, EmptyFieldsStandForDefaults) {
  EXPECT_EQ(read_recycle_form({}), (RecycleRecord{"新装备", "0", "0", "0", "0", "0", "", "0"}));
  EXPECT_EQ(read_recycle_form({" 屠龙刀 ", " 5 ", "", "1", "", "2", " 声望令 ", " "}),
            (RecycleRecord{"屠龙刀", "5", "0", "1", "0", "2", "声望令", "0"}));
  ComposeFormText f;
  // A row with a blank name is dropped even though it has a count, and a named row with an empty
  // count gets 1. So these three rows give two materials.
  f.materials = {{" ", "3"}, {" 黑铁矿 ", ""}, {"金刚石", " 2 "}};
  // The rate is the one number here that does not default to 0: it starts at 80. The job falls
  // back to 无.
  EXPECT_EQ(read_compose_form(f),
            (ComposeRecipe{"新装备", {{"黑铁矿", "1"}, {"金刚石", "2"}}, "0", "0", "0", "80", "0", "无", {}}));
}

// Entries are split at commas and trimmed, then cut into name and count at x or ×. An entry
// without a count, such as 祝福油, counts as 1.
TEST(EquipmentForm, ExtraRewards) {
  EXPECT_EQ(parse_extra_rewards("声望令x10, 金刚石×2,祝福油"),
            (std::vector<ItemCount>{{"声望令", "10"}, {"金刚石", "2"}, {"祝福油", "1"}}));
  // The last "x" separates: a name may hold one.
  EXPECT_EQ(parse_extra_rewards("xx卡 x 3"), (std::vector<ItemCount>{{"xx卡", "3"}}));
  // Entries with nothing left after trimming are skipped, so stray commas never turn into items
  // with an empty name.
  EXPECT_EQ(parse_extra_rewards(" , ,"), std::vector<ItemCount>{});
  EXPECT_EQ(parse_extra_rewards(""), std::vector<ItemCount>{});
  const std::vector<ItemCount> extras = {{"声望令", "10"}, {"祝福油", "1"}};
  EXPECT_EQ(extras_text(extras), "声望令x10,祝福油x1");
  // extras_text writes the count even when it is 1, so its text can be parsed back into an equal
  // list.
  EXPECT_EQ(parse_extra_rewards(extras_text(extras)), extras);
  // Materials are joined with +, unlike the comma list that parse_extra_rewards reads.
  EXPECT_EQ(materials_text(default_compose_recipes()[3].materials), "裁决之杖x2+黑铁矿x10+金刚石x5");
}

TEST(EquipmentForm, PickerAndStartingRecords) {
  EXPECT_EQ(batch_recycle_record("井中月"), (RecycleRecord{"井中月", "10000", "10", "1", "10", "200", "", "0"}));
  EXPECT_EQ(batch_compose_recipe("井中月"),
            (ComposeRecipe{"井中月", {{"黑铁矿", "1"}}, "10000", "10", "1", "80", "0", "无", {}}));
  AutoRecycleRecord a = new_auto_record("木剑");
  // The cast compares just the recycle fields, so auto_flag needs its own check.
  EXPECT_EQ(static_cast<const RecycleRecord&>(a), batch_recycle_record("木剑"));
  EXPECT_EQ(a.auto_flag, "1");
  auto start = default_auto_records();
  ASSERT_EQ(start.size(), 4u);
  EXPECT_EQ(static_cast<const RecycleRecord&>(start[3]), default_recycle_records()[3]);
}

// The loop runs every case inside one test, so the label tells which request failed.
struct RequestCase {
  std::string what;
  std::string json;
  std::string error;  // "" when it succeeds
};

// A refusal comes back as ok false with a message. Rows and values are counted from 1 in it: the
// null at index 5 is reported as value 6.
TEST(EquipmentRequest, ShapesAndRefusals) {
  // Amounts pass two checks in order. A rate of 1e30 fails the general integer range and gets that
  // message, while 101 passes it and fails the limit of 100.
  const std::vector<RequestCase> cases = {
      {"not an object", "[1]", "请求应为 JSON 对象"},
      {"unknown kind", R"({"kind": "sell"})", "未知装备类型"},
      {"no kind", R"({"items": []})", "未知装备类型"},
      {"items not a list", R"({"kind": "recycle", "items": {}})", "items 应为数组"},
      {"short recycle row", R"({"kind": "recycle", "items": [["裁决之杖", 1, 2]]})",
       "items 第 1 行只有 3 个值，装备回收每行需要 8 个值（装备名、金币、元宝、金刚石、声望、经验、额外物品、数量）"},
      {"row not a list", R"({"kind": "compose", "items": ["裁决之杖"]})", "items 第 1 行应为数组"},
      {"value not text", R"({"kind": "auto", "items": [["a", 1, 2, 3, 4, null]]})",
       "items 第 1 行第 6 个值应为文本或数字"},
      {"enabled not a flag", R"({"kind": "auto", "enabled": "yes"})", "enabled 应为 true 或 false"},
      {"bad auto flag", R"({"kind": "auto", "items": [["a", 1, 2, 3, 4, 5, "", 0, "是"]]})",
       "items 第 1 行的自动回收标记应为 \"1\" 或 \"0\""},
      {"empty recycle list", R"({"kind": "recycle"})", ""},
      // Names go into script lines as one word; amounts are the engines' whole numbers.
      {"line break in an item name", R"({"kind": "recycle", "items": [["裁决\n[@main]", 1, 0, 0, 0, 0, "", 0]]})",
       "items 第 1 行的装备名不能含空白、换行或控制字符：裁决\n[@main]"},
      {"space in an item name", R"({"kind": "recycle", "items": [["裁决 之杖", 1, 0, 0, 0, 0, "", 0]]})",
       "items 第 1 行的装备名不能含空白、换行或控制字符：裁决 之杖"},
      {"ideographic space in an extra item", R"({"kind": "recycle", "items": [["裁决之杖", 1, 0, 0, 0, 0, "声望\u3000令", 1]]})",
       "items 第 1 行的额外物品不能含空白、换行或控制字符：声望\u3000令"},
      {"control character in the NPC name", R"({"kind": "recycle", "npc": "回收\u0007商人"})",
       "NPC名称不能含空白、换行或控制字符：回收\x07商人"},
      {"empty material", R"({"kind": "compose", "items": [["屠龙刀", "x", 0, 0, 0, 50, 0, "无"]]})",
       "items 第 1 行的材料或奖励的物品名不能为空"},
      {"quality outside the list", R"({"kind": "auto", "quality": "至尊"})",
       "品质应为普通、优秀、稀有、史诗、传说、神话、神器之一：至尊"},
      {"value beyond the engines' integers", R"({"kind": "recycle", "items": [["裁决之杖", 1e19, 0, 0, 0, 0, "", 0]]})",
       "items 第 1 行的金币应为 0 到 2147483647 之间的整数：1e+19"},
      {"value just beyond", R"({"kind": "auto", "items": [["裁决之杖", 0, "2147483648", 0, 0, 0]]})",
       "items 第 1 行的元宝应为 0 到 2147483647 之间的整数：2147483648"},
      {"fraction", R"({"kind": "recycle", "items": [["裁决之杖", 0, 0, 0, 0, 1.5, "", 0]]})",
       "items 第 1 行的经验应为 0 到 2147483647 之间的整数：1.5"},
      {"negative", R"({"kind": "recycle", "items": [["裁决之杖", "-5", 0, 0, 0, 0, "", 0]]})",
       "items 第 1 行的金币应为 0 到 2147483647 之间的整数：-5"},
      {"rate beyond 100", R"({"kind": "compose", "items": [["屠龙刀", "", 0, 0, 0, 1e30, 0, "无"]]})",
       "items 第 1 行的成功率应为 0 到 2147483647 之间的整数：1e+30"},
      {"rate of 101", R"({"kind": "compose", "items": [["屠龙刀", "", 0, 0, 0, 101, 0, "无"]]})",
       "items 第 1 行的成功率应为 0 到 100 之间的整数：101"},
      {"largest value", R"({"kind": "recycle", "items": [["裁决之杖", 2147483647, 0, 0, 0, 0, "", 0]]})", ""},
  };
  for (const auto& c : cases) {
    EquipmentScript s = generate_equipment_request(Json::parse(c.json));
    // Success is tied to an empty message, so a request that succeeds must leave msg empty as
    // well.
    EXPECT_EQ(s.ok, c.error.empty()) << c.what;
    EXPECT_EQ(s.msg, c.error) << c.what;
  }
}

// The expected scripts come from calling the generators directly. This test therefore covers only
// the step from JSON to records; the script text itself is checked in the generators' own tests.
TEST(EquipmentRequest, RowsBecomeTheGeneratorsInputs) {
  EquipmentScript r = generate_equipment_request(Json::parse(
      R"({"kind": "recycle", "npc": "回收商人", "items": [["裁决之杖", 50000.0, "100", 5, 50, "+1000", "声望令", 2]]})"));
  ASSERT_TRUE(r.ok) << r.msg;
  // Whole numbers are written without a fraction or a sign.
  EXPECT_EQ(r.script, _gen_recycle_script("回收商人", {{"裁决之杖", "50000", "100", "5", "50", "1000", "声望令", "2"}}));

  EquipmentScript c = generate_equipment_request(Json::parse(
      R"({"kind": "compose", "items": [["屠龙刀", "裁决之杖x2, 黑铁矿X10,,金刚石", 500000, 500, 20, 30, 40, "战士", "声望令x10,祝福油X2"]]})"));
  ASSERT_TRUE(c.ok) << c.msg;
  // A capital X separates name and count in materials but not in extra rewards: 黑铁矿X10 becomes ten
  // 黑铁矿, while 祝福油X2 stays a name with count 1. The empty entry between the two commas is dropped.
  ComposeRecipe want{"屠龙刀", {{"裁决之杖", "2"}, {"黑铁矿", "10"}, {"金刚石", "1"}}, "500000", "500", "20", "30",
                     "40", "战士", {{"声望令", "10"}, {"祝福油X2", "1"}}};
  // The request names no NPC, so the generator is given "NPC".
  EXPECT_EQ(c.script, _gen_compose_script("NPC", {want}));

  EquipmentScript a = generate_equipment_request(Json::parse(
      R"({"kind": "auto", "npc": "自动", "quality": "史诗", "reward": "DIAMOND", "enabled": false,
          "items": [["裁决之杖", 1, 2, 3, 4, 5], ["木剑", 1, 2, 3, 4, 5, "", "", "0"]]})"));
  ASSERT_TRUE(a.ok) << a.msg;
  // This record keeps the flag a new AutoRecycleRecord starts with; a row that stops after six
  // values must lead to the same script.
  AutoRecycleRecord one;
  static_cast<RecycleRecord&>(one) = {"裁决之杖", "1", "2", "3", "4", "5", "", "0"};
  AutoRecycleRecord two;
  // Assigning through the base reference fills the recycle fields and leaves auto_flag alone. The
  // empty count in the JSON row arrives here as 0.
  static_cast<RecycleRecord&>(two) = {"木剑", "1", "2", "3", "4", "5", "", "0"};
  two.auto_flag = "0";
  EXPECT_EQ(a.script, _gen_auto_script("自动", "史诗", "DIAMOND", false, {one, two}));
  // With nothing but the kind given, the request uses quality 稀有, reward GOLD, enabled on and an
  // empty list.
  EquipmentScript defaults = generate_equipment_request(Json::parse(R"({"kind": "auto"})"));
  EXPECT_EQ(defaults.script, _gen_auto_script("NPC", "稀有", "GOLD", true, {}));
}

}  // namespace
}  // namespace lzk
