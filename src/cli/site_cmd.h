// `lanzhoukit site …`: writing the promotional site without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// args are the words after "site". Returns the process exit code: 0 success,
// 2 bad usage, a configuration that could not be read or a site that could
// not be written.
int run_site(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
