// `lanzhoukit items …`: the operator's item database without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit items`; they read the database named by Io::home
// and Io::operator_name.
const cli::Group& items_group();

// args are the words after "items"; the database is items_<operator>.json in
// `dir` (falling back to items.json for reading). Returns the exit code (see
// command_table.h); a name already there, or not there, changes nothing and
// still succeeds.
int run_items(const std::vector<std::string>& args, const std::string& dir, const std::string& operator_name,
              std::ostream& out, std::ostream& err);

}  // namespace lzk
