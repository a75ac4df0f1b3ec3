// Formatting an NPC script file where it lies: the text goes back in the codec
// it was read in, with the file's own line ends, after a backup of the
// original. The command line and the editor both save through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lzk {

// A file's bytes and what formatting makes of them.
struct FormattedScript {
  bool ok = false;
  std::string msg;     // why not, in Chinese, when !ok
  std::string codec;   // "gbk", "utf-8", "gb18030" or "latin-1"
  bool bom = false;    // UTF-8 with a byte-order mark
  bool crlf = true;    // the line ends the bytes are written with
  std::string text;    // the formatted script, UTF-8 with LF
  std::string bytes;   // the formatted script as the file is to hold it
};

// Decodes, formats and encodes again. Fails, rather than losing anything, for
// a file read as Latin-1 whose bytes other than ASCII white space would change.
FormattedScript format_script_bytes(std::string_view bytes);

// CRLF unless the file ends its lines with LF and nothing else: the servers
// run on Windows, so a file with no line end at all, lone CRs or a mix of
// kinds gets CRLF.
bool wants_crlf(std::string_view bytes);

// True when `after` holds the same bytes as `before` once ASCII white space
// (TAB..CR, FS..US, space) is taken out of both: all that re-indenting and
// re-breaking lines may change in a file of unknown bytes.
bool same_bytes_but_ascii_space(std::string_view before, std::string_view after);

struct ScriptFileResult {
  Result outcome;  // what happened, in Chinese; count is 1 when the file was rewritten (and backed up)
  FormattedScript formatted;
  bool changed() const { return outcome.ok && outcome.count == 1; }
};

// Formats the file in place. When the bytes change, the original first goes to
// `<path>.bak` (make_backup: a new file renamed over any older backup), then
// the new bytes replace the file in one rename. A read-only file, a failed
// backup or a failed write is a failure, and without a backup nothing is
// written. Nothing is written either when formatting changes nothing.
ScriptFileResult format_script_file(const std::filesystem::path& path);

}  // namespace lzk
