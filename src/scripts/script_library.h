// The script catalogue: ready-made NPC scripts to browse, search, copy and
// save. It is built from what the program generates itself (every template
// with its default values, which covers every feature generator, and the
// equipment system's scripts), so each entry is a checked, working script.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lzk {

struct ScriptRecord {
  std::string name;     // unique; also the file name offered when saving
  std::string engine;   // the engine it is written for, "通用" when any will do
  std::string type;     // one of SCRIPT_TYPES
  std::string desc;
  std::string content;  // lines joined by LF
};

// The types of the catalogue, in the order the manual names them.
extern const std::array<std::string_view, 10> SCRIPT_TYPES;
inline constexpr std::string_view ENGINE_ANY = "通用";
// The drop-down choice that filters nothing.
inline constexpr std::string_view LIBRARY_ALL = "全部";

// The catalogue, read-only. It is put together on first use, so it does not
// depend on the order in which the program's tables are set up.
class ScriptLibrary {
 public:
  constexpr ScriptLibrary() = default;
  const std::vector<ScriptRecord>& records() const;
  size_t size() const { return records().size(); }
  auto begin() const { return records().begin(); }
  auto end() const { return records().end(); }
  const ScriptRecord& operator[](size_t i) const { return records()[i]; }
};
extern const ScriptLibrary SCRIPT_LIBRARY;

using ScriptRecords = std::vector<ScriptRecord>;
using ScriptList = std::vector<const ScriptRecord*>;

// The server engines the program tells apart, for filtering the catalogue.
extern const std::array<std::string_view, 6> SCRIPT_ENGINES;  // BLUE GEE GOM HERO LEG V8

// Distinct engines and types, sorted by character code.
std::vector<std::string> get_engines(const ScriptRecords& lib = SCRIPT_LIBRARY.records());
std::vector<std::string> get_types(const ScriptRecords& lib = SCRIPT_LIBRARY.records());
// What an engine filter may name: SCRIPT_ENGINES and the catalogue's engines,
// sorted by character code.
std::vector<std::string> engine_choices(const ScriptRecords& lib = SCRIPT_LIBRARY.records());
// Whether a record written for `record_engine` runs on `engine`: "全部" takes
// every record, any other engine its own records and the "通用" ones.
bool usable_on(std::string_view record_engine, std::string_view engine);
// Every record for "全部", else those usable on that engine ("通用" included).
ScriptList filter_by_engine(std::string_view engine, const ScriptRecords& lib = SCRIPT_LIBRARY.records());
// Every record for "全部", else those of that type.
ScriptList filter_by_type(std::string_view type, const ScriptRecords& lib = SCRIPT_LIBRARY.records());
// Records, in catalogue order, whose name, desc, engine or type contains the
// keyword, both lower-cased (the keyword is taken as given, blanks included).
ScriptList search_scripts(std::string_view keyword, const ScriptRecords& lib = SCRIPT_LIBRARY.records());

// What the list shows: the search of the trimmed text (the whole catalogue
// when it is blank), then only the records usable on the engine chosen and of
// the type chosen ("全部" keeps all).
ScriptList list_scripts(std::string_view search, std::string_view engine, std::string_view type,
                        const ScriptRecords& lib = SCRIPT_LIBRARY.records());

// The record of that name, or null.
const ScriptRecord* find_script(std::string_view name, const ScriptRecords& lib = SCRIPT_LIBRARY.records());

// The number of LF-separated pieces of the content.
size_t script_line_count(std::string_view content);

// A saved script: the comment header, an empty line and the content, lines
// ended by `eol` and no line end added after the content.
std::string script_file_text(const ScriptRecord& rec, std::string_view eol);
// The line end of saved scripts on this platform (CRLF on Windows).
std::string_view platform_eol();
// Writes script_file_text with the platform's line ends, UTF-8. On success the
// message is "脚本已保存到：\n<path>"; otherwise "保存失败：<reason>".
Result save_script_record(const std::filesystem::path& path, const ScriptRecord& rec);

}  // namespace lzk
