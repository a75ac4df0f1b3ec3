#include "base/text_codec.h"

#include "base/unicode_text.h"

#include <cstring>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

namespace lzk {
namespace {

// GB18030 as it differs from windows-936 (base/gbk_tablegen.cpp):
// a pair (index (lead - 0x81) * 256 + trail) that reads otherwise,
struct Gb18030Pair {
  uint16_t index, unit;
};
// `count` BMP code points from `cp` on, written as the four-byte forms of
// linear numbers `lin`, `lin` + 1, ... (kGb18030Four by number,
// kGb18030FourByCp by code point),
struct Gb18030Four {
  uint32_t lin, cp, count;
};
// and a BMP code point written otherwise than as its windows-936 pair or its
// four-byte form from those runs: `len` bytes, the first in the highest.
struct Gb18030Encode {
  uint16_t cp;
  uint8_t len;
  uint32_t bytes;
};

}  // namespace
#include "gbk_tables.inc"
namespace {

constexpr uint16_t kNone = 0xFFFF;

// Decodes GBK; with `lenient`, bad bytes become U+FFFD instead of failing.
// `private_use`, when given, is set when a character of the output is in
// U+E000..U+F8FF (GBK's user-defined areas), found on the way instead of by a
// second pass over the text.
std::optional<size_t> gbk_decode(std::string_view bytes, bool lenient, std::string& out,
                                 bool* private_use = nullptr) {
  bool pua = false;
  // Two-byte characters become 3 UTF-8 bytes, so 1.5 times the input is
  // enough unless single bytes 0x80 and 0xFF (3 UTF-8 bytes each) are many;
  // the buffer grows for those instead of being sized (and filled) for the worst case.
  const size_t want = bytes.size() + bytes.size() / 2 + 8;
  if (out.size() < want) out.resize(want);
  char* o = out.data();
  char* o_end = out.data() + out.size();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      // A run of ASCII, eight bytes at a time while there are eight.
      while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
        std::memcpy(o, &w, 8);
        o += 8;
        i += 8;
      }
      while (i < n && p[i] < 0x80) *o++ = static_cast<char>(p[i++]);
      continue;
    }
    // Room for this character and 1.5 bytes for each byte after it (ASCII
    // bytes are copied without a check).
    if (static_cast<size_t>(o_end - o) < 3 + (n - i) + (n - i) / 2 + 4) {
      const size_t used = static_cast<size_t>(o - out.data());
      out.resize(used + (n - i) * 3 + 8);
      o = out.data() + used;
      o_end = out.data() + out.size();
    }
    // 0x81..0xFE only lead pairs (their single-byte entries are all empty,
    // which the table generator checks), so the pair is looked up first.
    if (b >= 0x81 && b <= 0xFE && i + 1 < n) {
      const uint16_t u = kGbkPair[(b - 0x81) * 256 + p[i + 1]];
      if (u != kNone) {
        pua |= static_cast<uint16_t>(u - 0xE000) < 0x1900;
        if (u >= 0x800) {  // nearly every pair: three UTF-8 bytes
          o[0] = static_cast<char>(0xE0 | (u >> 12));
          o[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          o[2] = static_cast<char>(0x80 | (u & 0x3F));
          o += 3;
        } else {
          o = utf8_put(o, u);
        }
        i += 2;
        continue;
      }
    }
    const uint16_t u = kGbkSingle[b];
    if (u != kNone) {
      pua |= static_cast<uint16_t>(u - 0xE000) < 0x1900;
      o = utf8_put(o, u);
      ++i;
      continue;
    }
    if (!lenient) return std::nullopt;
    o = utf8_put(o, 0xFFFD);
    ++i;
  }
  if (private_use) *private_use = pua;
  return static_cast<size_t>(o - out.data());
}

