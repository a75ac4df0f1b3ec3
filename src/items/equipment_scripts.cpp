#include "items/equipment_scripts.h"

#include <algorithm>
#include <initializer_list>

#include "core/rates.h"
#include "base/unicode_text.h"

namespace lzk {

const std::array<std::string_view, 7> QUALITY_NAMES = {"普通", "优秀", "稀有", "史诗", "传说", "神话", "神器"};

std::string_view reward_type_name(std::string_view code) {
  if (code == "CREDITPOINT") return "元宝";
  if (code == "DIAMOND") return "金刚石";
  return "金币";
}

namespace {

constexpr const char kBanner[] = "; ============================================";
constexpr const char kBack[] = "<返回/@main>";

std::string rule(size_t n) { return std::string(n, '='); }

// The script's lines; a line ending in a dialog break is added with `say`.
class Lines {
 public:
  void add(std::string line) { lines_.push_back(std::move(line)); }
  void add(std::initializer_list<std::string> lines) {
    for (const auto& l : lines) lines_.push_back(l);
  }
  void say(std::initializer_list<std::string_view> lines) {
    for (auto l : lines) lines_.push_back(std::string(l) + "\\");
  }
  // A section header and an unconditional block, ready for actions (head)
  // or for dialog lines (page).
  void head(std::string_view label) { add({"[@" + std::string(label) + "]", "#IF", "#ACT"}); }
  void page(std::string_view label) {
    head(label);
    add("#SAY");
  }
  void banner(std::initializer_list<std::string> comments) {
    add(kBanner);
    for (const auto& c : comments) add(c);
    add(kBanner);
  }
  std::string join_with_exit() {
    add({"[@exit]", "#ACT", "CLOSE"});
    return join_lines(lines_);
  }

 private:
  std::vector<std::string> lines_;
};

bool positive(std::string_view value) { return _num(value) > 0; }

std::string join(const std::vector<std::string>& parts, std::string_view sep, std::string_view empty) {
  if (parts.empty()) return std::string(empty);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The reward parts of a record: each currency above zero, then the extra item.
std::vector<std::string> reward_parts(const RecycleRecord& r, bool with_extra) {
  std::vector<std::string> parts;
  const std::pair<const std::string*, std::string_view> amounts[] = {
      {&r.gold, "金币"}, {&r.credit, "元宝"}, {&r.diamond, "金刚石"}, {&r.fame, "声望"}, {&r.exp, "经验"}};
  for (const auto& [value, unit] : amounts) {
    if (positive(*value)) parts.push_back(*value + std::string(unit));
  }
  if (with_extra && !r.extra_item.empty() && positive(r.extra_count)) {
    parts.push_back(r.extra_item + "x" + r.extra_count);
  }
  return parts;
}

// How the servers' scripts pay each currency: gold is the item 金币
// (`give 金币 1000000`, dreamHeroK__Mir200/Market_Def/一大陆功能/会员赞助-3.txt),
// 元宝 is GAMEGOLD (`GAMEGOLD + 5000`), 声望 is CREDITPOINT (`CREDITPOINT - 1`,
// mirbeta__MirServer/Market_Def/QFunction-0.txt) and experience CHANGEEXP
// (`CHANGEEXP + <$GLOBAL(每秒经验数)>`, mirbeta__MirServer/MapQuest_def/QManage.txt).
void add_reward_actions(Lines& out, const RecycleRecord& r) {
  if (positive(r.gold)) out.add("GIVE 金币 " + r.gold);
  if (positive(r.credit)) out.add("GAMEGOLD + " + r.credit);
  if (positive(r.diamond)) out.add("GIVE 金刚石 " + r.diamond);
  if (positive(r.fame)) out.add("CREDITPOINT + " + r.fame);
  if (positive(r.exp)) out.add("CHANGEEXP + " + r.exp);
  if (!r.extra_item.empty() && positive(r.extra_count)) out.add("GIVE " + r.extra_item + " " + r.extra_count);
}

// The closing of every record page: a rule line, the back link, an empty line.
void close_log(Lines& out) {
  out.add(rule(20) + "\\");
  out.add({kBack, ""});
}

}  // namespace

std::string _gen_recycle_script(std::string_view npc_name, const std::vector<RecycleRecord>& records) {
  const std::string npc(npc_name);
  Lines out;
  out.banner({"; 装备回收NPC：" + npc, "; 支持：金币/元宝/金刚石/声望/经验/额外物品 多种奖励"});
  out.add({"[@main]", "#IF", "#SAY"});
  out.add("欢迎来到" + npc + "！\\");
  out.say({"我这里高价回收各种装备。", "支持多种奖励：金币、元宝、金刚石、声望、经验等。", ""});
  out.add({"===== 可回收装备列表 ====="});
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    out.add("<" + r.item + "(" + join(reward_parts(r, true), "+", "无奖励") + ")/@rec_" + std::to_string(i + 1) + ">\\");
  }
  out.add(rule(26));
  out.say({"<批量回收背包装备/@rec_batch>", "<查看回收记录/@rec_log>"});
  out.add({"<离开/@exit>", "#ACT", ""});

  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    std::string got = join(reward_parts(r, true), "、", "无");
    out.add({"[@rec_" + std::to_string(i + 1) + "]", "#IF", "CHECKITEM " + r.item + " 1", "#ACT", "TAKE " + r.item + " 1"});
    add_reward_actions(out, r);
    out.add({"SENDMSG 5 回收" + r.item + "成功！获得：" + got, "#SAY"});
    out.say({"回收成功！"});
    out.add({"装备：" + r.item + "\\", "获得：" + got + "\\"});
    out.add({"<继续回收/@main>", "#ELSEACT", "MESSAGEBOX 你背包中没有" + r.item + "！", "BREAK", ""});
  }

