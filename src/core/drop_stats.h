// Summaries of a set of loaded drop files: dashboard counts, loot economy,
// odds distribution and the monster ranking. They only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/drop_dir.h"
#include "core/drop_file.h"

namespace lzk {

// The count text as a whole number; 1 when empty or not a whole number.
int64_t count_value(std::string_view count);

// The currency items whose count is an amount, not a number of items:
// `1/1 金币 4000` drops one pile of 4000 coins. 元宝 and 绑定元宝 are summed
// together as ingots.
enum class AmountItem { None, Gold, Ingot };
AmountItem amount_item(std::string_view item);
// How many items a drop line with this item and count text stands for in
// expected output: one for a pile of an amount item, the count otherwise.
double items_per_drop(std::string_view item, std::string_view count);

// Dashboard counts of the main window.
struct DashboardCounts {
  int64_t files = 0;
  int64_t lines = 0;
  int64_t drops = 0;
  int64_t dups = 0;   // per file, item names on more than one drop line
  int64_t bad = 0;    // drop lines with den <= 0, plus "other" lines
  int64_t empty = 0;  // files without a drop line
  void add(const DropFile& file);
  void add(const DashboardCounts& other);  // another file's or folder's counts
};
DashboardCounts smart_snapshot(const std::vector<DropFile>& files);

struct EconomyReport {
  int balance_score = 75;
  std::string inflation_risk = "低";
  int64_t total_items = 0;
  int64_t total_drops = 0;
  double total_output = 0;
  // Expected amounts per monster of the amount items (probability × amount),
  // summed over the files like the output.
  double gold_amount = 0;
  double ingot_amount = 0;
  std::vector<std::pair<std::string, double>> top_output;
  std::vector<std::pair<std::string, double>> bottom_output;
  std::vector<std::string> recommendations;
};

// What the economy needs of one file: its drop-line count and the expected
// output per item name, items in first-met order. Small, so a folder can be
// summarised file by file (on any thread) without keeping the files.
struct FileEconomy {
  struct Sum {
    uint32_t at = 0, len = 0;  // the item's name in `names`
    size_t hash = 0;           // item_hash of the name
    double output = 0;
  };
  int64_t drops = 0;
  double gold = 0, ingot = 0;  // expected amounts of the amount items
  std::string names;      // the item names one after another
  std::vector<Sum> sums;  // per item, first-met order
  std::string_view item(const Sum& s) const { return std::string_view(names).substr(s.at, s.len); }
};
FileEconomy summarize_economy(const DropFile& file);
// Both at once, in one pass over the file's lines (adds to `counts`).
void summarize_file(const DropFile& file, DashboardCounts& counts, FileEconomy& economy);
// The same figures straight from a file's bytes, read once and not kept:
// for summing up a folder without loading it.
void summarize_bytes(std::string_view bytes, DashboardCounts& counts, FileEconomy& economy);

// Adds up the files' expected output per item, in file order.
class EconomyAccumulator {
 public:
  void add(const DropFile& file) { add(summarize_economy(file)); }
  void add(const FileEconomy& file);
  EconomyReport finish() const;

 private:
  // Open addressing over precomputed hashes: adding a file is a few probes
  // per item, done in file order (so on one thread at a time).
  size_t slot_of(std::string_view item, size_t hash);
  std::vector<uint32_t> slots_;
  std::vector<size_t> hashes_;                         // per entry of sums_
  std::vector<std::pair<std::string, double>> sums_;  // first-met order
  int64_t total_drops_ = 0;
  double gold_ = 0, ingot_ = 0;
};
EconomyReport analyze_economy(const std::vector<DropFile>& files);
// "货币数额：金币 … / 元宝 …" (expected amounts per monster); "" when the
// files drop neither.
std::string amount_text(const EconomyReport& r);

// The dashboard counts and the economy of a folder's files, summed up
// without keeping the files: each is read and summed on one of two threads,
// and the sums are added in path order, so the figures do not depend on which
// thread finished first. Files that cannot be read are left out and listed.
// Throws only when the sums themselves cannot be made (no memory).
struct FolderSummary {
  DashboardCounts counts;
  EconomyReport economy;
  std::vector<LoadFailure> failures;  // in path order
};
FolderSummary summarize_drop_files(const std::vector<std::string>& paths);

struct Distribution {
  std::vector<std::pair<std::string, int64_t>> bands;  // six (label, number)
  std::vector<double> percents;
  double average = 0;
};
Distribution analyze_distribution(const std::vector<DropFile>& files);

struct MonsterRank {
  std::string name;
  std::string kind;
  int64_t drop_lines = 0;
  double avg_percent = 0;
  double expected_output = 0;
  int score = 0;
};
std::vector<MonsterRank> monster_drop_ranking(const std::vector<DropFile>& files);

// Python-style round(x, digits): to nearest, halves to even.
double round_to(double x, int digits);
// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lzk
