#include "core/drop_stats.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/drop_groups.h"
#include "core/rates.h"
#include "base/platform.h"
#include "base/text_io.h"

namespace lzk {

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

double round_to(double x, int digits) {
  // Formatting to the digit and reading back rounds on the exact binary value,
  // halves to even, like the reports expect.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, x);
  return std::strtod(buf, nullptr);
}

int64_t count_value(std::string_view count) {
  if (count.empty()) return 1;
  // A whole number: optional sign and ASCII digits only.
  std::string_view digits = count;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 18) return 1;
  for (char c : digits) {
    if (c < '0' || c > '9') return 1;
  }
  int64_t v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return count.front() == '-' ? -v : v;
}

AmountItem amount_item(std::string_view item) {
  if (item == "金币") return AmountItem::Gold;
  if (item == "元宝" || item == "绑定元宝") return AmountItem::Ingot;
  return AmountItem::None;
}

double items_per_drop(std::string_view item, std::string_view count) {
  if (amount_item(item) != AmountItem::None) return 1;
  return static_cast<double>(count_value(count));
}

namespace {

// The lines of a loaded file, or of a text read once.
struct FileLines {
  const std::vector<DropLine>& lines;
  size_t size() const { return lines.size(); }
  LineKind kind(size_t i) const { return lines[i].kind(); }
  DropFields fields(size_t i) const { return lines[i].fields(); }
};
struct ScannedLines {
  const std::vector<LineScan>& lines;
  size_t size() const { return lines.size(); }
  LineKind kind(size_t i) const { return lines[i].kind; }
  const DropFields& fields(size_t i) const { return lines[i].fields; }
};

// A text too large to keep a record of every line, read line by line in order.
struct StreamedLines {
  size_t count;
  mutable LineCursor cursor;
  size_t size() const { return count; }
  LineKind kind(size_t i) const { return cursor.at(i).kind; }
  const DropFields& fields(size_t i) const { return cursor.at(i).fields; }
};

// The dashboard counts of a file and, when asked for, its economy.
// `dups` and `slot` are working storage (emptied first).
template <typename Lines>
void summarize(const Lines& lines, const FileGroups& groups, DashboardCounts& counts, FileEconomy* economy,
               DuplicateTracker& dups, std::vector<uint32_t>& slot) {
  ++counts.files;
  counts.lines += static_cast<int64_t>(lines.size());
  int64_t file_drops = 0;
  constexpr uint32_t kNoSum = UINT32_MAX;
  dups.reset(lines.size());
  slot.clear();  // per (scope, item) key: its place in economy.sums
  if (economy && economy->sums.empty()) {
    // At most one entry a line, names a few characters long: room for the
    // usual file at once instead of growing item by item.
    economy->sums.reserve(std::min<size_t>(lines.size(), 4096));
    economy->names.reserve(std::min<size_t>(lines.size() * 16, 64 * 1024));
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    const uint32_t scope = groups.scope_of(n);
    const LineKind kind = lines.kind(n);
    if (kind == LineKind::Other) {
      if (!groups.structure(n)) ++counts.bad;  // a group's brackets are not faults
      continue;
    }
    if (kind != LineKind::Drop) continue;
    ++file_drops;
    const DropFields& f = lines.fields(n);
    const size_t hash = item_hash(f.item);
    const uint32_t i = dups.add(scope, f, hash);
    if (i == slot.size()) slot.push_back(kNoSum);
    if (f.den <= 0) {
      ++counts.bad;
      continue;
    }
    if (!economy) continue;
    const double p = static_cast<double>(f.num) / static_cast<double>(f.den) * groups.factor(n);
    const double out = p * items_per_drop(f.item, f.count);
    switch (amount_item(f.item)) {
      case AmountItem::Gold:
        economy->gold += p * static_cast<double>(count_value(f.count));
        break;
      case AmountItem::Ingot:
        economy->ingot += p * static_cast<double>(count_value(f.count));
        break;
      case AmountItem::None:
        break;
    }
    if (slot[i] == kNoSum) {
      slot[i] = static_cast<uint32_t>(economy->sums.size());
      economy->sums.push_back({static_cast<uint32_t>(economy->names.size()), static_cast<uint32_t>(f.item.size()),
                               hash, out});
      economy->names.append(f.item);
    } else {
      economy->sums[slot[i]].output += out;
    }
  }
  counts.dups += static_cast<int64_t>(dups.faulty_count());
  counts.drops += file_drops;
  if (economy) economy->drops += file_drops;
  if (file_drops == 0) ++counts.empty;
}

void summarize(const DropFile& file, DashboardCounts& counts, FileEconomy* economy) {
  DuplicateTracker dups(file.lines.size());
  std::vector<uint32_t> slot;
  summarize(FileLines{file.lines}, find_groups(file), counts, economy, dups, slot);
}

}  // namespace