std::optional<std::string> gbk_decode(std::string_view bytes, bool lenient) {
  std::string out;
  auto n = gbk_decode(bytes, lenient, out);
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

// Linear number of the four-byte form b1 b2 b3 b4; b1 0x90 starts the
// supplementary planes (U+10000 is 90 30 81 30).
constexpr uint32_t kGb18030SupplementaryLin = (0x90 - 0x81) * 12600;

uint32_t gb18030_lin(const unsigned char* p) {
  return (p[0] - 0x81u) * 12600 + (p[1] - 0x30u) * 1260 + (p[2] - 0x81u) * 10 + (p[3] - 0x30u);
}

void put_gb18030_four(std::string& out, uint32_t lin) {
  out.push_back(static_cast<char>(0x81 + lin / 12600));
  out.push_back(static_cast<char>(0x30 + lin / 1260 % 10));
  out.push_back(static_cast<char>(0x81 + lin / 10 % 126));
  out.push_back(static_cast<char>(0x30 + lin % 10));
}

// windows-936's pairs with GB18030's own readings put in, made at first use.
const std::vector<uint16_t>& gb18030_pairs() {
  static const std::vector<uint16_t> pairs = [] {
    std::vector<uint16_t> v(std::begin(kGbkPair), std::end(kGbkPair));
    for (const auto& d : kGb18030PairDiff) v[d.index] = d.unit;
    return v;
  }();
  return pairs;
}

// No code point (U+FFFF itself has a four-byte form).
constexpr uint32_t kNoCodePoint = 0xFFFFFFFF;

// The BMP code point of a four-byte form with b1 0x81..0x84, or kNoCodePoint.
uint32_t gb18030_four_bmp(uint32_t lin) {
  const auto* end = std::end(kGb18030Four);
  const auto* it = std::upper_bound(std::begin(kGb18030Four), end, lin,
                                    [](uint32_t l, const Gb18030Four& r) { return l < r.lin; });
  if (it == std::begin(kGb18030Four)) return kNoCodePoint;
  --it;
  return lin < it->lin + it->count ? it->cp + (lin - it->lin) : kNoCodePoint;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return false;
      if (b == 0xE0 && p[i + 1] < 0xA0) return false;   // overlong
      if (b == 0xED && p[i + 1] >= 0xA0) return false;  // surrogate
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (i + 3 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80 ||
          (p[i + 3] & 0xC0) != 0x80)
        return false;
      if (b == 0xF0 && p[i + 1] < 0x90) return false;   // overlong
      if (b == 0xF4 && p[i + 1] >= 0x90) return false;  // past U+10FFFF
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

bool has_private_use(std::string_view s) {
  // U+E000..U+F8FF are EE 80 80 .. EF A3 BF; the byte after a lead byte is
  // always a continuation byte of the same character.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    if (p[i] == 0xEE || (p[i] == 0xEF && p[i + 1] >= 0x80 && p[i + 1] <= 0xA3)) return true;
  }
  return false;
}

std::optional<std::string> decode_gbk(std::string_view bytes) { return gbk_decode(bytes, false); }

std::optional<size_t> decode_gbk_into(std::string_view bytes, std::string& buf, bool* private_use) {
  return gbk_decode(bytes, false, buf, private_use);
}

std::string decode_gbk_lenient(std::string_view bytes) { return *gbk_decode(bytes, true); }

std::optional<std::string> decode_utf8(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

std::optional<std::string> decode_gb18030(std::string_view bytes) {
  const std::vector<uint16_t>& pairs = gb18030_pairs();
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2 + 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b == 0x80 || b == 0xFF || i + 1 >= n) return std::nullopt;
    const unsigned char t = p[i + 1];
    if (t >= 0x30 && t <= 0x39) {
      if (i + 3 >= n || p[i + 2] < 0x81 || p[i + 2] > 0xFE || p[i + 3] < 0x30 || p[i + 3] > 0x39) return std::nullopt;
      const uint32_t lin = gb18030_lin(p + i);
      uint32_t cp = kNoCodePoint;
      if (b <= 0x84) {
        cp = gb18030_four_bmp(lin);
      } else if (lin >= kGb18030SupplementaryLin && lin - kGb18030SupplementaryLin <= 0x10FFFF - 0x10000) {
        cp = 0x10000 + (lin - kGb18030SupplementaryLin);
      }
      if (cp == kNoCodePoint) return std::nullopt;
      utf8_append(out, cp);
      i += 4;
      continue;
    }
    const uint16_t u = pairs[(b - 0x81) * 256 + t];
    if (u == kNone) return std::nullopt;
    utf8_append(out, u);
    i += 2;
  }
  return out;
}

std::string decode_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) utf8_append(out, b);
  return out;
}

std::string encode_gbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    uint32_t cp = utf8_next(utf8, i);
    uint16_t code = cp < 0x10000 ? kGbkEncode[cp] : kNone;
    if (code == kNone) {
      out.push_back('?');
    } else if (code < 0x100) {
      out.push_back(static_cast<char>(code));
    } else {
      out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    }
  }
  return out;
}

