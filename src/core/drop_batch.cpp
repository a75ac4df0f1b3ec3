/*
 * Applies one change function to a list of drop files and, when asked to save, writes them back
 * under their folders' locks. A saving run takes the locks before it reads anything and keeps them
 * until the outcome is returned. The files then go through either a checked pass in path order or
 * a parallel one. Both passes hand text files to the same change-and-write step and gather the
 * results in one BatchOutcome, which the parallel pass guards with a mutex and sorts back into
 * path order.
 */
#include "core/drop_batch.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "base/platform.h"

namespace fs = std::filesystem;

namespace lzk {

bool SaveLocks::acquire(const std::vector<std::string>& file_paths, int wait_ms, std::string& dir,
                        std::string& why) {
  std::vector<std::string> dirs;
  for (const auto& p : file_paths) {
    std::string d = platform::path_to_utf8(platform::path_from_utf8(p).parent_path());
    // A bare file name has no parent folder, so the current folder is locked for it.
    dirs.push_back(d.empty() ? "." : d);
  }
  // Sorting gives the fixed lock order, and dropping repeats means one lock per folder: a/x.txt,
  // b/z.txt and a/y.txt lock a, then b.
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  // The locks stay in this local list until every folder is held, so an early return lets go of
  // those already taken.
  std::vector<FolderLock> held(dirs.size());
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (!held[i].acquire(platform::path_from_utf8(dirs[i]), wait_ms, why)) {
      dir = dirs[i];
      return false;
    }
    remove_save_leftovers(platform::path_from_utf8(dirs[i]));
  }
  for (auto& l : held) locks_.push_back(std::move(l));
  return true;
}

BackupOutcome write_drop_file(DropFile& f, bool backup) {
  if (backup) return f.backup_and_save();
  BackupOutcome none;
  none.written = f.save();
  none.ok = true;
  return none;
}

namespace {

// Changes and (with save) writes one loaded text file; fills `out`. Returns
// the write error, empty when the file was written or not meant to be.
std::string change_and_write(DropFile& f, const BatchPolicy& policy,
                             const std::function<BatchCounts(DropFile&)>& change, BatchFile& out,
                             std::string& backup_error) {
  // The figures are taken after the change, so lines and drops describe the file as it would be
  // written.
  out.counts = change(f);
  out.lines = static_cast<int64_t>(f.lines.size());
  out.drops = static_cast<int64_t>(f.count_drops());
  if (!policy.save) return {};
  // A failed write becomes a returned text here, so it does not leave the parallel pass's callback
  // as an exception.
  try {
    BackupOutcome b = write_drop_file(f, policy.backup);
    out.written = b.written;
    out.backed_up = policy.backup && b.ok && b.written;
    if (!b.ok) backup_error = f.path() + "：" + b.error;
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

void run_checked_first(const std::vector<std::string>& paths, const BatchPolicy& policy,
                       const std::function<BatchCounts(DropFile&)>& change, BatchOutcome& out) {
  std::vector<DropFile> loaded = load_drop_files(paths, out.failures);
  for (const auto& f : loaded) {
    if (f.binary()) out.binary.push_back(f.path());
  }
  // Every file is in memory by now and none has been changed, so one bad file can still refuse the
  // whole run.
  if (!out.failures.empty() || !out.binary.empty()) {
    out.refused = true;
    return;
  }
  for (size_t i = 0; i < loaded.size(); ++i) {
    BatchFile bf;
    bf.index = i;
    bf.path = loaded[i].path();
    std::string backup_error;
    std::string error = change_and_write(loaded[i], policy, change, bf, backup_error);
    if (!error.empty()) {
      out.write_path = bf.path;
      out.write_error = error;
      // Files written before this one stay written and remain listed in out.files; the failing
      // file is not added.
      return;
    }
    if (!backup_error.empty()) out.no_backup.push_back(backup_error);
    out.written += bf.written;
    out.files.push_back(std::move(bf));
  }
}

void run_in_parallel(const std::vector<std::string>& paths, const BatchPolicy& policy,
                     const std::function<BatchCounts(DropFile&)>& change, BatchOutcome& out) {
  std::mutex mu;
  std::vector<std::pair<size_t, std::string>> binary, no_backup;
  auto step = [&](size_t i, DropFile& f) {
    if (f.binary()) {
      std::lock_guard<std::mutex> lock(mu);
      binary.push_back({i, f.path()});
      return true;
    }
    BatchFile bf;
    bf.index = i;
    bf.path = f.path();
    std::string backup_error;
    // This runs outside the mutex, so `change` can be working on two files at once and must not
    // touch shared state unguarded.
    std::string error = change_and_write(f, policy, change, bf, backup_error);
    std::lock_guard<std::mutex> lock(mu);
    out.written += bf.written;
    if (!backup_error.empty()) no_backup.push_back({i, backup_error});
    if (!error.empty()) {
      // Both threads may fail before the run stops; the first to get the mutex is the one
      // reported.
      if (out.write_error.empty()) {
        out.write_path = bf.path;
        out.write_error = error;
      }
      return false;
    }
    out.files.push_back(std::move(bf));
    return true;
  };
  out.failures = parallel_for_each_drop_file(paths, step);
  // Threads finish in varying order; the index stored first in each pair restores the order of the
  // paths.
  std::sort(binary.begin(), binary.end());
  std::sort(no_backup.begin(), no_backup.end());
  for (auto& b : binary) out.binary.push_back(std::move(b.second));
  for (auto& b : no_backup) out.no_backup.push_back(std::move(b.second));
  std::sort(out.files.begin(), out.files.end(), [](const BatchFile& a, const BatchFile& b) { return a.index < b.index; });
}

}  // namespace

BatchOutcome run_drop_batch(const std::vector<std::string>& paths, const BatchPolicy& policy,
                            const std::function<BatchCounts(DropFile&)>& change) {
  BatchOutcome out;
  SaveLocks locks;
  if (policy.save && !locks.acquire(paths, policy.lock_wait_ms, out.lock_dir, out.lock_error)) return out;
  if (policy.refuse_unsafe) {
    run_checked_first(paths, policy, change, out);
  } else {
    run_in_parallel(paths, policy, change, out);
  }
  return out;
}

}  // namespace lzk
