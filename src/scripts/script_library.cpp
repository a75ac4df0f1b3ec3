/*
 * Turns the script templates and one generated auto-recycle script into catalogue records, then
 * answers list queries over them and writes single records to disk. Query results are pointers
 * into the record vector passed in, so they hold only while that vector lives and stays
 * unmodified. The list query chains text search, engine filter and type filter, and each stage
 * keeps the order of its input. Content stays LF-separated in memory and gets the platform's line
 * ends only when the text to save is composed.
 */
#include "scripts/script_library.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/platform.h"
#include "base/text_io.h"
#include "base/unicode_text.h"
#include "items/equipment_defaults.h"
#include "items/equipment_scripts.h"
#include "scripts/script_templates.h"

namespace lzk {

const std::array<std::string_view, 10> SCRIPT_TYPES = {"功能脚本", "活动脚本", "任务脚本", "商城脚本", "副本脚本",
                                                       "宠物脚本", "坐骑脚本", "翅膀脚本", "称号脚本", "转生脚本"};

const ScriptLibrary SCRIPT_LIBRARY;

namespace {

// The catalogue type of a template: by its name where the name says more than
// the category, else by the category.
std::string_view type_of(const ScriptTemplate& t) {
  // The type strings here and below must be spelled exactly as in SCRIPT_TYPES, because the type
  // filter compares them byte for byte.
  static const std::map<std::string_view, std::string_view> by_name = {
      {"商店NPC", "商城脚本"},       {"拍卖行", "商城脚本"},       {"VIP系统", "商城脚本"},
      {"时装系统", "商城脚本"},      {"月卡系统", "商城脚本"},     {"成长基金", "商城脚本"},
      {"副本入口NPC", "副本脚本"},   {"爬塔系统", "副本脚本"},     {"个人BOSS", "副本脚本"},
      {"帮派BOSS", "副本脚本"},      {"宠物系统", "宠物脚本"},     {"坐骑系统", "坐骑脚本"},
      {"翅膀系统", "翅膀脚本"},      {"称号系统", "称号脚本"},     {"爵位称号系统", "称号脚本"},
      {"官职系统", "称号脚本"},      {"转生系统NPC", "转生脚本"},
  };
  static const std::map<std::string_view, std::string_view> by_category = {
      {"活动类", "活动脚本"},
      {"任务类", "任务脚本"},
  };
  if (auto it = by_name.find(t.name); it != by_name.end()) return it->second;
  if (auto it = by_category.find(t.category); it != by_category.end()) return it->second;
  return "功能脚本";
}

// The equipment window's auto-recycle list: the first four recycle samples,
// each recycled automatically.
std::vector<AutoRecycleRecord> sample_auto_records() {
  std::vector<AutoRecycleRecord> out;
  const auto& base = default_recycle_records();
  for (size_t i = 0; i < base.size() && i < 4; ++i) {
    AutoRecycleRecord r;
    // Assigns only the RecycleRecord part of r; what AutoRecycleRecord adds keeps its initial
    // value until auto_flag is set.
    static_cast<RecycleRecord&>(r) = base[i];
    r.auto_flag = "1";
    out.push_back(r);
  }
  return out;
}

ScriptRecords build_library() {
  ScriptRecords lib;
  std::set<std::string> names;
  // Names must be unique: a later template of a name already taken is told
  // apart by its default NPC (or other first) value.
  auto unique = [&names](std::string name, const ScriptTemplate* t) {
    if (names.count(name) && t && !t->params.empty()) name += "（" + t->params.front().def + "）";
    // Runs until the name is free. Each round extends the name from the round before: a taken "X"
    // becomes "X2" and, if that is taken too, "X23".
    for (int n = 2; names.count(name); ++n) name += std::to_string(n);
    names.insert(name);
    return name;
  };
  // Template order is catalogue order, and the earlier of two equal names keeps the bare one, so
  // reordering templates can rename records.
  for (const auto& t : SCRIPT_TEMPLATES) {
    lib.push_back({unique(t.name, &t), std::string(ENGINE_ANY), std::string(type_of(t)), t.desc,
                   generate_template(t, {})});
  }
  // With no template to take a default from, a clash here goes straight to the number suffix.
  lib.push_back({unique("自动回收开关NPC", nullptr), std::string(ENGINE_ANY), "功能脚本",
                 "按品质开启或关闭自动回收，列出自动回收的装备及其金币/元宝/金刚石/声望/经验奖励（装备系统的自动回收脚本）",
                 _gen_auto_script("自动回收使者", "稀有", "GOLD", true, sample_auto_records())});
  return lib;
}

std::string lower(std::string_view s) { return unicode_lower_full(s); }

std::string trimmed_ascii(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const size_t a = s.find_first_not_of(ws);
  // Blank text has to leave here, since substr throws when its start is npos. An ideographic space
  // (U+3000) is not in the set and counts as text.
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(ws) - a + 1));
}

