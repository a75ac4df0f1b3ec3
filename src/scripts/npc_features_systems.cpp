// Character systems: rebirth, ranks, guilds, companions, arenas and the like.
#include "scripts/npc_feature.h"
#include "scripts/npc_generators.h"

namespace lzk {

// The section is two blocks split by `next`. The first has no condition, so its MESSAGEBOX and
// BREAK run as soon as the menu link is followed and the second block is not reached. The second
// puts CHECKLEVEL 70 and CHECKGOLD 1000000 into one #IF, which is why a single failure text names
// both the level and the gold. Lines starting with a semicolon match no directive and are copied
// into the script as they stand, keeping their place among the commands.
std::string _gen_rebirth(std::string_view npc_name) {
  // Only the first rebirth has a section; the others are announced on the page.
  // No server script renews a level: the section stays closed until the
  // operator writes in the engine's command. CHECKLEVEL n holds from level n
  // (`checklevel 35`, dreamHeroK__Mir200/Npc_def/红娘-M101.txt).
  static const FeatureTpl tpl{
      .intro = {"转生后等级重置，获得永久属性加成：", "一转：等级70 + 1000000金币", "二转：等级80 + 5000000金币",
                "三转：等级90 + 20000000金币"},
      .menu = MenuStyle::OneLine,
      .sections = {{"rebirth", "我要转生",
                    {"; 转生命令因引擎而异：在下一段写入本引擎的转生与等级重置命令后，删去这一段",
                     "MESSAGEBOX 转生功能尚未开放", "BREAK", "next",
                     "if CHECKLEVEL 70", "pay 1000000", "fail 等级不足70或金币不足1000000！",
                     "; 在此写入本引擎的转生命令（一转）与等级重置命令（重置为1级）", "announce 玩家<$USERNAME>完成一转！获得属性加成！", "say 恭喜你完成一转！",
                     "say 等级已重置，属性永久提升。", "link <离开/@exit>"}}},
  };
  // The table is static: it is built on the first call and reused by later ones. The NPC's name
  // changes from call to call, so it is handed over beside the table and not stored in it.
  return npc_script(tpl, npc_name);
}

// One per-row template yields a section for each title. Row 1 gives the menu link
// `<骑士(100000金币)/@title_1>` and the section `[@title_1]`, which checks for 100000 gold, takes it
// and sends the message with 骑士 filled in.
std::string _gen_title(std::string_view npc_name) {
  // Column 0 is the name and column 1 the price. The link and the section label both take {i} from
  // the row's position, so rows can be added or moved without breaking the links.
  static const FeatureTpl tpl{
      .intro = {"消耗金币提升爵位，获得专属称号。"},
      .menu = MenuStyle::List,
      .list_title = "爵位列表",
      .list_link = "<{0}({1}金币)/@title_{i}>",
      .rows = {{"骑士", "100000"},
               {"男爵", "500000"},
               {"子爵", "1000000"},
               {"伯爵", "5000000"},
               {"侯爵", "10000000"},
               {"公爵", "50000000"}},
      .sections = {{"title_{i}", "", {"pay {1}", "fail 金币不足！", "tell 你获得了{0}称号！"}, true}},
  };
  return npc_script(tpl, npc_name);
}

// The create section gives no `fail` line, so a player short of gold sees the text that `pay`
// supplies, 金币不足，需要1000000金币！. The intro states the same price as plain text and has to be changed
// together with it.
std::string _gen_guild(std::string_view npc_name) {
  // `<$USERNAME>` reaches the script unchanged, because the builder fills names in braces and
  // leaves angle brackets alone.
  static const FeatureTpl tpl{
      .intro = {"在这里可以创建、加入或退出行会。", "创建行会需要1000000金币。"},
      .sections = {{"create", "创建行会", {"pay 1000000", "tell 行会创建成功！"}},
                   {"join", "加入行会", {"say 请让行会会长或副会长邀请你入会，", "say 或在行会列表中申请加入。"}},
                   {"leave", "退出行会", {"tell 你已退出行会"}},
                   {"info", "查看行会信息",
                    {"info 行会信息", "say 行会名称：暂无", "say 会长：<$USERNAME>", "say 成员人数：0", "say 行会等级：1"}}},
  };
  return npc_script(tpl, npc_name);
}

// Each row carries the name, the entry fee and the first argument of MAPMOVE. Row 1 becomes
// `[@dun_1]`: check and take 10000 gold, then `MAPMOVE 10 100 100`, then the message. The payment
// stands ahead of the move in the same #ACT, and a player who fails the check gets the `fail` text
// and goes nowhere.
std::string _gen_dungeon(std::string_view npc_name) {
  // The map argument has its own column and does not follow {i}, so reordering the rows changes
  // the labels but not where an entry leads.
  static const FeatureTpl tpl{
      .intro = {"各个副本怪物强度不同，请量力而行。"},
      .menu = MenuStyle::List,
      .list_title = "副本列表",
      .list_link = "<{0}({1}金币)/@dun_{i}>",
      .rows = {{"野猪林", "10000", "10"},
               {"僵尸洞", "30000", "11"},
               {"沃玛寺庙", "50000", "12"},
               {"祖玛寺庙", "100000", "13"},
               {"赤月峡谷", "300000", "14"}},
      .sections = {{"dun_{i}", "", {"pay {1}", "fail 金币不足！", "MAPMOVE {2} 100 100", "tell 进入{0}副本！"}, true}},
  };
  return npc_script(tpl, npc_name);
}

// `if` and `pay` add their conditions to the same #IF, so the gold is taken when both hold. A
// player without PK points therefore falls into the failure branch without being charged, and the
// `fail` text names both causes because the script cannot tell them apart there.
std::string _gen_pk_clean(std::string_view npc_name) {
  // CHANGEPKPOINT is not a directive of the builder, so the line goes into #ACT as written, after
  // the TAKE that `pay` put there.
  static const FeatureTpl tpl{
      .intro = {"红名玩家可以在我这里清洗PK值。", "当前PK值：<$PKPOINT>"},
      .sections = {{"clean_1", "清洗1点PK值(10000金币)",
                    {"if CHECKPKPOINT 1", "pay 10000", "fail PK值为0或金币不足！", "CHANGEPKPOINT - 1", "tell PK值-1！"}},
                   {"clean_all", "清洗全部PK值(100000金币)",
                    {"if CHECKPKPOINT 1", "pay 100000", "fail PK值为0或金币不足！", "CHANGEPKPOINT - 100",
                     "tell PK值已全部清洗！你不再是红名了！"}}},
  };
  return npc_script(tpl, npc_name);
}

// Sections with `say` or `link` end in a #SAY page; upgrade and skill have neither, so they send
// their message and show no page. The summon page sets its own closing link to @exit, which
// replaces the usual link back to the main page.
std::string _gen_pet_system(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"宠物可以陪你一起战斗。"},
      .sections = {{"summon", "召唤宠物",
                    {"pay 500000", "tell 宠物召唤成功！", "say 宠物召唤成功！", "say 它会一直跟随你战斗。",
                     "link <离开/@exit>"}},
                   {"upgrade", "宠物升级", {"pay 200000", "tell 宠物升级成功！攻击+5 防御+5！"}},
                   {"skill", "宠物技能", {"pay 300000", "tell 宠物学会了新技能！"}},
                   {"info", "查看宠物", {"info 宠物信息", "say 宠物名称：暂无", "say 宠物等级：0", "say 宠物技能：无"}}},
  };
  return npc_script(tpl, npc_name);
}

