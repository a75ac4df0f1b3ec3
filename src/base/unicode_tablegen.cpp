// Build-time tool: asks the build machine's ICU, code point by code point,
// for what the program's text functions need of Unicode, and writes it as
// small range tables that base/unicode_text.cpp searches:
//   - simple upper and lower case (u_toupper, u_tolower) as runs of code
//     points that move by the same distance (every one, or every other one);
//   - where the root locale's full mapping of a lone code point
//     (u_strToUpper / u_strToLower with "") differs from the simple one, such
//     as ß → SS, ŉ → ʼN, ligatures and İ → i̇, the full result;
//   - cased and case-ignorable code points (the context of the final sigma);
//   - letters and numbers (general categories L*, Nd, Nl, No);
//   - decimal digits (Nd) with their values.
// The program itself then needs no ICU; tests/base compares it with ICU over
// every code point.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr UChar32 kMax = 0x10FFFF;

bool is_surrogate(UChar32 c) { return c >= 0xD800 && c <= 0xDFFF; }

struct Run {
  UChar32 first, last;
  int32_t delta;
  int step;  // 1: every code point of the run moves; 2: first, first+2, ...
};

// Runs of the code points that `map` moves.
std::vector<Run> runs_of(const std::function<UChar32(UChar32)>& map) {
  std::vector<Run> runs;
  for (UChar32 c = 0; c <= kMax; ++c) {
    const UChar32 m = map(c);
    if (m == c) continue;
    const int32_t delta = m - c;
    if (!runs.empty()) {
      Run& r = runs.back();
      if (r.delta == delta) {
        if (r.first == r.last && (c == r.last + 1 || c == r.last + 2)) {
          r.step = c - r.last;
          r.last = c;
          continue;
        }
        if (c == r.last + r.step) {
          r.last = c;
          continue;
        }
      }
    }
    runs.push_back({c, c, delta, 1});
  }
  return runs;
}

// Inclusive ranges of the code points with a non-zero value, with the value.
struct Range {
  UChar32 first, last;
  int value;
};
std::vector<Range> ranges_of(const std::function<int(UChar32)>& value) {
  std::vector<Range> out;
  for (UChar32 c = 0; c <= kMax; ++c) {
    const int v = value(c);
    if (!v) continue;
    if (!out.empty() && out.back().last == c - 1 && out.back().value == v) {
      out.back().last = c;
    } else {
      out.push_back({c, c, v});
    }
  }
  return out;
}

// The root locale's full mapping of one code point, as code points.
std::vector<UChar32> full_case(UChar32 c, bool upper) {
  UChar src[2], dst[16];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, c);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t len = upper ? u_strToUpper(dst, 16, src, n, "", &err) : u_strToLower(dst, 16, src, n, "", &err);
  std::vector<UChar32> out;
  if (U_FAILURE(err)) return out;
  for (int32_t i = 0; i < len;) {
    UChar32 d;
    U16_NEXT(dst, i, len, d);
    out.push_back(d);
  }
  return out;
}

struct Full {
  UChar32 cp;
  std::vector<UChar32> out;
};

bool full_exceptions(bool upper, std::vector<Full>& out) {
  for (UChar32 c = 0; c <= kMax; ++c) {
    if (is_surrogate(c)) continue;
    auto full = full_case(c, upper);
    if (full.empty() || full.size() > 3) {
      std::fprintf(stderr, "U+%04X: %zu code points in its full case mapping\n", static_cast<unsigned>(c),
                   full.size());
      return false;
    }
    const UChar32 simple = upper ? u_toupper(c) : u_tolower(c);
    if (full.size() == 1 && full[0] == simple) continue;
    out.push_back({c, full});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.inc\n", argv[0]);
    return 2;
  }
  const auto upper = runs_of([](UChar32 c) { return u_toupper(c); });
  const auto lower = runs_of([](UChar32 c) { return u_tolower(c); });
  std::vector<Full> upper_full, lower_full;
  if (!full_exceptions(true, upper_full) || !full_exceptions(false, lower_full)) return 1;
  // 1 cased, 2 case-ignorable (which wins when a code point is both, as in
  // ICU's own final-sigma context).
  const auto case_kind = ranges_of([](UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) return 2;
    return u_hasBinaryProperty(c, UCHAR_CASED) ? 1 : 0;
  });
  const auto letter_or_number = ranges_of([](UChar32 c) {
    if (u_isalpha(c)) return 1;
    const auto t = u_charType(c);
    return (t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER) ? 1 : 0;
  });
  // Decimal digits: runs whose value grows by one with the code point.
  std::vector<Range> digits;
  for (UChar32 c = 0; c <= kMax; ++c) {
    if (!u_isdigit(c)) continue;
    const int v = u_charDigitValue(c);
    if (v < 0 || v > 9) {
      std::fprintf(stderr, "U+%04X: a decimal digit of value %d\n", static_cast<unsigned>(c), v);
      return 1;
    }
    if (!digits.empty() && digits.back().last == c - 1 && v == digits.back().value + (c - digits.back().first)) {
      digits.back().last = c;
    } else {
      digits.push_back({c, c, v});
    }
  }
  if (upper.size() < 50 || lower.size() < 50 || upper_full.size() < 50 || digits.size() < 20) {
    std::fprintf(stderr, "unexpected case data (%zu %zu %zu runs)\n", upper.size(), lower.size(), upper_full.size());
    return 1;
  }

  FILE* f = std::fopen(argv[1], "w");
  if (!f) return 1;
  std::fprintf(f, "// Generated by lzk_unicode_tablegen from ICU %s (Unicode %s). Do not edit.\n", U_ICU_VERSION,
               U_UNICODE_VERSION);
  auto dump_runs = [&](const char* name, const std::vector<Run>& v) {
    std::fprintf(f, "static const CaseRun %s[%zu] = {\n", name, v.size());
    for (const auto& r : v) {
      std::fprintf(f, "{0x%X,0x%X,%d,%d},\n", static_cast<unsigned>(r.first), static_cast<unsigned>(r.last), r.delta,
                   r.step);
    }
    std::fprintf(f, "};\n");
  };
  auto dump_full = [&](const char* name, const std::vector<Full>& v) {
    std::fprintf(f, "static const CaseFull %s[%zu] = {\n", name, v.size());
    for (const auto& e : v) {
      std::fprintf(f, "{0x%X,{", static_cast<unsigned>(e.cp));
      for (size_t i = 0; i < 3; ++i) std::fprintf(f, "0x%X,", i < e.out.size() ? static_cast<unsigned>(e.out[i]) : 0u);
      std::fprintf(f, "}},\n");
    }
    std::fprintf(f, "};\n");
  };
  auto dump_ranges = [&](const char* name, const std::vector<Range>& v) {
    std::fprintf(f, "static const CodeRange %s[%zu] = {\n", name, v.size());
    for (const auto& r : v) {
      std::fprintf(f, "{0x%X,0x%X,%d},\n", static_cast<unsigned>(r.first), static_cast<unsigned>(r.last), r.value);
    }
    std::fprintf(f, "};\n");
  };
  dump_runs("kUpperRuns", upper);
  dump_runs("kLowerRuns", lower);
  dump_full("kUpperFull", upper_full);
  dump_full("kLowerFull", lower_full);
  dump_ranges("kCaseKind", case_kind);
  dump_ranges("kLetterOrNumber", letter_or_number);
  dump_ranges("kDigits", digits);
  return std::fclose(f) == 0 ? 0 : 1;
}
