/*
 * Turns a feature table into the text of an NPC script. The writer first copies the table's rows,
 * adding any computed columns, then expands the section templates, parses each body line into
 * blocks of conditions, actions and page text, and renders those blocks as #IF, #ACT, #SAY and
 * #ELSEACT. Placeholders are filled during parsing, so rendering works on finished strings. The
 * sections must be expanded before the main page is made, because its menu is built from their
 * captions and labels. A closing section and a note on daily resets follow when the table asks for
 * them.
 */
#include "scripts/script_builder.h"

#include <optional>

namespace lzk {
namespace {

// Closing line of a page that sets no link of its own.
constexpr std::string_view kBack = "<返回/@main>";
constexpr int kInfoRule = 20;

// What a placeholder can be filled from.
struct Context {
  // Held by reference, so the parameters must outlive the context. A null row means the text
  // belongs to no row, and then {i} and {0} are looked up as ordinary parameters.
  const ScriptParams& params;
  const std::vector<std::string>* row = nullptr;
  int number = 0;

  // {i} is the row number, {0}, {1}, … the row's columns, anything else a parameter.
  std::optional<std::string> lookup(std::string_view name) const {
    // Row values come before parameters, so within a row a parameter called i is hidden.
    if (row) {
      if (name == "i") return std::to_string(number);
      // Up to two digits count as a column number, which covers columns 0 to 99. For other names k
      // may wrap to nonsense, but it is not used once digits is false.
      bool digits = !name.empty() && name.size() <= 2;
      size_t k = 0;
      for (char c : name) {
        digits = digits && c >= '0' && c <= '9';
        k = k * 10 + static_cast<size_t>(c - '0');
      }
      // A number past the last column is not an error. {7} on a two-column row falls through to
      // the parameters and, if absent there too, stays in the text.
      if (digits && k < row->size()) return (*row)[k];
    }
    auto it = params.find(name);
    if (it != params.end()) return it->second;
    return std::nullopt;
  }

  // Fills {name} placeholders in one pass; unknown names stay as written.
  std::string fill(std::string_view tpl) const {
    // Inserted values go straight to the output and are not scanned again, so an NPC name
    // containing {i} appears literally.
    std::string out;
    out.reserve(tpl.size() + 16);
    size_t i = 0;
    while (i < tpl.size()) {
      size_t open = tpl.find('{', i);
      if (open == std::string_view::npos) break;
      size_t close = tpl.find('}', open + 1);
      // An opening brace without a closing one ends the search; the rest is appended unchanged
      // after the loop.
      if (close == std::string_view::npos) break;
      out.append(tpl.substr(i, open - i));
      std::string_view name = tpl.substr(open + 1, close - open - 1);
      if (auto value = lookup(name)) {
        out.append(*value);
      } else {
        out.append(tpl.substr(open, close - open + 1));
      }
      i = close + 1;
    }
    out.append(tpl.substr(i));
    return out;
  }
};

struct Roll {
  std::optional<std::string> chance;  // none for the closing branch
  std::vector<std::string> acts;
};

// One #IF group of the script with everything that hangs on it. The parser fills the parts in any
// order, and render_block puts them in the order the script needs.
struct Block {
  bool dialog = false;
  std::vector<std::string> conds;
  std::vector<std::string> acts;
  std::vector<Roll> rolls;
  std::vector<std::string> say;
  std::optional<std::string> link;
  bool info = false;
  bool end_break = false;
  // default_fail comes from `pay` or `materials`, fail from an explicit `fail` line. Keeping them
  // apart lets the explicit text win wherever it stands in the body.
  std::optional<std::string> default_fail;
  std::optional<std::string> fail;

