// The program's base folder, where its settings and registries live.
#pragma once

#include <string>

namespace lzk {

// $LANZHOU_HOME when set, otherwise the folder of the executable.
std::string base_dir();
// The folder of the running executable, whatever LANZHOU_HOME says.
std::string base_dir_of_executable();
// Sets the executable's folder (from argv[0] / /proc/self/exe) once at start.
void init_base_dir(const char* argv0);

}  // namespace lzk
