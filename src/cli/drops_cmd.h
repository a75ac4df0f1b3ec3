// `lanzhoukit drops …`: batch work on drop folders without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// args are the words after "drops". Returns the process exit code:
// 0 success, 1 the work failed (missing folder, unreadable or unwritable files), 2 bad usage.
int run_drops(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
