// Formatting an NPC script file where it lies: the text goes back in the codec
// it was read in, with the file's own line ends, after a backup of the
// original. The command line and the editor both save through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lzk {

// A file's bytes and what formatting makes of them.
struct FormattedScript {
  bool ok = false;
  std::string msg;     // why not, in Chinese, when !ok
  std::string codec;   // "gbk", "utf-8", "gb18030", "latin-1", "utf-16le" or "utf-16be"
  bool bom = false;    // with a byte-order mark (always for UTF-16)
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

// A script as the editor holds it.
struct EditorScript {
  bool ok = false;
  std::string msg;     // why it could not be read, when !ok
  std::string text;    // UTF-8 with LF; a byte-order mark is dropped
  std::string codec;   // what decoded it: "gbk", "utf-8", "gb18030" or "latin-1"
  bool lf_only = false;  // the file ended its lines with LF alone
};
EditorScript read_editor_script(const std::filesystem::path& path);

// The bytes the editor writes for its text. Scripts go back to the servers as
// GBK with CRLF, with two exceptions that keep what would otherwise be lost: a
// file read as GB18030 stays GB18030 (GBK lacks its four-byte characters), and
// a file read as Latin-1 (bytes no Chinese codec accepts) gets its own bytes
// back, with its own line ends when they were LF alone; characters typed into
// it later are written as GBK.
struct EditorSaveBytes {
  std::string bytes;
  std::string codec;                     // what the bytes are: "gbk", "gb18030" or "latin-1"
  std::vector<std::string> unencodable;  // distinct characters written as "?", in order of appearance
};
// `read_codec` is "" for a text that came from no file.
EditorSaveBytes editor_save_bytes(std::string_view read_codec, bool lf_only, std::string_view text);

// Writes the bytes over (or to) the file. `backup` keeps the file's bytes
// before this write as <path>.bak (the editor does so before its first
// write over a file). Failure: "保存失败：%s".
// count is 1 when a backup of the earlier bytes was made (unchanged bytes make none).
Result write_editor_script(const std::filesystem::path& path, std::string_view bytes, bool backup);

}  // namespace lzk
