// One builder for every ready-made NPC script. A script is described as data:
// a main page (greeting, description lines, menu) and sections whose bodies
// are short directive lines that expand into the script's blocks.
//
// Body directives (the first word of a line; anything else is an action line
// copied as it is):
//   if C            condition line C
//   pay N           CHECKGOLD N / TAKE 金币 N, failing "金币不足，需要N金币！"
//   materials I K N CHECKITEM I K, CHECKGOLD N / TAKE I K, TAKE 金币 N,
//                   failing "材料不足！需要IxK和N金币！"
//   needs I K       CHECKITEM I K (give the failure with `fail`)
//   once L T        a block turning away who is on name list L with MESSAGEBOX T,
//                   then a new block that starts with ADDNAMELIST L
//   fail T          failure branch: #ELSEACT, MESSAGEBOX T, BREAK
//   tell T          SENDMSG 5 T          announce T   SENDMSG 0 T
//   gold G          GIVE 金币 G (GAMEGOLD is the engines' 元宝, not gold)
//   roll R / rest   a branch of a RANDOM ladder; actions that follow go into it.
//                   The ladder comes after the block's checks and takings as
//                   blocks of their own: #IF RANDOM R / #ACT prize / BREAK.
//   say [T]         dialog line T ending in a backslash (a bare backslash without T)
//   title T         dialog line "===== T =====\"
//   info T          title T, and a closing rule line before the link
//   link L          the dialog's last line (default <返回/@main>)
//   endbreak        BREAK after the dialog
//   dialog          lay the block out as a page: #IF, #SAY, lines, link, #ACT
//   next            start another #IF block in the same section
//   each D          directive D once per data row
// Placeholders {name} are filled from the parameters, {0}, {1}, … from the
// current data row and {i} with its number (from 1). Values are inserted as
// they are and never read as directives or placeholders themselves.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lzk {

using ScriptParams = std::map<std::string, std::string, std::less<>>;

struct SectionTpl {
  std::string_view label{};
  std::string_view caption{};  // menu caption; empty: not on the main menu
  std::vector<std::string_view> body{};
  bool per_row = false;      // one section per data row
};

enum class MenuStyle {
  Lines,    // one link per line, each but the last ending in a backslash
  OneLine,  // all links on one line, two spaces apart
  List,     // a titled list of the data rows, then the extra links
};

using TplRow = std::vector<std::string_view>;
// Extra columns derived from a data row; i counts from 1.
using RowHook = std::function<std::vector<std::string>(const TplRow& row, int i)>;

struct FeatureTpl {
  std::string_view greeting = "欢迎来到{npc_name}！";
  std::vector<std::string_view> intro{};  // description lines of the main page
  MenuStyle menu = MenuStyle::Lines;
  std::string_view list_title{};        // List menus
  std::string_view list_link{};         // List menus: one link per row
  int list_rule = 20;                   // List menus: width of the closing rule
  std::string_view exit_caption = "离开";
  std::vector<TplRow> rows{};
  RowHook hook{};
  std::vector<SectionTpl> sections{};
  // When set, the main page is these blocks instead of greeting, intro and menu.
  std::vector<std::string_view> main_blocks{};
  std::string_view main_label = "main";
  bool exit_section = true;
  // Name lists that hold who has claimed something today. A script cannot
  // clear its own lists: the servers do it from a robot, so the script ends
  // with a comment giving the robot lines to add.
  std::vector<std::string_view> daily_lists{};
};

// The closing comment of a script with daily name lists: where to add which
// robot lines so the lists are cleared every day at midnight. `label` names
// the robot section.
std::vector<std::string> daily_reset_note(std::string_view label, const std::vector<std::string>& lists);

// The script's lines joined by LF, without a final LF.
std::string build_script(const FeatureTpl& tpl, const ScriptParams& params);

// A rule line of n '='.
inline std::string rule_line(int n) { return std::string(static_cast<size_t>(n), '='); }

}  // namespace lzk
