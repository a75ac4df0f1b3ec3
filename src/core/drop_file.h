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
  // The same on the file's bytes already in memory.
  void load_bytes(std::string_view bytes);
  // Classifies text already decoded (any of CR, LF and CRLF end lines).
  void load_text(std::string_view text);

  std::vector<DropLine*> drops();
  std::vector<const DropLine*> drops() const;
  size_t count_drops() const;

  // The bytes save() writes: every line's to_line() text followed by CRLF,
  // GBK. A file read as Latin-1 gets its own bytes back, line ends included
  // (a last line without one stays so); only rebuilt drop lines differ.
  std::string serialize() const;
  // Writes the file (its own path when none is given) atomically. Throws FileError.
  // False when the file already held these bytes (nothing was written).
  bool save(const std::string& path = {});
  // Copies the file on disk to "<path>.bak" with its modification time;
  // no value when that fails.
  std::optional<std::string> backup() const;
  // Keeps the file on disk as "<path>.bak" and writes the lines over it (see
  // replace_with_backup). The outcome says whether the backup was made.
  // Throws FileError when the file could not be written.
  BackupOutcome backup_and_save();

  // The file held NUL bytes when it was read: it is not a text file, is shown
  // read-only and never written back.
  bool binary() const { return disk_.binary; }
  // Another program changed the file since it was loaded or last saved here
  // (its size or modification time differ, or it is gone).
  bool changed_on_disk() const;

 private:
  void remember_disk();  // size and time of the file as just written

  std::string path_;
  std::string name_;
  // Decodes bytes into the text the lines will share; sets codec_. `own`, when
  // given, is the buffer holding the bytes, which may be taken over.
  std::string decode(std::string_view bytes, std::string* own);
  void classify(std::string text);

  std::string codec_;
  FileInfo disk_;  // as seen by the last load
};

// "…/祖玛卫士.txt" → "祖玛卫士"; inner dots stay ("a.b.txt" → "a.b").
std::string monster_name_of(const std::string& path);

}  // namespace lzk