void summarize_file(const DropFile& file, DashboardCounts& counts, FileEconomy& economy) {
  summarize(file, counts, &economy);
}

namespace {

// What summing up a file needs besides the file; one per thread, reused by
// every file the thread sums up, so a folder of thousands of files allocates
// it once.
struct SumScratch {
  std::string text;
  std::vector<LineScan> lines;
  DuplicateTracker dups;
  std::vector<uint32_t> slot;
};

// Not inlined: the thread's address is then looked up once a file, not once
// a line (a thread-local in a shared library costs a call each time).
[[gnu::noinline]] SumScratch& sum_scratch() {
  thread_local SumScratch scratch;
  return scratch;
}

}  // namespace

void summarize_bytes(std::string_view bytes, DashboardCounts& counts, FileEconomy& economy) {
  // Up to this size a record of every line is kept (about 80 bytes a line);
  // a larger text is read twice line by line instead, so its cost stays that
  // of the text.
  constexpr size_t kRecordLines = 512 * 1024;
  SumScratch& w = sum_scratch();
  const DecodedView text = decode_text_view(bytes, w.text);
  const SpaceRules rules = text.codec == "latin-1" ? SpaceRules::Ascii : SpaceRules::Unicode;
  if (text.text.size() > kRecordLines) {
    const FileGroups groups = find_groups(text.text, rules);
    summarize(StreamedLines{count_text_lines(text.text), LineCursor(text.text, rules)}, groups, counts, &economy,
              w.dups, w.slot);
  } else {
    scan_lines(text.text, rules, w.lines);
    summarize(ScannedLines{w.lines}, find_groups(w.lines), counts, &economy, w.dups, w.slot);
  }
  // A large file's lines are not kept for the next one.
  if (w.lines.capacity() > (1u << 16)) std::vector<LineScan>().swap(w.lines);
  if (w.text.capacity() > (4u << 20)) std::string().swap(w.text);
}

void DashboardCounts::add(const DropFile& file) { summarize(file, *this, nullptr); }

void DashboardCounts::add(const DashboardCounts& o) {
  files += o.files;
  lines += o.lines;
  drops += o.drops;
  dups += o.dups;
  bad += o.bad;
  empty += o.empty;
}

DashboardCounts smart_snapshot(const std::vector<DropFile>& files) {
  DashboardCounts c;
  for (const auto& f : files) c.add(f);
  return c;
}

FileEconomy summarize_economy(const DropFile& file) {
  DashboardCounts unused;
  FileEconomy fe;
  summarize_file(file, unused, fe);
  return fe;
}

size_t EconomyAccumulator::slot_of(std::string_view item, size_t hash) {
  constexpr uint32_t kEmpty = UINT32_MAX;
  if ((sums_.size() + 1) * 2 > slots_.size()) {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), kEmpty);
    const size_t mask = slots_.size() - 1;
    for (uint32_t i = 0; i < sums_.size(); ++i) {
      size_t h = hashes_[i] & mask;
      while (slots_[h] != kEmpty) h = (h + 1) & mask;
      slots_[h] = i;
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t h = hash & mask;
  while (slots_[h] != kEmpty) {
    const uint32_t i = slots_[h];
    if (hashes_[i] == hash && sums_[i].first == item) return i;
    h = (h + 1) & mask;
  }
  slots_[h] = static_cast<uint32_t>(sums_.size());
  hashes_.push_back(hash);
  sums_.emplace_back(item, 0.0);
  return sums_.size() - 1;
}

void EconomyAccumulator::add(const FileEconomy& file) {
  total_drops_ += file.drops;
  gold_ += file.gold;
  ingot_ += file.ingot;
  for (const FileEconomy::Sum& s : file.sums) sums_[slot_of(file.item(s), s.hash)].second += s.output;
}

