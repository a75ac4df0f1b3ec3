// The web edition's page: one HTML document with its style sheet and script
// inlined, built from the files beside this header.
#pragma once

#include <string_view>

namespace lzk {

std::string_view web_page_html();

}  // namespace lzk