  // Once a roll has started, messages, gifts and raw commands belong to the latest roll; before
  // that they belong to the block. Payments bypass this and go to acts directly, so they are taken
  // before the rolls.
  std::vector<std::string>& action_target() { return rolls.empty() ? acts : rolls.back().acts; }
};

// Splits at the first space alone, so further spaces stay in the rest. A line without a space
// gives an empty rest.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
  size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return {line, {}};
  return {line.substr(0, sp), line.substr(sp + 1)};
}

// The space-separated arguments of a directive, each filled on its own so a
// value with spaces stays one argument.
std::vector<std::string> args_of(std::string_view rest, const Context& ctx) {
  std::vector<std::string> out;
  size_t i = 0;
  // The bound includes the end, so an empty text yields one empty argument and a trailing space
  // adds one. Two spaces in a row also produce an empty argument.
  while (i <= rest.size()) {
    size_t sp = rest.find(' ', i);
    if (sp == std::string_view::npos) sp = rest.size();
    out.push_back(ctx.fill(rest.substr(i, sp - i)));
    i = sp + 1;
  }
  return out;
}

class BlockParser {
 public:
  BlockParser(const std::vector<std::vector<std::string>>& rows, const Context& ctx)
      : rows_(rows), ctx_(ctx) {
    // Starts with one block, so blocks_.back() is valid for the first line.
    blocks_.emplace_back();
  }

  std::vector<Block> parse(const std::vector<std::string_view>& body) {
    for (auto line : body) directive(line, ctx_);
    // Gives the blocks away, so a parser serves for one body.
    return std::move(blocks_);
  }

 private:
  void directive(std::string_view line, const Context& ctx) {
    auto [word, rest] = split_word(line);
    // This reference may dangle once blocks_ grows, so code that adds a block must go through
    // blocks_.back() afterwards.
    Block& b = blocks_.back();
    if (word == "each") {
      for (size_t r = 0; r < rows_.size(); ++r) {
        // Runs the rest of the line once per row with that row's values. With no rows, nothing is
        // written.
        directive(rest, Context{ctx.params, &rows_[r], static_cast<int>(r + 1)});
      }
    } else if (word == "if") {
      b.conds.push_back(ctx.fill(rest));
    } else if (word == "pay") {
      std::string n = ctx.fill(rest);
      b.conds.push_back("CHECKGOLD " + n);
      b.acts.push_back("TAKE 金币 " + n);
      b.default_fail = "金币不足，需要" + n + "金币！";
    } else if (word == "materials") {
      auto a = args_of(rest, ctx);
      // Pads missing arguments with empty strings and drops extra ones, so the three indexes below
      // are valid.
      a.resize(3);
      b.conds.push_back("CHECKITEM " + a[0] + " " + a[1]);
      b.conds.push_back("CHECKGOLD " + a[2]);
      b.acts.push_back("TAKE " + a[0] + " " + a[1]);
      b.acts.push_back("TAKE 金币 " + a[2]);
      b.default_fail = "材料不足！需要" + a[0] + "x" + a[1] + "和" + a[2] + "金币！";
    } else if (word == "needs") {
      auto a = args_of(rest, ctx);
      a.resize(2);
      // Checks for the item without taking it and sets no failure text, so the body needs `fail`
      // or `pay` if the player is to be told.
      b.conds.push_back("CHECKITEM " + a[0] + " " + a[1]);
    } else if (word == "once") {
      // Who is on the list has had it: the first block turns them away, the
      // next one puts the player on the list when it pays.
      size_t sp = rest.find(' ');
      std::string list = ctx.fill(rest.substr(0, sp));
      b.conds.push_back("CHECKNAMELIST " + list);
      b.acts.push_back("MESSAGEBOX " + ctx.fill(sp == std::string_view::npos ? "" : rest.substr(sp + 1)));
      b.acts.emplace_back("BREAK");
      // The first block has no failure branch, so a player not on the list falls through to the
      // new one. Lines after `once` land in the paying block, while conditions written before it
      // would restrict the turning away.
      blocks_.emplace_back();
      blocks_.back().acts.push_back("ADDNAMELIST " + list);
    } else if (word == "fail") {
      b.fail = ctx.fill(rest);
    } else if (word == "tell") {
      b.action_target().push_back("SENDMSG 5 " + ctx.fill(rest));
    } else if (word == "announce") {
      b.action_target().push_back("SENDMSG 0 " + ctx.fill(rest));
    } else if (word == "gold") {
      b.action_target().push_back("GIVE 金币 " + ctx.fill(rest));
    } else if (word == "roll") {
      b.rolls.push_back({ctx.fill(rest), {}});
    } else if (word == "rest") {
      b.rolls.push_back({std::nullopt, {}});
    } else if (word == "say") {
      b.say.push_back(ctx.fill(rest) + "\\");
    } else if (word == "title" || word == "info") {
      b.say.push_back("===== " + ctx.fill(rest) + " =====\\");
      if (word == "info") b.info = true;
    } else if (word == "link") {
      b.link = ctx.fill(rest);
    } else if (word == "endbreak") {
      b.end_break = true;
    } else if (word == "dialog") {
      b.dialog = true;
    } else if (word == "next") {
      blocks_.emplace_back();
    } else {
      // Words that are no directive are taken as engine commands or script comments, and the whole
      // line is kept.
      b.action_target().push_back(ctx.fill(line));
    }
  }

