#include "scripts/script_lang.h"

#include <unordered_set>


#include "base/unicode_text.h"

namespace lzk {

const std::array<std::string_view, 14> SCRIPT_KEYWORDS = {
    "#IF", "#ACT", "#SAY", "#ELSEACT", "#ELSESAY", "#IFS", "#ACTS",
    "#BREAK", "#CLOSE", "#CALL", "#RETURN", "#EXIT", "#WAIT", "#FUNC"};

const std::array<std::string_view, 31> SCRIPT_CONDITIONS = {
    "CHECKGOLD", "CHECKITEM", "CHECKLEVELEX", "CHECKJOB", "CHECKGENDER", "CHECKPKPOINT",
    "CHECKCREDITPOINT", "CHECKOFLINE", "ONLINELONG", "ISCASTLEMASTER", "ISGUILDMASTER",
    "CHECKGUILD", "CHECKNAMELIST", "CHECKIPLIST", "CHECKMAP", "CHECKRANGEMONSTER",
    "CHECKMONSLAVE", "CHECKSLAVECOUNT", "RANDOM", "DAYOFWEEK", "HOUR", "MINUTE",
    "CHECKDURABILITY", "CHECKBAGCOUNT", "CHECKACCOUNT", "CHECKRENEWLEVEL", "LARGE", "SMALL",
    "EQUAL", "LARGEEQUAL", "SMALLEQUAL"};

const std::array<std::string_view, 82> SCRIPT_ACTIONS = {
    "MAPMOVE", "GIVE", "TAKE", "GAMEGOLD", "GAMEPOINT", "GAMEDIAMOND", "SENDMSG",
    "SENDCENTERMSG", "SENDRECTMSG", "MESSAGEBOX", "SET", "INC", "DEC", "BREAK", "CLOSE",
    "MOVE", "SPACEMOVE", "RANDOMMAP", "MONSLAVE", "RECALLMASTER", "RECALL", "KILLMONSTER",
    "KILLSLAVE", "CHANGELEVEL", "CHANGEPKPOINT", "CHANGECREDITPOINT", "ADDSKILL", "DELSKILL",
    "SKILLLEVEL", "CHANGEGENDER", "CHANGEJOB", "RENEWLEVEL", "HAIRSTYLE", "ADDBUFF", "DELBUFF",
    "CLEARBONUS", "TIMERECALL", "TIMERECALLPOINT", "SETOFFLINETIME", "PLAYSOUND", "PLAYMOVIE",
    "PARAM1", "PARAM2", "PARAM3", "PARAM4", "PARAM5", "DELAY", "CALL", "GOTO", "LOADVAR",
    "SAVEVAR", "COPYVAR", "MOVVAR", "CLEARNAMELIST", "ADDNAMELIST", "DELNAMELIST",
    "EXTRACTNAME", "ADDLIST", "DELLIST", "OPENLAYER", "CLOSELAYER", "SHOWSTRING", "HIDESTRING",
    "REFRESHUI", "OPENMARKET", "CLOSEMARKET", "TAKEONITEM", "TAKEOFFITEM", "REPAIRITEM",
    "REPAIRALL", "IDENTIFY", "UPGRADEITEM", "RENEWITEM", "CASTLEATTACK", "CASTLEWAR",
    "GUILDWAR", "STARTQUEST", "STOPQUEST", "DROPRATE", "EXPRATE", "GOLDRATE", "ITEMRATE"};

const std::array<std::string_view, 28> SCRIPT_VARIABLES = {
    "<$USERNAME>", "<$ACCOUNT>", "<$LEVEL>", "<$JOB>", "<$GENDER>", "<$GOLD>",
    "<$CREDITPOINT>", "<$PKPOINT>", "<$GUILD>", "<$RANK>", "<$MAP>", "<$X>", "<$Y>", "<$HP>",
    "<$MAXHP>", "<$MP>", "<$MAXMP>", "<$DC>", "<$MC>", "<$SC>", "<$AC>", "<$MAC>", "<$EXP>",
    "<$MAXEXP>", "<$WEIGHT>", "<$MAXWEIGHT>", "<$HANDWEIGHT>", "<$MAXHANDWEIGHT>"};

namespace {

constexpr std::array<std::string_view, 5> kBlockKeywords = {"#IF", "#ACT", "#SAY", "#ELSEACT",
                                                             "#ELSESAY"};

bool is_header(std::string_view s) {
  return s.size() >= 2 && s.front() == '[' && s.back() == ']';
}

bool starts_with_keyword(std::string_view upper) {
  for (auto kw : SCRIPT_KEYWORDS) {
    if (upper.starts_with(kw)) return true;
  }
  return false;
}

bool is_block_keyword(std::string_view upper) {
  for (auto kw : kBlockKeywords) {
    if (upper == kw) return true;
  }
  return false;
}

bool is_ascii_space(char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::vector<std::string_view> split_lf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Letters, digits and the underscore in the Unicode sense: the characters a
// label name is made of when we look for where a jump target ends.
bool is_word_char(uint32_t cp) {
  if (cp < 0x80) {
    return cp == '_' || (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') ||
           (cp >= 'A' && cp <= 'Z');
  }
  return is_letter_or_number(cp);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (x != b[i]) return false;
  }
  return true;
}

// Start of the target name when a jump begins at byte i ("/@name" or
// "GOTO <white space> @name" in any case), npos otherwise.
size_t jump_name_at(std::string_view s, size_t i) {
  if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '@') return i + 2;
  if (i + 4 <= s.size() && ascii_iequals(s.substr(i, 4), "GOTO")) {
    size_t j = i + 4;
    size_t n = 0;
    bool spaced = false;
    while (j < s.size() && (n = space_len_at(s, j)) != 0) {
      j += n;
      spaced = true;
    }
    if (spaced && j < s.size() && s[j] == '@') return j + 1;
  }
  return std::string_view::npos;
}

// Jump targets of one line, in order. A name counts only when it is made of
// ASCII letters, digits and underscores: `/@q_稀有` names a Chinese label,
// which the engines resolve on their own and we do not track.
struct Jump {
  std::string name;
  int line = 0;
};

void collect_jumps(std::string_view s, int line, std::vector<Jump>& targets) {
  size_t i = 0;
  while (i < s.size()) {
    size_t start = jump_name_at(s, i);
    if (start == std::string_view::npos) {
      ++i;
      continue;
    }
    size_t end = start;
    bool ascii = true;
    while (end < s.size()) {
      size_t next = end;
      uint32_t cp = utf8_next(s, next);
      // A label runs to its closing bracket: `[@H_@bind]` is reached as
      // `/@H_@bind`, so an @ between name characters belongs to the name.
      if (cp == '@' && end > start && next < s.size()) {
        size_t after = next;
        if (is_word_char(utf8_next(s, after))) {
          end = next;
          continue;
        }
      }
      if (!is_word_char(cp)) break;
      if (cp >= 0x80) ascii = false;
      end = next;
    }
    if (end > start && ascii) {
      targets.push_back({std::string(s.substr(start, end - start)), line});
      i = end;
    } else {
      // A name that is not tracked may still hide a GOTO further on: look again
      // right after the start of this one.
      i = start;
    }
  }
}

// Labels the engines answer themselves, so a script may jump to them without
// a section of its own. Merchant pages: a merchant's script names those it
// offers on its second line, `(@trading @buy @sell @makedrug @storage @getback
// @upgradenow @getbackupgnow @repair @s_repair @@sendmsg)` in
// cjlaaa__Mir2-GeeM2/market_def/1Ame-3.txt, and links them (`<打开/@trading>`).
// Castle pages: the castle keeper of dreamHeroK__Mir200/Npc_def/沙城总管-new0150.txt
// links `/@hirearchernow1` … `/@hirearchernow12`, `/@repairwallnow1` …
// `/@repairwallnow3`, `/@repairdoornow`, `/@openmaindoor`, `/@closemaindoor`;
// bloodhero__176-mir2-red/Npc_Def/管理人员-0150.txt `/@hireguardnow1` … 4 and
// cjlaaa__Mir2-GeeM2/Npc_def/国王-0122.txt `/@requestcastlewarnow`.
// Compared in upper case.
bool engine_label(std::string_view upper) {
  static const std::unordered_set<std::string_view> fixed = {
      "EXIT", "MAIN", "TRADING", "BUY", "SELL", "REPAIR", "S_REPAIR", "STORAGE", "GETBACK", "MAKEDRUG",
      "UPGRADENOW", "GETBACKUPGNOW",
      "REPAIRDOORNOW", "REQUESTCASTLEWARNOW", "OPENMAINDOOR", "CLOSEMAINDOOR"};
  if (fixed.count(upper)) return true;
  // Numbered castle pages.
  for (std::string_view stem : {"HIREARCHERNOW", "REPAIRWALLNOW", "HIREGUARDNOW"}) {
    if (upper.size() > stem.size() && upper.starts_with(stem)) {
      bool digits = true;
      for (char c : upper.substr(stem.size())) digits = digits && c >= '0' && c <= '9';
      if (digits) return true;
    }
  }
  return false;
}

}  // namespace

std::string script_upper(std::string_view s) { return unicode_upper_full(s); }

std::string format_script(std::string_view text, ScriptSpace space) {
  const bool ascii = space == ScriptSpace::ascii;
  std::string norm = normalize_newlines(text);
  std::vector<std::string> out;
  bool indent = false;
  bool prev_blank = false;
  for (auto raw : split_lf(norm)) {
    // Only ASCII white space is indentation: authors lay out dialog text with
    // ideographic spaces (U+3000), and those stay where they are.
    std::string_view s = trim_ascii(raw);
    if (s.empty()) {
      if (!prev_blank && !out.empty()) out.emplace_back();
      prev_blank = true;
      continue;
    }
    prev_blank = false;
    if (is_header(s)) {
      indent = false;
      // Every header gets one empty line above it; a blank line kept there
      // already is that line, so a second run finds nothing to add.
      if (!out.empty() && !out.back().empty()) out.emplace_back();
      out.emplace_back(s);
      continue;
    }
    std::string upper = ascii ? ascii_upper(s) : script_upper(s);
    if (starts_with_keyword(upper)) {
      indent = false;
      out.emplace_back(s);
      if (is_block_keyword(upper)) indent = true;
      continue;
    }
    out.push_back(indent ? "    " + std::string(s) : std::string(s));
  }
  size_t first = 0;
  while (first < out.size() && out[first].empty()) ++first;
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first));
  if (!out.empty() && !out.back().empty()) out.emplace_back();
  std::string result;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) result += '\n';
    result += out[i];
  }
  return result;
}

