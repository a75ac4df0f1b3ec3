#include "base/text_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/text_codec.h"
#include "support/temp_dir.h"
#include "base/json_io.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::TempDir;
using test::write_bytes;

struct CodecCase {
  const char* name;
  std::string bytes;
  const char* codec;
  std::string text;
};

TEST(ReadText, CodecOrderDecides) {
  const CodecCase cases[] = {
      {"gbk", "1/100 \xBD\xF0\xB1\xD2\r\n", "gbk", "1/100 金币\n"},
      {"gbk euro and 0xFF", "\x80\xFF", "gbk", "€\uF8F5"},
      // the euro sign at the end leaves GBK a lead byte without its trail
      {"utf-8", "\xE5\xB1\xA0\xE9\xBE\x99\xF0\x9F\x98\x80\xE2\x82\xAC", "utf-8", "屠龙😀€"},
      // GBK-decodable UTF-8 is taken as GBK: the order decides, not the content.
      {"utf-8 that is also gbk", "\xC3\xA9", "gbk", "茅"},
      // dreamHeroK__Mir200 Market_Def/5.苦行世界/DZ1暗黑王国-苦行世界.txt, UTF-8
      // without a byte-order mark: GBK reads it too, but only through the code
      // page's user-defined area (AE B6 in 玩家), so it is UTF-8.
      {"utf-8 that is gbk only through user-defined areas",
       "#ACT\nmap 暗黑王国\nSENDMSG 0 {玩家|116:39:0}{进入|116:39:0}\nbreak", "utf-8",
       "#ACT\nmap 暗黑王国\nSENDMSG 0 {玩家|116:39:0}{进入|116:39:0}\nbreak"},
      // A user-defined character in text that is not UTF-8 stays GBK.
      {"gbk user-defined area", "\xAE\xB6 x", "gbk", "\uE18D x"},
      {"utf-8 bom dropped", "\xEF\xBB\xBF\xE5\xB1\xA0\xE9\xBE\x99\xF0\x9F\x98\x80\xE2\x82\xAC", "utf-8", "屠龙😀€"},
      // ... but a byte-order mark on valid UTF-8 decides, though GBK would read it too.
      {"utf-8 bom that is also gbk", "\xEF\xBB\xBF[@main]\r\n", "utf-8", "[@main]\n"},
      {"gb18030 four-byte", "\x95\x32\x82\x36", "gb18030", "\U00020000"},
      {"latin-1 stray byte", "\xBD\xF0\x81 x", "latin-1", "\u00BD\u00F0\u0081 x"},
      {"empty", "", "gbk", ""},
      {"lone CR and CRLF", "a\rb\r\nc\n", "gbk", "a\nb\nc\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string p = dir.file("f.txt");
    write_bytes(p, c.bytes);
    DecodedText t = read_text(p);
    EXPECT_EQ(t.codec, c.codec) << c.name;
    EXPECT_EQ(t.text, c.text) << c.name;
  }
}

TEST(ReadText, MissingFileAndFolderFail) {
  TempDir dir;
  EXPECT_THROW(read_text(dir.file("none.txt")), FileError);
  EXPECT_THROW(read_text(dir.path()), FileError);
  try {
    read_text(dir.file("none.txt"));
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "文件或目录不存在");
  }
}

TEST(ReadText, SizeLimit) {
  TempDir dir;
  std::string p = dir.file("big.txt");
  write_bytes(p, std::string(2000, 'a'));
  EXPECT_THROW(read_bytes(p, 1000), FileError);
  EXPECT_EQ(read_bytes(p, 2000).size(), 2000u);
}

