/*
 * Carries an update from the signed manifest to the swapped program files, and undoes it when it
 * breaks off. prepare_update checks, downloads and unpacks into .update/new without touching the
 * installed files, and start_launcher then runs the unpacked program. That process enters
 * run_launcher, waits for the old one to end, keeps the old files under rollback, renames the new
 * ones into place and tests the result. The steps share the .update folder, its lock and
 * journal.json, which names the stage reached and the files concerned. recover_interrupted reads
 * that journal to finish or undo a swap that was cut short.
 */
#include "update/updater.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>

#include <nlohmann/json.hpp>

#include "base/app_dir.h"
#include "base/file_sync.h"
#include "base/json_io.h"
#include "base/json_store.h"
#include "base/platform.h"
#include "base/process.h"
#include "base/text_io.h"
#include "update/tar_reader.h"
#include "update/update_sign.h"

namespace lzk::update {
namespace fs = std::filesystem;
namespace {

const char* const BUSY = "另一个更新正在进行，请稍后再试";

fs::path work_dir(const fs::path& program_dir) { return program_dir / ".update"; }

// The update lock: the work folder itself, made when missing.
bool lock_work(const fs::path& program_dir, FolderLock& lock, int wait_ms, std::string& why) {
  std::error_code ec;
  // The folder must exist before it can be locked; one that is already there is no error.
  fs::create_directories(work_dir(program_dir), ec);
  if (ec) {
    why = "无法创建更新目录 " + platform::path_to_utf8(work_dir(program_dir)) + "：" + ec.message();
    return false;
  }
  if (!lock.acquire(work_dir(program_dir), wait_ms, why)) {
    // Only the general busy text is exchanged for the update's own; other reasons pass through
    // unchanged.
    if (why == FOLDER_BUSY_MSG) why = BUSY;
    return false;
  }
  return true;
}

void remove_quietly(const fs::path& p) {
  // The error is dropped on purpose: this is cleaning up, and a path that is already gone counts
  // as removed.
  std::error_code ec;
  fs::remove_all(p, ec);
}

void write_doc(const fs::path& path, const Json& doc) { write_file_atomic(path, dump_json(doc)); }

// A journal step is on the disk, with every rename before it, before the
// next step begins: after a power cut the journal never claims less than was done.
void write_step(const fs::path& journal, const Json& doc, const fs::path& program_dir,
                const std::vector<std::string>& folders) {
  // Renames live in folders, so the folders are synced before the journal is written; the
  // journal's own rename then needs its parent folder synced as well.
  for (const auto& f : folders) sync_to_disk(program_dir / platform::path_from_utf8(f));
  sync_to_disk(program_dir);
  write_doc(journal, doc);
  sync_to_disk(journal);
  sync_to_disk(journal.parent_path());
}

void record_outcome(const fs::path& program_dir, bool ok, const std::string& version, const std::string& message) {
  try {
    write_doc(work_dir(program_dir) / "last.json", Json{{"ok", ok}, {"version", version}, {"message", message}});
  } catch (const FileError&) {
    // The outcome is also in the launcher's log; a full disk must not stop the undo.
  }
}

// The line break is part of the text searched for, so a program reporting 1.2.30 does not pass for
// 1.2.3.
std::string version_line(const std::string& version) { return "岚舟百宝箱 " + version + "\n"; }

// Runs the program and checks that it names `version`; "" when it does.
std::string health_check(const fs::path& exe, const std::string& version) {
  // The failures are told apart in order: not started, no answer in time, a failing exit code,
  // then the wrong version in the output.
  RunOutcome r = run_program(platform::path_to_utf8(exe), {"--version"}, HEALTH_CHECK_MS, 4096);
  if (!r.started) return r.why;
  if (r.timed_out) return "新版本在 " + std::to_string(HEALTH_CHECK_MS / 1000) + " 秒内没有响应";
  if (r.exit_code != 0) {
    std::string out = r.output.substr(0, 300);
    return "新版本启动失败（退出码 " + std::to_string(r.exit_code) + "）" + (out.empty() ? "" : "：" + out);
  }
  if (r.output.find(version_line(version)) == std::string::npos) {
    return "新版本报告的版本不是 " + version + "（输出：" + r.output.substr(0, 200) + "）";
  }
  return "";
}

// One program file of the swap. had_old is settled before anything changes and decides the undo:
// true renames the saved file back, false deletes the file the new version added.
struct JournalFile {
  std::string path;
  bool had_old = false;
};

// Installed last and restored first: until it changes, the folder starts
// the old program with its old library.
std::vector<std::string> install_order(std::vector<std::string> files) {
  // Stable, so the other files keep their archive order: program, a, b becomes a, b, program.
  std::stable_partition(files.begin(), files.end(), [](const std::string& f) { return f != PROGRAM_FILE; });
  return files;
}

// Puts the replaced program files back and removes the files the new
// version added. Exe first: from then on the folder starts the old version.
std::string undo_swap(const fs::path& program_dir, const std::vector<JournalFile>& files) {
  const fs::path rollback = work_dir(program_dir) / "rollback";
  std::string problems;
  std::vector<JournalFile> order;
  for (const auto& f : files) {
    if (f.path == PROGRAM_FILE) order.insert(order.begin(), f);
    else order.push_back(f);
  }
  for (const auto& f : order) {
    std::error_code ec;
    const fs::path rel = platform::path_from_utf8(f.path);
    fs::path target = program_dir / rel;
    if (f.had_old) {
      fs::path saved = rollback / rel;
      // No saved file means this one was not backed up yet, and so not replaced, or was already
      // put back. Leaving it alone lets the undo run again after being cut short itself.
      if (fs::exists(fs::symlink_status(saved, ec))) {
        // If the swap had not reached this file, both names are hard links to the same file;
        // rename then succeeds and changes nothing. A failure is noted and the loop goes on, so
        // one bad file does not keep the others from being restored.
        fs::rename(saved, target, ec);
        if (ec) problems += "无法恢复 " + platform::path_to_utf8(target) + "：" + ec.message() + "；";
      }
    } else {
      // Removing a file that never arrived is no error, so added files need no record of whether
      // they were already in place.
      fs::remove(target, ec);
      if (ec) problems += "无法删除 " + platform::path_to_utf8(target) + "：" + ec.message() + "；";
    }
  }
  return problems;
}

bool read_journal(const fs::path& path, std::string& state, std::string& version, std::vector<JournalFile>& files) {
  JsonRead r = read_json(path, require_object, 16 << 20);
  if (r.state != JsonState::Read) return false;
  // at() throws on a missing key and get on a wrong type, so a journal with any such flaw counts
  // as unreadable. The lists may then be half filled and must not be used.
  try {
    state = r.data.at("state").get<std::string>();
    version = r.data.at("version").get<std::string>();
    for (const auto& f : r.data.at("files")) files.push_back({f.at("path").get<std::string>(), f.at("had_old").get<bool>()});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

Json journal_doc(const std::string& state, const std::string& version, const std::vector<JournalFile>& files) {
  Json list = Json::array();
  for (const auto& f : files) list.push_back(Json{{"path", f.path}, {"had_old", f.had_old}});
  return Json{{"state", state}, {"version", version}, {"files", list}};
}

// The leftovers of a download or unpacking that did not finish.
void remove_staging(const fs::path& program_dir) {
  // The journal is not removed here. After a swap or an undo it is deleted separately, after this
  // call, so a power cut in between still leaves recovery a record to work from.
  const fs::path w = work_dir(program_dir);
  remove_quietly(w / "new");
  remove_quietly(w / "download.part");
  remove_quietly(w / "staged.json");
  remove_quietly(w / "rollback");
}

// Names the operator's state has in the program folder: its JSON documents
// (with their .bak and .broken-… copies) and its folders. An archive naming
// one is refused, so no update ever writes over the state.
bool is_state_name(const std::string& rel) {
  // rel must not be empty, as its first part is read at once. The folder names match at any depth
  // below them, the JSON test only at the top level.
  const fs::path p = platform::path_from_utf8(rel);
  const std::string first = platform::path_to_utf8(*p.begin());
  for (const char* folder : {"web_uploads", "locks", ".update", "扫描隔离"}) {
    if (first == folder) return true;
  }
  if (std::next(p.begin()) != p.end()) return false;
  const auto json = first.find(".json");
  // "deploy.json" matches because the text ends there (6 + 5 = 11) and "deploy.json.bak" because a
  // dot follows; "a.jsonl" does not.
  return json != std::string::npos && (json + 5 == first.size() || first[json + 5] == '.');
}

bool same_file(const fs::path& a, const fs::path& b) {
  // Compares the files themselves rather than their spelling, so links and differing paths to one
  // file are equal. An error, such as a missing file, counts as different.
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::string settings_problem(const UpdateSettings& s) {
  // Tested first, so that settings left empty are reported as not configured and not as a
  // malformed address.
  if (s.url.empty() || s.public_key.empty()) return NOT_CONFIGURED;
  if (std::string bad = check_url(s.url); !bad.empty()) return "deploy.json 的 update_url 不可用：" + bad;
  return check_public_key(s.public_key);
}

std::string refuse_reason(const fs::path& program_dir) {
  std::error_code ec;
  if (fs::exists(program_dir / platform::path_from_utf8(PACKAGE_MARKER), ec) || platform::path_to_utf8(program_dir).rfind("/usr/", 0) == 0) {
    return "此程序是通过系统软件包安装的，不能自行更新；请用系统的软件包管理器（apt）安装新版本";
  }
  // A build folder may lie several levels up, so each parent is tried. The root is its own parent,
  // which the break catches; a relative path ends when it becomes empty.
  for (fs::path p = program_dir; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p / "CMakeCache.txt", ec)) {
      return "这是构建目录（" + platform::path_to_utf8(p / "CMakeCache.txt") + "），不能自行更新；请重新构建";
    }
    if (p == p.parent_path()) break;
  }
  if (!is_portable_folder(platform::path_to_utf8(program_dir))) {
    return "程序目录 " + platform::path_to_utf8(program_dir) + " 不可写，不能自行更新";
  }
  return "";
}

// Fetches the manifest and its signature and fills the offer. A version that is not newer is still
// a success with newer false; on an error the offer may be half filled, so the result must be
// looked at first.
Check check_for_update(const UpdateSettings& s, const std::string& current_version) {
  Check c;
  c.offer.current = current_version;
  if (std::string bad = settings_problem(s); !bad.empty()) {
    c.result = Result::error(bad);
    return c;
  }
  std::string manifest, signature;
  if (Fetch f = http_get_text(s.url, MAX_MANIFEST_BYTES, manifest); !f.ok) {
    c.result = Result::error("无法获取更新清单：" + f.error);
    return c;
  }
  // The signature lies beside the manifest: its address with ".sig" after the path.
  const size_t path_end = std::min(s.url.find('?'), s.url.find('#'));
  // npos is the largest value, so the minimum above is the earlier of "?" and "#", or npos when
  // neither occurs. "m.json?v=1" becomes "m.json.sig?v=1".
  const std::string sig_url = path_end == std::string::npos
                                  ? s.url + ".sig"
                                  : s.url.substr(0, path_end) + ".sig" + s.url.substr(path_end);
  if (Fetch f = http_get_text(sig_url, MAX_SIGNATURE_BYTES, signature); !f.ok) {
    c.result = Result::error("无法获取更新清单的签名：" + f.error);
    return c;
  }
  std::string why;
  // Runs on the bytes as received, before any of them is parsed; no field of an unverified
  // manifest is acted on.
  if (!verify_detached(manifest, signature, s.public_key, why)) {
    c.result = Result::error(why);
    return c;
  }
  auto m = parse_manifest(manifest, why);
  if (!m) {
    c.result = Result::error(why);
    return c;
  }
  if (m->platform != PLATFORM) {
    c.result = Result::error("平台不符：更新清单是「" + m->platform + "」平台的，本程序是「" + PLATFORM + "」");
    return c;
  }
  c.offer.archive_url = resolve_url(s.url, m->archive);
  // Checked after resolving, because an absolute address in the manifest may bring a scheme of its
  // own.
  if (std::string bad = check_url(c.offer.archive_url); !bad.empty()) {
    c.result = Result::error("更新清单的安装包地址不可用：" + bad);
    return c;
  }
  // Must come before the move below, which empties the manifest's strings.
  c.offer.newer = compare_versions(m->version, current_version) > 0;
  c.offer.manifest = std::move(*m);
  c.result = Result::done();
  return c;
}

Prepared prepare_update(const fs::path& program_dir, const UpdateSettings& s, const std::string& current_version,
                        const Progress& progress) {
  Prepared p;
  // Refusals come before the lock, since locking creates .update and a refused folder should not
  // gain one.
  if (std::string why = refuse_reason(program_dir); !why.empty()) {
    p.result = Result::error(why);
    return p;
  }
  if (std::string bad = settings_problem(s); !bad.empty()) {
    p.result = Result::error(bad);
    return p;
  }
  FolderLock lock;
  std::string why;
  if (!lock_work(program_dir, lock, 0, why)) {
    p.result = Result::error(why);
    return p;
  }
  // Asked under the lock and before the cleaning below, which would delete the rollback files an
  // unfinished swap still needs for its undo.
  if (fs::exists(work_dir(program_dir) / "journal.json")) {
    p.result = Result::error("上一次更新还没有完成，请先重新启动程序");
    return p;
  }
  // This also drops a version staged earlier and never installed, so staged.json cannot describe
  // files from another download.
  remove_staging(program_dir);
  Check c = check_for_update(s, current_version);
  p.offer = c.offer;
  if (!c.result.ok) {
    p.result = c.result;
    return p;
  }
  const Manifest& m = c.offer.manifest;
  // An equal version is refused as well, because newer is only set for a strictly higher one: 1.2
  // offered to 1.2.0 stops here.
  if (!c.offer.newer) {
    p.result = Result::error("版本检查未通过：提供的版本 " + m.version + " 不高于当前版本 " + current_version +
                             "，不会更新（不允许降级或重装同一版本）");
    return p;
  }

  const fs::path part = work_dir(program_dir) / "download.part";
  Sha256 hash;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) {
      p.result = Result::error("无法写入 " + platform::path_to_utf8(part));
      return p;
    }
    Fetch f = http_get(
        c.offer.archive_url, std::min(m.size, MAX_ARCHIVE_BYTES),
        [&](const char* d, size_t n) {
          // Each piece is hashed as it is written, so the digest covers the whole download without
          // reading the file again.
          hash.add(d, n);
          out.write(d, static_cast<std::streamsize>(n));
          return static_cast<bool>(out);
        },
        [&](uint64_t done, uint64_t) {
          if (progress) progress(done, m.size);
        });
    // Closing writes out what is still buffered, so a disk that fills up at the very end shows in
    // the test of out that follows.
    out.close();
    if (!f.ok || !out) {
      remove_staging(program_dir);
      p.result = Result::error(f.ok ? "无法写入 " + platform::path_to_utf8(part) : "下载安装包失败：" + f.error);
      return p;
    }
    // The digest would also catch a wrong length, but this gives the operator the two sizes to
    // compare.
    if (f.bytes != m.size) {
      remove_staging(program_dir);
      p.result = Result::error("大小校验未通过：安装包为 " + std::to_string(f.bytes) + " 字节，签名的清单写的是 " +
                               std::to_string(m.size) + " 字节（下载不完整或被篡改）");
      return p;
    }
  }
  if (std::string got = hash.hex(); got != m.sha256) {
    remove_staging(program_dir);
    p.result = Result::error("SHA-256 校验未通过：安装包的摘要是 " + got + "，签名的清单写的是 " + m.sha256 +
                             "（安装包被篡改或损坏）");
    return p;
  }
  const fs::path staged = work_dir(program_dir) / "new";
  Unpacked u = unpack_tar_gz(part, staged);
  // Not needed after unpacking, whether that worked or not, so its space is freed before the new
  // version is tried.
  remove_quietly(part);
  if (!u.result.ok) {
    remove_staging(program_dir);
    p.result = u.result;
    return p;
  }
  if (std::find(u.files.begin(), u.files.end(), PROGRAM_FILE) == u.files.end()) {
    remove_staging(program_dir);
    p.result = Result::error(std::string("安装包被拒绝：其中没有程序文件 ") + PROGRAM_FILE);
    return p;
  }
  for (const auto& f : u.files) {
    if (is_state_name(f)) {
      remove_staging(program_dir);
      p.result = Result::error("安装包被拒绝：其中的「" + f + "」是数据文件的名称，更新从不替换数据文件");
      return p;
    }
    // A program file may not take the place of the operator's state.
    std::error_code ec;
    // symlink_status looks at the link itself. A path that does not exist is neither folder nor
    // link, so files new to this version pass.
    auto st = fs::symlink_status(program_dir / platform::path_from_utf8(f), ec);
    if (fs::is_directory(st) || fs::is_symlink(st)) {
      remove_staging(program_dir);
      p.result = Result::error("安装包被拒绝：「" + f + "」在程序目录中是目录或链接，不能替换");
      return p;
    }
  }
  // Tried from the staging folder first, so a version that cannot run here fails while the
  // installed files are still untouched.
  if (std::string bad = health_check(staged / platform::path_from_utf8(PROGRAM_FILE), m.version); !bad.empty()) {
    remove_staging(program_dir);
    p.result = Result::error("新版本自检未通过（未改动现有安装）：" + bad);
    return p;
  }
  Json files = Json::array();
  for (const auto& f : u.files) files.push_back(f);
  try {
    // Written last, so a readable list stands for a version that passed every check above.
    // run_launcher takes its file names from here and compares the version with its own argument.
    write_doc(work_dir(program_dir) / "staged.json", Json{{"version", m.version}, {"files", files}});
  } catch (const FileError& e) {
    remove_staging(program_dir);
    p.result = Result::error(e.what());
    return p;
  }
  p.result = Result::done();
  return p;
}

Result start_launcher(const fs::path& program_dir, const std::string& version, int wait_pid, bool restart) {
  // The new version's own program does the swap, started from the staging folder, so the installed
  // one can end and be replaced. The arguments after the flag arrive in run_launcher as args[0] to
  // args[3], so both sides must change together.
  const fs::path exe = work_dir(program_dir) / "new" / platform::path_from_utf8(PROGRAM_FILE);
  std::string why;
  int pid = spawn_detached(platform::path_to_utf8(exe),
                           {"--upgrade-launcher", platform::path_to_utf8(program_dir), std::to_string(wait_pid), version,
                            restart ? "restart" : "no-restart"},
                           platform::path_to_utf8(work_dir(program_dir) / "launcher.log"), why);
  if (pid < 0) return Result::error(why);
  Result r = Result::done();
  r.count = pid;
  return r;
}

// Returns 2 for bad arguments, 1 for a failure and 0 when the update is done without a restart.
// With a restart it returns only if the new program could not be started.
int run_launcher(const std::vector<std::string>& args, std::ostream& log) {
  if (args.size() != 4 || (args[3] != "restart" && args[3] != "no-restart")) {
    log << "错误：--upgrade-launcher 的参数不对\n";
    return 2;
  }
  const fs::path program_dir = platform::path_from_utf8(args[0]);
  const std::string version = args[2];
  int wait_pid = 0;
  try {
    wait_pid = std::stoi(args[1]);
  } catch (const std::exception&) {
    log << "错误：--upgrade-launcher 的进程号不对\n";
    return 2;
  }
  const fs::path work = work_dir(program_dir);
  // Only the unpacked version beside an installation acts as its launcher.
  if (!same_file(platform::path_from_utf8(base_dir_of_executable()) / platform::path_from_utf8(PROGRAM_FILE), work / "new" / platform::path_from_utf8(PROGRAM_FILE))) {
    log << "错误：更新程序只能从 " << platform::path_to_utf8(work / "new") << " 启动\n";
    return 1;
  }
  // Used only once the launcher's place is confirmed, as it writes last.json into the program
  // folder it was given.
  auto fail = [&](const std::string& message) {
    log << "更新失败：" << message << "\n";
    record_outcome(program_dir, false, version, message);
    return 1;
  };
  if (!wait_process_gone(wait_pid, 120000)) {
    remove_staging(program_dir);
    return fail("原来的程序（进程 " + std::to_string(wait_pid) + "）在 2 分钟内没有退出，更新已取消");
  }
  FolderLock lock;
  std::string why;
  // The staged files are read after the lock is held, because another run of prepare_update could
  // clear or replace them until then.
  if (!lock_work(program_dir, lock, 30000, why)) return fail(why);

  JsonRead staged = read_json(work / "staged.json", require_object);
  std::vector<std::string> listed;
  try {
    if (staged.state != JsonState::Read || staged.data.at("version").get<std::string>() != version) {
      remove_staging(program_dir);
      return fail("找不到已下载的新版本（可能已被清理），请重新更新");
    }
    for (const auto& f : staged.data.at("files")) {
      // The archive reader let only such names through; the list is read again here.
      const fs::path name = platform::path_from_utf8(f.get<std::string>());
      // "/x" fails as absolute and "a/../b" on its middle part; the throw lands in the catch
      // below, so a bad name and an unreadable list end alike.
      bool inside = name.is_relative() && !name.empty();
      for (const auto& part : name) inside = inside && part != ".." && part != ".";
      if (!inside) throw std::runtime_error("bad name");
      listed.push_back(platform::path_to_utf8(name));
    }
  } catch (const std::exception&) {
    remove_staging(program_dir);
    return fail("已下载版本的文件清单无法读取，请重新更新");
  }
  std::vector<JournalFile> files;
  // All staged files are looked at before the first change, so an incomplete set ends here with
  // nothing to undo. The loops below keep this order, which puts the executable last.
  for (const auto& f : install_order(listed)) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(work / "new" / platform::path_from_utf8(f), ec))) {
      remove_staging(program_dir);
      return fail("已下载的新版本不完整（缺少 " + f + "），请重新更新");
    }
    files.push_back({f, fs::exists(fs::symlink_status(program_dir / platform::path_from_utf8(f), ec))});
  }
  const fs::path journal = work / "journal.json";
  const fs::path rollback = work / "rollback";
  try {
    // 1. The old program files get a second name under rollback/.
    remove_quietly(rollback);
    std::vector<std::string> folders;  // the folders of the program files, for the disk syncs
    for (const auto& f : files) {
      std::string parent = platform::path_to_utf8(platform::path_from_utf8(f.path).parent_path());
      if (!parent.empty() && std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(parent);
    }
    // On the disk before the first backup is made, so a cut from here on is found by recovery. No
    // folders are passed, as none of their entries has changed yet.
    write_step(journal, journal_doc("backup", version, files), program_dir, {});
    for (const auto& f : files) {
      const fs::path rel = platform::path_from_utf8(f.path);
      sync_to_disk(work / "new" / rel);  // the new bytes are on the disk before their names change
      if (!f.had_old) continue;
      std::error_code ec;
      fs::create_directories((rollback / rel).parent_path(), ec);
      // A hard link keeps the old file without copying it: the later rename moves only the
      // program's name to the new file. Where links are not possible, a copy takes its place.
      fs::create_hard_link(program_dir / rel, rollback / rel, ec);
      if (ec) copy_keep_mtime(program_dir / rel, rollback / rel);
    }
    // 2. Each new file is renamed over the old one, the executable last.
    sync_to_disk(rollback);
    // Recorded only after the backup loop is through, so the stage "swap" implies that each
    // replaced file has its old version under rollback.
    write_step(journal, journal_doc("swap", version, files), program_dir, {});
    for (const auto& f : files) {
      std::error_code ec;
      const fs::path rel = platform::path_from_utf8(f.path);
      fs::create_directories((program_dir / rel).parent_path(), ec);
      // The rename replaces the name in one step, so a reader finds either the old file or the new
      // one. A folder that could not be created above shows up here as a failed rename.
      fs::rename(work / "new" / rel, program_dir / rel, ec);
      if (ec) throw FileError("无法替换 " + platform::path_to_utf8(program_dir / rel) + "：" + ec.message());
    }
    write_step(journal, journal_doc("check", version, files), program_dir, folders);
  } catch (const FileError& e) {
    std::string undo = undo_swap(program_dir, files);
    remove_staging(program_dir);
    // The journal goes only after a complete undo. While it remains, prepare_update refuses to
    // start another update.
    if (undo.empty()) remove_quietly(journal);
    return fail(std::string(e.what()) + (undo.empty() ? "；已恢复原来的程序文件" : "；恢复时出错：" + undo));
  }
  // 3. The new version must start where it now lives, beside the state.
  if (std::string bad = health_check(program_dir / platform::path_from_utf8(PROGRAM_FILE), version); !bad.empty()) {
    std::string undo = undo_swap(program_dir, files);
    remove_staging(program_dir);
    if (undo.empty()) remove_quietly(journal);
    return fail("新版本自检未通过：" + bad + (undo.empty() ? "；已恢复原来的程序文件" : "；恢复时出错：" + undo));
  }
  // 4. Done: the rollback is no longer needed.
  try {
    // From here on recovery only cleans up. Any other stage makes it undo the swap, so this must
    // be written before the rollback is deleted.
    write_doc(journal, journal_doc("done", version, files));
  } catch (const FileError&) {
    // The swap stands; the leftovers go at the next start.
  }
  // This deletes the folder the launcher itself runs from; on Linux a running program keeps its
  // file until it ends.
  remove_staging(program_dir);
  remove_quietly(journal);
  log << "已更新到 " << version << "\n";
  record_outcome(program_dir, true, version, "已更新到 " + version);
  // Released before the restart, because recover_interrupted does not wait for the lock and would
  // skip its work while it is held.
  lock.release();
  if (args[3] == "restart") {
    std::string err = exec_program(platform::path_to_utf8(program_dir / platform::path_from_utf8(PROGRAM_FILE)), {});
    log << err << "\n";
    return 1;
  }
  return 0;
}

