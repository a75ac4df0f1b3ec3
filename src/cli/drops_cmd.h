// `lanzhoukit drops …`: batch work on drop folders without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit drops`.
const cli::Group& drops_group();

// args are the words after "drops"; returns the exit code (see command_table.h).
int run_drops(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
