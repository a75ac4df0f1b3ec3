// `lanzhoukit versions …`: the version registry (versions.json) and the port,
// map and NPC edits of a version's files, without a display, so openings of
// new zones can be scripted.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit versions`.
const cli::Group& versions_group();

// args are the words after "versions"; returns the exit code (see command_table.h).
int run_versions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lzk
