/*
 * Reads and writes JSON with failures folded into a fallback or false, for callers that need no
 * reason. Text passes the depth check before the parser sees it.
 */
#include "base/json_io.h"

#include "base/text_io.h"

namespace lzk {
namespace fs = std::filesystem;

bool json_within_depth(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // An escaped character cannot end the string: in "a\"[" the inner quote is skipped, so the
      // bracket stays uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::string dump_json(const Json& data, int indent) {
  return data.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

Json load_json(const fs::path& path, const Json& fallback) {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fallback;
    std::string bytes = read_bytes(path);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    if (!json_within_depth(bytes)) return fallback;
    return Json::parse(bytes);
  } catch (const std::exception&) {
    // Missing, too deep and malformed all look alike to the caller; read_json tells them apart.
    return fallback;
  }
}

bool save_json(const fs::path& path, const Json& data) {
  try {
    write_file_atomic(path, dump_json(data));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace lzk
