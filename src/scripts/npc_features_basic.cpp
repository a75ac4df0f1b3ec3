// Teleporters and the everyday service NPCs.
#include "scripts/npc_feature.h"
#include "scripts/npc_generators.h"

namespace lzk {

// MAPMOVE with a map and no place puts the player anywhere on the map, as
// dreamHeroK__Mir200/Market_Def/一大陆传送/奴隶洞穴-3.txt line 41 does
// (`MAPMOVE 奴隶洞穴一层`).
std::string _gen_random_tp(std::string_view npc_name, std::string_view map_name) {
  static const FeatureTpl tpl{
      .intro = {"我可以把你随机传送到地图{map_name}的任意位置。",
                "每次传送收费5000金币，目标地图：{map_name}。"},
      .menu = MenuStyle::OneLine,
      .sections = {{"go", "开始随机传送", {"pay 5000", "MAPMOVE {map_name}", "tell 随机传送成功！"}}},
  };
  return build_script(tpl, {{"npc_name", std::string(npc_name)}, {"map_name", std::string(map_name)}});
}

std::string _gen_recall_scroll(std::string_view item_name) {
  // The whole script is one page: no menu and no exit section.
  static const FeatureTpl tpl{
      .main_blocks = {"needs {item_name} 1", "TAKE {item_name} 1", "MAPMOVE 0 330 270",
                      "tell 回城成功！", "fail 你没有{item_name}！"},
      .exit_section = false,
  };
  return build_script(tpl, {{"item_name", std::string(item_name)}});
}

std::string _gen_team_tp(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"队长可以在这里把全队传送到盟重省。", "每次传送收费20000金币。"},
      .menu = MenuStyle::OneLine,
      .sections = {{"go", "传送全队到盟重",
                    {"pay 20000", "announce 队长<$USERNAME>使用了全队传送！", "MAPMOVE 3 330 330"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_shop_npc(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"本店出售各种药水和卷轴，童叟无欺。"},
      .menu = MenuStyle::List,
      .list_title = "商品列表",
      .list_link = "<{0}({1})/@buy_{i}>",
      .rows = {{"超级金创药", "5000", "10"},
               {"超级魔法药", "5000", "10"},
               {"随机传送卷", "2000", "5"},
               {"回城卷", "1000", "5"},
               {"攻击药水", "20000", "1"},
               {"魔法药水", "20000", "1"}},
      .sections = {{"buy_{i}", "", {"pay {1}", "fail 金币不足！", "GIVE {0} {2}", "tell 购买成功！获得{0}x{2}"}, true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_repair_npc(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"普通修理会降低装备的持久上限。", "特殊修理不掉持久上限，但收费更高。"},
      .sections = {{"repair_all", "修理全部装备", {"pay 10000", "REPAIRALL", "tell 全部装备修理完成！"}},
                   {"repair_special", "特殊修理不掉上限", {"pay 50000", "tell 特殊修理完成！"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_storage_npc(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"我替你保管物品，存取一律免费。"},
      // The storage itself is the engines' merchant page @storage.
      .sections = {{"open", "打开仓库", {"say 仓库已打开", "link <打开仓库/@storage>"}},
                   {"deposit", "存入物品", {"say 打开仓库后，把要存放的物品拖进仓库格子即可。"}},
                   {"withdraw", "取出物品", {"say 打开仓库后，把要取出的物品拖回背包即可。"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_skill_npc(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"战士、法师、道士的技能都可以在我这里学习。", "当前职业：<$JOB>"},
      .menu = MenuStyle::List,
      .list_title = "技能列表",
      .list_link = "<{0}({2})/@skill_{i}>",
      // CHECKJOB takes the job's Chinese name (`checkjob 战士`,
      // cjlaaa__Mir2-GeeM2/market_def/2Bichon_street_blacksmith_stall-0.txt line 85).
      .rows = {{"烈火剑法", "战士", "50000"},
               {"冰咆哮", "法师", "50000"},
               {"召唤神兽", "道士", "80000"},
               {"魔法盾", "法师", "60000"},
               {"刺杀剑术", "战士", "30000"}},
      .sections = {{"skill_{i}", "",
                    {"if CHECKJOB {1}", "pay {2}", "fail 职业不符或金币不足！", "ADDSKILL {0} 3", "tell 学会了{0}！"},
                    true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_change_job(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"转职需要1000000金币，转职后请重新学习技能。", "当前职业：<$JOB>"},
      .rows = {{"warrior", "战士"}, {"wizard", "法师"}, {"taoist", "道士"}},
      // None of the servers' scripts changes a job: the command differs by
      // engine, so the script marks where it goes and takes nothing until the
      // operator writes it in.
      .sections = {{"job_{0}", "转为{1}",
                    {"; 转职命令因引擎而异：在下一段写入本引擎的转职命令后，删去这一段",
                     "MESSAGEBOX 转职功能尚未开放", "BREAK", "next", "pay 1000000",
                     "; 在此写入本引擎的转职命令（转为{1}）", "announce 玩家<$USERNAME>转职为{1}！"},
                    true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_marry(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"有情人终成眷属，我为你们主持婚礼。", "结婚需要500000金币，离婚需要100000金币。"},
      .sections = {{"marry", "我要结婚",
                    {"pay 500000", "announce 恭喜玩家<$USERNAME>结婚了！", "say 恭喜你们喜结良缘！",
                     "say 祝你们白头偕老，永结同心！", "link <离开/@exit>"}},
                   {"divorce", "我要离婚", {"pay 100000", "tell 你已离婚"}},
                   {"status", "查询婚姻状态", {"say 你的婚姻状态：已婚"}}},
  };
  return npc_script(tpl, npc_name);
}

}  // namespace lzk