// The three paid sections rely on the failure text that `pay` builds from the amount. For the
// summon section that is 金币不足，需要1000000金币！, so changing a price here changes the check, the
// deduction and the message together.
std::string _gen_mount_system(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"坐骑可以提升移动速度和属性。"},
      .sections = {{"summon", "召唤坐骑", {"pay 1000000", "tell 坐骑召唤成功！移动速度+20%！"}},
                   {"upgrade", "坐骑升级", {"pay 500000", "tell 坐骑升级成功！属性提升！"}},
                   {"glamour", "坐骑幻化", {"pay 800000", "tell 坐骑幻化成功！外观已改变！"}},
                   {"info", "查看坐骑", {"info 坐骑信息", "say 坐骑：暂无", "say 坐骑等级：0", "say 移动速度：+0%"}}},
  };
  return npc_script(tpl, npc_name);
}

// `materials` takes item, count and gold in that order, separated by single spaces. `materials 羽毛
// 50 2000000` becomes `CHECKITEM 羽毛 50` and `CHECKGOLD 2000000` in the #IF, the two matching TAKE
// lines in the #ACT, and the failure text 材料不足！需要羽毛x50和2000000金币！.
std::string _gen_wing_system(std::string_view npc_name) {
  // The glamour section costs gold alone and so uses `pay`, whose failure text does not mention
  // materials.
  static const FeatureTpl tpl{
      .intro = {"翅膀可以大幅提升角色属性。"},
      .sections = {{"create", "打造翅膀", {"materials 羽毛 50 2000000", "tell 翅膀打造成功！获得一阶翅膀！"}},
                   {"upgrade", "翅膀升级", {"materials 羽毛 30 1000000", "tell 翅膀升级成功！"}},
                   {"glamour", "翅膀幻化", {"pay 1500000", "tell 翅膀幻化成功！"}},
                   {"info", "查看翅膀", {"info 翅膀信息", "say 翅膀：暂无", "say 翅膀阶数：0阶", "say 属性加成：无"}}},
  };
  return npc_script(tpl, npc_name);
}

