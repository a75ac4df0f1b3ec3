// The program's strings are UTF-8 std::string; Qt's are QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace lzk {

inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline QString q(const char* s) { return QString::fromUtf8(s); }

}  // namespace lzk
