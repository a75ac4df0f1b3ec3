#include "core/bulk_scale.h"

namespace lzk {

bool scale_line(DropLine& line, double mult) {
  auto [n, d] = scale_drop(line.num(), line.den(), mult);
  if (n == line.num() && d == line.den()) return false;
  line.set_odds(n, d);
  return true;
}

int64_t scale_file(DropFile& file, double mult) {
  int64_t changed = 0;
  for (auto& l : file.lines) {
    if (l.is_drop()) changed += scale_line(l, mult);
  }
  return changed;
}

int64_t apply_scheme(DropFile& file, const Scheme& scheme) {
  int64_t changed = 0;
  for (auto& l : file.lines) {
    if (l.is_drop()) changed += scale_line(l, scheme.factor_for(classify_item(l.item())));
  }
  return changed;
}

}  // namespace lzk
