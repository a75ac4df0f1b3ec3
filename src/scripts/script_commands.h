// The command lines the program's script generators may write. Each form is
// taken from the servers' own scripts: the table names the file (under the
// real NPC scripts' folder, by source) and the line it was read from, so a
// generator never writes a command word or an argument form that no engine
// script uses.
#pragma once

#include <string_view>
#include <vector>

namespace lzk {

// A form is a sequence of space-separated tokens:
//   N   a whole number (digits only)
//   I   an item name: no white space, at least one character beyond ASCII
//   P   a name-list path: no white space, starting with ".."
//   *   the rest of the line, not empty
//   ±   the sign + or -
// and any other token stands for itself, the command word included.
struct ScriptCommandForm {
  std::string_view form;
  bool condition = false;       // stands in an #IF block, never after #ACT
  std::string_view source{};    // path under the real NPC scripts' folder
  int line = 0;                 // 1-based line in that file
  std::string_view example{};   // the line as it is written there
};

extern const std::vector<ScriptCommandForm> GENERATED_COMMAND_FORMS;

// The first form `line` has (exact tokens, single spaces), or null.
const ScriptCommandForm* generated_form_of(std::string_view line);

// Whether a line written in a server's own script has `form`: the command
// word in any letter case, any run of spaces and tabs between tokens (also
// none after a sign), and a number may be a <$…> variable.
bool real_line_has_form(std::string_view line, std::string_view form);

}  // namespace lzk