// The ranks come from one per-row template, while the salary is an ordinary section listed below
// the rule in the menu. Its `once` writes two blocks: players on the name list are turned away
// with BREAK; the others are put on the list and receive 50000 gold.
std::string _gen_official_rank(std::string_view npc_name) {
  // The path after `once` and the one in daily_lists must be the same. The second feeds the note
  // that tells the operator which list to clear each day; if they differed, the list that blocks
  // the salary would not be the one cleared. The path ends at the first space, so it cannot
  // contain one.
  static const FeatureTpl tpl{
      .intro = {"从九品到一品，官职越高俸禄越多。"},
      .menu = MenuStyle::List,
      .list_title = "官职列表",
      .list_link = "<{0}({1})/@rank_{i}>",
      .rows = {{"九品芝麻官", "100000"},
               {"八品县丞", "300000"},
               {"七品知县", "500000"},
               {"六品通判", "1000000"},
               {"五品知州", "2000000"},
               {"四品知府", "5000000"},
               {"三品布政使", "10000000"},
               {"二品巡抚", "30000000"},
               {"一品总督", "50000000"}},
      .sections = {{"rank_{i}", "", {"pay {1}", "fail 金币不足！", "tell 你晋升为{0}！"}, true},
                   {"salary", "领取每日俸禄",
                    {"once ..\\QuestDiary\\官职\\俸禄.txt 今天已经领取过俸禄了！", "gold 50000",
                     "tell 领取每日俸禄50000金币！"}}},
      .daily_lists = {"..\\QuestDiary\\官职\\俸禄.txt"},
  };
  return npc_script(tpl, npc_name);
}

// The rows serve two purposes. `each` writes one line per row into the challenge page, such as
// `<第99名-玩家A/@fight_99>`, and the per-row template writes the matching section `[@fight_99]`. Both
// use column 0 and not {i}, so the values in that column must differ from row to row.
std::string _gen_arena(std::string_view npc_name) {
  // The fight sections have an empty caption, which keeps them out of the main menu; they are
  // reached from the challenge page. The reward's name list appears again in daily_lists so that
  // the reset note covers it.
  static const FeatureTpl tpl{
      .intro = {"挑战排名在你前面的玩家，赢了就能上升排名。"},
      .rows = {{"99", "玩家A"}, {"98", "玩家B"}, {"97", "玩家C"}},
      .sections = {{"challenge", "开始挑战", {"say 请选择挑战对象：", "each say <第{0}名-{1}/@fight_{0}>"}},
                   {"fight_{0}", "",
                    {"tell 挑战成功！排名上升到第{0}名！", "say 挑战成功！", "say 你的排名上升到第{0}名。"},
                    true},
                   {"ranking", "查看排名",
                    {"info 竞技场排名", "say 第1名：暂无", "say 第2名：暂无", "say 第3名：暂无",
                     "say 第100名：<$USERNAME>"}},
                   {"reward", "领取奖励",
                    {"once ..\\QuestDiary\\竞技场\\奖励.txt 今天已经领取过竞技场奖励了！", "gold 100000",
                     "GIVE 竞技场宝箱 1", "tell 领取竞技场奖励成功！", "say 竞技场奖励领取成功！",
                     "say 获得100000金币和竞技场宝箱x1。"}}},
      .daily_lists = {"..\\QuestDiary\\竞技场\\奖励.txt"},
  };
  return npc_script(tpl, npc_name);
}

