// Reading many small files of one folder with few system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_io.h"

namespace lzk {

// Reads whole files in batches: on Linux one io_uring submission opens and
// reads a whole batch (two system calls for up to kBatch files instead of
// three or four per file). Where io_uring is missing or refused (old kernels,
// containers that forbid it) every file is read with read_file_at instead;
// files larger than a slot are read that way too, and so is every file when
// the environment has LZK_IO_URING=0. Either way each file gives
// the same bytes or the same error text as read_file_at. One reader per thread.
class BatchReader {
 public:
  static constexpr size_t kBatch = 16;
  static constexpr size_t kSlotBytes = 64 * 1024;

  struct File {
    const char* name = nullptr;         // relative to the folder (or a full path)
    std::string_view bytes;             // the file's bytes, valid until the next read()
    std::optional<std::string> error;   // why it could not be read (FileError's text)
  };

  // dir_fd: the folder names are relative to (AT_FDCWD: the working folder).
  // `batched` false reads every file the plain way.
  BatchReader(int dir_fd, std::uintmax_t limit = MAX_TEXT_FILE, bool batched = true);
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // Reads files[0..n), n <= kBatch. Never throws for a file; only for lack of memory.
  void read(File* files, size_t n);
  // Batches go through io_uring (false once it was refused).
  bool batched() const { return ring_ != nullptr; }

 private:
  void read_plain(File& f, size_t slot);
  struct Ring;
  int dir_fd_;
  std::uintmax_t limit_;
  std::unique_ptr<Ring> ring_;
  std::unique_ptr<char[]> slots_;         // kBatch slots of kSlotBytes
  std::unique_ptr<ReadBuffer[]> plain_;   // per slot, for files read the plain way
};

}  // namespace lzk
