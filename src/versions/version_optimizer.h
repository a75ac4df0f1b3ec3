// The version optimizer: a fixed catalogue of tuning items, the scan of a
// version's configuration files against it, the plan of the lines an
// optimisation would change, and the run that writes the chosen lines (with
// a .bak, or a dated copy beside an older .bak).
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace lzk {

struct OptItem {
  const char* category;
  const char* key;
  const char* name;
  std::vector<const char*> keywords;
  int64_t value;  // 0: no recommended value, a matter for the operator
  bool automatic;
  const char* description;
  // Written by a run: automatic and with a value.
  bool writable() const { return automatic && value != 0; }
};

// The catalogue in display order.
const std::vector<OptItem>& opt_items();
// Its categories in order of first appearance.
std::vector<std::string> opt_categories();
// The keys ticked at start (the automatic flags).
std::set<std::string> default_ticks();

// At most this many configuration files are searched.
inline constexpr size_t OPT_MAX_FILES = 30;
// The configuration files of a version: a top-down walk in name order, the
// first OPT_MAX_FILES whose lower-case names end in .ini/.cfg/.conf/.txt and
// contain one of the configuration words.
std::vector<std::filesystem::path> optimizer_config_files(const std::filesystem::path& root);

struct OptScan {
  std::vector<std::string> lines;  // appended to the result text
  int examined = 0;
  int problems = 0;
  int issues = 0;  // entries of the issue list (shown above the results)
};
OptScan optimizer_scan(const std::filesystem::path& root, const std::set<std::string>& ticked);

// One line a run would change.
struct OptChange {
  size_t item = 0;             // index into opt_items()
  std::filesystem::path file;
  int line = 0;                // from 1
  std::string old_text;        // UTF-8, as shown
  std::string new_text;
  std::string old_raw, new_raw;  // bytes
  bool partial = false;        // the key only contains the keyword inside a longer key: not ticked at first
  bool ticked = true;
};

struct OptPlan {
  std::filesystem::path root;
  std::vector<size_t> items;       // the ticked items in catalogue order
  std::vector<OptChange> changes;  // in item order
};
OptPlan plan_optimization(const std::filesystem::path& root, const std::set<std::string>& ticked);

struct OptRun {
  std::vector<std::string> lines;  // appended to the result text
  int succeeded = 0, failed = 0, manual = 0;
  std::vector<std::string> backups;  // backup files made in this run
};
// Writes the ticked changes of the plan. Each file is written once, keeping
// every other byte; before its first change in this run it gets NAME.bak when
// there is none, else NAME.bak.YYYYmmdd_HHMMSS. Two changes of one line: the
// later item wins.
OptRun run_optimization(const OptPlan& plan);

// The opening text of the result area.
std::vector<std::string> optimizer_intro(const std::string& name, const std::string& path);
// The report file's text (UTF-8, LF).
std::string optimizer_report(const std::string& name, const std::string& path, const std::string& when,
                             const std::string& result_text);

}  // namespace lzk
