// Texts about a version that the window, the command line and the web
// edition show alike.
#pragma once

#include <string>
#include <vector>

#include "base/unicode_text.h"  // join_lines
#include "versions/version_manager.h"

namespace lzk {

// The information panel: the import hint when there is no version, else the
// record's details, its configuration file with the ports found, which of
// the map, NPC and merchant files it has, its drop folder and map count.
std::vector<std::string> version_info_lines(const VersionRecord* rec);

// The lines of the "导入成功" box after an import; `loaded` says whether the
// version's drop files were loaded into the drop workbench just now.
std::vector<std::string> import_summary_lines(const VersionRecord& rec, bool loaded);

// The web edition's port page heading: name and engine, path, the
// configuration, map and NPC files ("未找到" for a missing one) and the map
// count when there is a map file.
std::string ports_panel_info(const VersionRecord& rec);

// The warning shown when the port dialog finds no ports.
std::string no_ports_message();

}  // namespace lzk