TEST(ReadFileAt, WholeFilesOfEverySizeWithOneBuffer) {
  TempDir dir;
  const int dfd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dfd, 0);
  ReadBuffer buf;
  // Sizes around the first buffer and its doublings, read in an order that
  // makes the buffer grow and then serve smaller files again.
  const size_t sizes[] = {0, 1, 65535, 65536, 65537, 200000, 3, 131072, 131073, 17};
  for (size_t n : sizes) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + n) % 26);
    write_bytes(dir.file("f.txt"), bytes);
    EXPECT_EQ(read_file_at(dfd, "f.txt", buf), bytes) << n;
  }
  // A file at the limit is read; one byte more is refused.
  constexpr size_t kMiB = 1 << 20;
  write_bytes(dir.file("f.txt"), std::string(kMiB, 'x'));
  EXPECT_EQ(read_file_at(dfd, "f.txt", buf, kMiB).size(), kMiB);
  write_bytes(dir.file("f.txt"), std::string(kMiB + 1, 'x'));
  try {
    read_file_at(dfd, "f.txt", buf, kMiB);
    ADD_FAILURE() << "over the limit was read";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "文件过大（超过 1 MB）");
  }
  // A symbolic link is followed; a folder, a missing file and a FIFO fail or
  // read as nothing, without waiting.
  write_bytes(dir.file("target.txt"), "1/2 x\r\n");
  ASSERT_EQ(::symlink("target.txt", dir.file("link.txt").c_str()), 0);
  EXPECT_EQ(read_file_at(dfd, "link.txt", buf), "1/2 x\r\n");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.txt").c_str(), 0644), 0);
  const std::pair<const char*, const char*> failing[] = {{"sub", "这是一个目录"}, {"none.txt", "文件或目录不存在"}};
  for (const auto& [name, text] : failing) {
    try {
      read_file_at(dfd, name, buf);
      ADD_FAILURE() << name << " was read";
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), text) << name;
    }
  }
  EXPECT_EQ(read_file_at(dfd, "pipe.txt", buf), "");
  // Relative to the working folder.
  EXPECT_EQ(read_file_at(AT_FDCWD, dir.file("target.txt").c_str(), buf), "1/2 x\r\n");
  ::close(dfd);
}

TEST(Codec, StrictGbkRejectsBrokenPairs) {
  EXPECT_FALSE(decode_gbk("\x81"));        // lead byte cut off at the end
  EXPECT_FALSE(decode_gbk("\x81\x30"));    // invalid trail
  EXPECT_FALSE(decode_gbk("\xBD\x7F"));    // 0x7F is never a trail
  EXPECT_TRUE(decode_gbk("\x81\x40"));
  EXPECT_EQ(decode_gbk_lenient("a\x81"), "a\uFFFD");
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));
}

