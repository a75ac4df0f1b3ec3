// Per-line costs of the drop-file model.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/drop_file.h"
#include "core/drop_line.h"
#include "core/rates.h"

namespace {

// Each benchmark that cycles through this list reports an average over its mix of line shapes:
// plain drops, full-width digits, stray blanks, a comment, a bracketed heading and an empty line.
// Changing an entry shifts those figures.
const std::vector<std::string> kLines = {
    "1/500 祖玛头盔", "1/10 金币 500", "1/5000 屠龙 1 全服公告", "1：200 太阳水 3", "; 1/100 注释掉的掉落",
    "  1 / 100\t 铁剑  ",  "[BOSS掉落]",   "1/1000000 坏行",        "１/１００ 金币",   "",
};

void BM_parse_line(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lzk::parse_line(kLines[i++ % kLines.size()]));
  }
}
BENCHMARK(BM_parse_line);

// A file's text as DropFile::load classifies it (one word per line).
std::string joined_lines() {
  // Six rounds over the ten sample lines give 60 lines, each ended by CRLF.
  std::string text;
  for (int i = 0; i < 6; ++i) {
    for (const auto& l : kLines) text += l + "\r\n";
  }
  return text;
}

void BM_load_text_per_line(benchmark::State& state) {
  const std::string text = joined_lines();
  lzk::DropFile f("/m/a.txt");
  for (auto _ : state) {
    f.load_text(text);
    benchmark::DoNotOptimize(f.lines.data());
  }
  // The 6 must match the round count in joined_lines(); it makes the reported item rate count
  // lines rather than whole loads.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 6 * static_cast<int64_t>(kLines.size()));
}
BENCHMARK(BM_load_text_per_line);

void BM_fields_of_loaded_line(benchmark::State& state) {
  lzk::DropFile f("/m/a.txt");
  f.load_text(joined_lines());
  // Loading stays outside the timed loop. The index wraps at f.lines.size(), so the load must
  // leave at least one line.
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.lines[i++ % f.lines.size()].fields());
  }
}
BENCHMARK(BM_fields_of_loaded_line);

void BM_to_line(benchmark::State& state) {
  std::vector<lzk::DropLine> lines;
  // Parsing happens up front so that only to_line() and the index step are timed.
  for (const auto& l : kLines) lines.push_back(lzk::parse_line(l));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lines[i++ % lines.size()].to_line());
  }
}
BENCHMARK(BM_to_line);

void BM_scale_drop(benchmark::State& state) {
  const double mults[] = {2, 0.5, 1.5, 0.3, 12, 2.05};
  int64_t n = 1;
  size_t i = 0;
  for (auto _ : state) {
    // The inputs change on each pass: first 1/1000 times 2, then 2/1001 times 0.5. The cycles of
    // 97, 6 and 5 share no factor, so a combination returns only after 2910 passes.
    auto r = lzk::scale_drop(n, 1000 + static_cast<int64_t>(i % 97), mults[i % 6]);
    benchmark::DoNotOptimize(r);
    ++i;
    n = 1 + static_cast<int64_t>(i % 5);
  }
}
BENCHMARK(BM_scale_drop);

void BM_classify_item(benchmark::State& state) {
  const char* items[] = {"祖玛头盔", "金币", "屠龙", "太阳水", "铁剑", "随机传送卷", "普通的很长的物品名字"};
  size_t i = 0;
  for (auto _ : state) {
    // The 7 is the length of items and must change with it.
    benchmark::DoNotOptimize(lzk::classify_item(items[i++ % 7]));
  }
}
BENCHMARK(BM_classify_item);

}  // namespace

BENCHMARK_MAIN();
