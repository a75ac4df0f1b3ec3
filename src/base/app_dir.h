// The program's base folder, where its settings and registries live.
#pragma once

#include <string>

namespace lzk {

// The file a system package installs beside the executable: such an
// installation is shared by the machine's users and updated by the package
// manager, never by the program.
inline constexpr const char* PACKAGE_MARKER = ".lanzhoukit-package";

// $LANZHOU_HOME when set. Otherwise a portable folder (the executable's
// folder, writable and without PACKAGE_MARKER) keeps its state beside the
// executable; an installed program keeps it per user, in
// $XDG_DATA_HOME/lanzhoukit (~/.local/share/lanzhoukit by default), made on
// first use.
std::string base_dir();
// The folder of the running executable, whatever LANZHOU_HOME says.
std::string base_dir_of_executable();
// Sets the executable's folder (from argv[0] / /proc/self/exe) once at start.
void init_base_dir(const char* argv0);

// The decision of base_dir() on its inputs: the environment's values
// (nullptr when unset) and whether the executable's folder is the program's
// own (portable) or shared by an installation. "" when no folder can be
// named (no HOME either).
std::string choose_base_dir(const std::string& exe_dir, bool portable, const char* lanzhou_home,
                            const char* xdg_data_home, const char* home);
// Whether the executable's folder is a portable installation's: writable by
// this user and without PACKAGE_MARKER.
bool is_portable_folder(const std::string& exe_dir);

}  // namespace lzk