// The set both drops duplicates and gives the sorted order; the member pointer selects which field
// is collected.
std::vector<std::string> distinct(const ScriptRecords& lib, std::string ScriptRecord::*field) {
  std::set<std::string> seen;
  for (const auto& r : lib) seen.insert(r.*field);
  return {seen.begin(), seen.end()};
}

ScriptList keep(const ScriptList& in, std::string_view value, std::string ScriptRecord::*field) {
  if (value == LIBRARY_ALL) return in;
  ScriptList out;
  for (const ScriptRecord* r : in) {
    if (r->*field == value) out.push_back(r);
  }
  return out;
}

// Separate from keep because an exact comparison would drop the "通用" records when a specific
// engine is chosen.
ScriptList keep_usable(const ScriptList& in, std::string_view engine) {
  ScriptList out;
  for (const ScriptRecord* r : in) {
    if (usable_on(r->engine, engine)) out.push_back(r);
  }
  return out;
}

// Points into lib without copying, so a caller must not pass a temporary vector and keep the
// result.
ScriptList all_of(const ScriptRecords& lib) {
  ScriptList out;
  out.reserve(lib.size());
  for (const auto& r : lib) out.push_back(&r);
  return out;
}

}  // namespace

const std::vector<ScriptRecord>& ScriptLibrary::records() const {
  // Built on the first call, once even if threads race for it, and kept until the program ends, so
  // pointers into it stay valid.
  static const ScriptRecords lib = build_library();
  return lib;
}

std::vector<std::string> get_engines(const ScriptRecords& lib) { return distinct(lib, &ScriptRecord::engine); }
std::vector<std::string> get_types(const ScriptRecords& lib) { return distinct(lib, &ScriptRecord::type); }

const std::array<std::string_view, 6> SCRIPT_ENGINES = {"BLUE", "GEE", "GOM", "HERO", "LEG", "V8"};

// The fixed engines appear even when no record names them; the built-in catalogue adds only "通用",
// which sorts after the ASCII names.
std::vector<std::string> engine_choices(const ScriptRecords& lib) {
  std::set<std::string> seen(SCRIPT_ENGINES.begin(), SCRIPT_ENGINES.end());
  for (const auto& r : lib) seen.insert(r.engine);
  return {seen.begin(), seen.end()};
}

bool usable_on(std::string_view record_engine, std::string_view engine) {
  return engine == LIBRARY_ALL || record_engine == engine || record_engine == ENGINE_ANY;
}

ScriptList filter_by_engine(std::string_view engine, const ScriptRecords& lib) {
  return keep_usable(all_of(lib), engine);
}

ScriptList filter_by_type(std::string_view type, const ScriptRecords& lib) {
  return keep(all_of(lib), type, &ScriptRecord::type);
}

ScriptList search_scripts(std::string_view keyword, const ScriptRecords& lib) {
  const std::string k = lower(keyword);
  ScriptList out;
  for (const auto& r : lib) {
    for (const std::string* f : {&r.name, &r.desc, &r.engine, &r.type}) {
      // An empty keyword is found at position 0 of any string, so it matches every record.
      if (lower(*f).find(k) != std::string::npos) {
        out.push_back(&r);
        // Stops at the first matching field, so a record is listed once however many of its fields
        // match.
        break;
      }
    }
  }
  return out;
}

ScriptList list_scripts(std::string_view search, std::string_view engine, std::string_view type,
                        const ScriptRecords& lib) {
  const std::string k = trimmed_ascii(search);
  ScriptList rows = k.empty() ? all_of(lib) : search_scripts(k, lib);
  rows = keep_usable(rows, engine);
  return keep(rows, type, &ScriptRecord::type);
}

const ScriptRecord* find_script(std::string_view name, const ScriptRecords& lib) {
  for (const auto& r : lib) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

size_t script_line_count(std::string_view content) {
  // Counts separators plus one: empty content gives 1, "a\nb" gives 2, and so does "a\n".
  return static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
}

std::string script_file_text(const ScriptRecord& rec, std::string_view eol) {
  const std::string rule = "; ============================================";
  std::string out;
  for (const std::string& line :
       {rule, "; 脚本名称：" + rec.name, "; 适用引擎：" + rec.engine, "; 脚本类型：" + rec.type,
        "; 脚本说明：" + rec.desc, std::string("; 来源：传奇脚本大全"), rule, std::string()}) {
    out += line;
    out += eol;
  }
  // Content must use bare LF: with a CRLF `eol`, a "\r\n" already in it would come out as
  // "\r\r\n".
  for (char c : rec.content) {
    if (c == '\n') {
      out += eol;
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view platform_eol() {
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

Result save_script_record(const std::filesystem::path& path, const ScriptRecord& rec) {
  // A std::exception thrown while composing or writing becomes an error Result carrying its
  // message, so the caller sees a failed save as a value.
  try {
    write_file_atomic(path, script_file_text(rec, platform_eol()));
  } catch (const std::exception& e) {
    return Result::error(std::string("保存失败：") + e.what());
  }
  return Result::done("脚本已保存到：\n" + platform::path_to_utf8(path));
}

}  // namespace lzk