// Signing up goes through `pay` and so has a check and a failure branch, while the enter section
// has no condition and runs MAPMOVE straight away.
std::string _gen_castle_siege(std::string_view npc_name) {
  // The siege time is plain text in both the intro and the status page, and the fee stands in both
  // the intro and `pay`. A change to either value has to be made in both places.
  static const FeatureTpl tpl{
      .intro = {"沙巴克攻城战每周六晚8点开始。", "行会报名需要5000000金币。"},
      .sections = {{"signup", "报名攻城", {"pay 5000000", "tell 行会报名攻城成功！"}},
                   {"status", "查看战况",
                    {"info 攻城战战况", "say 守城行会：暂无", "say 攻城行会：暂无", "say 下次攻城：周六20:00"}},
                   {"enter", "进入沙巴克",
                    {"MAPMOVE 3 330 330", "tell 进入沙巴克！", "say 你已进入沙巴克！", "say 祝你旗开得胜！"}}},
  };
  return npc_script(tpl, npc_name);
}

// Each row has two columns of its own, and the hook computes three more from the level number. The
// per-row section then reads {0} to {4} without needing to know which were typed and which were
// computed.
std::string _gen_vip_system(std::string_view npc_name) {
  // The gift's name list is not repeated in daily_lists, so the script carries no daily reset note
  // and the gift stays a single claim per player. The privilege page spells out the growth per
  // level as text and must agree with the factors in the hook.
  static const FeatureTpl tpl{
      .intro = {"累计充值即可提升VIP等级，享受专属特权。"},
      .menu = MenuStyle::List,
      .list_title = "VIP等级",
      .list_link = "<{0}(累计充值{1}元)/@vip_{i}>",
      .rows = {{"VIP1", "100"},
               {"VIP2", "500"},
               {"VIP3", "1000"},
               {"VIP4", "3000"},
               {"VIP5", "5000"},
               {"VIP6", "10000"},
               {"VIP7", "30000"},
               {"VIP8", "50000"},
               {"VIP9", "100000"},
               {"VIP10", "500000"}},
      // Columns 2 to 4: the privileges grow with the level number.
      .hook = [](const TplRow&, int i) -> std::vector<std::string> {
        // These values are appended after the row's own columns, so another typed column would
        // shift them all by one. i counts from 1: VIP3 gets 15, 9 and 30000, which the section
        // shows as 打怪经验+15%, 打怪掉落+9% and 30000 gold a day.
        return {std::to_string(5 * i), std::to_string(3 * i), std::to_string(10000 * i)};
      },
      .sections = {{"vip_{i}", "",
                    {"info {0}特权", "say 累计充值：{1}元", "say 打怪经验+{2}%", "say 打怪掉落+{3}%",
                     "say 每日领取金币：{4}", "say 免费传送次数：{i}次/天"},
                    true},
                   {"gift", "领取VIP礼包",
                    {"once ..\\QuestDiary\\VIP\\礼包.txt 你已经领取过VIP礼包了！", "gold 500000", "GIVE VIP宝箱 1", "tell 领取VIP礼包成功！", "say VIP礼包领取成功！",
                     "say 获得500000金币和VIP宝箱x1。"}},
                   {"privilege", "查看VIP特权",
                    {"info VIP特权总览", "say 打怪经验：每级+5%", "say 打怪掉落：每级+3%", "say 每日金币：每级+10000",
                     "say 免费传送：每级+1次/天"}}},
  };
  return npc_script(tpl, npc_name);
}

