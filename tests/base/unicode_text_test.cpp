#include "base/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lzk {
namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> parts;
};

TEST(SplitLines, OnlyCrLfAndCrlfEndLines) {
  const SplitCase cases[] = {
      {"lf", "a\nb", {"a\n", "b"}},
      {"crlf and final cr", "a\r\nb\r", {"a\r\n", "b\r"}},
      {"lone cr", "a\rb", {"a\r", "b"}},
      {"lf then cr are two ends", "\n\r", {"\n", "\r"}},
      {"empty lines", "\r\n\r\n", {"\r\n", "\r\n"}},
      {"empty text", "", {}},
      // VT, FF, FS, GS, RS and US are line content.
      {"ascii separators", "a\vb\fc\x1c" "d\x1d" "e\x1e" "f\x1f" "g\n", {"a\vb\fc\x1c" "d\x1d" "e\x1e" "f\x1f" "g\n"}},
      // NEL, U+2028 and U+2029 are line content too.
      {"unicode separators", "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d"}},
      {"comment with a vertical tab", "; a\v1/10 屠龙\r\n1/5 金币", {"; a\v1/10 屠龙\r\n", "1/5 金币"}},
  };
  for (const auto& c : cases) {
    auto parts = split_lines_keep_ends(c.text);
    std::vector<std::string> got(parts.begin(), parts.end());
    EXPECT_EQ(got, c.parts) << c.name;
  }
}

}  // namespace
}  // namespace lzk
