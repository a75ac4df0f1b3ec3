#include "base/text_codec.h"

#include "base/unicode_text.h"

#include <cstring>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "gbk_tables.inc"

namespace lzk {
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

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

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
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open("gb18030", &err));
  if (U_FAILURE(err)) return std::nullopt;
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return std::nullopt;
  // Through a small UTF-16 buffer, so a large file costs no more than its
  // text (GB18030 takes at most 1.5 UTF-8 bytes per byte); the reserved room
  // is not touched when the bytes turn out not to be GB18030.
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2 + 4);
  UChar buf[8192];
  const char* src = bytes.data();
  const char* const src_end = src + bytes.size();
  size_t carried = 0;  // a lead surrogate whose trail comes with the next piece
  for (;;) {
    UChar* target = buf + carried;
    err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv.get(), &target, buf + std::size(buf), &src, src_end, nullptr, true, &err);
    const bool more = err == U_BUFFER_OVERFLOW_ERROR;
    if (U_FAILURE(err) && !more) return std::nullopt;
    int32_t len = static_cast<int32_t>(target - buf);
    carried = 0;
    if (more && len > 0 && U16_IS_LEAD(buf[len - 1])) {
      --len;
      carried = 1;
    }
    for (int32_t i = 0; i < len;) {
      UChar32 c;
      U16_NEXT(buf, i, len, c);
      utf8_append(out, static_cast<uint32_t>(c));
    }
    if (carried) buf[0] = buf[len];
    if (!more) break;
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
  UErrorCode err = U_ZERO_ERROR;
  if (utf8.size() > 0x3FFFFFFF) return encode_gbk(utf8);
  std::vector<UChar> u16(utf8.size() + 1);
  int32_t len = 0;
  // Malformed UTF-8 cannot come from a decoder; U+FFFD keeps it total anyway.
  u_strFromUTF8WithSub(u16.data(), static_cast<int32_t>(u16.size()), &len, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return encode_gbk(utf8);
  err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open("gb18030", &err));
  if (U_FAILURE(err)) return encode_gbk(utf8);
  std::string out(static_cast<size_t>(len) * 4 + 4, '\0');
  int32_t n = ucnv_fromUChars(cnv.get(), out.data(), static_cast<int32_t>(out.size()), u16.data(), len, &err);
  if (U_FAILURE(err)) return encode_gbk(utf8);
  out.resize(static_cast<size_t>(n));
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
