// `lanzhoukit site …`: writing the promotional site without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit site`.
const cli::Group& site_group();

// args are the words after "site"; returns the exit code (see command_table.h).
int run_site(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