std::string encode_latin1_or_gbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    uint32_t cp = utf8_next(utf8, i);
    if (cp <= 0xFF) {
      out.push_back(static_cast<char>(cp));
    } else {
      out += encode_gbk(utf8.substr(start, i - start));
    }
  }
  return out;
}

std::optional<std::string> decode_with(std::string_view codec, std::string_view bytes) {
  if (codec == "gbk") return decode_gbk(bytes);
  if (codec == "utf-8") return decode_utf8(bytes);
  if (codec == "gb18030") return decode_gb18030(bytes);
  if (codec == "latin-1") return decode_latin1(bytes);
  if (codec == "utf-16le") return decode_utf16(bytes, false);
  if (codec == "utf-16be") return decode_utf16(bytes, true);
  return std::nullopt;
}

std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<uint32_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t cp = unit(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      const uint32_t lo = unit(i + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string encode_utf16(std::string_view utf8, bool big_endian) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto put = [&](uint32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out.push_back(big_endian ? hi : lo);
    out.push_back(big_endian ? lo : hi);
  };
  size_t i = 0;
  while (i < utf8.size()) {
    const uint32_t cp = utf8_next(utf8, i);
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

std::string encode_gb18030(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 4);
  size_t i = 0;
  while (i < utf8.size()) {
    // Ill-formed UTF-8 cannot come from a decoder; U+FFFD keeps it total anyway.
    const uint32_t cp = utf8_next_checked(utf8, i);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (cp >= 0x10000) {
      put_gb18030_four(out, kGb18030SupplementaryLin + (cp - 0x10000));
      continue;
    }
    const auto* end = std::end(kGb18030EncodeDiff);
    const auto* own = std::lower_bound(std::begin(kGb18030EncodeDiff), end, cp,
                                       [](const Gb18030Encode& e, uint32_t c) { return e.cp < c; });
    if (own != end && own->cp == cp) {
      for (int k = own->len - 1; k >= 0; --k) out.push_back(static_cast<char>(own->bytes >> (8 * k)));
      continue;
    }
    const uint16_t code = kGbkEncode[cp];
    if (code != kNone && code >= 0x100) {
      out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
      continue;
    }
    // Every other BMP code point has a four-byte form (one in none of the
    // runs would have an entry of its own: the table generator sees to it).
    const auto* run = std::upper_bound(std::begin(kGb18030FourByCp), std::end(kGb18030FourByCp), cp,
                                       [](uint32_t c, const Gb18030Four& r) { return c < r.cp; });
    if (run != std::begin(kGb18030FourByCp) && cp < (run - 1)->cp + (run - 1)->count) {
      put_gb18030_four(out, (run - 1)->lin + (cp - (run - 1)->cp));
    }
  }
  return out;
}

std::string encode_for_save(std::string_view codec, std::string_view utf8) {
  if (codec == "latin-1") return encode_latin1_or_gbk(utf8);
  if (codec == "gb18030") return encode_gb18030(utf8);
  return encode_gbk(utf8);
}

std::string encode_text(std::string_view codec, std::string_view utf8, bool bom) {
  if (codec == "utf-8") {
    std::string out;
    out.reserve(utf8.size() + 3);
    if (bom) out = "\xEF\xBB\xBF";
    out.append(utf8);
    return out;
  }
  if (codec == "utf-16le" || codec == "utf-16be") {
    const bool be = codec == "utf-16be";
    return (bom ? std::string(be ? "\xFE\xFF" : "\xFF\xFE") : std::string()) + encode_utf16(utf8, be);
  }
  return encode_for_save(codec, utf8);
}

std::string first_non_gbk(std::string_view text) {
  if (!is_valid_utf8(text)) return std::string(text.substr(0, 1));
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    utf8_next(text, i);
    std::string_view ch = text.substr(start, i - start);
    if (ch == "?") continue;
    auto back = decode_gbk(encode_gbk(ch));
    if (!back || *back != ch) return std::string(ch);
  }
  return "";
}

std::string describe_char(std::string_view ch) {
  size_t i = 0;
  const uint32_t cp = ch.empty() ? 0 : utf8_next(ch, i);
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  return "「" + std::string(ch) + "」（" + hex + "）";
}

}  // namespace lzk
