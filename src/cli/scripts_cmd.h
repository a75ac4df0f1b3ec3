// `lanzhoukit scripts …`: linting, formatting and generating NPC scripts
// without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// args are the words after "scripts". Returns the process exit code:
// 0 success, 1 `check` found an error in a script, 2 bad usage, an unknown
// template or a file that could not be read or written.
int run_scripts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
