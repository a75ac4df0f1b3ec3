// The JSON document type, declared only: headers that name it in a signature
// include this instead of the whole library.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace lzk {
using Json = nlohmann::ordered_json;
}  // namespace lzk
