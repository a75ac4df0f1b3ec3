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

// Which characters trim a line. Text read as Latin-1 is a file of unknown
// bytes: there U+0085 and U+00A0 are the bytes 85 and A0, often the tail of a
// GBK or UTF-8 character, so only ASCII white space may go.
enum class ScriptSpace { unicode, ascii };

// Re-indents a script: blocks opened by a bare block keyword are indented by
// four spaces, runs of blank lines collapse to one, every section header gets
// an empty line before it, and the text ends with exactly one LF (or is empty).
//
// The header's empty line comes on top of a blank line kept before it, so a
// header right under a text line gets one empty line from the first pass and
// a second one from the next pass; from then on the text stays as it is.
std::string format_script(std::string_view text, ScriptSpace space = ScriptSpace::unicode);

// Structural findings in line order, followed by one warning per distinct jump
// target that names no section, in the order the targets first appear.
std::vector<ScriptIssue> check_script_syntax(std::string_view text);

// Unicode upper case (full mapping), as the script rules compare words.
std::string script_upper(std::string_view s);

}  // namespace lzk
