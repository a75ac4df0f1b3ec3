// The browser page served at "/", compiled in from page/index.html.
#pragma once

#include <string_view>

namespace lzk {

std::string_view web_page();
// The Content-Security-Policy sent with every reply: the page's own inline
// script and style (by their SHA-256, taken when the page is built) and
// nothing else, never in a frame.
std::string_view web_page_csp();

}  // namespace lzk
