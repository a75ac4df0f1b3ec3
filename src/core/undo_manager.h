// Bounded stack of whole-file line snapshots, one taken before every change
// to a file's lines.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/drop_file.h"

namespace lzk {

struct UndoResult {
  bool ok = false;
  std::string msg;
};

class UndoManager {
 public:
  explicit UndoManager(size_t max_stack = 20) : max_stack_(max_stack) {}

  struct Snapshot {
    std::string desc;
    std::map<std::string, std::vector<DropLine>> files;  // path -> lines by value
  };

  void snapshot(const std::vector<const DropFile*>& files, const std::string& desc = "操作");
  bool can_undo() const { return !stack_.empty(); }
  // Puts the newest snapshot back into the loaded files of the same paths.
  UndoResult undo(std::vector<DropFile>& files);

  // Takes the newest snapshot back (the operation after it changed nothing).
  void drop_newest() {
    if (!stack_.empty()) stack_.pop_back();
  }
  // Forgets what the snapshots hold of the file at `path` (it was read again
  // from disk, so its older states no longer apply); snapshots left empty go.
  void forget(const std::string& path);

  size_t max_stack() const { return max_stack_; }
  const std::deque<Snapshot>& stack() const { return stack_; }

 private:
  size_t max_stack_;
  std::deque<Snapshot> stack_;  // oldest first
};

}  // namespace lzk