  out.page("rec_batch");
  out.say({"===== 批量回收 =====", "系统将自动回收你背包中所有可回收装备。", "", "<确认批量回收/@do_batch>"});
  out.add({kBack, ""});

  // One block per record inside the same section: each takes and pays only
  // when its CHECKITEM holds; the last block, without a condition, shows the page.
  out.add("[@do_batch]");
  for (const auto& r : records) {
    out.add({"#IF", "CHECKITEM " + r.item + " 1", "#ACT", "TAKE " + r.item + " 1"});
    add_reward_actions(out, r);
    out.add({"SENDMSG 5 批量回收：" + r.item, ""});
  }
  out.add({"#IF", "#ACT", "#SAY"});
  out.say({"批量回收完成！", "请检查背包和奖励。"});
  out.add({kBack, ""});

  out.page("rec_log");
  out.say({"===== 回收记录 =====", "今日回收：0件", "累计回收：0件", "累计获得金币：0", "累计获得金刚石：0"});
  close_log(out);
  return out.join_with_exit();
}

std::string _gen_auto_script(std::string_view npc_name, std::string_view min_quality,
                             std::string_view reward_type, bool enabled,
                             const std::vector<AutoRecycleRecord>& records) {
  const std::string npc(npc_name);
  const std::string q(min_quality);
  const std::string r(reward_type_name(reward_type));
  const std::string state = enabled ? "已开启" : "已关闭";
  std::vector<const AutoRecycleRecord*> listed;
  for (const auto& rec : records) {
    if (rec.auto_flag == "1") listed.push_back(&rec);
  }
  const std::string n = std::to_string(listed.size());

  Lines out;
  out.banner({"; 自动回收NPC：" + npc, "; 最低品质：" + q + "，奖励类型：" + r + "，默认状态：" + state,
              "; 自动回收装备数：" + n + "件"});
  out.add({"[@main]", "#IF", "#SAY"});
  out.add({"欢迎来到" + npc + "！\\"});
  out.say({"我可以帮你自动回收背包中的装备。"});
  out.add({"当前状态：" + state + "\\", "最低回收品质：【" + q + "】\\", "奖励类型：【" + r + "】\\",
           "已配置自动回收装备：" + n + "件\\"});
  out.say({"", "<开启自动回收/@on>", "<关闭自动回收/@off>", "<修改回收品质/@quality>", "<查看回收记录/@log>",
           "<立即回收背包装备/@now>"});
  out.add({"<离开/@exit>", "#ACT", ""});

  out.head("on");
  out.add({"SENDMSG 5 自动回收已开启！背包中达到" + q + "品质的装备将自动回收", "#SAY"});
  out.say({"自动回收已开启！"});
  out.add({"最低品质：" + q + "\\", "奖励：" + r + "\\"});
  out.add({kBack, ""});

  out.head("off");
  out.add({"SENDMSG 5 自动回收已关闭", "#SAY"});
  out.say({"自动回收已关闭。"});
  out.add({kBack, ""});

  out.page("quality");
  out.say({"请选择最低回收品质：", ""});
  for (auto name : QUALITY_NAMES) {
    std::string qn(name);
    out.add("<" + qn + "/@q_" + qn + ">  ");
  }
  out.say({"", ""});
  out.add({kBack, ""});

  for (auto name : QUALITY_NAMES) {
    std::string qn(name);
    out.head("q_" + qn);
    out.add({"SENDMSG 5 最低回收品质已设置为：" + qn, "#SAY"});
    out.say({"设置成功！"});
    out.add({"最低回收品质：" + qn + "\\"});
    out.add({kBack, ""});
  }

  // Every listed item the player carries is taken and paid for in its own block.
  out.add("[@now]");
  for (const auto* rec : listed) {
    out.add({"#IF", "CHECKITEM " + rec->item + " 1", "#ACT", "TAKE " + rec->item + " 1"});
    add_reward_actions(out, *rec);
    out.add("SENDMSG 5 自动回收：" + rec->item);
  }
  out.add({"#IF", "#ACT", "#SAY"});
  out.add({"正在自动回收背包中达到【" + q + "】品质的装备...\\", "回收完成后自动发放" + r + "奖励。\\"});
  if (!listed.empty()) {
    out.say({""});
    out.add({"===== 自动回收装备清单 ====="});
    for (const auto* rec : listed) {
      out.add(rec->item + " → " + join(reward_parts(*rec, false), "+", "无奖励") + "\\");
    }
    out.add(rule(26));
  }
  out.say({""});
  out.add({kBack, ""});

  out.page("log");
  out.say({"===== 回收记录 =====", "今日回收：0件", "累计回收：0件"});
  out.add({"累计获得" + r + "：0\\"});
  close_log(out);
  return out.join_with_exit();
}

