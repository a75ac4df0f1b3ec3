/*
 * Turns tables of groups and verbs into help text and runs the verb named on the command line.
 * dispatch is the entry: it settles missing words, help requests and unknown verbs first, then
 * calls the verb's handler and maps its Status through exit_code. Help that was asked for goes to
 * io.out with code 0, while help after a mistake goes to io.err with code 2. Column layout counts
 * display columns through display_width, not bytes, so that Chinese text lines up.
 */
#include "cli/command_table.h"

#include <cstdint>
#include <ostream>

namespace lzk::cli {
namespace {

// The program's help: the descriptions start at this column and lines are
// broken (after 、 or ，) before they grow wider than kWrapWidth.
constexpr size_t kProgramColumn = 32;
constexpr size_t kWrapWidth = 112;

// The parts are views into `text`, which must outlive them. Empty text has no lines, but a
// trailing line feed gives an empty last one: "a\n" yields "a" and "".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// "  USAGE" padded to `column`, then the description; a usage too wide for
// the column puts the description on the next line.
void row(std::string& out, std::string_view usage, std::string_view summary, size_t column) {
  std::string left = "  " + std::string(usage);
  // The test below keeps at least one space before the description: at column 33, a usage of up to
  // 30 columns plus the two-space indent fits beside it.
  const size_t w = display_width(left);
  if (summary.empty()) {
    out += left + "\n";
  } else if (w + 1 <= column) {
    out += left + std::string(column - w, ' ') + std::string(summary) + "\n";
  } else {
    out += left + "\n" + std::string(column, ' ') + std::string(summary) + "\n";
  }
}

// Breaks `text` after 、 or ， so that no line (with `indent` columns before
// the first and every further line) is wider than kWrapWidth.
std::vector<std::string> wrap(std::string_view text, size_t indent) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    size_t end = std::string_view::npos;
    for (std::string_view mark : {std::string_view("、"), std::string_view("，")}) {
      size_t at = text.find(mark, i);
      // Takes whichever mark ends first and cuts after it, so the mark stays at the end of its
      // piece and no line begins with one.
      if (at != std::string_view::npos && (end == std::string_view::npos || at + mark.size() < end)) {
        end = at + mark.size();
      }
    }
    if (end == std::string_view::npos) end = text.size();
    pieces.emplace_back(text.substr(start, end - start));
    start = i = end;
  }
  // Starting with one empty line makes back() valid and gives the caller a line even for empty
  // text.
  std::vector<std::string> lines(1);
  for (const auto& p : pieces) {
    // The empty check keeps a first piece that is too wide by itself from leaving a blank line
    // above it.
    if (!lines.back().empty() && indent + display_width(lines.back()) + display_width(p) > kWrapWidth) {
      lines.emplace_back();
    }
    lines.back() += p;
  }
  return lines;
}

std::string verb_names(const Group& g) {
  std::string names;
  for (const auto& v : g.verbs) names += (names.empty() ? "" : "、") + std::string(v.name);
  return names;
}

bool asks_for_help(const std::vector<std::string>& args, bool free_text) {
  auto is_help = [](const std::string& a) { return a == "--help" || a == "-h"; };
  // Among several words of free text, --help is part of the text and must reach the verb.
  if (free_text) return args.size() == 1 && is_help(args[0]);
  for (const auto& a : args) {
    if (is_help(a)) return true;
  }
  return false;
}

}  // namespace

const std::string_view kExitCodeNote =
    "退出码：0 成功（无需改动时也是 0，并给出提示）；\n"
    "1 操作失败或被拒绝（包括部分失败、文件或目录不存在或无法读取、名称不能使用、检查发现问题）；\n"
    "2 用法错误（未知命令或选项、缺少参数、参数类型不对）。\n";

int exit_code(Status s) {
  switch (s) {
    case Status::Done:
      return 0;
    case Status::Failed:
      return 1;
    case Status::Usage:
      return 2;
  }
  return 1;
}

// Decodes leniently, since this is for layout: 用法 is six bytes but two wide characters, so four
// columns. Characters outside the ranges below count as one column.
size_t display_width(std::string_view s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t len = 1;
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1F;
    }
    // Clips a character cut off by the end of the text, so the loop below reads no byte past it;
    // len stays at least 1 and i still moves on.
    if (i + len > s.size()) len = s.size() - i;
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF);
    width += wide ? 2 : 1;
    i += len;
  }
  return width;
}

