/*
 * Holds the table of command forms with the script lines that back them, and tests a line against
 * a form. Both public functions go through matches, which walks the form and the line side by
 * side, cutting tokens off the front of each with next_token. generated_form_of tries the table
 * from the top in strict mode, while real_line_has_form tests a single given form in loose mode.
 * The table is constant and no other state is shared, so calls don't depend on one another.
 */
#include "scripts/script_commands.h"

#include <string>

namespace lzk {

// Evidence for every form, one line each. The paths are relative to the
// folder that holds the servers' NPC scripts; the examples are as decoded
// from the files (GBK mostly).
const std::vector<ScriptCommandForm> GENERATED_COMMAND_FORMS = {
    // Conditions.
    {"CHECKGOLD N", true, "dreamHeroK__Mir200/Market_Def/二大陆传送/猫妖殿-执迷古镇.txt", 49, "checkgold 70000"},
    {"CHECKITEM I N", true, "dreamHeroK__Mir200/QuestDiary/蛋蛋专用/触发/统筹属性触发.txt", 2521,
     "CheckItem ★★★莱斯教条[特殊] 1"},
    {"CHECKGAMEGOLD > N", true, "dreamHeroK__Mir200/Market_Def/QFunction-0.txt", 581, "checkgamegold > 300000"},
    {"CHECKLEVEL N", true, "dreamHeroK__Mir200/Npc_def/红娘-M101.txt", 53, "checklevel 0"},
    {"CHECKJOB I", true, "cjlaaa__Mir2-GeeM2/market_def/2Bichon_street_blacksmith_stall-0.txt", 85, "checkjob 战士"},
    {"CHECKPKPOINT N", true, "cjlaaa__Mir2-GeeM2/market_def/9Epl-3.txt", 62, "checkpkpoint 20"},
    {"CHECKNAMELIST P", true, "mirbeta__MirServer/MapQuest_def/QManage.txt", 24,
     "checknamelist ..\\QuestDiary\\LEGM2.CC假人系统\\假人名单列表.txt"},
    {"RANDOM N", true, "dreamHeroK__Mir200/MapQuest_def/QManage.txt", 324, "RANDOM 10"},
    {"RANDOMEX N 100", true, "dreamHeroK__Mir200/Robot_def/RobotManage.txt", 479, "RANDOMEX 8 100"},
    // Actions.
    {"TAKE 金币 N", false, "dreamHeroK__Mir200/Market_Def/跨服功能/钢铁部落-kfzc.txt", 47, "take 金币 3000000"},
    {"TAKE I N", false, "dreamHeroK__Mir200/Market_Def/四大陆传送/龙痕丘陵-遗忘之地.txt", 46, "TAKE 装备精华 110"},
    {"GIVE 金币 N", false, "dreamHeroK__Mir200/Market_Def/一大陆功能/会员赞助-3.txt", 112, "give 金币 1000000"},
    {"GIVE I N", false, "dreamHeroK__Mir200/QuestDiary/假人功能/假人登陆.txt", 29, "GIVE 初心者之剑 1"},
    {"GAMEGOLD + N", false, "dreamHeroK__Mir200/Market_Def/QFunction-0.txt", 472, "gamegold + 1"},
    {"GAMEGOLD - N", false, "dreamHeroK__Mir200/QuestDiary/08收集系统/侠客收集.txt", 314, "GameGold - 10"},
    // 声望: the servers' one line takes it; paying it is the same command with +.
    {"CREDITPOINT ± N", false, "mirbeta__MirServer/Market_Def/QFunction-0.txt", 424, "CREDITPOINT - 1"},
    {"CHANGEEXP + N", false, "mirbeta__MirServer/MapQuest_def/QManage.txt", 107, "CHANGEEXP + <$GLOBAL(每秒经验数)>"},
    {"CHANGEPKPOINT - N", false, "mirbeta__MirServer/Market_Def/QFunction-0.txt", 425, "CHANGEPKPOINT - 100"},
    {"ADDSKILL I N", false, "mirbeta__MirServer/Market_Def/LEGM2.CC假人NPC/假人上线NPC-jiaren.txt", 113,
     "ADDSKILL 基本剑术 3"},
    {"REPAIRALL", false, "mirbeta__MirServer/Market_Def/QFunction-0.txt", 227, "RepairAll"},
    {"UPGRADEITEMEX N N N N N", false, "mirbeta__MirServer/Market_Def/功能NPC/属性-H106.TXT", 30,
     "UPGRADEITEMEX 0 2 120 1 0"},
    {"MAPMOVE * N N", false, "dreamHeroK__Mir200/Market_Def/四大陆传送/龙痕丘陵-遗忘之地.txt", 47,
     "MAPMOVE longhen1 59 207"},
    {"MAPMOVE *", false, "dreamHeroK__Mir200/Market_Def/一大陆传送/奴隶洞穴-3.txt", 41, "MAPMOVE 奴隶洞穴一层"},
    {"ADDNAMELIST P", false, "mirbeta__MirServer/Market_Def/QFunction-0.txt", 83,
     "addnamelist ..\\QuestDiary\\月卡\\月卡名单.txt"},
    {"DELNAMELIST P", false, "mirbeta__MirServer/Market_Def/QFunction-0.txt", 81,
     "DelNameList ..\\QuestDiary\\月卡\\月卡名单.txt"},
    {"SENDMSG 0 *", false, "dreamHeroK__Mir200/MapQuest_def/QManage.txt", 497,
     "SENDMSG 0 挂逼[<$USERNAME>]被打入十八层地狱,永久封号,所有区服无法进入"},
    {"SENDMSG 5 *", false, "dreamHeroK__Mir200/Market_Def/QFunction-0.txt", 2175, "SENDMSG 5 本地图无法使用潜行"},
    {"MESSAGEBOX *", false, "dreamHeroK__Mir200/MapQuest_def/QManage.txt", 442,
     "MESSAGEBOX 　\\　\\您的微信验证已经解绑，请从新绑定."},
    {"BREAK", false, "dreamHeroK__Mir200/Robot_def/RobotManage.txt", 81, "BREAK"},
    {"CLOSE", false, "dreamHeroK__Mir200/Market_Def/QFunction-0.txt", 4680, "CLOSE"},
};

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Cuts the next token off the front of `s` and returns it as a view into the same characters, so
// the caller's view shrinks with each call. An empty result means the end of the input, or in
// strict mode also a blank where a token should start.
std::string_view next_token(std::string_view& s, bool loose) {
  if (loose) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  }
  size_t end = 0;
  while (end < s.size() && !is_blank(s[end])) ++end;
  std::string_view tok = s.substr(0, end);
  s.remove_prefix(end);
  // Taking only one blank leaves a second one at the front, so the next strict call returns an
  // empty token: "TAKE  5" gives "TAKE", then "", and the line fails to match.
  if (!loose && !s.empty()) s.remove_prefix(1);  // exactly one space between tokens
  return tok;
}

