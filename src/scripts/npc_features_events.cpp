// Events, rewards, quests and pastimes.
#include "scripts/npc_feature.h"
#include "scripts/npc_generators.h"

namespace lzk {
namespace {

// Fishing and mining share the exchange of their catch: a page with one link
// per (item, count, gold) row and one section per row.
const std::vector<std::string_view> kExchangePage = {"title {exchange_title}",
                                                     "each say <{0}x{1} -> {2}金币/@ex{i}>"};
// The steps for one row, filled from its cells: 鲫鱼, 10, 10000 gives needs 鲫鱼 10, TAKE 鲫鱼 10 and
// gold 10000. The check stands ahead of TAKE and the payment, so a player who is short gets the
// fail text instead of the gold. The cells must keep the order item, count, gold, because the page
// above reads them by the same numbers.
const std::vector<std::string_view> kExchangeRow = {"needs {0} {1}", "fail {0}不足！", "TAKE {0} {1}",
                                                    "gold {2}", "tell 兑换成功！"};

// Does the work of npc_script with one more parameter, exchange_title, which the title line of
// kExchangePage needs. A template that uses that page has to be built through here, since
// npc_script passes the NPC name alone.
std::string exchange_script(const FeatureTpl& tpl, std::string_view npc_name, std::string_view title) {
  return build_script(tpl, {{"npc_name", std::string(npc_name)}, {"exchange_title", std::string(title)}});
}

}  // namespace

// No server script checks the time online, so the reward stays closed until
// the operator writes in the engine's check.
std::string _gen_online_reward(std::string_view npc_name) {
  // The minutes in cell 0 name the list file, so the row 30 uses 30.txt, and daily_lists repeats
  // the four paths so that they are cleared each day. A new row needs its path added there too;
  // otherwise its reward could be taken once and not again the next day.
  static const FeatureTpl tpl{
      .intro = {"在线时间越长，奖励越丰厚。"},
      .menu = MenuStyle::List,
      .list_title = "在线奖励",
      .list_link = "<{2}({1}金币)/@reward_{i}>",
      .list_rule = 22,
      .rows = {{"30", "10000"}, {"60", "30000"}, {"120", "80000"}, {"180", "200000"}},
      // Column 2: the time as players read it, minutes under an hour, whole hours above.
      .hook = [](const TplRow& row, int) -> std::vector<std::string> {
        // std::stoi throws if the cell does not begin with a number or the number does not fit an
        // int, and the hook does not catch it. Cell 0 should hold bare digits in any case, as it
        // also goes into the file name.
        int minutes = std::stoi(std::string(row[0]));
        // The limit itself counts as an hour: 30 gives 30分钟, while 60 falls through and gives 1小时.
        if (minutes < 60) return {std::string(row[0]) + "分钟"};
        // Integer division drops the remainder: 120 gives 2小时, but a row of 90 would be shown as
        // 1小时, so rows above an hour should be whole hours.
        return {std::to_string(minutes / 60) + "小时"};
      },
      .sections = {{"reward_{i}", "",
                    {"; 在线时长的检查因引擎而异：在最后一段的 #IF 下写入本引擎的检查后，删去这一段",
                     "MESSAGEBOX 在线时长不足！", "BREAK", "next",
                     "once ..\\QuestDiary\\在线奖励\\{0}.txt 今天已经领取过这个奖励了！",
                     "if ; 在此写入本引擎的在线时长检查（在线{0}分钟）", "fail 在线时长不足！", "gold {1}",
                     "tell 领取在线{0}奖励成功！"},
                    true}},
      .daily_lists = {"..\\QuestDiary\\在线奖励\\30.txt", "..\\QuestDiary\\在线奖励\\60.txt",
                      "..\\QuestDiary\\在线奖励\\120.txt", "..\\QuestDiary\\在线奖励\\180.txt"},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_level_reward(std::string_view npc_name) {
  // Cell 0 is the level and also the label, the list file and the CHECKLEVEL value: the row 30
  // gives @lv_30, 30.txt and CHECKLEVEL 30. Two rows of the same level would therefore clash. The
  // once line and the fail line carry the same text, so the player reads one refusal whichever
  // check stops the claim.
  static const FeatureTpl tpl{
      .intro = {"达到指定等级可领取奖励。", "当前等级：<$LEVEL>"},
      .menu = MenuStyle::List,
      .list_title = "等级奖励",
      .list_link = "<{0}级奖励/@lv_{0}>",
      .rows = {{"30", "50000", "超级金创药 10"},
               {"40", "100000", "随机传送卷 10"},
               {"50", "200000", "攻击药水 3"},
               {"60", "500000", "屠龙刀 1"},
               {"70", "1000000", "元宝 100"}},
      // Columns 3 to 5: the reward's item and count, and the line paying it
      // (元宝 is GAMEGOLD, any other reward an item).
      .hook = [](const TplRow& row, int) -> std::vector<std::string> {
        // The third cell packs item and count into one text, such as 超级金创药 10, which the lines
        // below take apart.
        auto reward = row[2];
        // The split is at the first space, so an item name must not contain one. Without a space
        // find returns npos, the item becomes the whole text, and sp + 1 wraps to 0, which makes
        // the count the whole text too. Each row therefore needs an explicit count, even when it
        // is 1.
        size_t sp = reward.find(' ');
        std::string item(reward.substr(0, sp));
        std::string count(reward.substr(sp + 1));
        // 元宝 100 becomes GAMEGOLD + 100, and 屠龙刀 1 becomes GIVE 屠龙刀 1. The comparison is on the
        // exact text, so any other spelling of the currency would be handed out as an item.
        std::string pay = item == "元宝" ? "GAMEGOLD + " + count : "GIVE " + item + " " + count;
        // The order matters: the row's own cells are 0 to 2, so these become 3, 4 and 5, and the
        // section uses {5} as its payment step. An extra cell in the rows or a value added in
        // front here would shift that number.
        return {item, count, pay};
      },
      // The per-level name list makes each reward claimable once per player.
      .sections = {{"lv_{0}", "",
                    {"once ..\\QuestDiary\\level_reward\\{0}.txt 等级不足或已领取过！", "if CHECKLEVEL {0}",
                     "gold {1}", "{5}", "tell 领取{0}级奖励成功！", "fail 等级不足或已领取过！"},
                    true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_first_charge(std::string_view npc_name) {
  // The contents of the gift are spelled out in the intro and again in the gold and GIVE lines, so
  // both need the same edit. The claimed list is not among any daily lists, which keeps the gift
  // to one claim per player rather than one per day.
  static const FeatureTpl tpl{
      .intro = {"首次充值即可领取首充大礼包：", "1000000金币 + 屠龙刀x1", "超级金创药x50 + 攻击药水x10"},
      .sections = {{"get_gift", "领取首充礼包",
                    {"once ..\\QuestDiary\\first_charge\\claimed.txt 你已经领取过首充礼包了！", "gold 1000000", "GIVE 屠龙刀 1",
                     "GIVE 超级金创药 50", "GIVE 攻击药水 10", "announce 恭喜玩家<$USERNAME>领取了首充大礼包！",
                     "say 首充礼包领取成功！", "say 奖励已放入你的背包。", "link <离开/@exit>"}}},
  };
  return npc_script(tpl, npc_name);
}

// The quiz is a chain of pages joined by links. The winning path is @start, @q1_a, @q2_a, @q3_b;
// each other answer shows the right one and offers only the exit. To change a correct answer, move
// the link to the next question and the text of the wrong pages together.
std::string _gen_quiz(std::string_view npc_name) {
  // Two lists guard the quiz. done.txt is used at the start, so a wrong answer also uses up the
  // day's attempt, and rewarded.txt is used at the payout, so choosing the last answer again does
  // not pay twice. Both are in daily_lists: if only done.txt were cleared, a player could answer
  // the next day and be refused the prize.
  static const FeatureTpl tpl{
      .intro = {"每天可以参加一次答题。", "三题全部答对即可获得丰厚奖励！"},
      .sections =
          {{"start", "开始答题",
            {"once ..\\QuestDiary\\quiz\\done.txt 你今天已经答过题了！",
             "say 第一题：传奇中战士的终极技能是什么？", "link <烈火剑法/@q1_a>  <开天斩/@q1_b>  <逐日剑法/@q1_c>"}},
           {"q1_a", "", {"say 回答正确！", "say 第二题：法师的招牌技能是什么？", "link <冰咆哮/@q2_a>  <火墙/@q2_b>  <魔法盾/@q2_c>"}},
           {"q1_b", "", {"say 回答错误！", "say 正确答案是：烈火剑法", "link <离开/@exit>"}},
           {"q1_c", "", {"say 回答错误！", "say 正确答案是：烈火剑法", "link <离开/@exit>"}},
           {"q2_a", "", {"say 回答正确！", "say 第三题：道士可以召唤什么神兽？", "link <骷髅/@q3_a>  <神兽/@q3_b>  <白虎/@q3_c>"}},
           {"q2_b", "", {"say 回答错误！", "say 正确答案是：冰咆哮", "link <离开/@exit>"}},
           {"q2_c", "", {"say 回答错误！", "say 正确答案是：冰咆哮", "link <离开/@exit>"}},
           {"q3_a", "", {"say 回答错误！", "say 正确答案是：神兽", "link <离开/@exit>"}},
           {"q3_b", "",
            {"once ..\\QuestDiary\\quiz\\rewarded.txt 你今天已经答过题了！", "gold 100000", "GIVE 超级金创药 20",
             "tell 答题全部正确！获得100000金币和20瓶超级金创药！",
             "say 恭喜你三题全部答对！", "say 奖励已经发放，明天再来吧！", "link <离开/@exit>"}},
           {"q3_c", "", {"say 回答错误！", "say 正确答案是：神兽", "link <离开/@exit>"}}},
      .daily_lists = {"..\\QuestDiary\\quiz\\done.txt", "..\\QuestDiary\\quiz\\rewarded.txt"},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_money_tree(std::string_view npc_name) {
  // The stake is taken before the first roll, and each gold line belongs to the roll above it,
  // with rest for a shake that wins nothing. Since the rolls form a ladder, a tier's share depends
  // on the tiers above it, so inserting or moving one changes the odds of those below.
  static const FeatureTpl tpl{
      .intro = {"每次摇动消耗10000金币，", "有机会摇到100000金币大奖！"},
      .sections = {{"shake", "摇动摇钱树",
                    {"pay 10000", "roll 10", "gold 100000", "announce 玩家<$USERNAME>摇到了100000金币大奖！",
                     "roll 20", "gold 50000", "tell 摇到了50000金币！", "roll 30", "gold 20000",
                     "tell 摇到了20000金币！", "rest", "tell 很遗憾，什么都没摇到..."}},
                   {"record", "查看奖励记录",
                    {"info 奖励记录", "say 今日摇动次数：0次", "say 今日获得金币：0", "say 最近大奖得主：暂无"}}},
  };
  return npc_script(tpl, npc_name);
}

// The four name lists act as the player's state: step1, step2, step3, then done. A section is
// named after the step it opens, not the one it closes: @step2 checks the step1 list, removes the
// name, adds it to step2 and pays 50000. Because the old entry is removed, using the same hand-in
// again fails its check and does not pay twice.
std::string _gen_chain_quest(std::string_view npc_name) {
  // The main page answers by the player's progress, latest step first.
  static const FeatureTpl tpl{
      .sections = {{"accept", "",
                    {"ADDNAMELIST ..\\QuestDiary\\chain\\step1.txt", "tell 连环任务已接受！", "say 任务已接受！",
                     "say 第一步：去消灭20只野猪吧。", "link <离开/@exit>"}},
                   {"step2", "",
                    {"if CHECKNAMELIST ..\\QuestDiary\\chain\\step1.txt",
                     "DELNAMELIST ..\\QuestDiary\\chain\\step1.txt", "ADDNAMELIST ..\\QuestDiary\\chain\\step2.txt",
                     "gold 50000", "tell 步骤1完成！获得50000金币", "say 第一步完成！",
                     "say 下一步：收集10个黑铁矿。"}},
                   {"step3", "",
                    {"if CHECKNAMELIST ..\\QuestDiary\\chain\\step2.txt", "needs 黑铁矿 10",
                     "fail 你还没有收集够10个黑铁矿！", "TAKE 黑铁矿 10", "DELNAMELIST ..\\QuestDiary\\chain\\step2.txt", "ADDNAMELIST ..\\QuestDiary\\chain\\step3.txt",
                     "gold 100000", "tell 步骤2完成！获得100000金币", "say 第二步完成！",
                     "say 最后一步：消灭1只沃玛教主。"}},
                   {"step4", "",
                    {"if CHECKNAMELIST ..\\QuestDiary\\chain\\step3.txt",
                     "DELNAMELIST ..\\QuestDiary\\chain\\step3.txt", "ADDNAMELIST ..\\QuestDiary\\chain\\done.txt",
                     "gold 500000", "GIVE 屠龙刀 1", "announce 玩家<$USERNAME>完成了连环任务，获得屠龙刀！",
                     "say 恭喜你完成了全部连环任务！", "say 获得500000金币和屠龙刀！"}}},
      .main_blocks = {"if CHECKNAMELIST ..\\QuestDiary\\chain\\done.txt", "say 你已经完成了连环任务。",
                      "link <离开/@exit>", "endbreak",
                      "next", "if CHECKNAMELIST ..\\QuestDiary\\chain\\step3.txt", "say 任务进行中：最终挑战",
                      "say 去消灭1只沃玛教主！", "link <交付任务/@step4>", "endbreak",
                      "next", "if CHECKNAMELIST ..\\QuestDiary\\chain\\step2.txt", "say 任务进行中：收集材料",
                      "say 收集10个黑铁矿！", "link <交付任务/@step3>", "endbreak",
                      "next", "if CHECKNAMELIST ..\\QuestDiary\\chain\\step1.txt", "say 任务进行中：猎杀怪物",
                      "say 消灭20只野猪！", "link <交付任务/@step2>", "endbreak",
                      "next", "say 欢迎来到{npc_name}！", "say 完成全部三步即可获得屠龙刀！",
                      "say 第一步：消灭20只野猪", "say 第二步：收集10个黑铁矿", "say 第三步：消灭1只沃玛教主",
                      "link <接受任务/@accept>  <离开/@exit>"},
  };
  // On the main page each state's block ends with endbreak, which keeps the blocks after it from
  // being shown as well; the greeting comes last, for a player found in none of the lists. The
  // links must match the sections, so the step2 block, which asks for 10 ore, leads to @step3,
  // where the ore is taken.
  return npc_script(tpl, npc_name);
}

// Progress is kept in two name lists: accepting adds the player to doing, and handing in moves the
// name to done before the reward is given. A second hand-in thus fails the check on doing.
// Accepting looks at done again although the main page already does, because the link may be used
// from a page opened before the hand-in.
std::string _gen_daily_quest(std::string_view npc_name) {
  // The single payment of 60000 is the sum of the three rewards shown on the main page, 30000 +
  // 20000 + 10000. Changing one of them means changing the gold line and both messages that name
  // the total.
  static const FeatureTpl tpl{
      .sections = {{"accept", "",
                    {"if CHECKNAMELIST ..\\QuestDiary\\daily\\done.txt", "MESSAGEBOX 你今天的日常任务已经完成了。",
                     "BREAK", "next", "ADDNAMELIST ..\\QuestDiary\\daily\\doing.txt", "tell 日常任务已接受！", "say 日常任务已接受！",
                     "say 完成后回来找我交付。"}},
                   {"submit", "",
                    {"if CHECKNAMELIST ..\\QuestDiary\\daily\\doing.txt", "DELNAMELIST ..\\QuestDiary\\daily\\doing.txt",
                     "ADDNAMELIST ..\\QuestDiary\\daily\\done.txt", "gold 60000", "GIVE 超级金创药 10",
                     "tell 日常任务完成！获得60000金币！", "say 日常任务完成！",
                     "say 获得60000金币和10瓶超级金创药。", "fail 你还没有接受日常任务！"}}},
      .main_blocks = {"if CHECKNAMELIST ..\\QuestDiary\\daily\\done.txt", "say 你今天的日常任务已经完成了。",
                      "say 明天再来吧！", "link <离开/@exit>", "endbreak",
                      "next", "say 欢迎来到{npc_name}！", "say 今日任务（完成后一并交付）：",
                      "say 1. 消灭50只野猪（奖励30000金币）", "say 2. 收集5个黑铁矿（奖励20000金币）",
                      "say 3. 在线30分钟（奖励10000金币）", "link <领取任务/@accept>  <交付任务/@submit>  <离开/@exit>"},
      .daily_lists = {"..\\QuestDiary\\daily\\doing.txt", "..\\QuestDiary\\daily\\done.txt"},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_world_boss(std::string_view npc_name) {
  // Each row yields two sections. The list link opens @boss_{i}, an information page that costs
  // nothing, and its link leads on to @tp_{i}, where the fee is charged. Both labels use the same
  // {i}, so the pages stay paired when rows are added or reordered. The first row is listed as
  // 沃玛教主(2小时刷新), with its map shown only on the second page.
  static const FeatureTpl tpl{
      .intro = {"世界BOSS定时刷新，击杀可获得极品装备。"},
      .menu = MenuStyle::List,
      .list_title = "BOSS列表",
      .list_link = "<{0}({1}刷新)/@boss_{i}>",
      .rows = {{"沃玛教主", "2小时", "沃玛寺庙"},
               {"祖玛教主", "3小时", "祖玛寺庙"},
               {"赤月恶魔", "4小时", "赤月峡谷"},
               {"牛魔王", "6小时", "牛魔寺庙"},
               {"黄泉教主", "8小时", "骨魔洞"},
               {"虹魔教主", "12小时", "封魔殿"}},
      .sections = {{"boss_{i}", "",
                    {"info {0}信息", "say BOSS：{0}", "say 刷新时间：每{1}", "say 所在地图：{2}",
                     "say 主要掉落：极品装备、技能书", "link <传送前往/@tp_{i}>  <返回/@main>"},
                    true},
                   {"tp_{i}", "", {"pay 50000", "MAPMOVE 3 100 100", "tell 传送到{2}！"}, true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_limited_event(std::string_view npc_name) {
  // The reward list is left out of daily_lists, so a claim holds from one weekend to the next.
  // Running another event with a fresh reward means clearing that list or using a new file name.
  static const FeatureTpl tpl{
      .intro = {"当前进行中的限时活动：", "1. 双倍经验", "2. 双倍掉落", "3. 充值返利50%", "4. 累计充值送好礼"},
      .sections = {{"detail", "查看活动详情",
                    {"info 活动详情", "say 活动时间：每周五至周日", "say 双倍经验：打怪经验翻倍",
                     "say 双倍掉落：怪物爆率翻倍", "say 充值返利：充值返还50%元宝", "say 累计充值：达到档位即送好礼"}},
                   {"reward", "领取活动奖励",
                    {"once ..\\QuestDiary\\限时活动\\奖励.txt 你已经领取过活动奖励了！", "gold 200000",
                     "GIVE 活动宝箱 1", "tell 领取活动奖励成功！", "say 活动奖励领取成功！",
                     "say 获得200000金币和活动宝箱x1。"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_exchange_code(std::string_view npc_name) {
  // The exchange takes two pages: @input explains the format and links to @confirm, which pays
  // out. One list covers the whole exchange, so a player receives a single gift in total, not one
  // per code.
  static const FeatureTpl tpl{
      .intro = {"输入礼包码即可兑换丰厚奖励。"},
      .sections = {{"input", "输入礼包码",
                    {"say 请在聊天框输入你的礼包码。", "say 礼包码格式：XXXX-XXXX-XXXX",
                     "link <确认兑换/@confirm>  <返回/@main>"}},
                   // Any code is accepted: checking codes is left to the server's own tools.
                   {"confirm", "",
                    {"once ..\\QuestDiary\\礼包码\\已兑换.txt 你已经兑换过礼包了！", "gold 100000",
                     "GIVE 超级金创药 20", "GIVE 超级魔法药 20", "tell 礼包码兑换成功！",
                     "say 兑换成功！", "say 获得100000金币和药品礼包。"}},
                   {"list", "查看可兑换礼包",
                    {"info 可兑换礼包", "say 新手礼包：100000金币 + 药品", "say 每周礼包：暂无",
                     "say 节日礼包：暂无"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_recharge_rebate(std::string_view npc_name) {
  // The payout is written twice in the claim section, as the gold and GIVE steps and as the
  // closing message, 500000 and 50 potions in each.
  static const FeatureTpl tpl{
      .intro = {"充值即可按比例获得返利。"},
      .sections = {{"rule", "查看返利规则",
                    {"info 返利规则", "say 充值100元：返利10%", "say 充值500元：返利15%",
                     "say 充值1000元以上：返利20%", "say 返利以金币形式发放"}},
                   {"claim", "领取返利",
                    {"once ..\\QuestDiary\\充值返利\\已领取.txt 你已经领取过充值返利了！", "gold 500000",
                     "GIVE 超级金创药 50", "tell 领取充值返利成功！", "say 返利领取成功！",
                     "say 获得500000金币和50瓶超级金创药。"}},
                   {"record", "查看充值记录",
                    {"info 充值记录", "say 累计充值：0元", "say 已领返利：0", "say 最近充值：暂无"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_monthly_card(std::string_view npc_name) {
  // The daily claim uses two lists with different lifetimes. 今日已领.txt records the day's claim and
  // is in daily_lists; 月卡名单.txt holds the card owners and must stay out of it, since clearing it
  // would leave each owner refused with the no-card message.
  static const FeatureTpl tpl{
      .intro = {"月卡售价30元，有效期30天。", "每日可领取100000金币和10瓶超级金创药。"},
      .sections = {{"buy", "购买月卡",
                    {"tell 月卡购买成功！有效期30天！", "say 月卡购买成功！", "say 记得每天来领取奖励。"}},
                   {"daily", "领取每日奖励",
                    {"once ..\\QuestDiary\\月卡\\今日已领.txt 今天已经领取过月卡奖励了！",
                     "if CHECKNAMELIST ..\\QuestDiary\\月卡\\月卡名单.txt", "fail 你还没有月卡！", "gold 100000",
                     "GIVE 超级金创药 10", "tell 领取月卡每日奖励成功！", "say 今日奖励领取成功！",
                     "say 获得100000金币和10瓶超级金创药。"}}},
      .daily_lists = {"..\\QuestDiary\\月卡\\今日已领.txt"},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_fishing(std::string_view npc_name) {
  // The rows feed only the exchange: kExchangePage lists them on one page and kExchangeRow makes a
  // section for each. The first link reads 鲫鱼x10 -> 10000金币. The rod is checked with needs but not
  // taken, so one purchase serves for many trips. Both shared vectors are filled during program
  // start-up, so this must not be called from another file's static initialiser, which might run
  // before them.
  static const FeatureTpl tpl{
      .intro = {"买一根鱼竿，就能去钓鱼点钓鱼。", "钓到的鱼可以在我这里兑换金币。"},
      .rows = {{"鲫鱼", "10", "10000"},
               {"鲤鱼", "5", "50000"},
               {"草鱼", "3", "100000"},
               {"金鱼", "1", "500000"},
               {"金龙鱼", "1", "1000000"}},
      .sections = {{"buy_rod", "购买鱼竿", {"pay 50000", "GIVE 鱼竿 1", "tell 购买鱼竿成功！"}},
                   {"start", "开始钓鱼",
                    {"needs 鱼竿 1", "fail 你没有鱼竿！先去买一个吧！", "MAPMOVE 3 100 100",
                     "tell 来到钓鱼点，开始钓鱼吧！"}},
                   {"record", "查看鱼获", {"info 鱼获记录", "say 今日钓鱼：0次", "say 今日鱼获：暂无", "say 最大的鱼：暂无"}},
                   {"exchange", "鱼兑换奖励", kExchangePage},
                   {"ex{i}", "", kExchangeRow, true}},
  };
  // The title goes in as a parameter because the exchange page is shared with mining; the same
  // page is headed 矿石兑换 there.
  return exchange_script(tpl, npc_name, "鱼兑换");
}

std::string _gen_mining(std::string_view npc_name) {
  // Built like the fishing table, with the same cell order for the shared exchange: 铁矿石, 20, 10000
  // asks for 20 pieces and pays 10000. The labels @ex{i} and @exchange come from the shared steps
  // and the menu entry, so a section added here must not reuse those names. The pickaxe is checked
  // but not taken on entry.
  static const FeatureTpl tpl{
      .intro = {"买一把鹤嘴锄，就能进矿洞挖矿。", "挖到的矿石可以在我这里兑换金币。"},
      .rows = {{"铁矿石", "20", "10000"},
               {"铜矿石", "10", "50000"},
               {"银矿石", "5", "200000"},
               {"金矿石", "3", "500000"},
               {"钻石矿", "1", "2000000"}},
      .sections = {{"buy_pick", "购买鹤嘴锄", {"pay 30000", "GIVE 鹤嘴锄 1", "tell 购买鹤嘴锄成功！"}},
                   {"enter", "进入矿洞",
                    {"needs 鹤嘴锄 1", "fail 你没有鹤嘴锄！", "MAPMOVE 3 100 100", "tell 进入矿洞，开始挖矿吧！"}},
                   {"ore", "查看矿石", {"info 矿石仓库", "say 铁矿石：0", "say 铜矿石：0", "say 银矿石：0", "say 金矿石：0", "say 钻石矿：0"}},
                   {"exchange", "矿石兑换", kExchangePage},
                   {"ex{i}", "", kExchangeRow, true}},
  };
  return exchange_script(tpl, npc_name, "矿石兑换");
}

std::string _gen_lottery_wheel(std::string_view npc_name) {
  // Five rolls and the rest make up the six prizes named in the intro. The steps after a roll, up
  // to the next one, belong to that prize, so a prize's GIVE or gold line and its message must
  // move together. The final rest gives the potions, which means a paid spin does not end
  // empty-handed.
  static const FeatureTpl tpl{
      .intro = {"每次抽奖消耗10000金币，奖品共六档：", "屠龙刀、1000000金币、500000金币、",
                "100000金币、50000金币、超级金创药x5"},
      .sections = {{"spin", "开始抽奖",
                    {"pay 10000", "roll 100", "GIVE 屠龙刀 1",
                     "announce 恭喜玩家<$USERNAME>在幸运大转盘中抽中屠龙刀！", "roll 10", "gold 1000000",
                     "tell 抽中二等奖！获得1000000金币！", "roll 20", "gold 500000", "tell 抽中三等奖！获得500000金币！",
                     "roll 30", "gold 100000", "tell 抽中四等奖！获得100000金币！", "roll 40", "gold 50000",
                     "tell 抽中五等奖！获得50000金币！", "rest", "GIVE 超级金创药 5", "tell 抽中参与奖！获得超级金创药x5！"}},
                   {"record", "查看中奖记录", {"info 中奖记录", "say 今日抽奖：0次", "say 最近大奖：暂无"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_treasure_hunt(std::string_view npc_name) {
  // The map is checked on two pages but used up on one: viewing leaves it in the bag, while
  // starting the dig takes it before the move. A new trip therefore needs a new map. The place
  // shown, (330, 330), repeats the target of MAPMOVE 3 330 330, so both have to be edited
  // together.
  static const FeatureTpl tpl{
      .intro = {"藏宝图上标着宝藏的位置，", "买一张藏宝图去挖宝吧！"},
      .sections = {{"buy_map", "购买藏宝图", {"pay 100000", "GIVE 藏宝图 1", "tell 购买藏宝图成功！"}},
                   {"view_map", "查看藏宝图",
                    {"needs 藏宝图 1", "fail 你没有藏宝图！", "title 藏宝图", "say 宝藏地点：盟重省",
                     "say 大致位置：(330, 330)附近"}},
                   {"start", "开始挖宝",
                    {"needs 藏宝图 1", "fail 你没有藏宝图！", "TAKE 藏宝图 1", "MAPMOVE 3 330 330",
                     "tell 来到宝藏地点，开始挖宝吧！"}},
                   {"record", "查看挖宝记录", {"info 挖宝记录", "say 累计挖宝：0次", "say 最好收获：暂无"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_personal_boss(std::string_view npc_name) {
  // Cell 1 is both the fee in the link and the amount charged, so 个人祖玛教主 is listed at 30000金币 and
  // costs 30000. The pay step comes before the move, and a player without enough gold gets the
  // fail text and stays put.
  static const FeatureTpl tpl{
      .intro = {"个人BOSS独享掉落，每种每天可挑战1次。"},
      .menu = MenuStyle::List,
      .list_title = "个人BOSS",
      .list_link = "<{0}({1}金币,{2})/@boss_{i}>",
      .rows = {{"个人沃玛教主", "10000", "1次/天"},
               {"个人祖玛教主", "30000", "1次/天"},
               {"个人赤月恶魔", "50000", "1次/天"},
               {"个人牛魔王", "100000", "1次/天"},
               {"个人黄泉教主", "200000", "1次/天"}},
      .sections = {{"boss_{i}", "",
                    {"pay {1}", "fail 金币不足或次数已用完！", "MAPMOVE 3 100 100", "tell 进入{0}副本！"},
                    true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_guild_boss(std::string_view npc_name) {
  // The guild funds are only shown: the engines keep them outside the script.
  static const FeatureTpl tpl{
      .intro = {"帮派BOSS击杀后全帮共享掉落。", "需要帮主或副帮主开启"},
      .menu = MenuStyle::List,
      .list_title = "帮派BOSS",
      .list_link = "<{0}(消耗{1}帮派资金)/@boss_{i}>",
      .rows = {{"帮派沃玛教主", "100000"},
               {"帮派祖玛教主", "300000"},
               {"帮派赤月恶魔", "500000"},
               {"帮派牛魔王", "1000000"}},
      .sections = {{"boss_{i}", "",
                    {"MAPMOVE 3 100 100", "announce 帮派开启了{0}！全帮成员速来！", "say 已开启{0}！",
                     "say 快召集帮派成员前往击杀！"},
                    true},
                   {"record", "查看击杀记录", {"info 击杀记录", "say 本周击杀：0次", "say 最近击杀：暂无"}}},
  };
  // The boss section is flagged with true and repeated for each row, while the record section has
  // no row placeholders and is made once. A section that uses {0} or {i} needs that flag.
  return npc_script(tpl, npc_name);
}

std::string _gen_level_gift(std::string_view npc_name) {
  // A name list per gift: each is taken once.
  static const FeatureTpl tpl{
      .intro = {"达到等级即可领取对应礼包。", "当前等级：<$LEVEL>"},
      .menu = MenuStyle::List,
      .list_title = "等级礼包",
      .list_link = "<{0}礼包(奖励{1})/@lv_{i}>",
      .rows = {{"10级", "10000"},
               {"20级", "30000"},
               {"30级", "50000"},
               {"40级", "100000"},
               {"50级", "200000"},
               {"60级", "500000"},
               {"70级", "1000000"},
               {"80级", "3000000"}},
      // Column 2: the level as a number, the level text without its 级.
      .hook = [](const TplRow& row, int) -> std::vector<std::string> {
        // This is a copy of the view, so shortening it leaves the row's own cell whole, and {0}
        // still prints 10级 in the link and the message.
        std::string_view level = row[0];
        // The suffix length is taken from the literal because 级 is more than one byte in UTF-8.
        // The test comes first since remove_suffix must not cut more than the view holds; a level
        // written without 级 passes through unchanged.
        if (level.ends_with("级")) level.remove_suffix(std::string_view("级").size());
        // For 10级 this returns 10, which becomes cell 2 and serves as both the list file 10.txt
        // and the CHECKLEVEL value. Text left after the number would end up in both.
        return {std::string(level)};
      },
      .sections = {{"lv_{i}", "",
                    {"once ..\\QuestDiary\\等级礼包\\{2}.txt 等级不足或已领取！", "if CHECKLEVEL {2}",
                     "gold {1}", "GIVE 超级金创药 10", "tell 领取{0}礼包成功！", "fail 等级不足或已领取！"},
                    true}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_growth_fund(std::string_view npc_name) {
  // The instalments in the intro add up to the promised total: 500 + 800 + 1200 + 2000 + 3000 +
  // 2300 = 9800. The 0/6 counts the same six levels, so adding or changing one affects the total
  // and the count.
  static const FeatureTpl tpl{
      .intro = {"成长基金售价98元，共返还9800元宝：", "30级500元宝，40级800元宝，", "50级1200元宝，60级2000元宝，",
                "70级3000元宝，80级2300元宝。", "当前进度：0/6期"},
      .sections = {{"buy", "购买成长基金",
                    {"tell 成长基金购买成功！", "say 成长基金购买成功！", "say 升到指定等级即可领取返还。"}},
                   {"claim", "领取基金返还",
                    {"once ..\\QuestDiary\\成长基金\\已领取.txt 你已经领取过基金返还了！", "gold 50000",
                     "tell 领取基金返还成功！", "say 基金返还领取成功！", "say 继续升级领取下一期吧。"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_daily_checkin(std::string_view npc_name) {
  // Once a day: the name list is cleared by the robot lines of the closing comment.
  static const FeatureTpl tpl{
      .intro = {"连续签到7天，奖励逐日递增。"},
      .menu = MenuStyle::List,
      .list_title = "签到奖励",
      .list_link = "<{0}：{1}金币/@day_{i}>",
      .rows = {{"第1天", "10000"},
               {"第2天", "20000"},
               {"第3天", "30000"},
               {"第4天", "40000"},
               {"第5天", "50000"},
               {"第6天", "60000"},
               {"第7天", "100000"}},
      .sections = {{"day_{i}", "", {"say {0}奖励：{1}金币", "say 签到后自动发放"}, true},
                   {"checkin", "今日签到",
                    {"once ..\\QuestDiary\\签到\\今日签到.txt 你今天已经签到过了，明天再来吧！", "gold 10000",
                     "GIVE 超级金创药 5", "tell 签到成功！获得10000金币！", "say 签到成功！",
                     "say 获得10000金币和5瓶超级金创药。"}}},
      .daily_lists = {"..\\QuestDiary\\签到\\今日签到.txt"},
  };
  // The seven day pages only describe the rewards; the claim itself goes through @checkin. Its
  // list path has to be spelled the same in the once line and in daily_lists, because a mismatch
  // would leave the used list uncleared and refuse the player on the following days.
  return npc_script(tpl, npc_name);
}

std::string _gen_cumulative_recharge(std::string_view npc_name) {
  // Cell 1 appears in both the list link and the tier page, so a changed amount needs one edit:
  // the 500元 row shows 500000金币 in each. The tier pages give nothing out; the claim is a separate
  // menu entry, made once.
  static const FeatureTpl tpl{
      .intro = {"累计充值达到指定金额即可领取奖励。"},
      .menu = MenuStyle::List,
      .list_title = "累计充值奖励",
      .list_link = "<{0}：{1}金币/@tier_{i}>",
      .list_rule = 24,
      .rows = {{"100元", "100000"},
               {"500元", "500000"},
               {"1000元", "1000000"},
               {"3000元", "3000000"},
               {"5000元", "5000000"},
               {"10000元", "10000000"}},
      .sections = {{"tier_{i}", "", {"say 累计充值{0}奖励：", "say {1}金币 + 装备宝箱x1", "say 达到条件后可领取"}, true},
                   {"claim", "领取奖励",
                    {"once ..\\QuestDiary\\累计充值\\已领取.txt 你已经领取过累计充值奖励了！", "gold 100000",
                     "GIVE 装备宝箱 1", "tell 领取累计充值奖励成功！", "say 累计充值奖励领取成功！",
                     "say 获得100000金币和装备宝箱x1。"}}},
  };
  return npc_script(tpl, npc_name);
}

std::string _gen_consumption_rebate(std::string_view npc_name) {
  // The claim's amounts, 100000 gold and 20 potions, stand in the steps and again in the closing
  // message, and need to be kept equal by hand.
  static const FeatureTpl tpl{
      .intro = {"消费金币可获得10%返利。"},
      .sections = {{"rule", "查看返利规则",
                    {"info 消费返利规则", "say 每消费金币即返利10%", "say 返利每日结算一次", "say 返利以金币和药品发放"}},
                   {"claim", "领取返利",
                    {"once ..\\QuestDiary\\消费返利\\已领取.txt 你已经领取过消费返利了！", "gold 100000",
                     "GIVE 超级金创药 20", "tell 领取消费返利成功！", "say 消费返利领取成功！",
                     "say 获得100000金币和20瓶超级金创药。"}},
                   {"record", "查看消费记录", {"info 消费记录", "say 累计消费：0金币", "say 已领返利：0"}}},
  };
  return npc_script(tpl, npc_name);
}

}  // namespace lzk
