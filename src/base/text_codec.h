// Byte <-> UTF-8 conversion for the code pages the game servers use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lzk {

// Strict decoders: no value when any byte sequence is invalid for the codec.
// "gbk" is Windows code page 936 (0x80 is the euro sign, 0xFF U+F8F5).
std::optional<std::string> decode_gbk(std::string_view bytes);
// Decodes into buf (kept at least as large as needed, so a reused buffer is
// not cleared again); returns the length of the text or no value.
// `private_use`, when given, tells whether the text holds a character of
// U+E000..U+F8FF (see has_private_use).
std::optional<size_t> decode_gbk_into(std::string_view bytes, std::string& buf,
                                      bool* private_use = nullptr);
std::optional<std::string> decode_utf8(std::string_view bytes);  // validates, returns a copy
std::optional<std::string> decode_gb18030(std::string_view bytes);
std::string decode_latin1(std::string_view bytes);
// GBK with every undecodable byte replaced by U+FFFD; never fails.
std::string decode_gbk_lenient(std::string_view bytes);

// True when the text is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// True when UTF-8 text holds a private-use character (U+E000..U+F8FF): what
// GBK's user-defined areas decode to, and what no server text really holds.
bool has_private_use(std::string_view utf8);

// GBK encoding of UTF-8 text; characters GBK cannot hold become "?".
std::string encode_gbk(std::string_view utf8);
// The first character of UTF-8 text that GBK cannot hold (as UTF-8), or ""
// when all of it can be written to a server file.
std::string first_non_gbk(std::string_view utf8);
// "「😀」" style message part naming that character, with its code point.
std::string describe_char(std::string_view ch);
// The bytes a text read as Latin-1 came from: characters up to U+00FF become
// their byte again, anything an operator typed in later is written as GBK.
std::string encode_latin1_or_gbk(std::string_view utf8);

// GB18030 encoding of UTF-8 text (every Unicode character has a form).
std::string encode_gb18030(std::string_view utf8);

// UTF-16 (without its byte-order mark) to UTF-8; no value for an odd length
// or an unpaired surrogate.
std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian);
// UTF-8 text as UTF-16 without a byte-order mark.
std::string encode_utf16(std::string_view utf8, bool big_endian);

// Decodes with the named codec ("gbk", "utf-8", "gb18030", "latin-1",
// "utf-16le", "utf-16be").
std::optional<std::string> decode_with(std::string_view codec, std::string_view bytes);
// Encodes a drop file for saving: server files are GBK, except that a file
// read as GB18030 keeps GB18030 (a superset: its four-byte characters survive)
// and a file read as Latin-1 gets its own bytes back.
std::string encode_for_save(std::string_view codec, std::string_view utf8);
// Encodes text for writing back in exactly the codec it was read in: UTF-8
// stays UTF-8 (with the byte-order mark when it had one), GBK stays GBK,
// GB18030 stays GB18030, Latin-1 gets its own bytes back, UTF-16 stays
// UTF-16 of the same byte order (with its byte-order mark when it had one).
std::string encode_text(std::string_view codec, std::string_view utf8, bool bom = false);

}  // namespace lzk