// Digits are only looked at, never converted, so a number of any length passes without overflow; a
// sign, a decimal point or an empty token doesn't.
bool is_number(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool beyond_ascii(std::string_view t) {
  for (char c : t) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// Folds a to z only, by subtracting 32, so "checkgold" equals "CHECKGOLD" while the bytes of
// Chinese text are compared as they are, whatever the locale.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Matches `line` against `form` token by token. Strict: single spaces, the
// exact command word, numbers as digits. Loose: as the servers write.
bool matches(std::string_view line, std::string_view form, bool loose) {
  std::string_view rest = line;
  std::string_view f = form;
  bool first = true;
  while (!f.empty()) {
    std::string_view want = next_token(f, true);
    if (want.empty()) break;
    if (want == "*") {
      if (loose) {
        while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
      }
      // The rest of the line up to the form's remaining tokens.
      size_t left = 0;
      for (std::string_view g = f; !next_token(g, true).empty();) ++left;
      std::vector<std::string_view> toks;
      std::string_view r = rest;
      while (true) {
        std::string_view t = next_token(r, loose);
        if (t.empty()) break;
        toks.push_back(t);
      }
      // The * has to cover at least one token, besides one for each token left in the form, so
      // "SENDMSG 0" alone fails.
      if (toks.size() < left + 1) return false;
      // Keep the last `left` tokens for the remaining form.
      std::string_view tail = rest;
      // For "MAPMOVE * N N" and "MAPMOVE longhen1 59 207" there are 3 tokens and `left` is 2, so
      // one is skipped and "59 207" stays for the two N.
      for (size_t k = 0; k < toks.size() - left; ++k) next_token(tail, loose);
      rest = tail;
      continue;
    }
    const bool sign = want == "±";
    // In loose mode a sign is taken as one character, not as a token, so "GameGold -10" and
    // "GameGold - 10" both leave 10 for the N that follows.
    if (loose && !first && (want == "+" || want == "-" || want == ">" || sign)) {
      while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
      if (rest.empty()) return false;
      if (sign ? rest.front() != '+' && rest.front() != '-' : rest.front() != want.front()) return false;
      rest.remove_prefix(1);
      continue;
    }
    std::string_view got = next_token(rest, loose);
    if (sign) {
      if (got != "+" && got != "-") return false;
      first = false;
      continue;
    }
    if (want == "N") {
      // A variable has to be one token without blanks, as in "CHANGEEXP + <$GLOBAL(每秒经验数)>";
      // strict mode takes digits alone.
      bool var = loose && got.starts_with("<$") && got.ends_with(">");
      if (!is_number(got) && !var) return false;
    } else if (want == "I") {
      if (got.empty() || !beyond_ascii(got)) return false;
    } else if (want == "P") {
      if (!got.starts_with("..")) return false;
    } else if (first && loose ? !iequals(got, want) : got != want) {
      // Literal tokens after the command word, such as 金币 or the 100 of RANDOMEX, have to match
      // exactly in both modes; only the command word may differ in case, and only in loose mode.
      return false;
    }
    first = false;
  }
  if (loose) {
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  }
  return rest.empty();
}

}  // namespace

const ScriptCommandForm* generated_form_of(std::string_view line) {
  for (const auto& f : GENERATED_COMMAND_FORMS) {
    // The first hit wins, so the narrower form has to stand earlier in the table: "TAKE 金币 500"
    // also fits "TAKE I N", and "MAPMOVE longhen1 59 207" also fits "MAPMOVE *". The pointer
    // refers to the table's own entry, so the caller must not free it.
    if (matches(line, f.form, false)) return &f;
  }
  return nullptr;
}

bool real_line_has_form(std::string_view line, std::string_view form) { return matches(line, form, true); }

}  // namespace lzk
