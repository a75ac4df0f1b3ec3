// Scaling the odds of whole files: one factor, or one factor per item tier.
// A drop group is scaled on its "#CHILD" line, never on its members, so the
// members keep their weights within the group.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/drop_file.h"
#include "core/drop_groups.h"
#include "core/rates.h"

namespace lzk {

// Multiplies every drop line's odds by `mult` through scale_drop (groups on
// their head line); returns how many lines changed.
int64_t scale_file(DropFile& file, double mult);
// The given lines (indices into the file): drop lines outside groups are
// scaled themselves, members of a group through their group's head (once).
int64_t scale_file_lines(DropFile& file, const std::vector<size_t>& lines, double mult);
// The drop lines whose item name contains `keyword` (as given; an empty
// keyword matches nothing), through scale_file_lines.
int64_t scale_file_keyword(DropFile& file, std::string_view keyword, double mult);
// Each drop line gets the scheme's factor for the tier of its item name; a
// group the factor of the highest tier among its members. With
// `near_one_stays`, a factor within 0.001 of 1 leaves the line alone (the
// scheme manager's rule).
int64_t apply_scheme(DropFile& file, const Scheme& scheme, bool near_one_stays = false);
// One line; true when its odds changed.
bool scale_line(DropLine& line, double mult);
// A group's head line; true when its odds changed.
bool scale_group_head(DropLine& head, double mult);
// The tier that speaks for a group: the highest among its members
// (ultimate > mid > currency > consumable > normal).
std::string_view group_tier(const DropFile& file, const DropGroup& group);

}  // namespace lzk