  const std::vector<std::vector<std::string>>& rows_;
  const Context& ctx_;
  std::vector<Block> blocks_;
};

// Writes a page without using the block's conditions or actions. The closing link has no trailing
// backslash, unlike the text lines before it.
void render_dialog(const Block& b, std::vector<std::string>& out) {
  out.emplace_back("#IF");
  out.emplace_back("#SAY");
  out.insert(out.end(), b.say.begin(), b.say.end());
  out.push_back(b.link.value_or(std::string(kBack)));
  out.emplace_back("#ACT");
}

void render_say(const Block& b, std::vector<std::string>& out) {
  // Without text or link there is no page at all, not even the link back.
  if (b.say.empty() && !b.link) return;
  out.emplace_back("#SAY");
  out.insert(out.end(), b.say.begin(), b.say.end());
  if (b.info) out.push_back(rule_line(kInfoRule) + "\\");
  out.push_back(b.link.value_or(std::string(kBack)));
}

// The checks stand in the #IF, the taking and paying in its #ACT and the
// failure in its #ELSEACT, which ends the section. A RANDOM ladder follows as
// blocks of their own: each roll is the condition of its #IF, its prize ends
// the section with BREAK, a failed roll falls through to the next block and
// the closing branch has no condition at all.
void render_block(const Block& b, std::vector<std::string>& out) {
  if (b.dialog) {
    render_dialog(b, out);
    return;
  }
  out.emplace_back("#IF");
  out.insert(out.end(), b.conds.begin(), b.conds.end());
  out.emplace_back("#ACT");
  out.insert(out.end(), b.acts.begin(), b.acts.end());
  // With rolls, the page waits for the last branch, since showing it here would come before the
  // draw.
  if (b.rolls.empty()) {
    render_say(b, out);
    if (b.end_break) out.emplace_back("BREAK");
  }
  // The BREAK keeps a player who failed the checks from reaching the rolls or later blocks.
  // Without any failure text the branch is left out, and the script goes on to the next block.
  if (auto fail = b.fail ? b.fail : b.default_fail) {
    out.emplace_back("#ELSEACT");
    out.push_back("MESSAGEBOX " + *fail);
    out.emplace_back("BREAK");
  }
  for (size_t r = 0; r < b.rolls.size(); ++r) {
    const Roll& roll = b.rolls[r];
    out.emplace_back("#IF");
    if (roll.chance) out.push_back("RANDOM " + *roll.chance);
    out.emplace_back("#ACT");
    out.insert(out.end(), roll.acts.begin(), roll.acts.end());
    // The page text belongs to the last branch; earlier rolls end with their own actions.
    if (r + 1 == b.rolls.size()) render_say(b, out);
    out.emplace_back("BREAK");
  }
}

// A finished section. from_row lets the List menu skip sections that its row links already cover.
struct Section {
  std::string label;
  std::string caption;
  bool from_row = false;
  std::vector<Block> blocks;
};

class ScriptWriter {
 public:
  // Copies each row into owned strings and appends the hook's columns. rows_ is complete after
  // this and must not change, since row contexts point into it. The hook gets the row number
  // counted from 1, the same number that {i} gives.
  ScriptWriter(const FeatureTpl& tpl, const ScriptParams& params) : tpl_(tpl), ctx_{params} {
    for (size_t r = 0; r < tpl.rows.size(); ++r) {
      std::vector<std::string> row(tpl.rows[r].begin(), tpl.rows[r].end());
      if (tpl.hook) {
        for (auto& extra : tpl.hook(tpl.rows[r], static_cast<int>(r + 1))) row.push_back(extra);
      }
      rows_.push_back(std::move(row));
    }
  }

