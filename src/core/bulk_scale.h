// Scaling the odds of whole files: one factor, or one factor per item tier.
#pragma once

#include <cstdint>

#include "core/drop_file.h"
#include "core/rates.h"

namespace lzk {

// Multiplies every drop line's odds by `mult` through scale_drop; returns how
// many lines changed.
int64_t scale_file(DropFile& file, double mult);
// Each drop line gets the scheme's factor for the tier of its item name.
// With `near_one_stays`, a factor within 0.001 of 1 leaves the line alone
// (the scheme manager's rule).
int64_t apply_scheme(DropFile& file, const Scheme& scheme, bool near_one_stays = false);
// One line; true when its odds changed.
bool scale_line(DropLine& line, double mult);

}  // namespace lzk