// Settles what an earlier update left behind. A journal at "done" needs only cleaning; every other
// stage is undone, even "check", since the new version was not confirmed. Without a journal no
// swap had begun, and leftover downloads are simply deleted. The early returns leave
// program_replaced at its default.
Recovery recover_interrupted(const fs::path& program_dir) {
  Recovery r;
  const fs::path work = work_dir(program_dir);
  std::error_code ec;
  if (!fs::is_directory(work, ec)) return r;
  FolderLock lock;
  std::string why;
  if (!lock.acquire(work, 0, why)) return r;  // an update is at work
  const fs::path journal = work / "journal.json";
  if (fs::exists(journal, ec)) {
    std::string state, version;
    std::vector<JournalFile> files;
    if (!read_journal(journal, state, version, files)) {
      // Without a readable journal nothing is known of the swap: leave it.
      r.note = "更新记录 " + platform::path_to_utf8(journal) + " 无法读取，未做恢复；请重新解压安装包";
      return r;
    }
    if (state == "done") {
      remove_staging(program_dir);
      remove_quietly(journal);
      record_outcome(program_dir, true, version, "已更新到 " + version);
    } else {
      std::string undo = undo_swap(program_dir, files);
      if (!undo.empty()) {
        r.note = "恢复中断的更新时出错：" + undo;
        // Journal and rollback stay in place, so the next start can try the undo again.
        return r;
      }
      remove_staging(program_dir);
      remove_quietly(journal);
      r.note = "上一次更新（到 " + version + "）被中断，已恢复原来的程序文件";
      record_outcome(program_dir, false, version, r.note);
    }
  } else if (fs::exists(work / "new", ec) || fs::exists(work / "download.part", ec) ||
             fs::exists(work / "rollback", ec)) {
    remove_staging(program_dir);
  }
  // /proc/self/exe is the file this process runs from. If the undo put another file under the
  // program's name, the process is still the replaced version. The second test limits this to a
  // program started from the program folder itself.
  r.program_replaced = !same_file("/proc/self/exe", program_dir / platform::path_from_utf8(PROGRAM_FILE)) &&
                       platform::path_from_utf8(base_dir_of_executable()) == program_dir;
  return r;
}

// Reads what record_outcome wrote. Without a readable record the text is empty and *ok stays as
// the caller set it; a record with a missing or non-boolean "ok" counts as a failure.
std::string last_outcome(const fs::path& program_dir, bool* ok) {
  JsonRead r = read_json(work_dir(program_dir) / "last.json", require_object);
  if (r.state != JsonState::Read) return "";
  auto m = r.data.find("message");
  auto k = r.data.find("ok");
  if (ok) *ok = k != r.data.end() && k->is_boolean() && k->get<bool>();
  return m != r.data.end() && m->is_string() ? m->get<std::string>() : "";
}

}  // namespace lzk::update
