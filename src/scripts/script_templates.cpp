/*
 * Holds the table of fill-in script templates and turns an entry plus the operator's values into
 * script text. An entry pairs a parameter list with a body function. The body is a declarative
 * FeatureTpl rendered by build_script, a generator that takes the NPC name alone, or a small
 * function that picks its own arguments. Generation first passes through template_values, which
 * fills in the defaults, so bodies look their keys up without defaults of their own. The
 * descriptions and the table are constants built once at start-up, and the table refers to the
 * descriptions above it.
 */
#include "scripts/script_templates.h"

#include "items/equipment_defaults.h"
#include "items/equipment_scripts.h"
#include "scripts/npc_generators.h"

namespace lzk {
namespace {

using Body = std::function<std::string(const ScriptParams&)>;

// Looks a key up without inserting it, which operator[] could not do on a const map. A missing key
// gives an empty string rather than an error, so a misspelt key shows up as a gap in the script.
// The result is a copy the caller owns.
std::string value(const ScriptParams& p, std::string_view key) {
  auto it = p.find(key);
  return it == p.end() ? std::string() : it->second;
}

// Parameter list for entries that ask for nothing but a name. The key has to stay npc_name because
// by_npc and the lambdas in the table look the value up under that spelling; def is what the
// operator gets when no name is given.
std::vector<TemplateParam> npc(std::string def) { return {{"npc_name", "NPC名称", std::move(def)}}; }

// Adapts a plain generator function to the body signature, so an entry can name the function
// directly. The generator sees the NPC name alone; other keys in the map are dropped here.
Body by_npc(std::string (*gen)(std::string_view)) {
  // The generator's view points into the temporary string that value returns. It lives until the
  // call has finished, so a generator may read the name and build its result from it but must not
  // keep the view.
  return [gen](const ScriptParams& p) { return gen(value(p, "npc_name")); };
}

// Makes a body out of a template description. The description is captured by reference, not
// copied, so it has to outlive the registry: pass one of the namespace-level constants above, not
// a local or a temporary, or the body would later read a destroyed object.
Body written(const FeatureTpl& tpl) {
  return [&tpl](const ScriptParams& p) { return build_script(tpl, p); };
}

// The bodies written out for the registry alone.

const FeatureTpl kSingleTeleport{
    .greeting = "你好，我是{npc_name}。",
    .intro = {"我可以送你去想去的地方。"},
    .menu = MenuStyle::OneLine,
    .sections = {{"go", "现在出发",
                  {"pay {gold_cost}", "MAPMOVE {map_name} {map_x} {map_y}", "tell 传送成功！",
                   "fail 你的金币不足，需要{gold_cost}金币！"}}},
};

// The two destinations have their own numbered keys for name, map and coordinates and share
// {gold_cost}. With the registry defaults, go1 leads to map 3 at 330 330 and go2 to map 0 at 330
// 270, for 500 gold either way. A third destination needs a section here and its four keys in the
// registry entry, since the spelling of the placeholders is what ties the two together.
const FeatureTpl kMultiTeleport{
    .greeting = "欢迎来到{npc_name}，我可以送你去以下地方：",
    .sections = {{"go1", "前往{loc1}", {"pay {gold_cost}", "MAPMOVE {map1} {x1} {y1}", "tell 已传送到{loc1}！", "fail 金币不足！"}},
                 {"go2", "前往{loc2}", {"pay {gold_cost}", "MAPMOVE {map2} {x2} {y2}", "tell 已传送到{loc2}！", "fail 金币不足！"}}},
};

// The NPC name is offered but the old man never says it.
const FeatureTpl kBranchDialog{
    .greeting = "年轻人，你来了。",
    .intro = {"我在这里等了很久了。", "你想知道些什么？"},
    .exit_caption = "{branch3}",
    .sections = {{"b1", "{branch1}",
                  {"dialog", "say 那是很久很久以前的事了...", "say 这片大陆曾经和平繁荣。", "say 直到那一天...",
                   "link <继续/@main>"}},
                 {"b2", "{branch2}", {"dialog", "say 我这里有些好东西。", "say 不过需要你付出一些代价。", "link <看看/@main>"}}},
};

// The path of the sign-in list is written three times: in the check, in the line that adds the
// player, and in daily_lists. Change them together, or the check would read a list that signing in
// does not fill. The check and its BREAK stand before the reward lines, and the name is added
// before the reward is given.
const FeatureTpl kDailySign{
    .greeting = "欢迎来到每日签到！",
    .intro = {"每天签到可领取丰厚奖励。"},
    .menu = MenuStyle::OneLine,
    .sections = {{"sign", "立即签到",
                  {"if CHECKNAMELIST ..\\QuestDiary\\sign\\sign.txt", "MESSAGEBOX 你今天已经签到过了，明天再来吧！", "BREAK",
                   "next", "ADDNAMELIST ..\\QuestDiary\\sign\\sign.txt", "gold {reward_gold}",
                   "GIVE {reward_item} {reward_count}",
                   "tell 签到成功！获得{reward_gold}金币和{reward_count}个{reward_item}！", "say 签到成功！",
                   "say 奖励：{reward_gold}金币 + {reward_count}个{reward_item}", "say 明天记得再来哦！",
                   "link <离开/@exit>"}}},
    .daily_lists = {"..\\QuestDiary\\sign\\sign.txt"},
};

// item3 is offered but the third prize is always the 10000 gold consolation.
const FeatureTpl kLottery{
    .greeting = "欢迎来到幸运抽奖！",
    .intro = {"每次消耗{cost_gold}金币，有机会获得极品装备！"},
    .menu = MenuStyle::OneLine,
    .sections = {{"draw", "开始抽奖",
                  {"pay {cost_gold}", "roll {rate1}", "GIVE {item1} 1",
                   "announce 恭喜玩家<$USERNAME>在抽奖中获得{item1}！", "roll {rate2}", "GIVE {item2} 1",
                   "tell 恭喜获得{item2}！", "roll {rate3}", "gold 10000", "tell 很遗憾，只获得10000金币安慰奖！", "rest",
                   "tell 很遗憾，什么都没抽到..."}}},
};

// Progress is kept in two name lists. Accepting adds the player to doing.txt; submitting removes
// the name there and adds it to done.txt. The main page tests done first, then doing, and offers
// the quest in its last block, so the order of the blocks decides what a player sees. The sections
// have empty captions and are reached through the links /@accept and /@submit written in
// main_blocks, so renaming a label means changing its link too. With the defaults, submitting
// takes 10 野猪牙 and gives 50000 gold and 100000 experience.
const FeatureTpl kSimpleQuest{
    .sections = {{"accept", "",
                  {"ADDNAMELIST ..\\QuestDiary\\task\\doing.txt", "tell 任务已接受：收集{task_count}个{task_item}",
                   "say 任务已接受！", "say 去收集{task_count}个{task_item}吧。", "link <离开/@exit>"}},
                 {"submit", "",
                  {"needs {task_item} {task_count}", "TAKE {task_item} {task_count}",
                   "DELNAMELIST ..\\QuestDiary\\task\\doing.txt", "ADDNAMELIST ..\\QuestDiary\\task\\done.txt",
                   "gold {reward_gold}", "CHANGEEXP + {reward_exp}",
                   "tell 任务完成！获得{reward_gold}金币和{reward_exp}经验！", "say 干得漂亮！", "say 这是你的奖励：",
                   "say {reward_gold}金币 + {reward_exp}经验", "link <离开/@exit>",
                   "fail 你还没有收集够{task_count}个{task_item}！"}}},
    .main_blocks = {"if CHECKNAMELIST ..\\QuestDiary\\task\\done.txt", "say 你已经完成过这个任务了。",
                    "link <离开/@exit>", "endbreak",
                    "next", "if CHECKNAMELIST ..\\QuestDiary\\task\\doing.txt", "say 任务进行中...",
                    "say 收集{task_count}个{task_item}后回来找我。", "link <交付任务/@submit>  <离开/@exit>", "endbreak",
                    "next", "say 年轻人，我有个任务给你。", "say 去收集{task_count}个{task_item}，完成后有重赏！",
                    "link <接受任务/@accept>  <离开/@exit>"},
};

// One point of attack on the weapon: the command as the attribute NPC of
// mirbeta__MirServer/Market_Def/功能NPC/属性-H106.TXT writes it (line 216,
// `UPGRADEITEMEX 8 4 120 1 0`: body slot, attribute 2 attack, a rate above 100
// that always succeeds, one point, the item never breaks); slot 1 is the weapon.
constexpr std::string_view kWeaponAttackUp = "UPGRADEITEMEX 1 2 120 1 0";

// max_level is offered but every upgrade is one level.
const FeatureTpl kEquipUpgrade{
    .greeting = "我是{npc_name}，精通装备锻造。",
    .intro = {"我可以帮你升级武器，但需要材料和金币。"},
    .menu = MenuStyle::OneLine,
    .sections = {{"upgrade", "升级武器",
                  {"needs {material} {material_count}", "say 请把要升级的武器拿在手中。",
                   "say 升级需要{material_count}个{material}和{gold_cost}金币。",
                   "link <确认升级/@do_upgrade>  <取消/@main>", "fail 你没有{material_count}个{material}！"}},
                 {"do_upgrade", "",
                  {"materials {material} {material_count} {gold_cost}", "roll 2", kWeaponAttackUp, "tell 升级成功！武器攻击+1！", "rest", "tell 升级失败，材料和金币都没了...",
                   "fail 金币不足或武器已损坏！"}}},
};

// The one template here whose main label is itself a parameter: main_label takes {label}, which
// the registry defaults to main. The two options are placeholders for the operator to replace and
// do no more than show a message.
const FeatureTpl kBlank{
    .greeting = "你好，欢迎使用脚本编辑器。",
    .intro = {"在这里编写你的脚本内容。"},
    .menu = MenuStyle::OneLine,
    .sections = {{"label1", "选项1", {"tell 你点击了选项1", "BREAK"}},
                 {"label2", "选项2", {"tell 你点击了选项2", "BREAK"}}},
    .main_label = "{label}",
};

// The example items are recycled for real: each one the player carries is
// taken and paid for in its own block; {pay} is the paying command of the
// chosen reward type.
const FeatureTpl kAutoRecycle{
    .greeting = "欢迎使用{npc_name}！",
    .intro = {"自动回收背包中品质≥{min_quality}的装备。", "", "回收规则：", "- 品质≥{min_quality}的装备自动回收",
              "- 白色装备不回收", "- 回收奖励自动发放", ""},
    .sections = {{"auto_rec", "开始自动回收",
                  {"needs 裁决之杖 1", "TAKE 裁决之杖 1", "{pay} 50000", "tell 已回收：裁决之杖 x1 (+50000)", "next",
                   "needs 骨玉权杖 2", "TAKE 骨玉权杖 2", "{pay} 80000", "tell 已回收：骨玉权杖 x2 (+80000)", "next",
                   "needs 龙纹剑 1", "TAKE 龙纹剑 1", "{pay} 35000", "tell 已回收：龙纹剑 x1 (+35000)", "next",
                   "say 自动回收开始...", "say", "say ===== 回收结果 =====", "say （以下为示例回收逻辑，",
                   "say 请根据你的引擎调整装备检测方式）", "say", "say 已回收：裁决之杖 x1 (+50000)",
                   "say 已回收：骨玉权杖 x2 (+80000)", "say 已回收：龙纹剑 x1 (+35000)", "say ======================",
                   "say 合计获得：165000{reward_type}", "say", "say <再次回收/@auto_rec>"}},
                 {"rec_log", "查看回收记录",
                  {"info 回收记录", "say 今日回收装备：12件", "say 今日获得奖励：580000{reward_type}",
                   "say 累计回收装备：156件", "say 累计获得奖励：8,560,000{reward_type}"}}},
};

// Gold is an item of its own (GIVE 金币 n, as in dreamHeroK__Mir200/Market_Def/
// 一大陆功能/会员赞助-3.txt line 112); 元宝 is GAMEGOLD (`GAMEGOLD + 5000`).
std::string auto_recycle_body(const ScriptParams& p) {
  // The extra key goes into a copy because the caller's map is const. The prices 50000, 80000 and
  // 35000 are written in the template, and so is their sum, 165000, in the closing text; changing
  // a price means changing the messages and that sum as well.
  ScriptParams values = p;
  // CREDITPOINT has to match exactly; other values, an empty one included, fall back to gold. The
  // template line "{pay} 50000" thus becomes "GAMEGOLD + 50000" or "GIVE 金币 50000". A "pay" value
  // supplied by the caller is overwritten, so the command depends on reward_type alone.
  values["pay"] = value(p, "reward_type") == "CREDITPOINT" ? "GAMEGOLD +" : "GIVE 金币";
  return build_script(kAutoRecycle, values);
}

}  // namespace

// Fields stand in the order category, name, description, parameters, body. The position of an
// entry is its index for generate_template, so inserting or moving one shifts the numbers of those
// after it; append when callers hold indexes. 每日签到 occurs twice: by name the earlier entry,
// written from kDailySign, is found, and the later one is reached by index. Parameter keys must
// match the placeholders or lookups of the body. The table is filled during static initialisation,
// so initialisers in other source files cannot count on it being ready.
const std::vector<ScriptTemplate> SCRIPT_TEMPLATES = {
    {"传送类", "单传送NPC", "点击NPC对话后传送到指定地图",
     {{"npc_name", "NPC名称", "传送员"}, {"map_name", "地图名", "3"}, {"map_x", "X坐标", "330"}, {"map_y", "Y坐标", "330"},
      {"gold_cost", "金币消耗", "1000"}},
     written(kSingleTeleport)},
    {"传送类", "多地点选择传送", "NPC提供多个传送地点供选择",
     {{"npc_name", "NPC名称", "旅行商人"}, {"loc1", "地点1名称", "盟重省"}, {"map1", "地图1", "3"}, {"x1", "X1", "330"},
      {"y1", "Y1", "330"}, {"loc2", "地点2名称", "比奇省"}, {"map2", "地图2", "0"}, {"x2", "X2", "330"}, {"y2", "Y2", "270"},
      {"gold_cost", "金币消耗", "500"}},
     written(kMultiTeleport)},
    {"NPC对话类", "多分支对话NPC", "NPC有多个对话分支选项",
     {{"npc_name", "NPC名称", "老者"}, {"branch1", "分支1文字", "询问往事"}, {"branch2", "分支2文字", "购买物品"},
      {"branch3", "分支3文字", "离开"}},
     written(kBranchDialog)},
    {"活动类", "每日签到", "玩家每天签到领取奖励",
     {{"reward_gold", "奖励金币", "10000"}, {"reward_item", "奖励物品", "超级金创药"}, {"reward_count", "物品数量", "5"}},
     written(kDailySign)},
    {"活动类", "抽奖NPC", "消耗金币随机获得奖励",
     {{"cost_gold", "每次消耗金币", "5000"}, {"item1", "一等奖物品", "屠龙刀"}, {"rate1", "一等奖概率(分母)", "1000"},
      {"item2", "二等奖物品", "裁决之杖"}, {"rate2", "二等奖概率(分母)", "500"}, {"item3", "三等奖物品", "金币"},
      {"rate3", "三等奖概率(分母)", "10"}},
     written(kLottery)},
    {"任务类", "简单任务NPC", "接任务→完成任务→交任务领奖励",
     {{"npc_name", "NPC名称", "任务使者"}, {"task_item", "任务物品", "野猪牙"}, {"task_count", "需要数量", "10"},
      {"reward_gold", "奖励金币", "50000"}, {"reward_exp", "奖励经验", "100000"}},
     written(kSimpleQuest)},
    {"装备类", "装备升级NPC", "消耗材料升级装备等级",
     {{"npc_name", "NPC名称", "锻造大师"}, {"material", "升级材料", "黑铁矿"}, {"material_count", "材料数量", "5"},
      {"gold_cost", "金币消耗", "100000"}, {"max_level", "最大升级等级", "7"}},
     written(kEquipUpgrade)},
    {"基础类", "空白脚本模板", "最基础的脚本结构，自由编写", {{"label", "主标签名", "main"}}, written(kBlank)},
    {"装备类", "装备回收NPC", "NPC回收装备，支持金币/元宝/金刚石/声望/经验/额外物品多种奖励同时发放，含批量回收和回收记录",
     npc("回收商人"),
     [](const ScriptParams& p) { return _gen_recycle_script(value(p, "npc_name"), default_recycle_records()); }},
    {"装备类", "自动回收脚本", "一键自动回收背包中符合条件的装备，支持按品质/等级筛选",
     {{"npc_name", "NPC名称", "自动回收员"}, {"min_quality", "最低回收品质(1-7)", "3"},
      {"reward_type", "奖励类型(GOLD/CREDITPOINT)", "GOLD"}},
     auto_recycle_body},
    {"装备类", "装备合成NPC", "用低级装备+材料+金币+元宝+金刚石合成高级装备，支持成功率/等级限制/职业限制/额外奖励/保底机制",
     npc("合成大师"),
     [](const ScriptParams& p) { return _gen_compose_script(value(p, "npc_name"), default_compose_recipes()); }},
    {"传送类", "随机传送NPC", "随机传送到指定地图的某个位置",
     {{"npc_name", "NPC名称", "随机传送师"}, {"map_name", "地图编号", "3"}},
     [](const ScriptParams& p) { return _gen_random_tp(value(p, "npc_name"), value(p, "map_name")); }},
    {"传送类", "回城卷脚本", "使用回城卷传送回比奇省", {{"item_name", "物品名称", "回城卷"}},
     [](const ScriptParams& p) { return _gen_recall_scroll(value(p, "item_name")); }},
    {"传送类", "组队传送NPC", "队长使用全队一起传送", npc("组队传送员"), by_npc(_gen_team_tp)},
    {"NPC功能类", "商店NPC", "买卖药水/卷轴/药水等商品", npc("杂货商人"), by_npc(_gen_shop_npc)},
    {"NPC功能类", "修理NPC", "修理全部装备或特殊修理", npc("修理匠"), by_npc(_gen_repair_npc)},
    {"NPC功能类", "仓库NPC", "打开仓库存取物品", npc("仓库管理员"), by_npc(_gen_storage_npc)},
    {"NPC功能类", "技能学习NPC", "分职业学习各种技能", npc("技能大师"), by_npc(_gen_skill_npc)},
    {"NPC功能类", "转职NPC", "战士/法师/道士三职业转换", npc("转职大师"), by_npc(_gen_change_job)},
    {"NPC功能类", "结婚NPC", "结婚/离婚/婚姻状态查询", npc("月老"), by_npc(_gen_marry)},
    {"活动类", "在线时长奖励", "在线30分/1小时/2小时/3小时领取奖励", npc("在线奖励使者"), by_npc(_gen_online_reward)},
    {"活动类", "等级奖励", "30/40/50/60/70级各领一次奖励", npc("等级奖励使者"), by_npc(_gen_level_reward)},
    {"活动类", "首充奖励", "首次充值领取超值大礼包", npc("首充奖励使者"), by_npc(_gen_first_charge)},
    {"活动类", "答题活动", "三题全对获得奖励，每天一次", npc("答题使者"), by_npc(_gen_quiz)},
    {"活动类", "摇钱树财神", "消耗金币摇动，随机获得金币奖励", npc("摇钱树"), by_npc(_gen_money_tree)},
    {"任务类", "连环任务", "多步骤连环任务，完成获得超级奖励", npc("连环任务使者"), by_npc(_gen_chain_quest)},
    {"任务类", "日常任务", "每天可接取一次的日常任务", npc("日常任务使者"), by_npc(_gen_daily_quest)},
    {"装备类", "装备鉴定NPC", "鉴定未鉴定装备，随机获得属性", npc("鉴定大师"), by_npc(_gen_identify)},
    {"装备类", "装备强化NPC", "消耗黑铁矿和金币强化武器", npc("强化大师"), by_npc(_gen_equip_strengthen)},
    {"装备类", "宝石镶嵌NPC", "在装备上镶嵌攻击/魔法/道术/生命宝石", npc("宝石工匠"), by_npc(_gen_gem_inlay)},
    {"装备类", "装备附魔NPC", "为装备附加火/冰/雷/毒属性", npc("附魔大师"), by_npc(_gen_equip_enchant)},
    {"系统功能类", "转生系统NPC", "等级达到要求后转生，获得属性加成", npc("转生使者"), by_npc(_gen_rebirth)},
    {"系统功能类", "爵位称号系统", "消耗金币提升爵位，获得专属称号", npc("爵位管理员"), by_npc(_gen_title)},
    {"系统功能类", "帮派行会管理", "创建/加入/退出行会，查看行会信息", npc("行会管理员"), by_npc(_gen_guild)},
    {"系统功能类", "副本入口NPC", "消耗金币进入各种副本地图", npc("副本传送员"), by_npc(_gen_dungeon)},
    {"系统功能类", "PK值清洗NPC", "消耗金币清洗PK值，消除红名", npc("红名清洗者"), by_npc(_gen_pk_clean)},
    {"系统功能类", "宠物系统", "召唤宠物、宠物升级、宠物技能、查看宠物", npc("宠物管理员"), by_npc(_gen_pet_system)},
    {"系统功能类", "坐骑系统", "召唤坐骑、坐骑升级、坐骑幻化、查看坐骑", npc("坐骑管理员"), by_npc(_gen_mount_system)},
    {"系统功能类", "翅膀系统", "打造翅膀、翅膀升级、翅膀幻化、查看翅膀", npc("翅膀打造师"), by_npc(_gen_wing_system)},
    {"系统功能类", "官职系统", "九品到一品官职晋升，每日领取俸禄", npc("官职管理员"), by_npc(_gen_official_rank)},
    {"系统功能类", "竞技场", "竞技场挑战、排名查看、领取奖励", npc("竞技场管理员"), by_npc(_gen_arena)},
    {"系统功能类", "攻城战", "沙巴克攻城战报名、战况、进入", npc("攻城战使者"), by_npc(_gen_castle_siege)},
    {"活动类", "世界BOSS", "6种世界BOSS信息查看和传送前往", npc("世界BOSS传送员"), by_npc(_gen_world_boss)},
    {"活动类", "限时活动", "双倍经验、双倍掉落、充值返利等限时活动", npc("活动使者"), by_npc(_gen_limited_event)},
    {"活动类", "礼包码兑换", "输入礼包码兑换奖励，查看可兑换礼包", npc("礼包兑换员"), by_npc(_gen_exchange_code)},
    {"活动类", "充值返利", "充值返利活动，查看规则、领取返利、充值记录", npc("返利使者"), by_npc(_gen_recharge_rebate)},
    {"活动类", "月卡系统", "购买月卡享受30天特权，每日领取奖励", npc("月卡管理员"), by_npc(_gen_monthly_card)},
    {"系统功能类", "VIP系统", "VIP1-VIP10等级特权，领取VIP礼包", npc("VIP管理员"), by_npc(_gen_vip_system)},
    {"系统功能类", "师徒系统", "拜师收徒、师徒关系、师徒奖励、解除关系", npc("师徒管理员"), by_npc(_gen_mentor_system)},
    {"系统功能类", "结拜系统", "桃园结义、结拜兄弟、结拜技能、解除结拜", npc("结拜管理员"), by_npc(_gen_sworn_system)},
    {"活动类", "钓鱼系统", "购买鱼竿、钓鱼、鱼获记录、鱼兑换奖励", npc("钓鱼老翁"), by_npc(_gen_fishing)},
    {"活动类", "采矿系统", "购买鹤嘴锄、进入矿洞、矿石兑换", npc("矿洞管理员"), by_npc(_gen_mining)},
    {"系统功能类", "爬塔系统", "10层高塔挑战，层数越高奖励越丰厚", npc("通天塔守卫"), by_npc(_gen_tower_climb)},
    {"活动类", "转盘抽奖", "幸运大转盘，6档奖品随机抽取", npc("幸运转盘"), by_npc(_gen_lottery_wheel)},
    {"活动类", "挖宝系统", "购买藏宝图、查看藏宝图、开始挖宝、挖宝记录", npc("挖宝探险家"), by_npc(_gen_treasure_hunt)},
    {"系统功能类", "拍卖行", "浏览拍卖品、拍卖物品、我的拍卖、领取收益", npc("拍卖师"), by_npc(_gen_auction_house)},
    {"活动类", "个人BOSS", "5种个人BOSS，独享掉落，每日限次", npc("个人BOSS传送员"), by_npc(_gen_personal_boss)},
    {"活动类", "帮派BOSS", "4种帮派BOSS，全帮共享掉落，击杀记录", npc("帮派BOSS管理员"), by_npc(_gen_guild_boss)},
    {"活动类", "等级礼包", "10-80级各等级礼包，达到等级即可领取", npc("等级礼包使者"), by_npc(_gen_level_gift)},
    {"活动类", "成长基金", "购买成长基金，30-80级分6期10倍返还", npc("基金管理员"), by_npc(_gen_growth_fund)},
    {"活动类", "每日签到", "7天连续签到，奖励递增，今日签到", npc("签到使者"), by_npc(_gen_daily_checkin)},
    {"活动类", "累计充值", "6档累计充值奖励，达到金额即可领取", npc("累计充值使者"), by_npc(_gen_cumulative_recharge)},
    {"活动类", "消费返利", "消费金币获得10%返利，查看规则和记录", npc("消费返利使者"), by_npc(_gen_consumption_rebate)},
    {"装备类", "装备洗练", "洗练装备获得极品属性，锁定属性", npc("洗练大师"), by_npc(_gen_equip_refine)},
    {"装备类", "装备继承", "把旧装备强化等级继承到新装备", npc("继承大师"), by_npc(_gen_equip_inherit)},
    {"装备类", "装备升星", "1-10星装备升星，星级越高属性越强", npc("升星大师"), by_npc(_gen_equip_star)},
    {"装备类", "装备突破", "装备突破等级上限，消耗突破石", npc("突破大师"), by_npc(_gen_equip_breakthrough)},
    {"系统功能类", "时装系统", "8种时装购买穿戴，时装加属性", npc("时装设计师"), by_npc(_gen_fashion_system)},
    {"系统功能类", "称号系统", "8种称号获取穿戴，称号加属性", npc("称号管理员"), by_npc(_gen_title_system)},
    {"系统功能类", "排行榜", "等级/战力/财富/帮派四大排行榜，我的排名", npc("排行榜管理员"), by_npc(_gen_ranking_board)},
    {"装备类", "装备觉醒", "装备觉醒激发潜在力量，B到SSS品质", npc("觉醒大师"), by_npc(_gen_equip_awaken)},
    {"装备类", "装备幻化", "7种武器外观幻化，我的幻化管理", npc("幻化大师"), by_npc(_gen_equip_glamour)},
    {"装备类", "装备转移", "把一件装备属性转移到另一件", npc("转移大师"), by_npc(_gen_equip_transfer)},
};

// Compares whole names byte for byte, so a partial name or another case finds nothing. The pointer
// leads into the constant registry: it stays valid while the program runs, and the caller must not
// delete it.
const ScriptTemplate* find_template(std::string_view name) {
  for (const auto& t : SCRIPT_TEMPLATES) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// Works on a copy, so the caller's map is left as it was. Keys the template does not list are
// passed through to the body as well.
ScriptParams template_values(const ScriptTemplate& tpl, const ScriptParams& given) {
  ScriptParams values = given;
  // try_emplace leaves an existing key alone, even when its value is empty. For the blank
  // template, no values give label = main, while a given label of "" stays empty. A caller that
  // wants the default for a blank field has to leave the key out.
  for (const auto& p : tpl.params) values.try_emplace(p.key, p.def);
  return values;
}

// Fills the defaults before the body runs; calling tpl.body directly would skip that step and
// leave gaps for the values not given.
std::string generate_template(const ScriptTemplate& tpl, const ScriptParams& given) {
  return tpl.body(template_values(tpl, given));
}

std::optional<std::string> generate_template(size_t index, const ScriptParams& given) {
  // Indexes count from 0, so size() itself is already outside. A negative number converted to
  // size_t becomes very large and ends here too.
  if (index >= SCRIPT_TEMPLATES.size()) return std::nullopt;
  return generate_template(SCRIPT_TEMPLATES[index], given);
}

}  // namespace lzk