EconomyReport EconomyAccumulator::finish() const {
  EconomyReport r;
  r.total_drops = total_drops_;
  r.gold_amount = gold_;
  r.ingot_amount = ingot_;
  auto order = sums_;
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  double total = 0, currency = 0, ultimate = 0;
  for (const auto& [item, v] : sums_) {
    total += v;
    auto tier = classify_item(item);
    if (tier == "currency") currency += v;
    if (tier == "ultimate") ultimate += v;
  }
  r.total_items = static_cast<int64_t>(sums_.size());
  r.total_output = round_to(total, 2);
  for (size_t i = 0; i < order.size() && i < 10; ++i) r.top_output.push_back(order[i]);
  if (order.size() > 10) r.bottom_output.assign(order.end() - 10, order.end());
  int score = 75;
  if (total > 0) {
    double cs = currency / total;
    double us = ultimate / total;
    if (cs > 0.6) {
      score -= 25;
      r.inflation_risk = "高";
      r.recommendations.push_back(
          format("货币类掉落占比 %.0f%%，存在严重通货膨胀风险，建议大幅降低金币/元宝掉落", cs * 100));
    } else if (cs > 0.4) {
      score -= 10;
      r.inflation_risk = "中";
      r.recommendations.push_back(format("货币类掉落占比 %.0f%%，略高，建议适度控制货币产出", cs * 100));
    }
    if (ultimate > 0) {
      if (us < 0.005) {
        score -= 10;
        r.recommendations.push_back(format("终极装备产出过低（%.3f%%），玩家可能长期无法获得成就感", us * 100));
      } else if (us > 0.08) {
        score -= 15;
        r.recommendations.push_back(format("终极装备产出过高（%.2f%%），可能导致装备快速贬值", us * 100));
      }
    }
  }
  if (r.recommendations.empty()) r.recommendations.push_back("经济结构健康，各档次产出比例合理，可保持当前配置");
  r.balance_score = std::clamp(score, 0, 100);
  return r;
}

std::string amount_text(const EconomyReport& r) {
  if (r.gold_amount <= 0 && r.ingot_amount <= 0) return {};
  return format("货币数额：金币 %.0f / 元宝 %.0f", r.gold_amount, r.ingot_amount);
}

EconomyReport analyze_economy(const std::vector<DropFile>& files) {
  EconomyAccumulator acc;
  for (const auto& f : files) acc.add(f);
  return acc.finish();
}

FolderSummary summarize_drop_files(const std::vector<std::string>& paths) {
  struct Summary {
    DashboardCounts counts;
    FileEconomy economy;
  };
  const size_t n = paths.size();
  FolderSummary out;
  EconomyAccumulator economy;
  // A file's result waits here only until the files before it are in: with
  // two threads taking files in order that is a few at a time, not one slot
  // per file of the folder.
  struct Result {
    std::optional<Summary> summary;
    std::optional<std::string> error;
  };
  std::map<size_t, Result> waiting;
  std::mutex mu;
  size_t next = 0;      // the first file not yet added
  bool adding = false;  // a thread is adding summaries
  // A thread hands in its file. When it is the next in order and no other
  // thread is adding, it adds it and every waiting file that follows, without
  // holding the lock while it adds, so the other thread can hand in meanwhile;
  // otherwise the file waits. Only the adding thread touches `out` and `economy`.
  auto hand_in = [&](size_t i, Result r) {
    std::unique_lock<std::mutex> lock(mu);
    if (adding || i != next) {
      waiting.emplace(i, std::move(r));
      return;
    }
    adding = true;
    for (;;) {
      lock.unlock();
      if (r.error) out.failures.push_back(LoadFailure{paths[i], std::move(*r.error)});
      if (r.summary) {
        out.counts.add(r.summary->counts);
        economy.add(r.summary->economy);
      }
      r = Result{};
      lock.lock();
      i = ++next;
      if (waiting.empty() || waiting.begin()->first != i) break;
      r = std::move(waiting.begin()->second);
      waiting.erase(waiting.begin());
    }
    adding = false;
  };
  // Files of one folder (a folder's listing) are opened relative to it: the
  // folder's path is then looked up once instead of once a file.
  int dir_fd = platform::kWorkingDir;
  size_t name_at = 0;
  if (n > 1) {
    const size_t slash = paths[0].rfind('/');
    if (slash != std::string::npos && slash > 0) {
      const std::string_view dir(paths[0].data(), slash + 1);
      bool shared = true;
      for (const auto& p : paths) {
        if (!p.starts_with(dir) || p.find('/', dir.size()) != std::string::npos) {
          shared = false;
          break;
        }
      }
      if (shared) {
        int err = 0;
        dir_fd = platform::open_folder(platform::path_from_utf8(dir), err);
        if (dir_fd >= 0) {
          name_at = dir.size();
        } else {
          dir_fd = platform::kWorkingDir;
        }
      }
    }
  }
  std::atomic<size_t> take{0};
  std::atomic<bool> stop{false};
  std::exception_ptr fault;  // adding up failed (no memory): the run stops and the caller gets it
  auto fail = [&] {
    std::lock_guard<std::mutex> lock(mu);
    if (!fault) fault = std::current_exception();
    stop.store(true);
  };
  // Files are taken a few at a time: the two threads then rarely meet on the
  // counter, and a thread's results are mostly handed in in order.
  constexpr size_t kTake = 16;
  auto run = [&] {
    ReadBuffer buf;  // one per thread, reused by every file it reads
    for (;;) {
      if (stop.load()) break;
      const size_t first = take.fetch_add(kTake);
      if (first >= n) break;
      const size_t count = std::min(kTake, n - first);
      // Nothing may escape a worker thread: an exception there would end the
      // process. It is reported with the file instead, or, when even that
      // fails (no memory), handed to the caller.
      try {
        for (size_t k = 0; k < count; ++k) {
          Result r;
          try {
            const std::string_view bytes = read_file_at(dir_fd, paths[first + k].c_str() + name_at, buf);
            r.summary.emplace();
            summarize_bytes(bytes, r.summary->counts, r.summary->economy);
          } catch (const std::exception& e) {
            r.summary.reset();
            r.error = e.what();
          } catch (...) {
            r.summary.reset();
            r.error = "未知错误";
          }
          hand_in(first + k, std::move(r));
        }
      } catch (...) {
        fail();
      }
    }
  };
  if (n > kTake) {
    std::thread helper(run);
    run();
    helper.join();
  } else {
    run();
  }
  if (dir_fd != platform::kWorkingDir) platform::close_folder(dir_fd);
  if (fault) std::rethrow_exception(fault);
  out.economy = economy.finish();
  return out;
}

