// Character classes of UTF-8 text as the drop-file rules see them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lzk {

// Decodes the code point at byte offset i of UTF-8 text and advances i.
// Malformed bytes read as U+FFFD, one byte at a time.
uint32_t utf8_next(std::string_view s, size_t& i);
void utf8_append(std::string& out, uint32_t cp);

// Unicode white space: the ASCII controls TAB..CR and FS..US, space, NEL,
// NBSP, OGHAM SPACE MARK, U+2000..U+200A, the line and paragraph separators,
// NNBSP, MMSP and the ideographic space U+3000.
bool is_space(uint32_t cp);
// Value 0..9 of a Unicode decimal digit (general category Nd), -1 otherwise.
int digit_value(uint32_t cp);

// The text without white space at either end.
std::string_view trim(std::string_view s);

// Splits at every line boundary: LF, CR, CRLF, VT, FF, FS, GS, RS, NEL, U+2028
// and U+2029. Each part keeps its separator; the caller strips CR/LF.
std::vector<std::string_view> split_lines_keep_ends(std::string_view text);

// CRLF and lone CR become LF.
std::string normalize_newlines(std::string_view text);

// Lower case of ASCII letters only (item and monster names are matched this way).
std::string ascii_lower(std::string_view s);
// Full Unicode lower case (what an operator expects of a filter box).
std::string unicode_lower(std::string_view s);

}  // namespace lzk
