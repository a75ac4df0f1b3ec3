#include "scripts/script_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text_codec.h"
#include "base/text_io.h"
#include "support/temp_dir.h"
#include "scripts/script_lang.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;

TEST(ScriptFileLineEnds, LfOnlyWhenEveryLineEndIsLf) {
  struct Case {
    std::string bytes;
    bool crlf;
  };
  const std::vector<Case> cases = {
      {"", true},             // nothing to go by: the servers' own line end
      {"CLOSE", true},        // one line, no end
      {"a\nb", false},
      {"a\nb\n", false},
      {"a\r\nb\r\n", true},
      {"a\r\nb\n", true},     // mixed
      {"a\nb\r\n", true},
      {"a\rb\r", true},       // lone CR
      {"a\n\rb", true},
  };
  for (const auto& c : cases) EXPECT_EQ(wants_crlf(c.bytes), c.crlf) << testing::PrintToString(c.bytes);
}

TEST(ScriptFileUnknownBytes, OnlyAsciiWhiteSpaceMayChange) {
  struct Case {
    std::string before, after;
    bool same;
  };
  const std::vector<Case> cases = {
      {"a b\n", "a\r\n    b", true},
      {"", " \t\r\n", true},
      {"a\x1F" "b\x1C", "ab", true},    // FS..US are ASCII white space
      {"\xB0\xA0  \n", "\xB0\xA0\r\n", true},
      {"x\xA0", "x", false},            // A0 is a byte of a character, not a space
      {"\x85y", "y", false},
      {"\xE3\x80\x80z", "z", false},    // U+3000 in UTF-8 bytes
      {"ab", "ba", false},
      {"a", "ab", false},
      {"ab", "a", false},
      {"?", "\x81", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_bytes_but_ascii_space(c.before, c.after), c.same)
        << testing::PrintToString(c.before) << " -> " << testing::PrintToString(c.after);
  }
}

std::vector<fs::path> real_scripts() {
  std::vector<fs::path> files;
  const fs::path root = fs::path(LZK_REALDATA) / "npc_scripts";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string crlf_of(const std::string& lf_text) {
  std::string out;
  for (char c : lf_text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every real script, formatted where it lies (a copy in a temporary folder):
// the bytes read back in the codec the file had are the formatted text with the
// file's kind of line end, the backup is the original, and after two runs a
// third finds nothing to do.
TEST(ScriptFileRealScripts, WriteBackInTheirOwnCodecAndLineEnds) {
  const auto files = real_scripts();
  if (files.empty()) GTEST_SKIP() << "no real scripts under " << LZK_REALDATA;
  test::TempDir dir;
  int n = 0;
  int rewritten = 0;
  for (const auto& src : files) {
    SCOPED_TRACE(src.string());
    const fs::path f = dir.path() / (std::to_string(n++) + ".txt");
    const std::string original = read_bytes(src);
    test::write_bytes(f.string(), original);
    const DecodedText decoded = decode_text(original);

    ScriptFileResult first = format_script_file(f);
    ASSERT_TRUE(first.outcome.ok) << first.outcome.message;
    const std::string written = read_bytes(f);
    const bool lf_only = original.find('\r') == std::string::npos && original.find('\n') != std::string::npos;
    const std::string lf_text = format_script(decoded.text);
    std::string_view body = written;
    if (decoded.bom) {
      ASSERT_TRUE(body.starts_with("\xEF\xBB\xBF"));
      body.remove_prefix(3);
    }
    EXPECT_EQ(decode_with(decoded.codec, body), lf_only ? lf_text : crlf_of(lf_text));
    EXPECT_EQ(first.changed(), written != original);
    if (first.changed()) {
      ++rewritten;
      EXPECT_EQ(read_bytes(fs::path(f.string() + ".bak")), original);
    } else {
      EXPECT_FALSE(fs::exists(fs::path(f.string() + ".bak")));
    }

    ASSERT_TRUE(format_script_file(f).outcome.ok);
    const std::string settled = read_bytes(f);
    const std::string backup = fs::exists(fs::path(f.string() + ".bak")) ? read_bytes(fs::path(f.string() + ".bak")) : "";
    ScriptFileResult third = format_script_file(f);
    ASSERT_TRUE(third.outcome.ok) << third.outcome.message;
    EXPECT_FALSE(third.changed());
    EXPECT_EQ(read_bytes(f), settled);
    if (!backup.empty()) {
      EXPECT_EQ(read_bytes(fs::path(f.string() + ".bak")), backup);
    }
  }
  EXPECT_GT(rewritten, 0);
}

// The same scripts taken as bytes of unknown meaning, as a file read as
// Latin-1 is: formatting moves only ASCII white space and line ends, so the
// tails of GBK and UTF-8 characters (bytes 85 and A0) stay.
TEST(ScriptFileRealScripts, AsUnknownBytesKeepEveryOtherByte) {
  const auto files = real_scripts();
  if (files.empty()) GTEST_SKIP() << "no real scripts under " << LZK_REALDATA;
  for (const auto& src : files) {
    SCOPED_TRACE(src.string());
    const std::string original = read_bytes(src);
    const std::string once = format_script(decode_latin1(original), ScriptSpace::ascii);
    EXPECT_TRUE(same_bytes_but_ascii_space(original, encode_text("latin-1", once)));
    const std::string twice = format_script(once, ScriptSpace::ascii);
    EXPECT_EQ(format_script(twice, ScriptSpace::ascii), twice);
  }
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// Every NPC script of the public server distributions, copied into a temporary
// folder and formatted in place twice: the second run writes nothing, so the
// backup still holds the original bytes.
TEST(ScriptFileFormat, TwoRunsOverEveryRealScriptKeepTheOriginalInTheBackup) {
  const fs::path root = fs::path(LZK_REALDATA) / "npc_scripts";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no real scripts under " << LZK_REALDATA;
  test::TempDir dir;
  int number = 0;
  int changed = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().string());
    const fs::path copy = dir.path() / (std::to_string(++number) + ".txt");
    const fs::path bak = dir.path() / (std::to_string(number) + ".txt.bak");
    fs::copy_file(e.path(), copy);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);  // the shared copies are read-only
    const std::string original = read_bytes(copy);
    ScriptFileResult first = format_script_file(copy);
    ASSERT_TRUE(first.outcome.ok) << first.outcome.message;
    if (first.changed()) {
      ++changed;
      EXPECT_EQ(read_bytes(bak), original);
    } else {
      EXPECT_FALSE(fs::exists(bak));
    }
    const std::string once = read_bytes(copy);
    ScriptFileResult second = format_script_file(copy);
    ASSERT_TRUE(second.outcome.ok) << second.outcome.message;
    EXPECT_FALSE(second.changed());
    EXPECT_EQ(read_bytes(copy), once);
    if (first.changed()) {
      EXPECT_EQ(read_bytes(bak), original);
    }
  }
  ASSERT_GT(number, 100);
  EXPECT_GT(changed, 0);  // most real scripts are not laid out as the formatter writes them
}

}  // namespace
}  // namespace lzk
