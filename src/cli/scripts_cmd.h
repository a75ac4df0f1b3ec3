// `lanzhoukit scripts …`: linting, formatting and generating NPC scripts
// without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit scripts`.
const cli::Group& scripts_group();

// args are the words after "scripts"; returns the exit code (see command_table.h).
int run_scripts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
