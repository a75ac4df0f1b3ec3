// One loaded monster drop file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/drop_line.h"
#include "base/text_io.h"

namespace lzk {

class DropFile {
 public:
  DropFile() = default;
  explicit DropFile(std::string path);

  const std::string& path() const { return path_; }
  // File name without folder and last extension: the monster name.
  const std::string& name() const { return name_; }
  // Codec the file was read in ("" before load).
  const std::string& codec() const { return codec_; }

  std::vector<DropLine> lines;

  // Reads and classifies the file; returns the number of lines. Throws
  // FileError, leaving no lines behind.
  size_t load();
  // Classifies text already decoded (LF line ends).
  void load_text(std::string_view text);

  std::vector<DropLine*> drops();
  std::vector<const DropLine*> drops() const;
  size_t count_drops() const;

  // The bytes save() writes: every line's to_line() text followed by CRLF,
  // GBK (a file read as Latin-1 gets its own bytes back).
  std::string serialize() const;
  // Writes the file (its own path when none is given) atomically. Throws FileError.
  void save(const std::string& path = {}) const;
  // Copies the file on disk to "<path>.bak" with its modification time;
  // no value when that fails.
  std::optional<std::string> backup() const;
  // backup() followed by save(), done cheaply: the current file becomes the
  // .bak under a second name (same bytes, same modification time, no copy)
  // and the new content replaces the file atomically. When saving fails, the
  // .bak is turned into an independent copy again and the error goes on to
  // the caller. Returns the backup path, or no value when no backup could be
  // made (the file is saved all the same).
  std::optional<std::string> backup_and_save() const;

 private:
  std::string path_;
  std::string name_;
  std::string codec_;
  FileInfo disk_;  // as seen by the last load
};

// "…/祖玛卫士.txt" → "祖玛卫士"; inner dots stay ("a.b.txt" → "a.b").
std::string monster_name_of(const std::string& path);

}  // namespace lzk