namespace {

std::string job_code(const std::string& job) {
  // CHECKJOB takes the Chinese name (`checkjob 战士`,
  // cjlaaa__Mir2-GeeM2/market_def/2Bichon_street_blacksmith_stall-0.txt).
  return job;
}

bool has_job(const std::string& job) { return !job.empty() && job != "无"; }

std::string cost_summary(const ComposeRecipe& c) {
  std::vector<std::string> parts;
  if (positive(c.gold)) parts.push_back(c.gold + "金币");
  if (positive(c.credit)) parts.push_back(c.credit + "元宝");
  if (positive(c.diamond)) parts.push_back(c.diamond + "金刚石");
  for (const auto& m : c.materials) parts.push_back(m.item + "x" + m.count);
  return join(parts, "+", "无消耗");
}

std::string tag(const ComposeRecipe& c) {
  std::vector<std::string> parts;
  if (positive(c.level)) parts.push_back("需" + c.level + "级");
  if (has_job(c.job)) parts.push_back("限" + c.job);
  return join(parts, " ", "");
}

void add_compose_section(Lines& out, const ComposeRecipe& c, size_t number) {
  // The costs are checked in the #IF and taken in its #ACT; who lacks them
  // gets the message and nothing else. CHECKLEVEL n holds from level n;
  // CHECKGAMEGOLD compares with > as the servers write it (`CHECKGAMEGOLD > 99`),
  // so n 元宝 are checked as > n-1 and taken with `GAMEGOLD - n`.
  out.add({"[@comp_" + std::to_string(number) + "]", "#IF"});
  if (positive(c.level)) out.add("CHECKLEVEL " + c.level);
  if (has_job(c.job)) out.add("CHECKJOB " + job_code(c.job));
  // One check per item for all that is taken of it: a material that is also
  // the 金刚石 cost is checked for both together.
  std::vector<std::pair<std::string, int64_t>> needed;
  auto need = [&needed](const std::string& item, int64_t n) {
    for (auto& [name, total] : needed) {
      if (name == item) {
        total += n;
        return;
      }
    }
    needed.emplace_back(item, n);
  };
  for (const auto& m : c.materials) need(m.item, _num(m.count));
  if (positive(c.diamond)) need("金刚石", _num(c.diamond));
  std::vector<std::string> item_checks;
  for (const auto& [item, total] : needed) item_checks.push_back("CHECKITEM " + item + " " + std::to_string(total));
  for (size_t k = 0; k < c.materials.size() && k < item_checks.size(); ++k) out.add(item_checks[k]);
  if (positive(c.gold)) out.add("CHECKGOLD " + c.gold);
  if (positive(c.credit)) out.add("CHECKGAMEGOLD > " + std::to_string(_num(c.credit) - 1));
  for (size_t k = c.materials.size(); k < item_checks.size(); ++k) out.add(item_checks[k]);

  out.add({"#ACT"});
  for (const auto& m : c.materials) out.add("TAKE " + m.item + " " + m.count);
  if (positive(c.gold)) out.add("TAKE 金币 " + c.gold);
  if (positive(c.credit)) out.add("GAMEGOLD - " + c.credit);
  if (positive(c.diamond)) out.add("TAKE 金刚石 " + c.diamond);
  const bool checked = positive(c.level) || has_job(c.job) || !needed.empty() || positive(c.gold) || positive(c.credit);
  if (checked) {
    out.add({"#ELSEACT", "MESSAGEBOX 合成条件不足：需要" + cost_summary(c) + (tag(c).empty() ? "" : "，" + tag(c)), "BREAK"});
  }

  // The success roll: RANDOMEX k 100 holds k times in 100, as the robot of
  // dreamHeroK__Mir200/Robot_def/RobotManage.txt writes it (`RANDOMEX 8 100`).
  // From 100 per cent on there is nothing to roll.
  int64_t rate = _num(c.rate);
  out.add("#IF");
  if (rate < 100) out.add("RANDOMEX " + std::to_string(std::max<int64_t>(0, rate)) + " 100");
  out.add({"#ACT", "GIVE " + c.target + " 1"});
  std::vector<const ItemCount*> given;
  for (const auto& e : c.extras) {
    if (!e.item.empty() && positive(e.count)) given.push_back(&e);
  }
  for (const auto* e : given) out.add("GIVE " + e->item + " " + e->count);
  if (_num(c.rate) >= 80) {
    out.add("SENDMSG 0 恭喜玩家<$USERNAME>合成了" + c.target + "！");
  } else {
    out.add("SENDMSG 5 合成成功！获得" + c.target + "！");
  }
  out.add({"#SAY"});
  out.say({"太厉害了！"});
  out.add("你成功合成了" + c.target + "！\\");
  for (const auto* e : given) out.add("额外获得：" + e->item + "x" + e->count + "\\");
  out.add({"<继续合成/@main>", "BREAK"});

  // Runs when the roll fails: the costs are already taken.
  out.add({"#IF", "#ACT", "SENDMSG 5 合成失败...材料已消失", "#SAY"});
  out.say({"很遗憾，合成失败了...", "材料已经消失。", "不要灰心，再试一次吧！"});
  out.add({"<继续合成/@main>", ""});
}

}  // namespace