// Applying and recruiting take two steps: a page with the terms, then a confirm section reached
// through its link. The confirm sections have an empty caption so that the main menu does not
// offer them directly and skip the terms.
std::string _gen_mentor_system(std::string_view npc_name) {
  // Two links share one `link` line because a block keeps a single closing line; a second `link`
  // would replace the first.
  static const FeatureTpl tpl{
      .intro = {"拜师学艺，收徒传道，师徒同心其利断金。"},
      .sections = {{"apply", "我要拜师",
                    {"say 拜师条件：", "say 1. 等级低于40级", "say 2. 目前没有师父", "say 3. 与师父组队前来",
                     "link <确认拜师/@confirm_apply>  <返回/@main>"}},
                   {"confirm_apply", "", {"tell 拜师申请已发送！", "say 拜师申请已发送！", "say 请等待师父确认。"}},
                   {"recruit", "我要收徒",
                    {"say 收徒条件：", "say 1. 等级高于50级", "say 2. 徒弟不超过3人",
                     "link <确认收徒/@confirm_recruit>  <返回/@main>"}},
                   {"confirm_recruit", "", {"tell 收徒成功！", "say 收徒成功！", "say 好好教导你的徒弟吧。"}},
                   {"relation", "查看师徒关系", {"info 师徒关系", "say 师父：无", "say 徒弟：无", "say 出师人数：0"}},
                   {"reward", "领取师徒奖励",
                    {"once ..\\QuestDiary\\师徒\\奖励.txt 你已经领取过师徒奖励了！", "gold 100000",
                     "tell 领取师徒奖励成功！", "say 师徒奖励领取成功！", "say 获得100000金币。"}},
                   {"break", "解除师徒关系",
                    {"tell 师徒关系已解除！", "say 师徒关系已解除。", "say 江湖路远，后会有期。"}}},
  };
  return npc_script(tpl, npc_name);
}

// The swear page shows the terms without taking anything. The 1000000 gold is checked and taken in
// the confirm section, so a player who turns back at the first page pays nothing. The amount
// stands in both sections and must match.
std::string _gen_sworn_system(std::string_view npc_name) {
  // `announce` and `tell` both become SENDMSG and differ in the first argument, 0 for `announce`
  // and 5 for `tell`.
  static const FeatureTpl tpl{
      .intro = {"志同道合的兄弟可以在这里结拜。"},
      .sections = {{"swear", "我要结拜",
                    {"say 结拜条件：", "say 1. 2-5人组队", "say 2. 每人等级高于30级", "say 3. 彼此亲密度高于100",
                     "say 4. 需要1000000金币", "link <确认结拜/@confirm>  <返回/@main>"}},
                   {"confirm", "",
                    {"pay 1000000", "announce 玩家<$USERNAME>等人桃园结义！", "say 结拜成功！",
                     "say 从此兄弟同心，有福同享！"}},
                   {"brothers", "查看结拜兄弟", {"info 结拜兄弟", "say 大哥：暂无", "say 二哥：暂无", "say 三弟：暂无"}},
                   {"reward", "领取结拜奖励",
                    {"once ..\\QuestDiary\\结拜\\奖励.txt 你已经领取过结拜奖励了！", "gold 200000",
                     "GIVE 结拜宝箱 1", "tell 领取结拜奖励成功！", "say 结拜奖励领取成功！",
                     "say 获得200000金币和结拜宝箱x1。"}},
                   {"skill", "学习结拜技能", {"pay 500000", "tell 学会了结拜技能：兄弟同心！"}},
                   {"break", "解除结拜", {"tell 结拜关系已解除！", "say 结拜关系已解除。", "say 江湖再见。"}}},
  };
  return npc_script(tpl, npc_name);
}