  std::string write() {
    // Must run first: main_page reads sections_ for the menu.
    expand_sections();
    std::vector<std::vector<std::string>> chunks;
    chunks.push_back(main_page());
    for (const auto& s : sections_) chunks.push_back(section_lines(s.label, s.blocks));
    if (tpl_.exit_section) chunks.push_back({"[@exit]", "#ACT", "CLOSE"});
    if (!tpl_.daily_lists.empty()) {
      std::vector<std::string> lists;
      for (auto l : tpl_.daily_lists) lists.push_back(ctx_.fill(l));
      chunks.push_back(daily_reset_note("每日清零", lists));
    }
    std::string text;
    for (size_t c = 0; c < chunks.size(); ++c) {
      if (c) text += "\n\n";  // one empty line between sections
      for (size_t l = 0; l < chunks[c].size(); ++l) {
        if (l) text += '\n';
        text += chunks[c][l];
      }
    }
    return text;
  }

 private:
  Context row_context(size_t r) const { return Context{ctx_.params, &rows_[r], static_cast<int>(r + 1)}; }

  std::vector<Block> blocks(const std::vector<std::string_view>& body, const Context& ctx) const {
    return BlockParser(rows_, ctx).parse(body);
  }

  void add_section(const SectionTpl& st, const Context& ctx, bool from_row) {
    sections_.push_back({ctx.fill(st.label), ctx.fill(st.caption), from_row, blocks(st.body, ctx)});
  }

  // Sections in table order; a run of per-row templates is written row by row.
  void expand_sections() {
    const auto& list = tpl_.sections;
    size_t k = 0;
    while (k < list.size()) {
      if (!list[k].per_row) {
        add_section(list[k], ctx_, false);
        ++k;
        continue;
      }
      // Finds the end of a run of neighbouring per-row templates. Templates A and B with two rows
      // give A1, B1, A2, B2; an ordinary section between them would split the run and give A1, A2,
      // then B1, B2. Without rows the run disappears.
      size_t end = k;
      while (end < list.size() && list[end].per_row) ++end;
      for (size_t r = 0; r < rows_.size(); ++r) {
        for (size_t t = k; t < end; ++t) add_section(list[t], row_context(r), true);
      }
      k = end;
    }
  }

  static std::string link(std::string_view caption, std::string_view label) {
    return "<" + std::string(caption) + "/@" + std::string(label) + ">";
  }

