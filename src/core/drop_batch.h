// The one way drop files are written: the drop session (desktop), every
// `drops … --save` verb and the web edition's adjustment all lock the
// folders, clear what an interrupted save left, keep a backup when asked and
// replace each file atomically through these functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/text_io.h"
#include "core/drop_dir.h"
#include "core/drop_file.h"

namespace lzk {

// The locks of every folder a save writes into, taken in name order (two
// savers of overlapping folders never wait on each other crosswise) and held
// until this object goes away. What an interrupted save left in each folder is
// removed once its lock is held.
class SaveLocks {
 public:
  // False when a folder could not be locked: `dir` names it, `why` says why
  // (FOLDER_BUSY_MSG when another program holds it). No lock is then held.
  bool acquire(const std::vector<std::string>& file_paths, int wait_ms, std::string& dir, std::string& why);

 private:
  std::vector<FolderLock> locks_;
};

// Writes a loaded file over itself; with `backup` its current bytes are kept
// as "<file>.bak" first (a failed backup does not stop the write, the outcome
// says so; without `backup` the outcome is ok). Throws FileError when the
// file could not be written (it is then unchanged).
BackupOutcome write_drop_file(DropFile& f, bool backup);

struct BatchCounts {
  int64_t changed = 0;
  int64_t matched = 0;
};

struct BatchPolicy {
  bool save = false;    // write the changed files back (under the folder locks)
  bool backup = true;   // keep "<file>.bak" before each write
  // false: a file that is not text (NUL bytes) or cannot be read is named and
  // skipped, the others are processed. true: every file is read and checked
  // first, and any such file refuses the whole run before anything is written.
  bool refuse_unsafe = false;
  int lock_wait_ms = 5000;
};

struct BatchFile {
  size_t index = 0;  // in the paths handed in
  std::string path;
  BatchCounts counts;
  int64_t lines = 0;
  int64_t drops = 0;
  bool written = false;
  bool backed_up = false;
};

struct BatchOutcome {
  std::string lock_dir, lock_error;   // a folder could not be locked: nothing was read
  std::vector<LoadFailure> failures;  // could not be read, path order
  std::vector<std::string> binary;    // not text files, path order
  bool refused = false;               // refuse_unsafe and a file above: nothing was written
  std::vector<std::string> no_backup; // written, but "<file>：reason" of the failed backup, path order
  std::string write_path, write_error;  // the first write that failed and why; the run stopped there
  std::vector<BatchFile> files;       // the text files processed, path order
  int64_t written = 0;

  bool started() const { return lock_error.empty() && !refused; }
};

// Loads each file, applies `change` and, with policy.save, writes it back, all
// under the folders' locks. Without refuse_unsafe the files are worked on two
// threads; with it they are read and checked first, then changed and written
// in path order.
BatchOutcome run_drop_batch(const std::vector<std::string>& paths, const BatchPolicy& policy,
                            const std::function<BatchCounts(DropFile&)>& change);

}  // namespace lzk
