// Reading and writing small JSON documents (registries, settings).
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json_fwd.h"

namespace lzk {

// The parsed document, or `fallback` when the file is missing or unreadable.
Json load_json(const std::filesystem::path& path, const Json& fallback = Json::object());
// Two-space indentation, UTF-8 as is, no final line break; false on any error.
bool save_json(const std::filesystem::path& path, const Json& data);
// The document as save_json writes it (invalid UTF-8 replaced).
std::string dump_json(const Json& data, int indent = 2);

}  // namespace lzk
