// Build-time tool: asks ICU's windows-936 converter (the code page the game
// servers write) for every single byte, every lead/trail pair and every BMP
// code point, and writes the answers as C++ arrays. The runtime codec then
// decodes and encodes GBK with plain table look-ups instead of one ICU call per
// file, and stays exactly as strict as ICU with stop-on-error callbacks.
// GB18030 is written as what sets it apart from that: the pairs it reads
// otherwise, its four-byte forms of BMP code points as runs, and the code
// points it writes otherwise than the runtime would work out from the rest.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

UConverter* open_strict(const char* name = "windows-936") {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  return U_FAILURE(err) ? nullptr : cnv;
}

// Decodes the bytes; returns the single UTF-16 unit or -1 when they are not
// exactly one valid character.
int decode_one(UConverter* cnv, const char* src, int len) {
  UChar out[8];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_reset(cnv);
  int32_t n = ucnv_toUChars(cnv, out, 8, src, len, &err);
  if (U_FAILURE(err) || n != 1) return -1;
  return out[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.inc\n", argv[0]);
    return 2;
  }
  UConverter* cnv = open_strict();
  if (!cnv) {
    std::fprintf(stderr, "ICU has no windows-936 converter\n");
    return 1;
  }
  // single[b]: code unit for a byte that stands alone, 0xFFFF when it cannot.
  std::vector<unsigned> single(256, 0xFFFF);
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    int u = decode_one(cnv, &c, 1);
    if (u >= 0) single[b] = static_cast<unsigned>(u);
  }
  // pair[(lead-0x81)*256 + trail]: code unit of a two-byte character.
  std::vector<unsigned> pair(126 * 256, 0xFFFF);
  int pairs = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      char buf[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      int u = decode_one(cnv, buf, 2);
      if (u >= 0) {
        pair[(lead - 0x81) * 256 + trail] = static_cast<unsigned>(u);
        ++pairs;
      }
    }
  }
  // encode[cp]: one byte (< 0x100), two bytes (lead << 8 | trail), or 0xFFFF.
  std::vector<unsigned> encode(65536, 0xFFFF);
  for (int cp = 0; cp < 65536; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    UChar u = static_cast<UChar>(cp);
    char out[8];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    int32_t n = ucnv_fromUChars(cnv, out, 8, &u, 1, &err);
    if (U_FAILURE(err)) continue;
    if (n == 1) {
      encode[cp] = static_cast<unsigned char>(out[0]);
    } else if (n == 2) {
      encode[cp] = (static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]);
    }
  }
  ucnv_close(cnv);
  if (pairs < 20000 || single[0x41] != 0x41) {
    std::fprintf(stderr, "unexpected windows-936 table (%d pairs)\n", pairs);
    return 1;
  }
  // The decoder looks up a pair first for the lead bytes 0x81..0xFE.
  for (int b = 0x81; b <= 0xFE; ++b) {
    if (single[b] != 0xFFFF) {
      std::fprintf(stderr, "unexpected windows-936 table (lead byte 0x%X reads alone)\n", b);
      return 1;
    }
  }

  // GB18030, read strictly and written with ICU's default callbacks (as the
  // codec did when it called ICU).
  UConverter* gb = open_strict("gb18030");
  UErrorCode gerr = U_ZERO_ERROR;
  UConverter* gb_out = ucnv_open("gb18030", &gerr);
  if (!gb || U_FAILURE(gerr)) {
    std::fprintf(stderr, "ICU has no gb18030 converter\n");
    return 1;
  }
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    if (decode_one(gb, &c, 1) != (b < 0x80 ? b : -1)) {
      std::fprintf(stderr, "unexpected gb18030 table (byte 0x%X)\n", b);
      return 1;
    }
  }
  // Pairs that read otherwise than in windows-936 (second bytes 0x30..0x39
  // start four-byte forms and are no pairs).
  std::vector<std::pair<unsigned, unsigned>> pair_diff;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      if (trail >= 0x30 && trail <= 0x39) continue;
      char buf[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      int u = decode_one(gb, buf, 2);
      const unsigned idx = static_cast<unsigned>((lead - 0x81) * 256 + trail);
      const unsigned got = u >= 0 ? static_cast<unsigned>(u) : 0xFFFF;
      if (got != pair[idx]) pair_diff.emplace_back(idx, got);
    }
  }
  // Four-byte forms b1 b2 b3 b4 (b1, b3 0x81..0xFE; b2, b4 0x30..0x39) by
  // their linear number; those of b1 0x81..0x84 hold BMP code points, as runs
  // of consecutive numbers for consecutive code points.
  struct FourRun {
    unsigned lin, cp, count;
  };
  std::vector<FourRun> four;
  for (unsigned lin = 0; lin < 4 * 12600; ++lin) {
    const char buf[4] = {static_cast<char>(0x81 + lin / 12600), static_cast<char>(0x30 + lin / 1260 % 10),
                         static_cast<char>(0x81 + lin / 10 % 126), static_cast<char>(0x30 + lin % 10)};
    const int u = decode_one(gb, buf, 4);
    if (u < 0) continue;
    if (!four.empty() && four.back().lin + four.back().count == lin &&
        four.back().cp + four.back().count == static_cast<unsigned>(u)) {
      ++four.back().count;
    } else {
      four.push_back({lin, static_cast<unsigned>(u), 1});
    }
  }
  // The same runs by code point, for writing (81 35 F4 37 holds U+E7C7, out
  // of order, since U+1E3F got a pair).
  std::vector<FourRun> four_by_cp = four;
  std::sort(four_by_cp.begin(), four_by_cp.end(), [](const FourRun& a, const FourRun& b) { return a.cp < b.cp; });
  for (size_t k = 1; k < four_by_cp.size(); ++k) {
    if (four_by_cp[k].cp < four_by_cp[k - 1].cp + four_by_cp[k - 1].count) {
      std::fprintf(stderr, "unexpected gb18030 table (four-byte runs overlap at U+%04X)\n", four_by_cp[k].cp);
      return 1;
    }
  }
  // What the runtime writes for a BMP code point without an entry of its own:
  // windows-936's pair, else the four-byte form from the runs.
  auto four_of = [&](unsigned cp) -> unsigned long {
    for (const auto& r : four) {
      if (cp >= r.cp && cp < r.cp + r.count) {
        const unsigned lin = r.lin + (cp - r.cp);
        return (0x81ul + lin / 12600) << 24 | (0x30ul + lin / 1260 % 10) << 16 | (0x81ul + lin / 10 % 126) << 8 |
               (0x30ul + lin % 10);
      }
    }
    return 0;
  };
  struct EncodeEntry {
    unsigned cp;
    int len;
    unsigned long bytes;
  };
  std::vector<EncodeEntry> encode_diff;
  for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    UChar u = static_cast<UChar>(cp);
    char out[8];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(gb_out);
    const int32_t n = ucnv_fromUChars(gb_out, out, 8, &u, 1, &err);
    if (U_FAILURE(err) || n > 4) {
      std::fprintf(stderr, "gb18030 cannot write U+%04X\n", cp);
      return 1;
    }
    unsigned long got = 0;
    for (int32_t k = 0; k < n; ++k) got = got << 8 | static_cast<unsigned char>(out[k]);
    unsigned long want = 0;
    int want_len = 0;
    if (encode[cp] != 0xFFFF && encode[cp] >= 0x100) {
      want = encode[cp];
      want_len = 2;
    } else if ((want = four_of(cp)) != 0) {
      want_len = 4;
    }
    if (want_len != n || want != got) encode_diff.push_back({cp, static_cast<int>(n), got});
  }
  ucnv_close(gb);
  ucnv_close(gb_out);
  if (four.empty() || four.size() > 1000 || pair_diff.size() > 5000 || encode_diff.size() > 5000) {
    std::fprintf(stderr, "unexpected gb18030 table (%zu runs, %zu pairs, %zu code points apart)\n", four.size(),
                 pair_diff.size(), encode_diff.size());
    return 1;
  }

  FILE* f = std::fopen(argv[1], "w");
  if (!f) return 1;
  auto dump = [&](const char* name, const std::vector<unsigned>& v) {
    std::fprintf(f, "static const uint16_t %s[%zu] = {\n", name, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      std::fprintf(f, "0x%X,%s", v[i], (i % 16 == 15) ? "\n" : "");
    }
    std::fprintf(f, "};\n");
  };
  std::fprintf(f, "// Generated by lzk_gbk_tablegen from ICU windows-936 and gb18030. Do not edit.\n");
  dump("kGbkSingle", single);
  dump("kGbkPair", pair);
  dump("kGbkEncode", encode);
  std::fprintf(f, "static const Gb18030Pair kGb18030PairDiff[%zu] = {\n", pair_diff.size());
  for (const auto& [idx, u] : pair_diff) std::fprintf(f, "{0x%X,0x%X},\n", idx, u);
  std::fprintf(f, "};\n");
  std::fprintf(f, "static const Gb18030Four kGb18030Four[%zu] = {\n", four.size());
  for (const auto& r : four) std::fprintf(f, "{%u,0x%X,%u},\n", r.lin, r.cp, r.count);
  std::fprintf(f, "};\n");
  std::fprintf(f, "static const Gb18030Four kGb18030FourByCp[%zu] = {\n", four_by_cp.size());
  for (const auto& r : four_by_cp) std::fprintf(f, "{%u,0x%X,%u},\n", r.lin, r.cp, r.count);
  std::fprintf(f, "};\n");
  std::fprintf(f, "static const Gb18030Encode kGb18030EncodeDiff[%zu] = {\n", encode_diff.size());
  for (const auto& e : encode_diff) std::fprintf(f, "{0x%X,%d,0x%lX},\n", e.cp, e.len, e.bytes);
  std::fprintf(f, "};\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
