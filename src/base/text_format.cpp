/*
 * Formats on the stack, and a second time into a measured string when the text is too long.
 */
#include "base/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace lzk {

std::string format_text(const char* f, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, f);
  int n = std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // One more for vsnprintf's NUL, cut off below: n = 2048 needs 2049.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  // The first pass used up ap.
  va_start(ap, f);
  std::vsnprintf(out.data(), out.size(), f, ap);
  va_end(ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace lzk
