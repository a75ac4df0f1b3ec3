// printf-style formatting into a std::string, for message texts with numbers.
#pragma once

#include <string>

namespace lzk {

std::string format_text(const char* f, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lzk
