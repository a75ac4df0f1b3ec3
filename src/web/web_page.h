// The browser page served at "/", compiled in from page/index.html.
#pragma once

#include <string_view>

namespace lzk {

std::string_view web_page();

}  // namespace lzk
