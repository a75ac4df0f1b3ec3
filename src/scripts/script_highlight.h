// How the editor colours a line of script and indents a new one. Positions
// are byte offsets into the line's UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lzk {

enum class HighlightTag : uint8_t { keyword, condition, action, label, comment, variable, link };

struct HighlightSpan {
  size_t start = 0;   // byte offset in the line
  size_t length = 0;  // bytes
  HighlightTag tag = HighlightTag::keyword;

  bool operator==(const HighlightSpan&) const = default;
};

// A comment or section header is one span over the whole line. Otherwise the
// first keyword of SCRIPT_KEYWORDS (in list order) the line begins with is
// tagged from the first non-blank character over that keyword's length, so
// "#IFS" is tagged over "#IF"; then each white-space separated word is a
// condition, an action, a variable ("<$…") or a link (holding "/@"), or nothing.
std::vector<HighlightSpan> highlight_line(std::string_view line);

// How many white-space characters begin the line: Return starts the next
// line with that many spaces.
size_t leading_space_count(std::string_view line);

}  // namespace lzk