  // Returns at least one line, with the exit link in the last one. main_page depends on that.
  std::vector<std::string> menu() const {
    std::string exit_link = link(ctx_.fill(tpl_.exit_caption), "exit");
    std::vector<std::string> lines;
    if (tpl_.menu == MenuStyle::List) {
      lines.emplace_back("\\");
      lines.push_back("===== " + ctx_.fill(tpl_.list_title) + " =====");
      for (size_t r = 0; r < rows_.size(); ++r) lines.push_back(row_context(r).fill(tpl_.list_link) + "\\");
      lines.push_back(rule_line(tpl_.list_rule));
      for (const auto& s : sections_) {
        // Sections from rows are left out because list_link has listed them above. An empty
        // caption marks a section that is reached from another page.
        if (!s.from_row && !s.caption.empty()) lines.push_back(link(s.caption, s.label));
      }
      lines.push_back(exit_link);
      return lines;
    }
    std::vector<std::string> links;
    for (const auto& s : sections_) {
      if (!s.caption.empty()) links.push_back(link(s.caption, s.label));
    }
    links.push_back(exit_link);
    if (tpl_.menu == MenuStyle::OneLine) {
      std::string line;
      for (size_t i = 0; i < links.size(); ++i) line += (i ? "  " : "") + links[i];
      lines.push_back(line);
    } else {
      for (size_t i = 0; i + 1 < links.size(); ++i) lines.push_back(links[i] + "\\");
      lines.push_back(links.back());
    }
    return lines;
  }

  std::vector<std::string> main_page() const {
    std::string label = ctx_.fill(tpl_.main_label);
    // Given main_blocks, the greeting, intro and menu are not used, and that body must offer its
    // own links.
    if (!tpl_.main_blocks.empty()) return section_lines(label, blocks(tpl_.main_blocks, ctx_));
    Block page;
    page.dialog = true;
    page.say.push_back(ctx_.fill(tpl_.greeting) + "\\");
    for (auto line : tpl_.intro) page.say.push_back(ctx_.fill(line) + "\\");
    auto m = menu();
    // The last menu line becomes the closing link, in place of a link back to this same page; the
    // lines before it join the page text.
    page.link = m.back();
    page.say.insert(page.say.end(), m.begin(), m.end() - 1);
    return section_lines(label, {page});
  }

  static std::vector<std::string> section_lines(const std::string& label, const std::vector<Block>& blocks) {
    std::vector<std::string> out{"[@" + label + "]"};
    for (const auto& b : blocks) render_block(b, out);
    return out;
  }

  const FeatureTpl& tpl_;
  Context ctx_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<Section> sections_;
};

}  // namespace

// The robot lines follow the servers' own: mirbeta__MirServer/Robot_def/
// AutoRunRobot.txt runs `@清零` from `#AutoRun NPC RUNONWEEK 1:0:00 @清零`,
// dreamHeroK__Mir200/Robot_def/AutoRunRobot.txt line 16 runs a section daily
// with `#AutoRun NPC RUNONDAY 8:00 @清空排行榜`, and the section in
// mirbeta__MirServer/Robot_def/RobotManage.txt (line 9) is `#IF`, `#ACT`, one
// CLEARNAMELIST per list, `break`.
std::vector<std::string> daily_reset_note(std::string_view label, const std::vector<std::string>& lists) {
  // The same label goes into the robot's schedule line and its section heading, so the two agree.
  // Each line starts with a semicolon, which keeps the note a comment within the NPC script.
  const std::string at = "@" + std::string(label);
  std::vector<std::string> out{"; ============================================",
                               "; 每日清零：本脚本的名单每天要清空一次，脚本自己做不到，需由机器人执行。",
                               "; 1. 在 Robot_def\\AutoRunRobot.txt 中加入一行：",
                               ";    #AutoRun NPC RUNONDAY 0:00 " + at,
                               "; 2. 在 Robot_def\\RobotManage.txt 中加入一段：",
                               ";    [" + at + "]", ";    #IF", ";    #ACT"};
  for (const auto& l : lists) out.push_back(";    CLEARNAMELIST " + l);
  out.emplace_back(";    BREAK");
  out.emplace_back("; ============================================");
  return out;
}

// The writer keeps references to both arguments but lives for this call alone, so temporaries may
// be passed.
std::string build_script(const FeatureTpl& tpl, const ScriptParams& params) {
  return ScriptWriter(tpl, params).write();
}

}  // namespace lzk
