// `lanzhoukit --web` and `lanzhoukit accounts …`.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lzk {

// The console mode: serves until Ctrl+C (or SIGTERM). `args` are all the
// program's arguments; "--port N" and "--no-browser" are read from them.
int run_web(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// args are the words after "accounts".
int run_accounts(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace lzk
