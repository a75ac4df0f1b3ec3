// The short auto-recycle NPC script (the web equipment page's): the
// settings, the on/off/now pages and the list of configured items.
#include <charconv>
#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "items/equipment_scripts.h"

namespace lzk {

// Builds the whole script in `l`, then joins it. Each row must hold at least six cells, the item
// name followed by five amounts in the order of `units`, because the cells are indexed without a
// size check.
std::string gen_auto_recycle_brief(const std::string& npc, const std::string& quality, const std::string& reward,
                                    bool enabled, const std::vector<std::vector<std::string>>& rows) {
  // Affects the label alone: a code other than the two tested reads as gold, and the payments come
  // from the rows.
  const std::string reward_name = reward == "CREDITPOINT" ? "元宝" : reward == "DIAMOND" ? "金刚石" : "金币";
  const std::string state = enabled ? "已开启" : "已关闭";
  const std::string bar = "; ============================================";
  std::vector<std::string> l = {bar,
                                "; 自动回收NPC：" + npc,
                                "; 最低品质：" + quality + "，奖励类型：" + reward_name + "，默认状态：" + state,
                                bar,
                                "[@main]",
                                "#IF",
                                "#SAY",
                                "欢迎来到" + npc + "！\\",
                                "我可以帮你自动回收背包中的装备。\\",
                                "当前状态：" + state + "\\",
                                "最低回收品质：【" + quality + "】\\",
                                "已配置自动回收装备：" + std::to_string(rows.size()) + "件\\",
                                "\\",
                                "<开启自动回收/@on>\\",
                                "<关闭自动回收/@off>\\",
                                "<立即回收/@now>\\",
                                "<离开/@exit>",
                                "#ACT",
                                "",
                                "[@on]",
                                "#IF",
                                "#ACT",
                                "SENDMSG 5 自动回收已开启！",
                                "#SAY",
                                "自动回收已开启！\\",
                                "<返回/@main>",
                                "",
                                "[@off]",
                                "#IF",
                                "#ACT",
                                "SENDMSG 5 自动回收已关闭",
                                "#SAY",
                                "自动回收已关闭。\\",
                                "<返回/@main>",
                                "",
                                "[@now]"};
  // Each row's rewards as shown and as paid: gold is the item 金币, 元宝
  // GAMEGOLD, 声望 CREDITPOINT, experience CHANGEEXP (the servers' forms, see
  // equipment_scripts.cpp).
  static const char* units[] = {"金币", "元宝", "金刚石", "声望", "经验"};
  // Parallel to `units`: index i names the unit, the payment command and, at i + 1, the row cell.
  // Index 1 joins cell 2, 元宝 and GAMEGOLD, so the arrays must be reordered together.
  static const char* pays[] = {"GIVE 金币 ", "GAMEGOLD + ", "GIVE 金刚石 ", "CREDITPOINT + ", "CHANGEEXP + "};
  std::vector<std::string> shown;
  for (const auto& row : rows) {
    std::string rewards;
    std::vector<std::string> paid;
    for (size_t i = 0; i < 5; ++i) {
      const std::string& v = row[i + 1];
      std::string s(trim(v));
      // from_chars rejects a leading "+", so it is removed; a "-" is kept and the number reads as
      // negative.
      if (!s.empty() && (s[0] == '+' || s[0] == '-')) s = s[0] == '-' ? "-" + s.substr(1) : s.substr(1);
      long long n = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      // The first cell that is empty, not a whole number or too large ends the row's rewards,
      // keeping those already collected. Cells "100", "", "5" pay 100 gold and nothing else.
      if (s.empty() || ec != std::errc() || p != s.data() + s.size()) break;
      // Zero and negative amounts are passed over and reading goes on. The list shows the cell as
      // typed while the payment uses the parsed number, so "+5" is shown as "+5" but paid as 5.
      if (n > 0) {
        rewards += (rewards.empty() ? "" : "+") + v + units[i];
        paid.push_back(pays[i] + std::to_string(n));
      }
    }
    // Held back until the #SAY part, since the payment blocks must come first.
    shown.push_back(row[0] + " → " + (rewards.empty() ? "无奖励" : rewards) + "\\");
    // The item is taken and paid for only when the player carries it.
    l.push_back("#IF");
    l.push_back("CHECKITEM " + row[0] + " 1");
    l.push_back("#ACT");
    l.push_back("TAKE " + row[0] + " 1");
    l.insert(l.end(), paid.begin(), paid.end());
    l.push_back("SENDMSG 5 自动回收：" + row[0]);
  }
  // Opens a fresh unconditional block, so the message does not fall under the last item's
  // CHECKITEM.
  for (const char* s : {"#IF", "#ACT", "#SAY"}) l.push_back(s);
  l.push_back("正在自动回收背包中达到【" + quality + "】品质的装备...\\");
  if (!rows.empty()) {
    l.push_back("===== 自动回收装备清单 =====");
    l.insert(l.end(), shown.begin(), shown.end());
    l.push_back("==========================");
  }
  for (const char* s : {"\\", "<返回/@main>", "", "[@exit]", "#ACT", "CLOSE"}) l.push_back(s);
  std::string out;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i) out += '\n';
    out += l[i];
  }
  return out;
}

}  // namespace lzk
