// The groups of `lanzhoukit`, in the order of the program's help.
#include "cli/command_table.h"
#include "cli/drops_cmd.h"
#include "cli/fakeplayers_cmd.h"
#include "cli/items_cmd.h"
#include "cli/scripts_cmd.h"
#include "cli/servers_cmd.h"
#include "cli/site_cmd.h"
#include "cli/update_cmd.h"
#include "cli/versions_cmd.h"
#include "cli/zones_cmd.h"

namespace lzk::cli {

// The span does not own its elements, so the pointer array has to be static to outlive the call.
std::span<const Group* const> all_groups() {
  static const Group* const groups[] = {&drops_group(),    &scripts_group(), &items_group(), &fakeplayers_group(),
                                        &versions_group(), &zones_group(),   &site_group(),  &servers_group(),
                                        &update_group()};
  return groups;
}

// Linear search by exact, case-sensitive name. Returns nullptr when no group matches, so callers
// must test the result before using it.
const Group* find_group(std::string_view name) {
  for (const Group* g : all_groups()) {
    if (g->name == name) return g;
  }
  return nullptr;
}

}  // namespace lzk::cli