std::string _gen_compose_script(std::string_view npc_name, const std::vector<ComposeRecipe>& recipes) {
  const std::string npc(npc_name);
  Lines out;
  out.banner({"; 装备合成NPC：" + npc, "; 支持：金币/元宝/金刚石/材料 多种消耗",
              "; 支持：成功率/等级限制/职业限制/额外奖励/保底机制"});
  out.add({"[@main]", "#IF", "#SAY"});
  out.add("欢迎来到" + npc + "！\\");
  out.say({"我可以帮你合成各种高级装备。", "合成需要消耗材料、金币、元宝、金刚石等。", "合成有成功率，失败材料可能消失。", ""});
  out.add({"===== 合成配方列表 ====="});
  for (size_t i = 0; i < recipes.size(); ++i) {
    const auto& c = recipes[i];
    out.add("<" + c.target + "(" + c.rate + "%," + cost_summary(c) + ")" + tag(c) + "/@comp_" + std::to_string(i + 1) +
            ">\\");
  }
  out.add(rule(26));
  out.add({"<合成规则说明/@rule>", "<离开/@exit>", "#ACT", ""});

  for (size_t i = 0; i < recipes.size(); ++i) add_compose_section(out, recipes[i], i + 1);

  out.page("rule");
  out.say({"===== 合成规则说明 =====", "", "1. 合成需要消耗指定材料、金币、元宝、金刚石等", "2. 每个配方有不同的成功率",
           "3. 合成失败时材料会消失", "4. 部分配方有等级或职业限制", "5. 合成成功可能获得额外奖励",
           "6. 连续失败会累积幸运值，提高下次成功率", "", "===== 消耗类型说明 =====", "金币：游戏内通用货币",
           "元宝：充值货币，价值较高", "金刚石：稀有材料，用于高级合成", "材料：各种装备/矿石/道具"});
  out.add(rule(22) + "\\");
  out.add({kBack, ""});
  return out.join_with_exit();
}

}  // namespace lzk
