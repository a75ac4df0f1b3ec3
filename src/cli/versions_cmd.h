// `lanzhoukit versions …`: the version registry (versions.json) and the port,
// map and NPC edits of a version's files, without a display, so openings of
// new zones can be scripted.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// args are the words after "versions". Returns the process exit code: 0
// success, 1 the operation was refused or failed, 2 bad usage.
int run_versions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