Distribution analyze_distribution(const std::vector<DropFile>& files) {
  Distribution d;
  static const char* kLabels[6] = {"必掉 ≥100%", "高 10-100%", "中 1-10%", "低 0.1-1%", "极低 0.01-0.1%", "稀有 <0.01%"};
  static const double kFloor[5] = {100, 10, 1, 0.1, 0.01};
  for (const char* label : kLabels) d.bands.emplace_back(label, 0);
  double sum = 0;
  for (const auto& f : files) {
    const FileGroups groups = find_groups(f);
    for (size_t n = 0; n < f.lines.size(); ++n) {
      auto p = effective_percent(f.lines[n], groups.factor(n));
      if (!p) continue;
      d.percents.push_back(*p);
      sum += *p;
      size_t band = 5;
      for (size_t i = 0; i < 5; ++i) {
        if (*p >= kFloor[i]) {
          band = i;
          break;
        }
      }
      ++d.bands[band].second;
    }
  }
  if (!d.percents.empty()) d.average = round_to(sum / static_cast<double>(d.percents.size()), 4);
  return d;
}

std::vector<MonsterRank> monster_drop_ranking(const std::vector<DropFile>& files) {
  std::vector<MonsterRank> out;
  for (const auto& f : files) {
    MonsterRank r;
    double psum = 0, output = 0;
    int64_t with_percent = 0;
    const FileGroups groups = find_groups(f);
    for (size_t n = 0; n < f.lines.size(); ++n) {
      const DropLine& l = f.lines[n];
      if (!l.is_drop()) continue;
      ++r.drop_lines;
      if (auto p = effective_percent(l, groups.factor(n))) {
        psum += *p;
        ++with_percent;
      }
      if (auto p = effective_probability(l, groups.factor(n))) {
        const DropFields f = l.fields();
        output += *p * items_per_drop(f.item, f.count);
      }
    }
    if (r.drop_lines == 0) continue;
    auto mc = classify_monster(f.name());
    r.name = f.name();
    r.kind = std::string(mc.kind);
    r.score = mc.score;
    r.avg_percent = with_percent ? round_to(psum / static_cast<double>(with_percent), 4) : 0;
    r.expected_output = round_to(output, 2);
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const MonsterRank& a, const MonsterRank& b) { return a.expected_output > b.expected_output; });
  return out;
}

}  // namespace lzk
