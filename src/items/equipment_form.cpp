/*
 * Converts between the text typed into the equipment window's forms and the records behind them.
 * Both form readers trim through trimmed_or, which supplies the value an empty field stands for.
 * Amounts stay text throughout and are not checked for being numbers. The remaining functions
 * split or join item and count pairs and build preset records.
 */
#include "items/equipment_form.h"

#include "base/unicode_text.h"
#include "items/equipment_defaults.h"

namespace lzk {

namespace {

// A field of blanks counts as empty. Returns its own string, so the result does not depend on the
// views passed in.
std::string trimmed_or(std::string_view s, std::string_view empty) {
  std::string_view t = trim(s);
  return std::string(t.empty() ? empty : t);
}

// Splits at the last `sep`; false when the part has none.
bool split_last(std::string_view part, std::string_view sep, ItemCount& out) {
  // Searching from the end lets a name contain the separator: "axbx3" gives "axb" and "3". The
  // skip uses sep.size() because "×" takes more than one byte in UTF-8.
  size_t at = part.rfind(sep);
  if (at == std::string_view::npos) return false;
  out.item = std::string(trim(part.substr(0, at)));
  out.count = std::string(trim(part.substr(at + sep.size())));
  return true;
}

std::string joined_pairs(const std::vector<ItemCount>& pairs, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += sep;
    out += pairs[i].item + "x" + pairs[i].count;
  }
  return out;
}

}  // namespace

RecycleRecord read_recycle_form(const RecycleFormText& f) {
  return RecycleRecord{trimmed_or(f.item, "新装备"),  trimmed_or(f.gold, "0"), trimmed_or(f.credit, "0"),
                       trimmed_or(f.diamond, "0"),    trimmed_or(f.fame, "0"), trimmed_or(f.exp, "0"),
                       std::string(trim(f.extra_item)), trimmed_or(f.extra_count, "0")};
}

RecycleFormText recycle_form_of(const RecycleRecord& r) {
  return RecycleFormText{r.item, r.gold, r.credit, r.diamond, r.fame, r.exp, r.extra_item, r.extra_count};
}

ComposeRecipe read_compose_form(const ComposeFormText& f) {
  ComposeRecipe r;
  r.target = trimmed_or(f.target, "新装备");
  for (const auto& m : f.materials) {
    std::string name(trim(m.item));
    if (name.empty()) continue;
    r.materials.push_back({name, trimmed_or(m.count, "1")});
  }
  r.gold = trimmed_or(f.gold, "0");
  r.credit = trimmed_or(f.credit, "0");
  r.diamond = trimmed_or(f.diamond, "0");
  r.rate = trimmed_or(f.rate, "80");
  r.level = trimmed_or(f.level, "0");
  r.job = trimmed_or(f.job, "无");
  r.extras = parse_extra_rewards(f.extras);
  return r;
}

std::vector<ItemCount> parse_extra_rewards(std::string_view text) {
  std::vector<ItemCount> out;
  text = trim(text);
  if (text.empty()) return out;
  size_t pos = 0;
  // After the last part pos becomes size + 1, which ends the loop. A trailing comma leaves pos
  // equal to size, giving one more empty part that is skipped.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string_view part = trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    pos = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (part.empty()) continue;
    ItemCount ic;
    // "x" is tried first, so "×" matters only in a part without "x"; with neither, the whole part
    // is the name and the count is 1.
    if (!split_last(part, "x", ic) && !split_last(part, "×", ic)) ic = {std::string(part), "1"};
    out.push_back(std::move(ic));
  }
  return out;
}

std::string extras_text(const std::vector<ItemCount>& extras) { return joined_pairs(extras, ","); }

std::string materials_text(const std::vector<ItemCount>& materials) { return joined_pairs(materials, "+"); }

RecycleRecord batch_recycle_record(const std::string& item) {
  // Filled by position: gold 10000, credit 10, diamond 1, fame 10, experience 200, no extra item.
  return RecycleRecord{item, "10000", "10", "1", "10", "200", "", "0"};
}

AutoRecycleRecord new_auto_record(const std::string& item) {
  AutoRecycleRecord r;
  // Assigns just the inherited recycle fields, leaving auto_flag to be set separately.
  static_cast<RecycleRecord&>(r) = batch_recycle_record(item);
  r.auto_flag = "1";
  return r;
}

ComposeRecipe batch_compose_recipe(const std::string& target) {
  return ComposeRecipe{target, {{"黑铁矿", "1"}}, "10000", "10", "1", "80", "0", "无", {}};
}

std::vector<AutoRecycleRecord> default_auto_records() {
  std::vector<AutoRecycleRecord> out;
  const auto& defaults = default_recycle_records();
  // The second test covers a default list with fewer than four entries.
  for (size_t i = 0; i < 4 && i < defaults.size(); ++i) {
    AutoRecycleRecord r;
    static_cast<RecycleRecord&>(r) = defaults[i];
    r.auto_flag = "1";
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace lzk
