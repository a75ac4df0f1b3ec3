// Replays the kept fuzzer inputs through the fuzz checks (they abort on a fault).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "core/test_util.h"

extern "C" int fuzz_parse_line_one(const uint8_t* data, size_t size);
extern "C" int fuzz_drop_file_one(const uint8_t* data, size_t size);

TEST(FuzzRegressions, KeptInputsPass) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(LZK_FUZZ_DIR)) {
    std::string bytes = lzk::test::file_bytes(e.path().string());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    fuzz_parse_line_one(p, bytes.size());
    fuzz_drop_file_one(p, bytes.size());
    // Each line of the input on its own, too.
    size_t start = 0;
    while (start <= bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      fuzz_parse_line_one(p + start, end - start);
      start = end + 1;
    }
    ++n;
  }
  EXPECT_GE(n, 3);
}
