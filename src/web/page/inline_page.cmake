# Builds the one self-contained page document from index.html, style.css and
# the script parts app_*.js, and a C++ source that holds its bytes.
#   cmake -DSRC=<page folder> -DOUT_HTML=<file> -DOUT_CPP=<file> -P inline_page.cmake
foreach(var SRC OUT_HTML OUT_CPP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "inline_page: ${var} is not set")
  endif()
endforeach()

file(READ "${SRC}/index.html" html)
file(READ "${SRC}/style.css" css)
# The script is kept in parts (app_*.js), joined in name order.
file(GLOB js_parts "${SRC}/app_*.js")
list(SORT js_parts)
if(NOT js_parts)
  message(FATAL_ERROR "inline_page: no app_*.js in ${SRC}")
endif()
set(js "")
foreach(part ${js_parts})
  file(READ "${part}" part_text)
  string(APPEND js "${part_text}")
endforeach()

# The inlined texts must not end their own element early.
string(TOLOWER "${css}" css_lower)
string(TOLOWER "${js}" js_lower)
string(FIND "${css_lower}" "</style" bad_css)
string(FIND "${js_lower}" "</script" bad_js)
if(NOT bad_css EQUAL -1 OR NOT bad_js EQUAL -1)
  message(FATAL_ERROR "inline_page: style.css or a script part holds a closing tag of its own element")
endif()

set(link_tag "<link rel=\"stylesheet\" href=\"style.css\">")
# index.html names the joined script app.js; its parts take that tag's place.
set(script_tag "<script src=\"app.js\"></script>")
foreach(tag link_tag script_tag)
  string(FIND "${html}" "${${tag}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "inline_page: index.html lacks ${${tag}}")
  endif()
endforeach()
set(style_text "\n${css}")
set(script_text "\n${js}")
string(REPLACE "${link_tag}" "<style>${style_text}</style>" html "${html}")
string(REPLACE "${script_tag}" "<script>${script_text}</script>" html "${html}")

# The page's Content-Security-Policy allows exactly these two inline
# elements, named by the base64 of their SHA-256.
function(sha256_base64 text out)
  string(SHA256 hex "${text}")
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(b64 "")
  # 32 bytes: ten groups of three, then two bytes and one "=".
  foreach(at RANGE 0 63 6)
    string(SUBSTRING "${hex}" ${at} 6 group)
    string(LENGTH "${group}" glen)
    if(glen EQUAL 4)
      string(APPEND group "00")
    endif()
    math(EXPR v "0x${group}")
    math(EXPR c0 "(${v} >> 18) & 63")
    math(EXPR c1 "(${v} >> 12) & 63")
    math(EXPR c2 "(${v} >> 6) & 63")
    math(EXPR c3 "${v} & 63")
    string(SUBSTRING "${alphabet}" ${c0} 1 d0)
    string(SUBSTRING "${alphabet}" ${c1} 1 d1)
    string(SUBSTRING "${alphabet}" ${c2} 1 d2)
    string(SUBSTRING "${alphabet}" ${c3} 1 d3)
    if(glen EQUAL 4)
      string(APPEND b64 "${d0}${d1}${d2}=")
    else()
      string(APPEND b64 "${d0}${d1}${d2}${d3}")
    endif()
  endforeach()
  set(${out} "${b64}" PARENT_SCOPE)
endfunction()
sha256_base64("${style_text}" style_hash)
sha256_base64("${script_text}" script_hash)
set(csp "default-src 'none'; script-src 'sha256-${script_hash}'; style-src 'sha256-${style_hash}'; \
connect-src 'self'; img-src 'self' data:; form-action 'none'; frame-ancestors 'none'; base-uri 'none'")

file(WRITE "${OUT_HTML}" "${html}")

file(READ "${OUT_HTML}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(cpp "// Generated from src/web/page by inline_page.cmake; do not edit.
#include \"web/web_page.h\"

namespace lzk {
namespace {
const unsigned char kPage[] = {
${bytes}
};
}  // namespace

std::string_view web_page() {
  return std::string_view(reinterpret_cast<const char*>(kPage), ${size});
}

std::string_view web_page_csp() { return \"${csp}\"; }

}  // namespace lzk
")
file(WRITE "${OUT_CPP}" "${cpp}")
