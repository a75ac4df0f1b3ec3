#include "base/json_io.h"

#include "base/text_io.h"

namespace lzk {
namespace fs = std::filesystem;

std::string dump_json(const Json& data, int indent) {
  return data.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

Json load_json(const fs::path& path, const Json& fallback) {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fallback;
    std::string bytes = read_bytes(path);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return Json::parse(bytes);
  } catch (const std::exception&) {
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
