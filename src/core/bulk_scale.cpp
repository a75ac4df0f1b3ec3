#include "core/bulk_scale.h"

#include <cmath>

namespace lzk {

namespace {
bool scale_odds(DropLine& line, const DropFields& f, double mult) {
  auto [n, d] = scale_drop(f.num, f.den, mult);
  if (n == f.num && d == f.den) return false;
  line.set_odds(n, d);
  return true;
}
}  // namespace

bool scale_line(DropLine& line, double mult) { return scale_odds(line, line.fields(), mult); }

int64_t scale_file(DropFile& file, double mult) {
  int64_t changed = 0;
  for (auto& l : file.lines) {
    if (l.is_drop()) changed += scale_line(l, mult);
  }
  return changed;
}

int64_t apply_scheme(DropFile& file, const Scheme& scheme, bool near_one_stays) {
  int64_t changed = 0;
  for (auto& l : file.lines) {
    if (!l.is_drop()) continue;
    const DropFields f = l.fields();
    const double mult = scheme.factor_for(classify_item(f.item));
    if (near_one_stays && !(std::fabs(mult - 1) > 0.001)) continue;
    changed += scale_odds(l, f, mult);
  }
  return changed;
}

}  // namespace lzk