// {i} is filled inside the list path too, so each floor has its own name list and claiming one
// floor does not block another. Row 3 uses `..\QuestDiary\通天塔\3.txt`, refuses with 你已经领取过第3层的奖励了！
// and otherwise gives 30000 gold.
std::string _gen_tower_climb(std::string_view npc_name) {
  // The list files are tied to the row's position. Inserting or moving a row on a running server
  // would match floors with lists filled for other floors, so new rows belong at the end.
  static const FeatureTpl tpl{
      .intro = {"通天塔共10层，层数越高奖励越丰厚。", "当前层数：第0层", "今日剩余挑战次数：3次"},
      .menu = MenuStyle::List,
      .list_title = "塔层列表",
      .list_link = "<{0}(奖励{1}金币)/@floor_{i}>",
      .rows = {{"第1层", "10000"},
               {"第2层", "20000"},
               {"第3层", "30000"},
               {"第4层", "50000"},
               {"第5层", "80000"},
               {"第6层", "100000"},
               {"第7层", "150000"},
               {"第8层", "200000"},
               {"第9层", "300000"},
               {"第10层", "500000"}},
      .sections = {{"floor_{i}", "",
                    {"once ..\\QuestDiary\\通天塔\\{i}.txt 你已经领取过{0}的奖励了！", "gold {1}",
                     "tell 挑战{0}成功！获得{1}金币！", "say {0}挑战成功！", "say 获得：{1}金币",
                     "say 继续挑战下一层！"},
                    true},
                   {"reward", "领取通关奖励",
                    {"once ..\\QuestDiary\\通天塔\\通关.txt 你已经领取过通关奖励了！", "gold 1000000",
                     "GIVE 通天宝箱 1", "tell 领取通关奖励成功！", "say 通关奖励领取成功！",
                     "say 获得1000000金币和通天宝箱x1。"}}},
  };
  return npc_script(tpl, npc_name);
}

// The pages form two chains: browse, detail, bid, and sell, confirm_sell. The later steps have
// empty captions, so they are reached through the links of the page before and not from the main
// menu.
std::string _gen_auction_house(std::string_view npc_name) {
  // The price 5000000 appears in the browse page, in the detail page and in the `pay` of the bid
  // section. The three are separate texts that have to be kept equal.
  static const FeatureTpl tpl{
      .intro = {"在这里可以拍卖物品，也可以竞拍别人的宝贝。"},
      .sections = {{"browse", "浏览拍卖品",
                    {"info 拍卖品列表", "say 1. 屠龙刀 当前价：5000000", "say 2. 裁决之杖 当前价：2000000",
                     "say 3. 骨玉权杖 当前价：1800000", "say 4. 龙纹剑 当前价：1500000", "say 5. 圣战头盔 当前价：800000",
                     "link <查看详情/@detail>  <返回/@main>"}},
                   {"detail", "",
                    {"info 拍卖品详情", "say 物品：屠龙刀", "say 当前价：5000000金币", "say 出价人：暂无",
                     "say 剩余时间：12小时", "link <出价竞拍/@bid>  <返回/@main>"}},
                   {"bid", "", {"pay 5000000", "fail 金币不足！", "tell 出价成功！当前最高价是你的！"}},
                   {"sell", "我要拍卖",
                    {"say 拍卖规则：", "say 手续费：成交价的5%", "say 起拍价最低1000金币",
                     "link <确认拍卖/@confirm_sell>  <返回/@main>"}},
                   {"confirm_sell", "",
                    {"tell 物品已上架拍卖！", "say 物品已上架拍卖！", "say 成交后收益可在这里领取。"}},
                   {"my_list", "我的拍卖", {"info 我的拍卖", "say 正在拍卖：暂无", "say 已成交：暂无"}},
                   {"income", "领取收益", {"tell 暂无收益可领取！", "say 当前没有可领取的收益。"}}},
  };
  return npc_script(tpl, npc_name);
}

