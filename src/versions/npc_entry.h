// One NPC as it goes into a server's Npcs.txt or Merchant.txt.
#pragma once

#include <string>

namespace lzk {

// The NPC line's fields as texts (trimmed); an empty script means the NPC's
// own name, `merchant` writes it to Merchant.txt.
struct NpcEntry {
  std::string name, map_id, x, y, script, range, direction;
  bool merchant = false;
};

}  // namespace lzk
