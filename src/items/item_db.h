// The operator's list of item names: the equipment window's drop-downs and
// pickers draw on it. It lives in items_<operator>.json (or items.json) in the
// program folder; names come from the built-in list, an imported text file, a
// scan of drop files or one at a time.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/json_store.h"
#include "base/result.h"

namespace lzk {

// The built-in list: weapons, armour, helmets, necklaces, bracelets, rings,
// then materials and tickets.
extern const std::array<std::string_view, 69> DEFAULT_ITEMS;

// One line of an item list ("1. 裁决之杖", "裁决之杖 x5", "【屠龙刀】 # 注释")
// turned into a name, or none.
std::optional<std::string> _parse_item_line(std::string_view line);

// The name a drop line of the scan carries: "1/100 裁决之杖" gives 裁决之杖;
// the item is the token after the odds ("1/1 金币 4000" gives 金币: the
// count is not part of the name).
std::optional<std::string> scan_item_name(std::string_view line);

// The longest item name taken, in characters: a drop line's item is one short
// token, so anything longer is not a name (a line of a broken file).
inline constexpr size_t MAX_ITEM_NAME_CHARS = 64;
// Why a name cannot be an item name (empty, too long, a line break or a
// control character), or "" when it can.
std::string item_name_problem(std::string_view name);

struct ItemChange {
  bool changed = false;
  Result saved = Result::done();  // the save that followed (ok with no message when none was needed)
};

struct ImportCounts {
  Result outcome;  // "已导入 %d 个新物品，%d 个已存在", or why not
  int added = 0;
  int skipped = 0;
  int refused = 0;  // lines whose name is not usable (item_name_problem)
  bool save_failed = false;  // read and counted, but the list could not be written
};

struct ScanCounts {
  Result outcome;  // "已扫描 %d 个爆率文件，提取 %d 个新物品", or why not
  int added = 0;
  int scanned = 0;
  int refused = 0;
  bool save_failed = false;
};

class ItemDB {
 public:
  // Loads at once. Without an operator the file is items.json; with one it is
  // items_<operator>.json, and items.json is read when that one gives nothing.
  explicit ItemDB(std::filesystem::path dir, std::optional<std::string> operator_name = std::nullopt);

  // Own file, then the shared items.json, then the built-in list. Writes nothing.
  void load();
  // Writes the list. A file there that does not read is moved aside first
  // (the message says where); a failure leaves the list in memory as it is.
  Result save();

  ItemChange add(std::string_view name, bool save = true);
  ItemChange remove(std::string_view name);
  Result reset();
  ImportCounts import_from_txt(const std::filesystem::path& path);
  // The same for text in memory: one name a line (CR, LF or CRLF between
  // lines), then the list is saved.
  ImportCounts import_from_text(std::string_view text);
  ScanCounts scan_from_monitems(const std::filesystem::path& folder);
  // Names containing the keyword (trimmed, without letter case); all for an empty one.
  std::vector<std::string> search(std::string_view keyword) const;

  const std::vector<std::string>& items() const { return items_; }
  const std::filesystem::path& path() const { return path_; }
  // Why the list on screen is not the operator's own file, when that file is
  // there but could not be read ("" otherwise); the operator is told.
  const std::string& load_note() const { return load_note_; }
  // The operator name could not form a file name: nothing is read or written.
  const std::string& refused() const { return refused_; }

 private:
  bool add_name(std::string name);
  // Takes the list's lock and reads the file again, for one load-change-save.
  bool begin_change(DocumentLock& lock, Result& refusal);

  std::filesystem::path dir_;
  std::filesystem::path path_;
  std::optional<std::filesystem::path> fallback_;
  std::vector<std::string> items_;
  std::unordered_set<std::string> index_;  // the names of items_, for adding in constant time
  std::string load_note_;
  std::string refused_;
};

}  // namespace lzk
