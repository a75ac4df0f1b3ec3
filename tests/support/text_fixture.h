// Helpers for tests that compare generated scripts with expected texts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lzk::test {

// The expected text of a fixture. Fixture files end with one LF so editors
// leave them alone; the scripts themselves have none, so it is dropped here.
inline std::string read_fixture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open fixture " << path;
  std::ostringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Whole-text equality, reporting the first line that differs.
inline void expect_same_text(const std::string& actual, const std::string& expected) {
  if (actual == expected) return;
  auto a = split_lines(actual);
  auto e = split_lines(expected);
  size_t i = 0;
  while (i < a.size() && i < e.size() && a[i] == e[i]) ++i;
  ADD_FAILURE() << "texts differ at line " << (i + 1) << "\n  actual:   "
                << (i < a.size() ? "\"" + a[i] + "\"" : "<end>") << "\n  expected: "
                << (i < e.size() ? "\"" + e[i] + "\"" : "<end>") << "\n  (" << a.size() << " vs " << e.size()
                << " lines)";
}

}  // namespace lzk::test
