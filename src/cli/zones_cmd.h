// `lanzhoukit zones …`: the zone list of a version (多线程负载配置.json) and
// the generated 多区配置 folder, without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit zones`.
const cli::Group& zones_group();

// args are the words after "zones" (a leading --version NAME may come before
// the verb); returns the exit code (see command_table.h).
int run_zones(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
