// What the program knows of the engines' NPC script language: the word lists
// the editor highlights with, the formatter and the structural checker.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lzk {

// Order matters for SCRIPT_KEYWORDS: a line is tagged with the first keyword it
// begins with. The first five are the block keywords.
extern const std::array<std::string_view, 14> SCRIPT_KEYWORDS;
extern const std::array<std::string_view, 31> SCRIPT_CONDITIONS;
extern const std::array<std::string_view, 82> SCRIPT_ACTIONS;
extern const std::array<std::string_view, 28> SCRIPT_VARIABLES;

// One finding of check_script_syntax.
struct ScriptIssue {
  int line = 0;             // 1-based; 0 for a finding about the whole script
  std::string kind;         // "错误" or "警告"
  std::string description;

  bool operator==(const ScriptIssue&) const = default;
};

inline constexpr std::string_view ISSUE_ERROR = "错误";
inline constexpr std::string_view ISSUE_WARNING = "警告";

// How keywords are recognised. Text read as Latin-1 is a file of unknown
// bytes, compared in ASCII upper case only; any other text in Unicode upper
// case. Either way only ASCII white space trims a line: an ideographic space
// (U+3000) is text that authors lay out dialogs with.
enum class ScriptSpace { unicode, ascii };

// Re-indents a script: blocks opened by a bare block keyword are indented by
// four spaces, runs of blank lines collapse to one, every section header has
// exactly one empty line before it (none at the top), and the text ends with
// exactly one LF (or is empty). Its own output comes back unchanged.
std::string format_script(std::string_view text, ScriptSpace space = ScriptSpace::unicode);

// Structural findings in line order, followed by one warning per distinct jump
// target that names no section, in the order the targets first appear, each
// with the line of its first use. Labels compare without regard to ASCII
// letter case; the engines' own pages (@exit, @main, the merchant and castle
// pages) need no section. #OR opens a condition block as #IF does, and an
// #ACT right after a label is a section that always runs.
std::vector<ScriptIssue> check_script_syntax(std::string_view text);

// Unicode upper case (full mapping), as the script rules compare words.
std::string script_upper(std::string_view s);

}  // namespace lzk
