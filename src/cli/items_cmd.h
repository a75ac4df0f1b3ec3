// `lanzhoukit items …`: the operator's item database without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// args are the words after "items"; the database is items_<operator>.json in
// `dir` (falling back to items.json for reading). Returns the exit code:
// 0 done, 1 nothing to do (the name was already there / not there),
// 2 bad usage or a file that could not be read or written.
int run_items(const std::vector<std::string>& args, const std::string& dir, const std::string& operator_name,
              std::ostream& out, std::ostream& err);

}  // namespace lzk
