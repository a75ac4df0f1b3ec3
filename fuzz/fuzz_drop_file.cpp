// Decoding and loading any bytes never crashes, and saving is stable: what a
// second load-and-save writes is what the first one wrote after one more round.
// A file read as Latin-1 (bytes no other codec reads) without drop lines is
// written back byte for byte. The figures summed up straight from the bytes
// are those of the loaded file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/drop_file.h"
#include "core/drop_stats.h"

namespace {

std::string round_trip(const std::string& bytes, bool* unknown_bytes_only = nullptr) {
  lzk::DropFile f("/fuzz/x.txt");
  f.load_bytes(bytes);
  for (const auto& l : f.lines) {
    (void)l.to_line();
    (void)l.section();
  }
  if (unknown_bytes_only) *unknown_bytes_only = f.codec() == "latin-1" && f.count_drops() == 0;
  return f.serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bool keep_all = false;
  std::string s1 = round_trip(bytes, &keep_all);
  if (keep_all && s1 != bytes) std::abort();
  {
    lzk::DropFile f("/fuzz/x.txt");
    f.load_bytes(bytes);
    lzk::DashboardCounts a, b;
    lzk::FileEconomy ea, eb;
    lzk::summarize_file(f, a, ea);
    lzk::summarize_bytes(bytes, b, eb);
    if (a.lines != b.lines || a.drops != b.drops || a.dups != b.dups || a.bad != b.bad || a.empty != b.empty ||
        ea.names != eb.names || ea.sums.size() != eb.sums.size())
      std::abort();
    for (size_t i = 0; i < ea.sums.size(); ++i) {
      if (ea.sums[i].output != eb.sums[i].output && !(ea.sums[i].output != ea.sums[i].output)) std::abort();
    }
  }
  std::string s2 = round_trip(s1);
  std::string s3 = round_trip(s2);
  if (s3 != s2) std::abort();
  return 0;
}
