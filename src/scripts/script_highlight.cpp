/*
 * Splits one script line into tagged spans for colouring. highlight_line gives a comment or a
 * bracketed label a single span over the whole line; otherwise it marks a leading keyword and then
 * looks up each word by itself, leaving unknown words without a span. Positions are byte offsets
 * into the untrimmed line.
 */
#include "scripts/script_highlight.h"

#include <algorithm>
#include <string>

#include "base/unicode_text.h"
#include "scripts/script_lang.h"

namespace lzk {

namespace {

template <size_t N>
bool listed(const std::array<std::string_view, N>& words, std::string_view upper) {
  return std::find(words.begin(), words.end(), upper) != words.end();
}

}  // namespace

std::vector<HighlightSpan> highlight_line(std::string_view line) {
  std::vector<HighlightSpan> spans;
  std::string_view s = trim(line);
  if (s.empty()) return spans;
  // `s` is a view into `line`, so the pointer difference is the indentation in bytes: for "  GIVE"
  // it is 2, which is added to word positions below.
  const size_t begin = static_cast<size_t>(s.data() - line.data());
  if (s.front() == ';') {
    spans.push_back({0, line.size(), HighlightTag::comment});
    return spans;
  }
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
    spans.push_back({0, line.size(), HighlightTag::label});
    return spans;
  }
  const std::string upper = script_upper(s);
  for (auto kw : SCRIPT_KEYWORDS) {
    if (upper.starts_with(kw)) {
      spans.push_back({begin, kw.size(), HighlightTag::keyword});
      break;
    }
  }
  size_t i = 0;
  while (i < s.size()) {
    size_t n = space_len_at(s, i);
    if (n) {
      i += n;
      continue;
    }
    const size_t start = i;
    while (i < s.size() && space_len_at(s, i) == 0) {
      size_t j = i;
      utf8_next(s, j);
      i = j;
    }
    std::string_view word = s.substr(start, i - start);
    // A condition is negated with a leading NOT word, as the servers' scripts
    // write it, or with a ! glued to it; both read as a condition.
    std::string_view bare = word;
    if (bare.size() > 1 && bare.front() == '!') bare.remove_prefix(1);
    const std::string up = script_upper(bare);
    HighlightTag tag;
    // The first test that fits decides, so a word in both lists counts as a condition. NOT counts
    // only as the first word with something after it.
    if (listed(SCRIPT_CONDITIONS, up) || (start == 0 && up == "NOT" && i < s.size())) {
      tag = HighlightTag::condition;
    } else if (listed(SCRIPT_ACTIONS, up)) {
      tag = HighlightTag::action;
    } else if (word.starts_with("<$")) {
      tag = HighlightTag::variable;
    } else if (word.find("/@") != std::string_view::npos) {
      tag = HighlightTag::link;
    } else {
      continue;
    }
    spans.push_back({begin + start, word.size(), tag});
  }
  return spans;
}

// Counts characters, not bytes: a space that takes several bytes in UTF-8 adds one.
size_t leading_space_count(std::string_view line) {
  size_t count = 0;
  size_t i = 0;
  while (i < line.size()) {
    size_t n = space_len_at(line, i);
    if (n == 0) break;
    i += n;
    ++count;
  }
  return count;
}

}  // namespace lzk
