# Writes OUT, a C++ file whose web_page() returns the bytes of IN.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUT}.tmp"
  "// Generated from page/index.html at build time.\n#include \"web/web_page.h\"\n\nnamespace lzk {\n\nnamespace {\n"
  "const char PAGE[] = {${bytes} '\\0'};\n}  // namespace\n\n"
  "std::string_view web_page() { return std::string_view(PAGE, ${size}); }\n\n}  // namespace lzk\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
