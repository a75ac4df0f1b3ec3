// Equipment services: identify, strengthen, inlay, enchant, refine and the rest.
#include "scripts/npc_feature.h"
#include "scripts/npc_generators.h"

namespace lzk {

// Builds the scripts of the equipment service NPCs from tables of page text and script steps. Each
// generator keeps its table in a function static and passes it with the NPC name to npc_script,
// which fills in the placeholders through build_script and returns the script text. Where the
// player picks from a list, the row's cells fill {0}, {1} and so on in both link and section, and
// {i} ties the two together. The other services name their sections directly. The generators share
// no state, so they can be called in any order.
std::string _gen_identify(std::string_view npc_name) {
  // The table is built on the first call and reused by later ones, so it must hold nothing that
  // depends on npc_name; a name written into it would stay that of the first caller.
  static const FeatureTpl tpl{
      .intro = {"把未鉴定的装备拿在手中，", "每次鉴定收费50000金币。"},
      .menu = MenuStyle::OneLine,
      .sections = {{"identify", "鉴定装备",
                    {"pay 50000", "roll 3", "tell 鉴定成功！获得极品属性！", "roll 3", "tell 鉴定成功！属性一般。", "rest",
                     "tell 鉴定失败..."}}},
  };
  return npc_script(tpl, npc_name);
}

// One point of attack on the weapon (body slot 1, attribute 2), written as the
// attribute NPC of mirbeta__MirServer/Market_Def/功能NPC/属性-H106.TXT does
// (line 216, `UPGRADEITEMEX 8 4 120 1 0`).
std::string _gen_equip_strengthen(std::string_view npc_name) {
  // The materials line stands above the roll, so ore and gold are gone before the outcome is
  // known, as the failure text tells the player. The 5 and the 100000 are repeated in the intro
  // and must change with it.
  static const FeatureTpl tpl{
      .intro = {"把要强化的武器拿在手中，", "每次强化需要5个黑铁矿和100000金币。"},
      .menu = MenuStyle::OneLine,
      .sections = {{"strengthen", "强化武器",
                    {"materials 黑铁矿 5 100000", "roll 2", "UPGRADEITEMEX 1 2 120 1 0", "tell 强化成功！武器攻击+1！", "rest",
                     "tell 强化失败，材料和金币都没了..."}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_gem_inlay(std::string_view npc_name) {
  // Cell 0 is both the link text and the item the materials line asks for, so it has to be the
  // exact item name. Cell 1 is only shown.
  static const FeatureTpl tpl{
      .intro = {"镶嵌宝石可以提升装备属性，", "每次镶嵌需要1颗宝石和50000金币。"},
      .menu = MenuStyle::List,
      .list_title = "宝石列表",
      .list_link = "<{0}({1})/@gem_{i}>",
      .rows = {{"攻击宝石", "+5攻击"}, {"魔法宝石", "+5魔法"}, {"道术宝石", "+5道术"}, {"生命宝石", "+50HP"}},
      .sections = {{"gem_{i}", "", {"materials {0} 1 50000", "tell {0}镶嵌成功！"}, true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_equip_enchant(std::string_view npc_name) {
  // BREAK stands ahead of pay, so while the first block is in place the player sees the notice and
  // loses no gold. For the row 火 the operator's reminder reads 火属性强化, from cell 1, while link and
  // messages use cell 0.
  static const FeatureTpl tpl{
      .intro = {"为装备附加元素属性，效果持续1小时。", "每次附魔需要200000金币。"},
      .menu = MenuStyle::List,
      .list_title = "附魔类型",
      .list_link = "<{0}属性附魔/@enchant_{i}>",
      .rows = {{"火", "火属性强化"}, {"冰", "冰属性强化"}, {"雷", "雷属性强化"}, {"毒", "毒属性强化"}},
      .sections = {{"enchant_{i}", "",
                    {"; 附魔命令因引擎而异：在下面成功的一段写入本引擎的附魔命令后，删去这一段",
                     "MESSAGEBOX 附魔功能尚未开放", "BREAK", "next", "pay 200000", "roll 2",
                     "; 在此写入本引擎的附魔命令（{1}，3600秒）", "tell {0}属性附魔成功！", "rest", "tell 附魔失败..."},
                    true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_equip_refine(std::string_view npc_name) {
  // The two rolls run from the best result down, and rest covers whatever neither took, so each
  // paid attempt ends in a message.
  static const FeatureTpl tpl{
      .intro = {"洗练可以重新随机装备的附加属性。", "每次洗练需要5个洗练石和100000金币。"},
      .sections = {{"refine", "洗练装备",
                    {"materials 洗练石 5 100000", "roll 3", "tell 洗练成功！获得极品属性！", "roll 3",
                     "tell 洗练成功！属性一般。", "rest", "tell 洗练成功！属性较差。"}},
                   {"attr", "查看洗练属性", {"info 洗练属性", "say 攻击：+0", "say 防御：+0", "say 生命：+0"}},
                   {"lock", "锁定属性", {"pay 50000", "tell 属性锁定成功！下次洗练该属性不变！"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_equip_inherit(std::string_view npc_name) {
  // The price of 500000 is written three times, in the intro, the pay line and rule 5; change them
  // together.
  static const FeatureTpl tpl{
      .intro = {"新装备可以继承旧装备的强化等级。", "每次继承需要500000金币。"},
      .sections = {{"inherit", "装备继承", {"pay 500000", "tell 装备继承成功！强化等级已转移！"}},
                   {"rule", "查看继承规则",
                    {"info 继承规则", "say 1. 旧装备的强化等级转移到新装备", "say 2. 新旧装备必须是同一部位",
                     "say 3. 新装备等级不能低于旧装备", "say 4. 继承后旧装备强化等级清零", "say 5. 每次继承收取500000金币",
                     "say 6. 继承必定成功"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_equip_star(std::string_view npc_name) {
  // The rate is only shown: every star rolls the same RANDOM 2.
  static const FeatureTpl tpl{
      .intro = {"装备升星可以大幅提升属性，", "星级越高，成功率越低。"},
      .menu = MenuStyle::List,
      .list_title = "升星列表",
      .list_link = "<{0}({1}金币,成功率{2})/@star_{i}>",
      .rows = {{"1星", "10000", "100%"},
               {"2星", "30000", "80%"},
               {"3星", "50000", "60%"},
               {"4星", "100000", "50%"},
               {"5星", "200000", "40%"},
               {"6星", "300000", "30%"},
               {"7星", "500000", "20%"},
               {"8星", "800000", "15%"},
               {"9星", "1000000", "10%"},
               {"10星", "2000000", "5%"}},
      .sections = {{"star_{i}", "",
                    {"pay {1}", "fail 金币不足！", "roll 2", "tell 升星成功！装备达到{0}！", "rest", "tell 升星失败..."},
                    true}},
  };
  // Cell 1 is both the price shown and the price charged: 3星 is listed at 50000金币 and its section
  // runs pay 50000.
  return npc_script(tpl, npc_name);
}

std::string _gen_equip_breakthrough(std::string_view npc_name) {
  // The 50% in rule 2 restates roll 2, and rule 1 restates the materials line, so an edit to
  // either step has to reach the rules page as well.
  static const FeatureTpl tpl{
      .intro = {"装备突破可以提升等级上限，", "每次突破需要10个突破石和1000000金币。"},
      .sections = {{"break", "装备突破",
                    {"materials 突破石 10 1000000", "roll 2", "tell 突破成功！装备等级上限+10！", "rest", "tell 突破失败..."}},
                   {"rule", "查看突破规则",
                    {"info 突破规则", "say 1. 每次突破消耗10个突破石和1000000金币", "say 2. 突破成功率50%",
                     "say 3. 成功后装备等级上限+10", "say 4. 失败时材料不返还"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_equip_awaken(std::string_view npc_name) {
  // The grades are tried from the highest down, S, then A, with B left to rest; a new grade
  // belongs above the ones it outranks.
  static const FeatureTpl tpl{
      .intro = {"觉醒可以激发装备的潜在力量，", "觉醒品质从低到高：B、A、S、SS、SSS。"},
      .sections = {{"awaken", "装备觉醒",
                    {"materials 觉醒石 5 500000", "roll 3", "tell 觉醒成功！获得S级觉醒属性！", "roll 3",
                     "tell 觉醒成功！获得A级觉醒属性！", "rest", "tell 觉醒成功！获得B级觉醒属性！"}},
                   {"attr", "查看觉醒属性", {"info 觉醒属性", "say 觉醒品质：无", "say 觉醒属性：无"}},
                   {"rule", "觉醒规则",
                    {"info 觉醒规则", "say 1. 每次觉醒消耗5个觉醒石和500000金币",
                     "say 2. 觉醒品质从低到高：B、A、S、SS、SSS", "say 3. 再次觉醒会覆盖原有觉醒属性"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_equip_glamour(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"幻化可以改变武器外观，属性不变。", "每次幻化需要300000金币。"},
      .sections = {{"glamour", "装备幻化", {"pay 300000", "tell 幻化成功！装备外观已改变！"}},
                   {"list", "幻化外观列表",
                    {"info 幻化外观", "say 1. 屠龙刀外观：500000金币", "say 2. 裁决之杖外观：400000金币",
                     "say 3. 骨玉权杖外观：400000金币", "say 4. 龙纹剑外观：400000金币", "say 5. 开天斧外观：800000金币",
                     "say 6. 镇天剑外观：800000金币", "say 7. 玄天杖外观：800000金币"}},
                   {"my", "我的幻化", {"info 我的幻化", "say 当前外观：默认", "say 已拥有外观：无"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_equip_transfer(std::string_view npc_name) {
  // The fee of 800000 appears in the intro, the pay line and rule 3, which must agree.
  static const FeatureTpl tpl{
      .intro = {"装备转移可以把一件装备的属性转移到另一件上。", "每次转移需要800000金币。"},
      .sections = {{"transfer", "装备转移", {"pay 800000", "tell 装备转移成功！属性已转移！"}},
                   {"rule", "转移规则",
                    {"info 转移规则", "say 1. 两件装备必须是同一部位", "say 2. 转移后原装备属性清零",
                     "say 3. 每次转移收取800000金币"}}},
  };
  return npc_script(tpl, npc_name);
}

}  // namespace lzk
