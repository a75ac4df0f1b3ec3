// The sample equipment lists the equipment window starts from and the
// recycle and compose templates are written with.
#pragma once

#include <vector>

#include "items/equipment_records.h"

namespace lzk {

const std::vector<RecycleRecord>& default_recycle_records();
const std::vector<ComposeRecipe>& default_compose_recipes();

}  // namespace lzk
