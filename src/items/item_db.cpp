/*
 * Keeps an ordered list of item names without duplicates, stored as JSON and searched or edited by
 * name. Loading tries the operator's own file, then the shared one, then the built-in names, and
 * stops at the first source that gives a usable name. Each edit that is to be saved locks the
 * file, reloads the list, changes it in memory and writes it back. Two text parsers feed bulk
 * edits: one reads hand-written lists, the other drop tables with lines such as "1/10 name". Both
 * hand their results to the same name check and the same insert as single additions.
 */
#include "items/item_db.h"

#include <algorithm>
#include <cstdio>

#include "base/json_io.h"
#include "base/platform.h"
#include "base/text_codec.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "base/unicode_text.h"
#include "core/drop_file.h"

namespace lzk {
namespace fs = std::filesystem;

const std::array<std::string_view, 69> DEFAULT_ITEMS = {
    "裁决之杖", "骨玉权杖", "龙纹剑",   "屠龙刀",   "倚天剑",   "嗜魂法杖", "无极棍",   "井中月",   "炼狱战斧",
    "魔杖",     "银蛇剑",   "凝霜",     "凌风",     "破魂",     "斩马刀",   "修罗",     "青铜斧",   "铁剑",
    "短剑",     "木剑",     "天魔神甲", "圣战宝甲", "法神披风", "霓裳羽衣", "天尊道袍", "天师长袍", "幽灵战衣",
    "恶魔长袍", "重盔甲",   "魔法长袍", "灵魂战衣", "轻盔甲",   "布衣",     "圣战头盔", "法神头盔", "天尊头盔",
    "黑铁头盔", "圣战项链", "法神项链", "天尊项链", "生命项链", "圣战手镯", "法神手镯", "天尊手镯", "龙之戒指",
    "红宝石戒指", "铂金戒指", "复活戒指", "麻痹戒指", "护身戒指", "治愈戒指", "黑铁矿", "金刚石",  "声望令",
    "祝福油",   "战神油",   "修复油",   "鉴定符",   "强化石",   "精炼石",   "洗练石",   "突破石",   "觉醒石",
    "幻化丹",   "转生证明", "副本通行证", "BOSS挑战券", "双倍经验券", "双倍掉落券"};

namespace {

// The characters of a text with the byte offset each starts at; the last
// entry is the end of the text.
struct Chars {
  // at has one entry more than cp, so at[k] is valid even for k equal to cp.size(). For "刀5" cp
  // has two entries and at is 0, 3, 4.
  std::vector<uint32_t> cp;
  std::vector<size_t> at;
};

Chars chars_of(std::string_view s) {
  Chars c;
  size_t i = 0;
  while (i < s.size()) {
    c.at.push_back(i);
    c.cp.push_back(utf8_next(s, i));
  }
  c.at.push_back(s.size());
  return c;
}

bool is_digit(uint32_t cp) { return digit_value(cp) >= 0; }

bool ends_list_number(uint32_t cp) { return cp == '.' || cp == U'、' || cp == ')' || cp == U'）'; }

bool separates_count(uint32_t cp) { return is_space(cp) || cp == ',' || cp == U'，' || cp == 'x' || cp == U'×' || cp == 'X'; }

bool is_bracket(uint32_t cp) {
  return cp == U'（' || cp == U'）' || cp == '(' || cp == ')' || cp == '[' || cp == ']' || cp == U'【' || cp == U'】';
}

// The list number at the front ("1. ", "3、", "2）"), as a byte length.
size_t list_number_len(std::string_view s) {
  Chars c = chars_of(s);
  size_t k = 0;
  while (k < c.cp.size() && is_digit(c.cp[k])) ++k;
  // A text made up of digits alone has no list number, so an item named "123" keeps its name.
  // Digits without a closing mark are also left as part of the name.
  if (k == 0 || k == c.cp.size() || !ends_list_number(c.cp[k])) return 0;
  ++k;
  while (k < c.cp.size() && is_space(c.cp[k])) ++k;
  // For "2、屠龙刀" k ends at 2 and the result is 4: one byte for the digit and three for the mark.
  return c.at[k];
}

// Where a trailing count (" 5", "x5", "，5", "×2") begins, or the text's length.
size_t count_start(std::string_view s) {
  Chars c = chars_of(s);
  size_t end = c.cp.size();
  size_t d = end;
  while (d > 0 && is_digit(c.cp[d - 1])) --d;
  if (d == end) return s.size();
  size_t r = d;
  while (r > 0 && separates_count(c.cp[r - 1])) --r;
  // Digits count as a quantity only if a separator stands before them. In "屠龙刀 x5" the digit is
  // character 5, the separators reach back to character 3, and the result is byte 9; "abc5" stays
  // whole.
  return r < d ? c.at[r] : s.size();
}

// Brackets are taken off each end independently, without matching pairs. If the text is nothing
// but brackets, b meets e and the result is empty.
std::string_view strip_brackets(std::string_view s) {
  Chars c = chars_of(s);
  size_t b = 0;
  size_t e = c.cp.size();
  while (b < e && is_bracket(c.cp[b])) ++b;
  while (e > b && is_bracket(c.cp[e - 1])) --e;
  return s.substr(c.at[b], c.at[e] - c.at[b]);
}

// Skips a run of digits at byte i; false when there is none.
bool skip_digits(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size()) {
    // Decoding moves a copy of the position, so i stays on the first character that is not a
    // digit.
    size_t j = i;
    if (!is_digit(utf8_next(s, j))) break;
    i = j;
  }
  return i > start;
}

size_t skip_spaces(std::string_view s, size_t i) {
  while (i < s.size()) {
    size_t n = space_len_at(s, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// An item file holds an array of names, or an object whose "items" is one.
std::string item_file_shape(const Json& doc) {
  if (doc.is_array()) return "";
  if (doc.is_object()) {
    auto it = doc.find("items");
    if (it != doc.end() && it->is_array()) return "";
  }
  return "内容应为物品名的 JSON 数组";
}

bool has_scan_suffix(const std::string& name) {
  std::string low = ascii_lower(name);
  return low.ends_with(".txt") || low.ends_with(".txt.bak") || low.ends_with(".txt2");
}

// fmt must take exactly two int arguments. Output beyond 255 bytes is cut off.
std::string printf_text(const char* fmt, int a, int b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

std::optional<std::string> _parse_item_line(std::string_view line) {
  // The search is bytewise, which is sound in UTF-8 because these ASCII bytes never occur inside a
  // longer character. "2、屠龙刀 x5 # a" becomes "2、屠龙刀 x5" here, then "屠龙刀 x5", then "屠龙刀".
  std::string_view s = trim(line.substr(0, line.find_first_of(";#/")));
  if (s.empty()) return std::nullopt;
  s = trim(s.substr(list_number_len(s)));
  s = trim(s.substr(0, count_start(s)));
  if (s.empty()) return std::nullopt;
  s = strip_brackets(s);
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

std::optional<std::string> scan_item_name(std::string_view line) {
  std::string_view s = trim(line);
  size_t i = 0;
  if (!skip_digits(s, i)) return std::nullopt;
  i = skip_spaces(s, i);
  if (s.substr(i).starts_with("/")) {
    i += 1;
  } else if (s.substr(i).starts_with("／")) {
    i += std::string_view("／").size();
  } else {
    return std::nullopt;
  }
  i = skip_spaces(s, i);
  if (!skip_digits(s, i)) return std::nullopt;
  size_t after = skip_spaces(s, i);
  // The chance must be followed by a space and then more text, so "1/10金币" and a bare "1/10" both
  // give no name.
  if (after == i || after == s.size()) return std::nullopt;
  std::string_view rest = s.substr(after);
  size_t cut = rest.size();
  // find returns npos when a mark is absent, and min then leaves cut as it was.
  for (std::string_view stop : {";", "；", "/"}) cut = std::min(cut, rest.find(stop));
  // The item is one token: what follows it is the count (`1/1 金币 4000`).
  for (size_t k = 0; k < cut; ++k) {
    if (space_len_at(rest, k) != 0) {
      cut = k;
      break;
    }
  }
  rest = rest.substr(0, cut);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

ItemDB::ItemDB(fs::path dir, std::optional<std::string> operator_name) : dir_(std::move(dir)) {
  if (operator_name) {
    // The operator name becomes part of a file name, so it is checked before a path is built. On
    // refusal path_ stays unset, load() skips the files and uses the built-in names, and
    // begin_change() and save() report the reason.
    if (std::string why = unsafe_component_reason(*operator_name); !why.empty()) {
      refused_ = "操作员名称「" + *operator_name + "」不能用作文件名：" + why;
    } else {
      path_ = dir_ / platform::path_from_utf8("items_" + *operator_name + ".json");
      fallback_ = dir_ / "items.json";
    }
  } else {
    path_ = dir_ / "items.json";
  }
  load();
}

std::string item_name_problem(std::string_view name) {
  if (name.empty()) return "物品名为空";
  if (!is_valid_utf8(name)) return "物品名不是有效的文字";
  size_t chars = 0;
  // Validity is checked first so that this loop decodes only well-formed text. The limit counts
  // code points, not bytes: "屠龙刀" is 3, though it takes 9 bytes.
  for (size_t i = 0; i < name.size();) {
    const uint32_t cp = utf8_next(name, i);
    // Tested before the control range, which also contains CR and LF, so that these get the more
    // precise message.
    if (cp == '\r' || cp == '\n' || cp == 0x2028 || cp == 0x2029) return "物品名不能包含换行";
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return "物品名不能包含控制字符";
    ++chars;
  }
  if (chars > MAX_ITEM_NAME_CHARS) {
    return "物品名过长（" + std::to_string(chars) + " 个字符，最多 " + std::to_string(MAX_ITEM_NAME_CHARS) + " 个）";
  }
  return "";
}

// Keeps items_ (the order) and index_ (the uniqueness test) in step. False means either an
// unusable name or a duplicate; callers that must tell them apart run item_name_problem() first.
bool ItemDB::add_name(std::string name) {
  if (name.empty() || !item_name_problem(name).empty()) return false;
  if (!index_.insert(name).second) return false;
  items_.push_back(std::move(name));
  return true;
}

// Start of each saved edit. The lock object belongs to the caller, so it lives on through the
// change and the save(). Locking comes before the reload; otherwise another program holding the
// lock could write in between and its change would be overwritten.
bool ItemDB::begin_change(DocumentLock& lock, Result& refusal) {
  if (!refused_.empty()) {
    refusal = Result::error("保存失败：" + refused_);
    return false;
  }
  if (std::string why; !lock.acquire(path_, why)) {
    refusal = Result::error("保存失败：" + why);
    return false;
  }
  load();  // another program may have changed the list since it was read
  return true;
}

void ItemDB::load() {
  items_.clear();
  index_.clear();
  load_note_.clear();
  auto take = [this](const Json& arr) {
    // An entry that is not a string is taken as its JSON text, so the number 123 becomes the name
    // "123". Entries add_name() rejects are dropped without notice.
    for (const auto& v : arr) add_name(std::string(trim(v.is_string() ? v.get<std::string>() : v.dump())));
  };
  if (refused_.empty()) {
    JsonRead own = read_json(path_, item_file_shape);
    if (own.state == JsonState::Read) {
      take(own.data.is_array() ? own.data : own.data["items"]);
    } else if (own.state == JsonState::Unreadable) {
      load_note_ = "物品库文件 " + platform::path_to_utf8(path_.filename()) + " 无法读取（" + own.reason + "），暂时显示" +
                   (fallback_ ? "共享物品库或内置列表" : "内置列表") + "；下次保存前会把原文件改名留存";
    }
    // This tests the list, not the read state, so an own file with no usable names falls through
    // just as a missing one does.
    if (items_.empty() && fallback_) {
      JsonRead shared = read_json(*fallback_, require_array);
      if (shared.state == JsonState::Read) take(shared.data);
    }
  }
  if (items_.empty()) {
    for (auto name : DEFAULT_ITEMS) add_name(std::string(name));
  }
}

// Takes no lock itself; the editing methods here hold it already. The result is always written as
// a plain array, even if the file read was an object with "items".
Result ItemDB::save() {
  if (!refused_.empty()) return Result::error("保存失败：" + refused_);
  Json arr = Json::array();
  for (const auto& name : items_) arr.push_back(name);
  JsonWrite w = write_json(path_, arr, item_file_shape);
  if (!w.ok) return Result::error("保存失败：" + w.message);
  // The note described the file as last read, which this write has replaced.
  load_note_.clear();
  return Result::done(w.aside.empty() ? std::string() : w.message);
}

// With save false the name is added in memory only, and a later edit that reloads will drop it
// unless save() runs first. A duplicate leaves changed false and writes nothing.
ItemChange ItemDB::add(std::string_view name, bool save) {
  ItemChange c;
  const std::string clean(trim(name));
  if (std::string why = item_name_problem(clean); !why.empty()) {
    c.saved = Result::warning("未添加：" + why);
    return c;
  }
  DocumentLock lock;
  if (save && !begin_change(lock, c.saved)) return c;
  c.changed = add_name(clean);
  if (c.changed && save) c.saved = this->save();
  return c;
}

ItemChange ItemDB::remove(std::string_view name) {
  ItemChange c;
  DocumentLock lock;
  if (!begin_change(lock, c.saved)) return c;
  auto it = std::find(items_.begin(), items_.end(), name);
  if (it == items_.end()) return c;
  // The index goes first, because erasing from items_ invalidates the iterator that supplies the
  // key.
  index_.erase(*it);
  items_.erase(it);
  // changed speaks of the list in memory and saved of the file, so a failed write gives true
  // together with an error.
  c.changed = true;
  c.saved = save();
  return c;
}

Result ItemDB::reset() {
  DocumentLock lock;
  Result refusal;
  if (!begin_change(lock, refusal)) return refusal;
  items_.clear();
  index_.clear();
  for (auto name : DEFAULT_ITEMS) add_name(std::string(name));
  return save();
}

ImportCounts ItemDB::import_from_txt(const fs::path& path) {
  DecodedText text;
  try {
    text = read_user_text(path);
  } catch (const FileError& e) {
    ImportCounts out;
    out.outcome = Result::error(std::string("导入失败：") + e.what());
    return out;
  }
  return import_from_text(text.text);
}

ImportCounts ItemDB::import_from_text(std::string_view all) {
  ImportCounts out;
  DocumentLock lock;
  if (!begin_change(lock, out.outcome)) return out;
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t nl = all.find_first_of("\r\n", pos);
    std::string_view line = all.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (nl == std::string_view::npos) {
      // One past the end is what stops the loop, since pos equal to the size still allows a last,
      // empty line.
      pos = all.size() + 1;
    } else {
      // CR LF counts as one break: in "a\r\nb" nl is 1 and the next line starts at 3. A lone CR or
      // LF moves on by 1.
      pos = nl + ((all[nl] == '\r' && nl + 1 < all.size() && all[nl + 1] == '\n') ? 2 : 1);
    }
    if (trim(line).empty()) continue;
    if (auto name = _parse_item_line(line)) {
      if (!item_name_problem(*name).empty()) {
        ++out.refused;
      } else if (add_name(*name)) {
        ++out.added;
      } else {
        ++out.skipped;
      }
    }
  }
  Result saved = save();
  if (!saved.ok) {
    // The added names remain in the list in memory, and the counts are kept beside the error.
    out.outcome = saved;
    out.save_failed = true;
    return out;
  }
  out.outcome = Result::done(printf_text("已导入 %d 个新物品，%d 个已存在", out.added, out.skipped));
  if (out.refused > 0) {
    out.outcome.message += "，" + std::to_string(out.refused) + " 行不是可用的物品名（过长、含换行或控制字符）已跳过";
  }
  if (!saved.message.empty()) out.outcome.message += "\n" + saved.message;
  out.outcome.count = out.added;
  return out;
}

ScanCounts ItemDB::scan_from_monitems(const fs::path& folder) {
  ScanCounts out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    out.outcome = Result::error("目录不存在：" + platform::path_to_utf8(folder));
    return out;
  }
  std::vector<fs::path> files;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Errors on a single entry go to their own code; in ec they would end the whole walk.
    std::error_code fec;
    if (!it->is_regular_file(fec) || !has_scan_suffix(platform::path_to_utf8(it->path().filename()))) continue;
    files.push_back(it->path());
  }
  // New names are appended in the order found, so sorting makes the result independent of
  // directory order. The walk is finished before the lock is taken, which shortens the time it is
  // held.
  std::sort(files.begin(), files.end());
  DocumentLock lock;
  if (!begin_change(lock, out.outcome)) return out;
  for (const auto& f : files) {
    // Counted before loading, so a file skipped for a FileError is included.
    ++out.scanned;
    // The drop-file reader decides the codec (GBK, UTF-8, GB18030, raw bytes)
    // as it does when the file is opened for editing.
    DropFile file(platform::path_to_utf8(f));
    try {
      file.load();
    } catch (const FileError&) {
      continue;
    }
    for (const auto& line : file.lines) {
      if (auto name = scan_item_name(line.raw())) {
        if (!item_name_problem(*name).empty()) {
          ++out.refused;
        } else if (add_name(*name)) {
          ++out.added;
        }
      }
    }
  }
  Result saved = save();
  if (!saved.ok) {
    out.outcome = saved;
    out.save_failed = true;
    return out;
  }
  out.outcome = Result::done(printf_text("已扫描 %d 个爆率文件，提取 %d 个新物品", out.scanned, out.added));
  if (out.refused > 0) {
    out.outcome.message += "，" + std::to_string(out.refused) + " 个不是可用的物品名（过长、含换行或控制字符）已跳过";
  }
  if (!saved.message.empty()) out.outcome.message += "\n" + saved.message;
  out.outcome.count = out.added;
  return out;
}

// An empty or blank keyword returns the whole list. Otherwise it matches anywhere in the name,
// ignoring case, and list order is kept.
std::vector<std::string> ItemDB::search(std::string_view keyword) const {
  std::string key = unicode_lower(trim(keyword));
  if (key.empty()) return items_;
  std::vector<std::string> out;
  for (const auto& name : items_) {
    if (unicode_lower(name).find(key) != std::string::npos) out.push_back(name);
  }
  return out;
}

}  // namespace lzk