std::vector<ScriptIssue> check_script_syntax(std::string_view text) {
  std::vector<ScriptIssue> issues;
  // Label names in ASCII upper case: the engines find labels without regard
  // to letter case (`/@Main` reaches `[@main]`).
  std::unordered_set<std::string> labels;
  std::vector<Jump> targets;  // in order of appearance, repeats included
  // Whether an #ACT here has its block: a condition block (#IF or #OR) or a
  // label opens one, where an #ACT alone is the usual way to write a section
  // that always runs; the block's parts (#SAY, #ELSEACT, #ELSESAY) may come
  // in any order, but it has one #ACT.
  bool act_allowed = false;
  int number = 0;
  for (auto raw : split_lf(text)) {
    ++number;
    std::string_view s = trim(raw);
    if (s.empty() || s.front() == ';') continue;
    if (is_header(s)) {
      // Only ASCII white space pads a label: `[@　]` is a label of its own.
      std::string_view label = trim_ascii(s.substr(1, s.size() - 2));
      if (!label.empty() && label.front() == '@') label = trim_ascii(label.substr(1));
      std::string name(label);
      if (!labels.insert(ascii_upper(name)).second) {
        issues.push_back({number, std::string(ISSUE_ERROR), "重复标签：" + name});
      }
      act_allowed = true;
      continue;
    }
    collect_jumps(s, number, targets);
    std::string upper = script_upper(s);
    if (upper.starts_with("#IF") || upper.starts_with("#OR")) {
      act_allowed = true;
    } else if (upper.starts_with("#ELSEACT") || upper.starts_with("#ELSESAY")) {
      // Still the same block.
    } else if (upper.starts_with("#ACT")) {
      if (!act_allowed) {
        issues.push_back({number, std::string(ISSUE_WARNING), "#ACT 前没有 #IF"});
      }
      act_allowed = false;
    }
    if (upper == "GIVE" || upper == "TAKE" || upper == "MAPMOVE") {
      issues.push_back({number, std::string(ISSUE_ERROR), upper + " 命令缺少参数"});
    }
  }
  std::unordered_set<std::string> reported;
  for (const auto& t : targets) {
    std::string key = ascii_upper(t.name);
    if (labels.count(key) || engine_label(key) || !reported.insert(key).second) continue;
    issues.push_back({t.line, std::string(ISSUE_WARNING), "跳转到未定义的标签：@" + t.name});
  }
  return issues;
}

}  // namespace lzk