// The pointer leads into the group's own table and is valid as long as that table is.
const Verb* find_verb(const Group& g, std::string_view name) {
  for (const auto& v : g.verbs) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

std::string group_help(const Group& g) {
  std::string out = "用法：lanzhoukit " + std::string(g.name) + " " + std::string(g.synopsis) + "\n\n";
  if (!g.intro.empty()) out += std::string(g.intro) + "\n";
  out += std::string(g.heading.empty() ? "命令：" : g.heading) + "\n";
  for (const auto& v : g.verbs) {
    const auto usages = lines_of(v.usage);
    const auto summaries = lines_of(v.summary);
    // Form i is paired with summary line i; a form without one is printed alone, and summary lines
    // beyond the last form follow at the description column.
    for (size_t i = 0; i < usages.size(); ++i) {
      row(out, usages[i], i < summaries.size() ? summaries[i] : std::string_view(), g.column);
    }
    for (size_t i = usages.size(); i < summaries.size(); ++i) out += std::string(g.column, ' ') + std::string(summaries[i]) + "\n";
  }
  out += "\n";
  if (!g.notes.empty()) out += std::string(g.notes);
  out += "每个命令都可加 --help 查看说明。\n";
  out += kExitCodeNote;
  return out;
}

std::string verb_help(const Group& g, const Verb& v) {
  if (!v.help.empty()) return std::string(v.help);
  std::string out;
  const auto usages = lines_of(v.usage);
  for (size_t i = 0; i < usages.size(); ++i) {
    // The six spaces match the width of 用法：, three wide characters, so further forms line up under
    // the first.
    out += std::string(i == 0 ? "用法：" : "      ") + "lanzhoukit " + std::string(g.name) + " " + std::string(usages[i]) +
           "\n";
  }
  for (const auto& line : lines_of(v.summary)) out += std::string(line) + "\n";
  return out;
}

// Prints just the message. The handler must return the result so that dispatch sees Status::Usage
// and adds the verb's help.
Status usage_error(Io& io, std::string_view msg) {
  io.err << "错误：" << msg << "\n\n";
  return Status::Usage;
}

int dispatch(const Group& g, const std::vector<std::string>& args, Io& io) {
  if (args.empty()) {
    io.err << group_help(g);
    return exit_code(Status::Usage);
  }
  const std::string& word = args[0];
  if (word == "--help" || word == "-h" || word == "help") {
    io.out << group_help(g);
    return exit_code(Status::Done);
  }
  const Verb* v = find_verb(g, word);
  if (!v) {
    io.err << "错误：未知命令「" << word << "」\n\n" << group_help(g);
    return exit_code(Status::Usage);
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Help is settled before the verb runs, so "scale 2 DIR --save --help" prints help and writes
  // nothing.
  if (asks_for_help(rest, v->free_text)) {
    io.out << verb_help(g, *v);
    return exit_code(Status::Done);
  }
  const Status s = v->run(rest, io);
  if (s == Status::Usage) io.err << verb_help(g, *v);
  return exit_code(s);
}

std::string program_help(std::string_view title, std::span<const Form> forms, std::span<const Group* const> groups,
                         std::span<const std::string_view> more_help) {
  std::string out = std::string(title) + "\n\n用法：\n";
  auto entry = [&](std::string_view usage, const std::string& summary) {
    std::string left = "  lanzhoukit";
    if (!usage.empty()) left += " " + std::string(usage);
    const size_t w = display_width(left);
    const bool beside = w + 1 <= kProgramColumn;
    out += left;
    if (!beside) out += "\n";
    const auto lines = wrap(summary, kProgramColumn);
    for (size_t i = 0; i < lines.size(); ++i) {
      // The first line beside the usage is padded by what is left of the column, for example 12
      // spaces after a usage 20 wide; the others get the full indent.
      out += std::string(i == 0 && beside ? kProgramColumn - w : kProgramColumn, ' ') + lines[i] + "\n";
    }
  };
  for (const auto& f : forms) entry(f.usage, std::string(f.summary));
  std::string names;
  for (const Group* g : groups) {
    std::string summary(g->program_summary);
    // 7 is the length of "{verbs}". The names go in before wrapping, so that a long list can break
    // after its 、 marks.
    if (size_t at = summary.find("{verbs}"); at != std::string::npos) summary.replace(at, 7, verb_names(*g));
    entry(g->program_usage, summary);
    names += (names.empty() ? "" : "、") + std::string(g->name) + " --help";
  }
  for (const auto& more : more_help) names += (names.empty() ? "" : "、") + std::string(more) + " --help";
  out += "\n";
  for (const auto& line : wrap("lanzhoukit " + names + " 查看各组命令的说明。", 0)) out += line + "\n";
  out += kExitCodeNote;
  return out;
}

}  // namespace lzk::cli
