// Decode → encode giving back every byte of real server files (the codecs
// against ICU are in codec_icu_test.cpp, which only the Linux build has).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/text_codec.h"
#include "base/text_io.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;

// Every real server file: decoding without line-end changes and encoding in
// the codec that was found gives back the very bytes.
TEST(CodecRoundTrip, RealFilesComeBackByteForByte) {
  const fs::path root = LZK_REALDATA;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "no real data at " << root;
  size_t files = 0;
  std::map<std::string, size_t> by_codec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file()) continue;
    std::string bytes = read_bytes(it->path());
    DecodedText t = decode_text(bytes, false);
    ++by_codec[t.codec];
    ++files;
    EXPECT_EQ(encode_text(t.codec, t.text, t.bom), bytes) << it->path() << " (" << t.codec << ")";
  }
  EXPECT_GT(files, 1000u);
  EXPECT_GT(by_codec["gbk"], 0u);
  EXPECT_GT(by_codec["utf-8"], 0u);
}

TEST(CodecRoundTrip, Gb18030KeepsFourByteCharacters) {
  const std::string bytes = "1/10 \x95\x32\x82\x36 \xCD\xC0\xC1\xFA \x94\x39\xDA\x33\r\n";  // U+20000 屠龙 U+1F600
  DecodedText t = decode_text(bytes, false);
  ASSERT_EQ(t.codec, "gb18030");
  EXPECT_EQ(encode_text(t.codec, t.text), bytes);
  EXPECT_EQ(encode_for_save(t.codec, t.text), bytes);
  // The same text as GBK cannot hold them.
  EXPECT_NE(encode_gbk(t.text), bytes);
}

}  // namespace
}  // namespace lzk
