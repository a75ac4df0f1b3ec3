// lanzhoukit fakeplayers …: the fake-player script without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit fakeplayers`.
const cli::Group& fakeplayers_group();

// args: the words after "fakeplayers"; returns the exit code (see command_table.h).
int run_fakeplayers(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
