// Numbers typed by a person into a field or on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lzk {

// A real number (trimmed; ASCII or full-width digits, sign, decimal point,
// exponent); no value when it is not a finite number.
std::optional<double> read_real(const std::string& text);
// A whole number (trimmed, optional sign, ASCII or full-width digits, at most
// 15 digits); no value otherwise.
std::optional<int64_t> read_whole(const std::string& text);

}  // namespace lzk
