/*
 * Turns a folder into a sorted list of drop file paths and loads those paths in one of two ways.
 * for_each_drop_file parses a batch into slots and then calls back in path order on the calling
 * thread; load_drop_files is a thin layer over it that collects the files.
 * parallel_for_each_drop_file lets two threads draw indices from a shared counter, so work runs
 * concurrently and a shared flag ends the run early. In both, a file that throws while loading
 * becomes a LoadFailure and the remaining files still get their turn.
 */
#include "core/drop_dir.h"

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <filesystem>
#include <future>
#include <optional>

#include "base/platform.h"
#include "base/text_io.h"
#include "base/unicode_text.h"

namespace lzk {
namespace fs = std::filesystem;

bool is_drop_file_name(std::string_view name) {
  auto ends = [name](std::string_view ext) {
    if (name.size() < ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
      char c = name[name.size() - ext.size() + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != ext[i]) return false;
    }
    return true;
  };
  return ends(".txt") || ends(".db") || ends(".ini");
}

DirListing list_drop_files(const std::string& dir) {
  DirListing out;
  std::error_code ec;
  // The error_code overload returns false instead of throwing, so a path that cannot be examined
  // ends in the same message as a missing one.
  if (!fs::is_directory(platform::path_from_utf8(dir), ec)) {
    out.msg = "目录不存在：" + dir;
    return out;
  }
  // Paths are made as the names come: every path starts with the same folder,
  // so sorting the paths sorts the names.
  // The system's separator joins them (C:\传奇\MonItems\a.txt on Windows, never a mix).
  const char sep = static_cast<char>(fs::path::preferred_separator);
  // A forward slash at the end is accepted on every platform, so a folder given as "D:/drops/"
  // does not get a second separator.
  const std::string prefix = !dir.empty() && (dir.back() == '/' || dir.back() == sep) ? dir : dir + sep;
  std::vector<std::string>& paths = out.paths;
  // A folder of thousands of files is listed without a path object or a
  // stat call per entry (the entry's type comes with its name).
  const int err = platform::list_folder(platform::path_from_utf8(dir), [&](std::string_view name, bool regular) {
    if (!regular || !is_drop_file_name(name)) return;
    std::string& p = paths.emplace_back();
    p.reserve(prefix.size() + name.size());
    p.append(prefix).append(name);
  });
  if (err) {
    // Names gathered before the error are dropped, so a failed listing cannot pass for a short but
    // complete one.
    out.paths.clear();
    out.msg = "无法读取目录 " + dir + "：" + describe_errno(err);
    return out;
  }
  std::sort(paths.begin(), paths.end());
  out.ok = true;
  return out;
}

std::vector<DropFile> load_drop_files(const std::vector<std::string>& paths, std::vector<LoadFailure>& failures,
                                      const std::function<void(size_t, size_t)>& on_file) {
  std::vector<DropFile> files;
  files.reserve(paths.size());
  size_t done = 0;
  for_each_drop_file(
      paths,
      [&](DropFile& f) {
        files.push_back(std::move(f));
        // Failures advance the same counter as successes, so progress reaches paths.size() even
        // when some files cannot be read.
        if (on_file) on_file(++done, paths.size());
      },
      [&](const LoadFailure& fail) {
        failures.push_back(fail);
        if (on_file) on_file(++done, paths.size());
      });
  return files;
}

void for_each_drop_file(const std::vector<std::string>& paths, const std::function<void(DropFile&)>& use,
                        const std::function<void(const LoadFailure&)>& failed) {
  // Bounds how many parsed files are in memory at once, since the slots are overwritten by the
  // next batch.
  constexpr size_t kBatch = 256;
  struct Slot {
    std::optional<DropFile> file;
    std::string error;
  };
  auto load_range = [&](std::vector<Slot>& slots, size_t base, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      DropFile f(paths[base + i]);
      try {
        f.load();
        slots[i].file = std::move(f);
      } catch (const std::exception& e) {
        slots[i].error = e.what();
      } catch (...) {
        slots[i].error = "未知错误";
      }
    }
  };
  std::vector<Slot> slots;
  for (size_t base = 0; base < paths.size(); base += kBatch) {
    size_t n = std::min(kBatch, paths.size() - base);
    // Every slot starts empty again; a file or error left from the previous batch would otherwise
    // be reported under a new path.
    slots.assign(n, Slot{});
    if (n >= 8) {
      // The two halves write disjoint slots, so no lock is needed. With n = 256 the async task
      // fills 128 to 255 and this thread fills 0 to 127.
      auto half = std::async(std::launch::async, [&] { load_range(slots, base, n / 2, n); });
      load_range(slots, base, 0, n / 2);
      // Waits for the other half; the slots must not be read before this returns.
      half.get();
    } else {
      load_range(slots, base, 0, n);
    }
    for (size_t i = 0; i < n; ++i) {
      if (slots[i].file) {
        use(*slots[i].file);
      } else if (failed) {
        failed(LoadFailure{paths[base + i], slots[i].error});
      }
    }
  }
}

std::vector<LoadFailure> parallel_for_each_drop_file(const std::vector<std::string>& paths,
                                                     const std::function<bool(size_t, DropFile&)>& work) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mu;
  std::vector<std::pair<size_t, LoadFailure>> failures;
  auto run = [&] {
    for (;;) {
      if (stop.load()) return;
      // Claims an index atomically, so no file is handed to both threads.
      size_t i = next.fetch_add(1);
      if (i >= paths.size()) return;
      // Nothing may escape a worker thread: an exception there would end the
      // process. It is reported with the file instead, and the run stops.
      std::string error;
      bool keep_going = true;
      try {
        DropFile f(paths[i]);
        f.load();
        // The inner try keeps the two kinds of failure apart: an exception from work stops the
        // run, while one from load() is only recorded and keep_going stays true.
        try {
          keep_going = work(i, f);
        } catch (const std::exception& e) {
          error = std::string("处理失败：") + e.what();
          keep_going = false;
        } catch (...) {
          error = "处理失败：未知错误";
          keep_going = false;
        }
      } catch (const std::exception& e) {
        error = e.what();
      } catch (...) {
        error = "未知错误";
      }
      if (!error.empty()) {
        std::lock_guard<std::mutex> lock(mu);
        failures.push_back({i, LoadFailure{paths[i], error}});
      }
      // The other thread sees the flag before it claims its next file, so the file it is working
      // on is still finished.
      if (!keep_going) stop.store(true);
    }
  };
  if (paths.size() >= 8) {
    std::thread helper(run);
    run();
    helper.join();
  } else {
    run();
  }
  // Failures arrive in whatever order the threads meet them; the stored index restores path order.
  std::sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LoadFailure> out;
  for (auto& f : failures) out.push_back(std::move(f.second));
  return out;
}

}  // namespace lzk