TEST(Codec, GbkDecodeGrowsForSingleByteCharacters) {
  // 0x80 and 0xFF take three UTF-8 bytes each: more than the 1.5 times the
  // decoder starts with; a reused buffer of any size gives the same text.
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::pair<std::string, std::string> cases[] = {
      {repeat("\x80", 10) + repeat("a", 20), repeat("€", 10) + repeat("a", 20)},
      {repeat("\xFF", 1000), repeat("\uF8F5", 1000)},
      {repeat("\xBD\xF0", 50) + repeat("\x80", 50) + "x", repeat("金", 50) + repeat("€", 50) + "x"},
      {"a\x80", "a€"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(decode_gbk(bytes), text);
    for (size_t reuse : {0, 7, 100000}) {
      std::string buf(reuse, 'z');
      auto n = decode_gbk_into(bytes, buf);
      ASSERT_TRUE(n);
      EXPECT_EQ(buf.substr(0, *n), text) << reuse;
    }
  }
  // The decoder's own private-use flag agrees with a scan of what it wrote:
  // user-defined areas (AAA1.., F8A1.., A140..), the single 0xFF, ordinary
  // text, and a user-defined pair at the very end.
  for (const std::string& bytes : {std::string("\xAA\xA1"), std::string("\xF8\xA1x"), std::string("ab\xA1\x40"),
                                  std::string("\xFF"), std::string("\xBD\xF0\xD2\xF8"), std::string("plain"),
                                  repeat("\xBD\xF0", 40) + "\xFE\xFE", std::string("\x80")}) {
    bool pua = !has_private_use(*decode_gbk(bytes));
    std::string buf;
    ASSERT_TRUE(decode_gbk_into(bytes, buf, &pua)) << bytes;
    EXPECT_EQ(pua, has_private_use(*decode_gbk(bytes))) << bytes;
  }
}

TEST(Codec, Gb18030LongTextAndBrokenTail) {
  // More characters than the decoder converts at once, with surrogate pairs
  // falling across the pieces (the leading "a" shifts them by one).
  std::string bytes = "a", text = "a";
  for (int i = 0; i < 5000; ++i) {
    bytes += "\x95\x32\x82\x36\xD7\xE6";  // U+20000, 祖
    text += "\U00020000祖";
  }
  EXPECT_EQ(decode_gb18030(bytes), text);
  EXPECT_FALSE(decode_gb18030(bytes + "\x95\x32"));  // cut off
  EXPECT_FALSE(decode_gb18030("\xA0\x0A"));
}

TEST(Codec, GbkEncodeRoundTripsAndReplaces) {
  EXPECT_EQ(encode_gbk("金币€\uF8F5"), "\xBD\xF0\xB1\xD2\x80\xFF");
  EXPECT_EQ(encode_gbk("a😀b\u00E9"), "a?b\xA8\xA6");
  EXPECT_EQ(encode_gbk("\u20AC"), "\x80");
  // Every two-byte GBK code that decodes encodes back to the same bytes, except
  // the few codes Windows maps to a character that has another code too.
  int checked = 0, differ = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      std::string b = {static_cast<char>(lead), static_cast<char>(trail)};
      auto t = decode_gbk(b);
      if (!t) continue;
      ++checked;
      if (encode_gbk(*t) != b) ++differ;
    }
  }
  EXPECT_GT(checked, 21000);
  EXPECT_LT(differ, 100);
}

TEST(WriteGbk, CrlfAndReplacement) {
  TempDir dir;
  std::string p = dir.file("out.txt");
  write_gbk(p, "金币\n😀x\n");
  EXPECT_EQ(file_bytes(p), "\xBD\xF0\xB1\xD2\r\n?x\r\n");
}

TEST(WriteAtomic, ReplacesWholeAndLeavesNoTemporary) {
  TempDir dir;
  std::string p = dir.file("a.txt");
  write_bytes(p, "old content");
  write_file_atomic(p, "new");
  EXPECT_EQ(file_bytes(p), "new");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  // A folder that does not exist: the error reaches the caller, nothing is created.
  EXPECT_THROW(write_file_atomic(dir.file("nope/a.txt"), "x"), FileError);
}

TEST(Json, LoadFallsBackAndSaveFormats) {
  TempDir dir;
  Json fallback = {{"d", 1}};
  EXPECT_EQ(load_json(dir.file("missing.json"), fallback), fallback);
  write_bytes(dir.file("bad.json"), "{not json");
  EXPECT_EQ(load_json(dir.file("bad.json"), fallback), fallback);
  EXPECT_EQ(load_json(dir.path(), fallback), fallback);

  Json doc = Json::object();
  doc["z"] = "中文";
  doc["a"] = Json::array({1, 2});
  ASSERT_TRUE(save_json(dir.file("s.json"), doc));
  EXPECT_EQ(file_bytes(dir.file("s.json")), "{\n  \"z\": \"中文\",\n  \"a\": [\n    1,\n    2\n  ]\n}");
  Json back = load_json(dir.file("s.json"));
  EXPECT_EQ(back.begin().key(), "z");  // insertion order kept
  EXPECT_FALSE(save_json(dir.file("no/such/dir/s.json"), doc));
}

}  // namespace
}  // namespace lzk
