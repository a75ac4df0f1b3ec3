// Reading and writing small JSON documents (registries, settings).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_fwd.h"

namespace lzk {

// How deep arrays and objects may nest in any JSON text the program reads
// (state files, the remote store, web requests). Real documents nest a few
// levels; a deeper one is taken as unreadable before it is parsed, so nothing
// ever walks a document deep enough to exhaust the stack.
inline constexpr int JSON_MAX_DEPTH = 128;
inline constexpr const char* JSON_TOO_DEEP = "嵌套层数超过 128 层";
// False when arrays and objects of `text` nest deeper than `limit` (brackets
// inside strings do not count). Runs in one pass without allocating.
bool json_within_depth(std::string_view text, int limit = JSON_MAX_DEPTH);

// The parsed document, or `fallback` when the file is missing or unreadable.
Json load_json(const std::filesystem::path& path, const Json& fallback = Json::object());
// Two-space indentation, UTF-8 as is, no final line break; false on any error.
bool save_json(const std::filesystem::path& path, const Json& data);
// The document as save_json writes it (invalid UTF-8 replaced).
std::string dump_json(const Json& data, int indent = 2);

}  // namespace lzk
