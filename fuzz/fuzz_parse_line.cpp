// parse_line never crashes on any bytes, and a drop line rebuilt by to_line()
// parses back to the same fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/drop_line.h"
#include "base/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  lzk::DropLine line = lzk::parse_line(text, "S");
  std::string rebuilt = line.to_line();
  (void)line.describe();
  (void)line.percent();
  if (!lzk::is_valid_utf8(text) || !line.is_drop()) return 0;
  lzk::DropLine again = lzk::parse_line(rebuilt, "S");
  if (again.kind() != lzk::LineKind::Drop || again.num() != line.num() || again.den() != line.den() ||
      again.item() != line.item() || again.count() != line.count() || again.extra() != line.extra() ||
      again.to_line() != rebuilt) {
    std::abort();
  }
  return 0;
}
