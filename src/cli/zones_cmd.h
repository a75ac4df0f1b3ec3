// `lanzhoukit zones …`: the zone list of a version (多线程负载配置.json) and
// the generated 多区配置 folder, without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// args are the words after "zones". Returns the exit code: 0 success, 1 the
// operation was refused or failed, 2 bad usage or no usable version.
int run_zones(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
