// Editing a server file (configuration, map, NPC, script file) in place: only
// the lines that change get new bytes; every other byte, each line's own line
// end, a missing final line end and the byte-order mark stay as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/doc_lock.h"
#include "base/result.h"

namespace lzk {

// Every operation returns a Result: refusals (a line that changed, a file
// changed on disk or read-only) are warnings, failed reads and writes errors.

class LineEditor {
 public:
  // How text given by the caller becomes bytes.
  enum class Encoding {
    Utf8,  // the file holds non-ASCII text and all of it is valid UTF-8 (or starts with a UTF-8 BOM)
    Gbk,   // everything else: GBK files, and ASCII-only, empty and new files,
           // because the servers read their files with the Windows code page 936
  };

  // Takes the file's lock (DocumentLock, held until the editor is opened
  // again or ends, so a load-change-save is never interleaved with another
  // writer's) and reads the file. A file that does not exist opens as an
  // empty document and is created by save(); it gets no .bak.
  Result open(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }
  Encoding encoding() const { return encoding_; }
  // False when the bytes are neither valid GBK nor valid UTF-8 as a whole:
  // lines are then still matched by their bytes and new text is written as GBK.
  bool decodes() const { return decodes_; }
  bool has_bom() const { return bom_; }
  // Chooses how new text becomes bytes when the file's own bytes allow both:
  // an ASCII-only file may take UTF-8 text (its bytes are valid UTF-8 too) or
  // GBK text. Refused, changing nothing, when the choice would mix encodings
  // (UTF-8 for bytes that are not valid UTF-8, GBK for a file already holding
  // UTF-8 text or a byte-order mark).
  Result set_encoding(Encoding encoding);
  // The line end inserted and appended lines get: the most common one in the
  // file ("\r\n" for a file without any).
  std::string_view line_end() const { return eol_name(dominant_); }

  size_t line_count() const { return lines_.size(); }
  // The line's bytes without its line end (and without the BOM on line 0).
  std::string_view line_bytes(size_t index) const { return lines_.at(index).bytes; }
  // "\r\n", "\n", "\r" or "" for a last line without a line end.
  std::string_view line_end_of(size_t index) const { return eol_name(lines_.at(index).eol); }
  // The line as UTF-8 for finding and showing it; bytes that do not decode
  // show as U+FFFD (such a line is matched with replace_line_bytes).
  std::string line_text(size_t index) const;

  // Replaces line `index` (from 0) with `text` (UTF-8, no line breaks) when it
  // still holds `expected` (UTF-8, as line_text showed it); otherwise the edit
  // is refused and nothing changes.
  Result replace_line(size_t index, std::string_view expected, std::string_view text);
  // The same with the line's expected raw bytes, for lines that do not decode.
  Result replace_line_bytes(size_t index, std::string_view expected_bytes, std::string_view text);
  // Replaces line `index` with bytes already in the file's encoding (no CR or
  // LF) when it still holds `expected_bytes`: for changes made byte by byte,
  // such as digits inside a line that does not decode.
  Result replace_line_raw(size_t index, std::string_view expected_bytes, std::string_view new_bytes);
  // Inserts a line before `index` (index == line_count() appends).
  Result insert_line(size_t index, std::string_view text);
  // Appends a line. When the last line has no line end it gets the dominant
  // one and the new line is left without, as the file was.
  Result append_line(std::string_view text);
  // Removes line `index` when it still holds `expected` (as line_text shows
  // it). Removing a last line that had no line end leaves the new last line
  // without one, so an append followed by the removal gives the bytes back.
  Result remove_line(size_t index, std::string_view expected);

  // True when the document differs from the file on disk.
  bool modified() const;
  // The bytes save() would write.
  std::string bytes() const;

  // A run is one command or one dialog save: its first save keeps a .bak of
  // the file as it was before the run. open() starts a run; a dialog that
  // stays open calls begin_run() before each save.
  void begin_run() { bak_done_ = false; }
  // The caller has kept its own copy of the file before this run (a dated
  // backup beside an older .bak it must not replace): save() makes no .bak.
  void backup_kept_by_caller() { bak_done_ = true; }
  // Writes the document: first (once per run) NAME.bak as a new file renamed
  // over any older one, then the file itself through a temporary file and a
  // rename, with its mode and (where permitted) owner and group. Refused when
  // the file changed on disk since it was opened or last saved, when it is
  // read-only, or when the .bak cannot be made. Does nothing when there is no
  // change (the status says so).
  Result save();

 private:
  enum class Eol : uint8_t { None, Crlf, Lf, Cr };
  struct Line {
    std::string bytes;
    Eol eol = Eol::None;
  };
  struct DiskState {
    bool exists = false;
    std::uintmax_t size = 0;
    int64_t mtime_ns = 0;
    uint64_t ino = 0;
    bool operator==(const DiskState&) const = default;
  };

  static std::string_view eol_name(Eol e);
  static DiskState disk_state(const std::filesystem::path& path);
  // The line's text when its bytes decode strictly.
  std::optional<std::string> strict_text(const Line& line) const;
  // The bytes of new text in the file's encoding, or why it cannot be written.
  Result encode(std::string_view text, std::string& out) const;
  Result replace_checked(size_t index, bool matches, std::string_view text);
  Result out_of_range(size_t index) const;

  std::filesystem::path path_;
  std::vector<Line> lines_;
  std::string disk_bytes_;  // the file as it is on disk (as read, then as last saved)
  DiskState disk_;
  Encoding encoding_ = Encoding::Gbk;
  bool decodes_ = true;
  bool bom_ = false;
  Eol dominant_ = Eol::Crlf;
  bool edited_ = false;    // an edit was applied since open or the last save
  bool bak_done_ = false;  // this run has kept its .bak (or had nothing to keep)
  DocumentLock lock_;
};

}  // namespace lzk
