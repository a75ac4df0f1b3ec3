// The table codec against ICU's windows-936 converter, and decode → encode
// giving back every byte of real server files.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "base/text_codec.h"
#include "base/text_io.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;

struct Closer {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// ICU, strict: the reference for GBK.
class Icu936 {
 public:
  Icu936() {
    UErrorCode err = U_ZERO_ERROR;
    cnv_.reset(ucnv_open("windows-936", &err));
    EXPECT_TRUE(U_SUCCESS(err));
    ucnv_setToUCallBack(cnv_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv_.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  }
  std::optional<std::string> decode(std::string_view bytes) {
    ucnv_reset(cnv_.get());
    UErrorCode err = U_ZERO_ERROR;
    std::vector<UChar> u(bytes.size() * 2 + 2);
    int32_t n = ucnv_toUChars(cnv_.get(), u.data(), static_cast<int32_t>(u.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err)) return std::nullopt;
    std::string out(static_cast<size_t>(n) * 3 + 1, '\0');
    int32_t len = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, u.data(), n, &err);
    out.resize(static_cast<size_t>(len));
    return out;
  }
  // Bytes of one code point, or no value when windows-936 has none.
  std::optional<std::string> encode(UChar32 cp) {
    ucnv_reset(cnv_.get());
    UErrorCode err = U_ZERO_ERROR;
    UChar u[2];
    int32_t ulen = 0;
    U16_APPEND_UNSAFE(u, ulen, cp);
    char out[8];
    int32_t n = ucnv_fromUChars(cnv_.get(), out, 8, u, ulen, &err);
    if (U_FAILURE(err)) return std::nullopt;
    return std::string(out, static_cast<size_t>(n));
  }

 private:
  std::unique_ptr<UConverter, Closer> cnv_;
};

std::string utf8_of(UChar32 cp) {
  char buf[4];
  int32_t i = 0;
  U8_APPEND_UNSAFE(buf, i, cp);
  return std::string(buf, static_cast<size_t>(i));
}

TEST(GbkCodec, AgreesWithIcuOnEveryOneAndTwoByteInput) {
  Icu936 icu;
  int mismatches = 0;
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    if (decode_gbk(one) != icu.decode(one) && ++mismatches < 5) ADD_FAILURE() << "byte " << b;
    for (int t = 0; t < 256; ++t) {
      std::string two = one + static_cast<char>(t);
      if (decode_gbk(two) != icu.decode(two) && ++mismatches < 5) ADD_FAILURE() << "bytes " << b << " " << t;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Encoding: every code point that windows-936 holds gives ICU's bytes,
  // every other one becomes "?" (ICU silently drops default-ignorable ones
  // such as the soft hyphen; a server file gets "?" for them like for any other).
  mismatches = 0;
  for (UChar32 cp = 1; cp <= 0x10FFFF; cp = (cp == 0xD7FF ? 0xE000 : cp + 1)) {
    auto want = icu.encode(cp);
    if (want && want->empty()) want.reset();
    if (encode_gbk(utf8_of(cp)) != want.value_or("?") && ++mismatches < 5) ADD_FAILURE() << "U+" << std::hex << cp;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(GbkCodec, AgreesWithIcuOnRandomBuffers) {
  Icu936 icu;
  std::mt19937 rng(936);
  for (int round = 0; round < 3000; ++round) {
    std::string buf(rng() % 64, '\0');
    // Mostly GBK-looking bytes so that many buffers decode as a whole.
    for (auto& c : buf) c = static_cast<char>(rng() % 4 ? 0x81 + rng() % 0x7E : rng() % 256);
    auto ours = decode_gbk(buf);
    ASSERT_EQ(ours, icu.decode(buf)) << round;
    if (ours) {
      EXPECT_EQ(encode_gbk(*ours), buf) << round;
    }
  }
}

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
