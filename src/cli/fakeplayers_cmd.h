// lanzhoukit fakeplayers …: the fake-player script without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// args: the words after "fakeplayers". Returns the exit code (0, 1, 2).
int run_fakeplayers(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
