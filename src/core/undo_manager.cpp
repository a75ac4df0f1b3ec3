/*
 * Keeps copies of whole line lists, so the newest change can be rolled back in one step; files are
 * matched by path, and an undone snapshot is gone, with no redo.
 */
#include "core/undo_manager.h"

namespace lzk {

void UndoManager::snapshot(const std::vector<const DropFile*>& files, const std::string& desc) {
  Snapshot s;
  s.desc = desc;
  for (const DropFile* f : files) {
    if (f) s.files[f->path()] = f->lines;
  }
  stack_.push_back(std::move(s));
  while (stack_.size() > max_stack_) stack_.pop_front();
}

void UndoManager::forget(const std::string& path) {
  for (auto it = stack_.begin(); it != stack_.end();) {
    it->files.erase(path);
    // Erasing from a deque invalidates its iterators, so the loop goes on from the one erase()
    // returns.
    it = it->files.empty() ? stack_.erase(it) : it + 1;
  }
}

UndoResult UndoManager::undo(std::vector<DropFile>& files) {
  if (stack_.empty()) return {false, "没有可撤销的操作"};
  Snapshot s = std::move(stack_.back());
  stack_.pop_back();
  for (DropFile& f : files) {
    auto it = s.files.find(f.path());
    if (it != s.files.end()) f.lines = it->second;
  }
  return {true, "已撤销：" + s.desc};
}

}  // namespace lzk
