// `lanzhoukit servers …`: the operator's game-server list without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit servers`; the list is Io::operator_name's.
const cli::Group& servers_group();

// args are the words after "servers"; passwords come from `in` (one line
// each), never from the command line. Returns the exit code (see
// command_table.h): 1 when anything failed.
int run_servers(const std::vector<std::string>& args, const std::string& operator_name, std::istream& in,
                std::ostream& out, std::ostream& err);

}  // namespace lzk
