// `lanzhoukit servers …`: the operator's game-server list without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// args are the words after "servers"; passwords come from `in` (one line
// each), never from the command line. Exit code: 0 everything succeeded,
// 1 something failed, 2 bad usage.
int run_servers(const std::vector<std::string>& args, const std::string& operator_name, std::istream& in,
                std::ostream& out, std::ostream& err);

}  // namespace lzk
