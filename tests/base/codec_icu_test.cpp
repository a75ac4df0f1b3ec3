// The table codecs against ICU's windows-936 and gb18030 converters, which
// the tables are made from (base/gbk_tablegen.cpp): every one-, two- and
// four-byte input and every code point.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/text_codec.h"

namespace lzk {
namespace {

struct Closer {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// ICU, strict: the reference for GBK (windows-936) and GB18030.
class IcuCodec {
 public:
  explicit IcuCodec(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    cnv_.reset(ucnv_open(name, &err));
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
  // Bytes of one code point, or no value when the code page has none.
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
  IcuCodec icu("windows-936");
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
  IcuCodec icu("windows-936");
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

TEST(Gb18030Codec, AgreesWithIcuOnEveryOneAndTwoByteInput) {
  IcuCodec icu("gb18030");
  int mismatches = 0;
  size_t decoded = 0;
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    if (decode_gb18030(one) != icu.decode(one) && ++mismatches < 5) ADD_FAILURE() << "byte " << b;
    for (int t = 0; t < 256; ++t) {
      std::string two = one + static_cast<char>(t);
      auto ours = decode_gb18030(two);
      decoded += ours.has_value();
      if (ours != icu.decode(two) && ++mismatches < 5) ADD_FAILURE() << "bytes " << b << " " << t;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // 128 * 128 pairs of ASCII and about 24,000 two-byte characters.
  EXPECT_GT(decoded, 128u * 128u + 20000u);
}

TEST(Gb18030Codec, AgreesWithIcuOnEveryFourByteForm) {
  IcuCodec icu("gb18030");
  int mismatches = 0;
  size_t decoded = 0;
  std::string four(4, '\0');
  for (int b1 = 0x81; b1 <= 0xFE; ++b1) {
    for (int b2 = 0x30; b2 <= 0x39; ++b2) {
      for (int b3 = 0x81; b3 <= 0xFE; ++b3) {
        for (int b4 = 0x30; b4 <= 0x39; ++b4) {
          four = {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3), static_cast<char>(b4)};
          auto ours = decode_gb18030(four);
          decoded += ours.has_value();
          if (ours != icu.decode(four) && ++mismatches < 5) {
            ADD_FAILURE() << std::hex << b1 << " " << b2 << " " << b3 << " " << b4;
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The BMP code points without a pair and all of the supplementary planes.
  EXPECT_GT(decoded, 0x100000u + 30000u);
  // Forms that break off or whose third or fourth byte is out of range.
  const std::string bad[] = {"\x81\x30",         "\x81\x30\x81",     "\x81\x30\x80\x30", "\x81\x30\xFF\x30",
                             "\x81\x30\x81\x2F", "\x81\x30\x81\x3A", "\x90\x30\x20\x30", "\xE3\x32\x9A\x36",
                             "\xFE\x39\xFE\x39", "\x84\x31\xA5\x30"};
  for (const auto& b : bad) {
    EXPECT_EQ(decode_gb18030(b), std::nullopt) << b.size();
    EXPECT_EQ(icu.decode(b), std::nullopt) << b.size();
  }
}

TEST(Gb18030Codec, WritesEveryCodePointAsIcuDoes) {
  IcuCodec icu("gb18030");
  int mismatches = 0;
  for (UChar32 cp = 1; cp <= 0x10FFFF; cp = (cp == 0xD7FF ? 0xE000 : cp + 1)) {
    auto want = icu.encode(cp);
    ASSERT_TRUE(want && !want->empty()) << "U+" << std::hex << cp;
    if (encode_gb18030(utf8_of(cp)) != *want && ++mismatches < 5) ADD_FAILURE() << "U+" << std::hex << cp;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Gb18030Codec, AgreesWithIcuOnRandomBuffers) {
  IcuCodec icu("gb18030");
  std::mt19937 rng(18030);
  size_t whole = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string buf;
    const size_t chars = rng() % 24;
    for (size_t k = 0; k < chars; ++k) {
      switch (rng() % 4) {
        case 0:  // ASCII or any byte
          buf += static_cast<char>(rng() % 2 ? 0x20 + rng() % 0x5F : rng() % 256);
          break;
        case 1:  // a pair
          buf += static_cast<char>(0x81 + rng() % 0x7E);
          buf += static_cast<char>(0x40 + rng() % 0xBF);
          break;
        default:  // a four-byte form, BMP or supplementary
          buf += static_cast<char>(rng() % 2 ? 0x81 + rng() % 4 : 0x90 + rng() % 0x54);
          buf += static_cast<char>(0x30 + rng() % 10);
          buf += static_cast<char>(0x81 + rng() % 0x7E);
          buf += static_cast<char>(0x30 + rng() % 10);
      }
    }
    auto ours = decode_gb18030(buf);
    ASSERT_EQ(ours, icu.decode(buf)) << round;
    if (ours) {
      ++whole;
      EXPECT_EQ(encode_gb18030(*ours), buf) << round;
    }
  }
  EXPECT_GT(whole, 100u);
}

// Ill-formed UTF-8 cannot come from a decoder; it is written as U+FFFD
// (84 31 A4 37), one for each maximal ill-formed part, as ICU's conversion
// from UTF-8 gives.
TEST(Gb18030Codec, WritesIllFormedUtf8AsReplacementCharacters) {
  const std::string fffd = "\x84\x31\xA4\x37";
  EXPECT_EQ(encode_gb18030("a\xE4\xB8"), "a" + fffd);
  EXPECT_EQ(encode_gb18030("\xC0\xAF"), fffd + fffd);
  EXPECT_EQ(encode_gb18030("\xED\xA0\x80z"), fffd + fffd + fffd + "z");
}

}  // namespace
}  // namespace lzk