// Several rows share a price, for example 500000 for rows 2 to 4. They stay distinct because the
// label is numbered by position, giving @fashion_2, @fashion_3 and @fashion_4.
std::string _gen_fashion_system(std::string_view npc_name) {
  // The sections my and wear are not per-row, so the List menu places their links below the rule,
  // after the eight priced entries.
  static const FeatureTpl tpl{
      .intro = {"时装不仅好看，还能增加属性。"},
      .menu = MenuStyle::List,
      .list_title = "时装列表",
      .list_link = "<{0}({1}金币)/@fashion_{i}>",
      .rows = {{"新手时装", "100000"},
               {"战士时装", "500000"},
               {"法师时装", "500000"},
               {"道士时装", "500000"},
               {"黄金战甲", "2000000"},
               {"天使之翼", "5000000"},
               {"恶魔之翼", "5000000"},
               {"龙凤呈祥", "10000000"}},
      .sections = {{"fashion_{i}", "", {"pay {1}", "fail 金币不足！", "tell 购买{0}成功！"}, true},
                   {"my", "我的时装", {"info 我的时装", "say 已拥有：暂无", "say 穿戴中：无"}},
                   {"wear", "穿戴时装", {"tell 时装穿戴成功！", "say 时装穿戴成功！", "say 快去展示你的新造型吧。"}}},
  };
  return npc_script(tpl, npc_name);
}

// Buying works per row as `pay`, `fail` and `tell`. Row 6 links to @title_6, checks and takes
// 5000000 gold, then sends 获得称号：战神！.
std::string _gen_title_system(std::string_view npc_name) {
  // The `fail` text replaces the longer one that `pay` would supply, so the refusal does not
  // repeat the price already shown in the menu link.
  static const FeatureTpl tpl{
      .intro = {"称号可以展示实力，还能增加属性。"},
      .menu = MenuStyle::List,
      .list_title = "称号列表",
      .list_link = "<{0}({1}金币)/@title_{i}>",
      .rows = {{"初出茅庐", "10000"},
               {"小有名气", "50000"},
               {"名震一方", "100000"},
               {"威震天下", "500000"},
               {"天下第一", "1000000"},
               {"战神", "5000000"},
               {"法神", "5000000"},
               {"道尊", "5000000"}},
      .sections = {{"title_{i}", "", {"pay {1}", "fail 金币不足！", "tell 获得称号：{0}！"}, true},
                   {"my", "我的称号", {"info 我的称号", "say 已拥有：暂无", "say 佩戴中：无"}},
                   {"wear", "穿戴称号", {"tell 称号穿戴成功！", "say 称号穿戴成功！", "say 称号属性已生效。"}}},
  };
  return npc_script(tpl, npc_name);
}

// Each page starts with `info`, which writes the heading and also asks for a closing rule under
// the lines. The sections have no conditions and no actions, so their #IF and #ACT stay empty and
// the page always shows.
std::string _gen_ranking_board(std::string_view npc_name) {
  static const FeatureTpl tpl{
      .intro = {"各大排行榜每小时刷新一次。"},
      .sections = {{"level_rank", "等级排行榜",
                    {"info 等级排行榜", "say 第1名：傲视群雄 85级", "say 第2名：风云再起 83级", "say 第3名：独孤求败 80级"}},
                   {"power_rank", "战力排行榜",
                    {"info 战力排行榜", "say 第1名：独孤求败 98000", "say 第2名：傲视群雄 95000",
                     "say 第3名：风云再起 91000"}},
                   {"gold_rank", "财富排行榜",
                    {"info 财富排行榜", "say 第1名：富甲天下 99999999金币", "say 第2名：腰缠万贯 50000000金币",
                     "say 第3名：日进斗金 30000000金币"}},
                   {"guild_rank", "帮派排行榜",
                    {"info 帮派排行榜", "say 第1名：天下会 50人", "say 第2名：英雄盟 45人", "say 第3名：逍遥阁 40人"}},
                   {"my_rank", "我的排名",
                    {"info 我的排名", "say 等级排名：暂无", "say 战力排名：暂无", "say 财富排名：暂无",
                     "say 帮派排名：暂无"}}},
  };
  return npc_script(tpl, npc_name);
}

}  // namespace lzk
