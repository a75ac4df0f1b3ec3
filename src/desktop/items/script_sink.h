// Where generated equipment scripts go: the script editor offers this, so the
// equipment window writes into it without knowing the editor.
#pragma once

#include <string>

namespace lzk {

class ScriptSink {
 public:
  virtual ~ScriptSink() = default;
  // Adds the text at the end of the script, never at the cursor.
  virtual void append_script(const std::string& text) = 0;
  virtual void refresh_line_numbers() = 0;
  virtual void set_script_status(const std::string& text) = 0;
};

}  // namespace lzk
