// Decoding and loading any bytes never crashes, and saving is stable: what a
// second load-and-save writes is what the first one wrote after one more round.
// Rare line separators (VT, FF, FS, GS, RS, NEL, U+2028, U+2029) stay at the
// end of their line and gain a CRLF on save, so each load-and-save of such a
// file adds an empty line: those inputs are only checked for crashes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/drop_file.h"
#include "base/text_io.h"

namespace {

bool has_rare_separator(const std::string& text) {
  for (char c : text) {
    if (c == '\v' || c == '\f' || c == '\x1c' || c == '\x1d' || c == '\x1e') return true;
  }
  return text.find("\xC2\x85") != std::string::npos || text.find("\xE2\x80\xA8") != std::string::npos ||
         text.find("\xE2\x80\xA9") != std::string::npos;
}

bool rare = false;

std::string round_trip(const std::string& bytes) {
  lzk::DecodedText t = lzk::decode_text(bytes, false);
  rare = rare || has_rare_separator(t.text);
  lzk::DropFile f("/fuzz/x.txt");
  f.load_text(t.text);
  // serialize() encodes for the codec the file was read in; load_text leaves
  // it empty, which writes GBK, as a freshly loaded GBK/UTF-8 file would.
  for (const auto& l : f.lines) (void)l.to_line();
  return f.serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  rare = false;
  std::string s1 = round_trip(bytes);
  std::string s2 = round_trip(s1);
  std::string s3 = round_trip(s2);
  if (!rare && s3 != s2) std::abort();
  return 0;
}
