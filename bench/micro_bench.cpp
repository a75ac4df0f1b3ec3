// Per-line costs of the drop-file model.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/drop_line.h"
#include "core/rates.h"

namespace {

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

void BM_to_line(benchmark::State& state) {
  std::vector<lzk::DropLine> lines;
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
    benchmark::DoNotOptimize(lzk::classify_item(items[i++ % 7]));
  }
}
BENCHMARK(BM_classify_item);

}  // namespace

BENCHMARK_MAIN();
