/*
 * Generates the fake-player script and ini, installs them in a server version folder and takes
 * them out again. Deployment builds the script in memory, copies the files it will replace into a
 * timestamped backup folder, and only then writes. The first deployment also leaves a JSON record
 * of what the tree held before, and undeployment reads it to choose between restoring a file and
 * deleting it. Both directions rely on the same file names, hook lines and folder search, so a
 * change to any of these also affects trees that are already deployed.
 */
#include "fakeplayers/fake_deploy.h"


#include <algorithm>
#include <ctime>
#include <vector>

#include "base/json_store.h"
#include "base/line_editor.h"
#include "base/platform.h"
#include "base/text_codec.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "base/unicode_text.h"
#include "fakeplayers/fake_script.h"

namespace lzk {
namespace fs = std::filesystem;

const char* const FAKE_SCRIPT_FILE = "假人系统.txt";
const char* const FAKE_INI_FILE = "假人配置.ini";

// Builds both texts without writing to disk. The target folder need not exist: the engine is then
// taken as "通用". The ini is filled only after the script has succeeded.
Result make_fake_files(const FakeConfig& c, const std::string& password, const std::string& time, FakeFiles& out) {
  if (std::string why = fake_password_problem(password); !why.empty()) return Result::error(why);
  std::error_code ec;
  const fs::path target = platform::path_from_utf8(c.target_dir);
  const std::string engine = fs::is_directory(target, ec) ? detect_fake_engine(target) : "通用";
  Result r = fake_script(c, password, engine, time, out.script);
  if (!r.ok) return r;
  out.ini = fake_ini(c);
  return Result::done();
}

// Reports failure by exception: create_directories is called without an error code and so throws
// when the folder can't be made.
void write_fake_files(const fs::path& dir, const FakeFiles& files) {
  fs::create_directories(dir);
  write_gbk(dir / platform::path_from_utf8(FAKE_SCRIPT_FILE), files.script);
  write_gbk(dir / platform::path_from_utf8(FAKE_INI_FILE), files.ini);
}

namespace {

const char* const kScriptName = FAKE_SCRIPT_FILE;
const char* const kIniName = FAKE_INI_FILE;
const char* const kNoteName = "假人系统部署说明.txt";
const char* const kHookFile = "QFunction-0.txt";
const char* const kHookComment = "; 假人系统启动调用（由岚舟传奇引擎工具添加）";
const char* const kHookLines[5] = {kHookComment, "[@假人系统启动]", "#IF", "#ACT", "    GOTO @假人系统启动"};

// The path under `root` when it exists (letter case aside) and is of the kind asked for.
std::optional<fs::path> existing(const fs::path& root, std::string_view rel, bool dir) {
  TreePath t = resolve_in_tree(root, rel);
  std::error_code ec;
  if (!t.ok || !t.exists) return std::nullopt;
  if (dir ? !fs::is_directory(t.path, ec) : !fs::is_regular_file(t.path, ec)) return std::nullopt;
  return t.path;
}

// QFunction-0.txt: in the script folder when it is there, else where real
// trees keep it, Mir200/Envir/Market_Def (letter case aside in both).
std::optional<fs::path> find_hook_file(const fs::path& server_dir, const std::optional<fs::path>& script_dir) {
  if (script_dir) {
    if (auto p = existing(*script_dir, kHookFile, false)) return p;
  }
  return existing(server_dir, std::string("Mir200/Envir/Market_Def/") + kHookFile, false);
}

// The buffer holds 63 characters and the terminator; the longest format used here gives 19.
std::string now(const char* fmt) {
  std::time_t t = std::time(nullptr);
  const std::tm tm = platform::local_time(t);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

// A fresh folder NAME, or NAME_2, NAME_3 … when a run in the same second made one.
fs::path fresh_dir(const fs::path& parent, const std::string& name) {
  fs::path p = parent / platform::path_from_utf8(name);
  std::error_code ec;
  for (int n = 2; fs::exists(p, ec); ++n) p = parent / platform::path_from_utf8(name + "_" + std::to_string(n));
  // This overload throws on failure, so both callers wrap the call in a try block.
  fs::create_directories(p);
  return p;
}

// The first deployment's record of which of our files the tree held before
// (relative path → the name of its copy in that backup folder, null for a
// file that was not there). Kept in that deployment's backup folder; later
// deployments leave it alone.
const char* const kRecordName = "部署前原有文件.json";
// Both directory scans below select by this prefix. Undeployment names its own backups
// "假人系统卸载备份_…", which doesn't start with it, so those folders are never searched for a record or
// removed as empty.
const char* const kBackupPrefix = "假人系统备份_";

// The record of the earliest deployment still in the tree, or none.
std::optional<fs::path> find_record(const fs::path& v) {
  // Unreadable folders simply end the scan. A record renamed by a completed undeployment no longer
  // has the exact file name tested here, so it isn't found again.
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(v, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::path_to_utf8(it->path().filename());
    std::error_code e2;
    if (name.starts_with(kBackupPrefix) && fs::is_regular_file(it->path() / platform::path_from_utf8(kRecordName), e2)) {
      found.push_back(it->path() / platform::path_from_utf8(kRecordName));
    }
  }
  if (found.empty()) return std::nullopt;
  // The folder names carry a fixed-width stamp with the year first, so sorting them as paths puts
  // the earliest deployment in front.
  std::sort(found.begin(), found.end());
  return found.front();
}

// Backup folders a deployment made and left empty (it failed before its
// first copy): the next deployment removes them.
void remove_empty_backups(const fs::path& v) {
  std::error_code ec;
  std::vector<fs::path> empty;
  for (fs::directory_iterator it(v, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (platform::path_to_utf8(it->path().filename()).starts_with(kBackupPrefix) && it->is_directory(e2) &&
        fs::is_empty(it->path(), e2)) {
      empty.push_back(it->path());
    }
  }
  // Removal waits until the scan is over, because changing a directory while iterating it leaves
  // open what the iterator sees. fs::remove deletes a folder only if it is empty, so one that
  // gained a file meanwhile survives.
  for (const auto& p : empty) fs::remove(p, ec);
}

// This is the key in the deployment record, for example "Mir200/Envir/MapQuest_def/假人系统.txt".
// Deployment writes it and undeployment looks it up, so both must form it here; otherwise an
// original file would be missed and deleted instead of restored.
std::string relative_name(const fs::path& file, const fs::path& v) {
  return platform::path_to_utf8_generic(file.lexically_relative(v));
}

std::string fake_note(const std::string& engine, const std::string& script_path, const std::string& support) {
  const std::string rule(60, '=');
  return join_lines({rule, "        假人系统部署说明", rule, "",
               "【部署信息】", "引擎类型：" + engine, "脚本文件：" + script_path, "配置文件：假人配置.ini",
               "生成时间：" + now("%Y%m%d_%H%M%S"), "",
               "【使用方法】", "", "1. 启动服务端（M2Server）", "2. 在服务端控制台输入命令加载假人脚本：",
               "   - GOM/GEE引擎：@加载脚本 假人系统.txt", "   - BLUE/LEG引擎：重新加载 QFunction",
               "   - 其他引擎：参考对应引擎文档", "", "3. 或者在游戏中输入 GM 命令启动假人：", "   @假人系统启动", "",
               "4. 停止假人系统：", "   @假人系统停止", "",
               "【假人功能说明】", "", "- 假人会自动在主城随机跑动", "- 假人会按设置的几率去地图打怪",
               "- 假人死亡后会自动复活", "- 假人会自动领取每日福利", "- 假人会自动穿戴配置的装备", "",
               "【注意事项】", "", "1. 假人数量不宜过多，建议50-100个，避免服务器卡顿",
               "2. 首次启动假人系统会逐步创建假人，请耐心等待", "3. 如假人不活动，请检查脚本是否正确加载",
               "4. 如需修改假人配置，请使用岚舟传奇引擎工具重新生成并部署",
               "5. 原文件已备份到\"假人系统备份_时间戳\"目录", "",
               "【技术支持】", "制作：岚舟百宝箱",
               "联系方式：" + (support.empty() ? std::string("见程序「设置说明」") : support), "", rule});
}

// The hook's label in the file's bytes, in either encoding the file may have.
bool has_hook(const std::string& bytes) {
  // A match anywhere in the file counts, even a label the operator typed by hand. That is looser
  // than undeployment, which removes only the exact block.
  const std::string label = "@假人系统启动";
  return bytes.find(label) != std::string::npos || bytes.find(encode_gbk(label)) != std::string::npos;
}

// Takes the partly filled result, so what was already found, such as the engine or the backup
// folder, still reaches the caller with the error.
FakeDeployment failed(FakeDeployment d, std::string title_message) {
  d.ok = false;
  d.severity = Severity::Error;
  d.message = std::move(title_message);
  return d;
}

}  // namespace

// The first match wins, so the order of the table matters: a tree with both Gee.ini and Leg.exe is
// "GEE". The folders are consulted only when none of the twelve files exists, and they can tell
// engine families apart but not single engines.
std::string detect_fake_engine(const fs::path& v) {
  static const std::pair<const char*, const char*> kEngines[] = {{"Gom", "GOM"}, {"Gee", "GEE"}, {"Blue", "BLUE"},
                                                                 {"Leg", "LEG"}, {"V8", "V8"},   {"Hero", "HERO"}};
  for (const auto& [file, engine] : kEngines) {
    for (const char* ext : {".exe", ".ini"}) {
      if (existing(v, std::string("Mir200/") + file + ext, false)) return engine;
    }
  }
  if (existing(v, "Mir200/Envir/MapQuest_def", true)) return "GOM/GEE";
  if (existing(v, "Mir200/Envir/QuestDiary", true)) return "BLUE/LEG";
  return "通用";
}

// Returns the first folder that exists, from the most specific to plain Envir. Since Envir itself
// is accepted, the creating branch is reached only when the tree has no Envir at all.
std::optional<fs::path> find_fake_script_dir(const fs::path& v, bool create) {
  for (const char* rel : {"Mir200/Envir/MapQuest_def", "Mir200/Envir/QuestDiary", "Mir200/Envir/MapQuest", "Mir200/Envir"}) {
    if (auto p = existing(v, rel, true)) return p;
  }
  if (!create) return std::nullopt;
  TreePath t = resolve_in_tree(v, "Mir200/Envir/MapQuest_def");
  if (!t.ok) return std::nullopt;
  std::error_code ec;
  fs::create_directories(t.path, ec);
  if (ec || !fs::is_directory(t.path, ec)) return std::nullopt;
  return t.path;
}

// An empty result means the password is usable; otherwise the result is the message to show.
std::string fake_password_problem(const std::string& password) {
  if (password.empty()) return "未设置假人账号密码：请在程序目录的 deploy.json 中设置 fake_password";
  size_t i = 0;
  while (i < password.size()) {
    uint32_t cp = utf8_next(password, i);
    // Spaces are refused at any position, not only at the ends.
    if (cp < 0x20 || cp == 0x7F || is_space(cp)) return "假人账号密码不能包含空格或控制字符（deploy.json 的 fake_password）";
  }
  // The password goes into a script saved as GBK, so a character outside that encoding could not
  // be stored there.
  if (std::string ch = first_non_gbk(password); !ch.empty()) {
    return "假人账号密码含有 GBK 编码无法保存的字符" + describe_char(ch) + "（deploy.json 的 fake_password；脚本文件是 GBK 编码）";
  }
  return {};
}

// Failures come back in the result with ok false. Once the script is written the result is ok, and
// later steps that failed only lower the severity to Warning and are listed in the message. The
// password is checked before the tree is touched.
FakeDeployment deploy_fake_players(const FakeConfig& c, const std::string& password, const std::string& support,
                                   const FakeLog& log) {
  FakeDeployment d;
  const std::string target(trim(c.target_dir));
  std::error_code ec;
  if (target.empty() || !fs::is_directory(platform::path_from_utf8(target), ec)) {
    return failed(d, "请先选择有效的版本目录！\n\n当前目录：" + target);
  }
  if (std::string why = fake_password_problem(password); !why.empty()) {
    log("❌ " + why);
    return failed(d, why);
  }
  const fs::path v = platform::path_from_utf8(target);
  log(std::string(50, '='));
  log("开始部署假人系统到版本目录...");
  log("版本目录：" + target);
  d.engine = detect_fake_engine(v);
  log("识别引擎类型：" + d.engine);
  // With `true`, a missing script folder is created at this point, before the script has been
  // generated.
  auto dir = find_fake_script_dir(v, true);
  if (!dir) {
    log("❌ 未找到脚本目录，请检查版本目录是否正确！");
    return failed(d, "未找到脚本目录！\n\n请确认版本目录包含 Mir200\\Envir 目录。");
  }
  const fs::path s = *dir;
  d.script_dir = platform::path_to_utf8(s);
  log("脚本目录：" + d.script_dir);
  log("正在生成全面增强版假人脚本...");
  std::string script;
  // Generated before any backup or write, so settings that fake_script refuses leave the deployed
  // files as they were.
  Result made = fake_script(c, password, d.engine, now("%Y-%m-%d %H:%M:%S"), script);
  if (!made.ok) {
    log("❌ " + made.message);
    return failed(d, made.message);
  }
  // Line feeds plus one: "a\nb" has one line feed and counts as 2 lines.
  log("全面增强版假人脚本生成完成，共 " + std::to_string(std::count(script.begin(), script.end(), '\n') + 1) + " 行");
  // Must come before fresh_dir: the new backup folder is still empty and would be removed as well.
  remove_empty_backups(v);
  fs::path backup;
  try {
    backup = fresh_dir(v, kBackupPrefix + now("%Y%m%d_%H%M%S"));
  } catch (const std::exception& e) {
    log(std::string("❌ 无法创建备份目录：") + e.what());
    return failed(d, std::string("无法创建备份目录：") + e.what());
  }
  d.backup_dir = platform::path_to_utf8(backup);
  log("备份目录：" + d.backup_dir);

  const fs::path script_path = s / platform::path_from_utf8(kScriptName);
  const fs::path ini_path = s / platform::path_from_utf8(kIniName);
  const fs::path note = v / platform::path_from_utf8(kNoteName);
  d.script_path = platform::path_to_utf8(script_path);
  // Every file this deployment replaces is copied first; the first
  // deployment into the tree also records which of them were the operator's.
  try {
    // Asked before this run writes its own record. In a later deployment the files found are those
    // of an earlier one; recording them as originals would make undeployment restore them instead
    // of deleting them.
    const bool first = !find_record(v);
    Json record = Json::object();
    // QFunction-0.txt is not in this list: it is edited rather than replaced, and its copy is made
    // just before the edit.
    for (const fs::path& f : {script_path, ini_path, note}) {
      const std::string copy = platform::path_to_utf8(f.filename()) + ".bak";
      if (fs::is_regular_file(f, ec)) {
        copy_keep_mtime(f, backup / platform::path_from_utf8(copy));
        log("已备份原" + platform::path_to_utf8(f.filename()));
        record[relative_name(f, v)] = copy;
      } else {
        // Null marks a file that was not there before; undeployment deletes such a file.
        record[relative_name(f, v)] = nullptr;
      }
    }
    if (first) {
      JsonWrite w = write_json(backup / platform::path_from_utf8(kRecordName), record, require_object);
      // Turns the returned failure into an exception, so a record that can't be written cancels
      // the deployment just like a failed copy. Without the record, undeployment could not tell
      // the operator's files from ours.
      if (!w.ok) throw FileError(w.message);
    }
  } catch (const std::exception& e) {
    std::error_code rm;
    // None of the three files has been replaced yet, so the copies are not needed. A partly filled
    // folder left behind would never be cleared by remove_empty_backups, which takes only empty
    // ones.
    fs::remove_all(backup, rm);
    log(std::string("❌ 备份失败，未部署：") + e.what());
    return failed(d, std::string("备份原有文件失败，未部署：") + e.what());
  }
  try {
    write_gbk(script_path, script);
    log("✅ 已写入：" + d.script_path);
  } catch (const std::exception& e) {
    log(std::string("❌ 写入失败：") + e.what());
    // The backup folder stays this time, since the write may already have touched the old script.
    return failed(d, std::string("写入脚本文件失败：") + e.what());
  }

  // Steps after the script may fail without stopping the deployment; the
  // final message names them instead of claiming a complete success.
  std::vector<std::string> problems;
  d.ini_path = platform::path_to_utf8(ini_path);
  try {
    write_gbk(ini_path, fake_ini(c));
    log("✅ 已写入配置：" + d.ini_path);
  } catch (const std::exception& e) {
    log(std::string("⚠️ 配置文件写入失败：") + e.what());
    problems.push_back(std::string("配置文件写入失败：") + e.what());
  }

  if (auto hook = find_hook_file(v, s)) {
    try {
      // Copied even if the hook turns out to be present already, so the backup folder shows the
      // file as this run found it.
      copy_keep_mtime(*hook, backup / platform::path_from_utf8(std::string(kHookFile) + ".bak"));
      LineEditor ed;
      Result opened = ed.open(*hook);
      if (!opened.ok) throw FileError(opened.message);
      if (has_hook(ed.bytes())) {
        log("ℹ️ QFunction 已包含假人系统，跳过注册");
      } else {
        // Appended in the file's own encoding and line ends; nothing else of it changes.
        Result r = ed.append_line("");
        // The blank line and these five lines are exactly the block undeployment searches for.
        // After the first failed append the rest are skipped and save is not called.
        for (const char* l : kHookLines) {
          if (r.ok) r = ed.append_line(l);
        }
        if (r.ok) r = ed.save();
        if (!r.ok) throw FileError(r.message);
        log("✅ 已注册到 QFunction-0.txt");
      }
    } catch (const std::exception& e) {
      log(std::string("⚠️ QFunction 注册失败：") + e.what());
      problems.push_back(std::string("QFunction-0.txt 注册失败：") + e.what());
    }
  } else {
    log("⚠️ 未找到 QFunction-0.txt，跳过注册");
    problems.push_back("未找到 QFunction-0.txt，启动调用未注册");
  }

  try {
    write_gbk(note, fake_note(d.engine, d.script_path, support));
    // Set only after the write has succeeded, so the result names no note that was not written.
    d.note_path = platform::path_to_utf8(note);
    log("✅ 已生成部署说明：" + d.note_path);
  } catch (const std::exception&) {
    // The note is a courtesy: the deployment stands without it.
  }
  log(std::string(50, '='));
  // The last log line must not call a deployment with failed steps complete.
  log(problems.empty() ? "🎉 假人系统部署完成！" : "⚠️ 假人系统已部署，但有步骤未完成");
  log("请重启服务端（M2Server）后生效");
  log(std::string(50, '='));
  d.ok = true;
  d.severity = problems.empty() ? Severity::Info : Severity::Warning;
  std::string head = "🎉 假人系统已成功部署到版本目录！";
  if (!problems.empty()) {
    head = "⚠️ 假人脚本已写入，但以下步骤失败：";
    for (const auto& p : problems) head += "\n· " + p;
  }
  d.message = head + "\n\n引擎类型：" + d.engine + "\n脚本文件：" + d.script_path +
              "\n配置文件：" + d.ini_path + "\n备份目录：" + d.backup_dir +
              "\n\n请重启服务端（M2Server）后假人即可生效！\n\n假人数量：" + c.count + "\n出生地图：" + c.birth_map +
              "\n活动地图：" + c.town_map;
  return d;
}

// Works in a fixed order: find the files and the hook, back them up, read the record, remove the
// hook, then restore or delete the files. A failure up to and including the reading of the record
// ends the run with the deployed files and the hook still in place.
Result undeploy_fake_players(const std::string& server_dir, const FakeLog& log) {
  const std::string target(trim(server_dir));
  std::error_code ec;
  if (target.empty() || !fs::is_directory(platform::path_from_utf8(target), ec)) return Result::error("请先选择有效的版本目录！\n\n当前目录：" + target);
  const fs::path v = platform::path_from_utf8(target);
  // With `false`, looking for something to remove never creates a folder. Without a script folder
  // the hook is still searched for in Market_Def.
  auto dir = find_fake_script_dir(v, false);
  std::vector<fs::path> files;
  if (dir) {
    for (const char* name : {kScriptName, kIniName}) {
      if (fs::is_regular_file(*dir / platform::path_from_utf8(name), ec)) files.push_back(*dir / platform::path_from_utf8(name));
    }
  }
  if (fs::is_regular_file(v / platform::path_from_utf8(kNoteName), ec)) files.push_back(v / platform::path_from_utf8(kNoteName));
  // The hook block as deployed: an empty line, then the five hook lines.
  LineEditor ed;
  std::optional<size_t> hook_at;
  std::optional<fs::path> hook = find_hook_file(v, dir);
  if (hook && ed.open(*hook).ok) {
    // `i` is the index of the block's comment line. It starts at 1 because a blank line must
    // precede it, and i + 4 must still be a valid line. With 16 lines, a blank at 10 and the hook
    // at 11 to 15, i = 11 passes (15 < 16) and hook_at becomes 10.
    for (size_t i = 1; i + 4 < ed.line_count(); ++i) {
      bool match = ed.line_text(i - 1).empty();
      // All five lines must match as deployed. A block that was edited by hand is not recognised
      // and stays in the file.
      for (size_t k = 0; k < 5 && match; ++k) match = ed.line_text(i + k) == kHookLines[k];
      if (match) {
        hook_at = i - 1;
        break;
      }
    }
  }
  // Returns before fresh_dir, so a tree with nothing to remove gains no backup folder.
  if (files.empty() && !hook_at) return Result::warning("未发现已部署的假人系统：" + target);
  fs::path backup;
  try {
    backup = fresh_dir(v, "假人系统卸载备份_" + now("%Y%m%d_%H%M%S"));
    for (const auto& f : files) copy_keep_mtime(f, backup / platform::path_from_utf8(platform::path_to_utf8(f.filename()) + ".bak"));
    if (hook_at) copy_keep_mtime(*hook, backup / platform::path_from_utf8(std::string(kHookFile) + ".bak"));
  } catch (const std::exception& e) {
    log(std::string("❌ 备份失败，未卸载：") + e.what());
    return Result::error(std::string("备份失败，未卸载：") + e.what());
  }
  log("备份目录：" + platform::path_to_utf8(backup));
  // What the first deployment found in the tree goes back; only what
  // deployments created is removed.
  std::optional<fs::path> record_path = find_record(v);
  Json record = Json::object();
  // With no record in the tree, `record` stays empty and the files found are deleted rather than
  // restored.
  if (record_path) {
    JsonRead rr = read_json(*record_path, require_object);
    // An unreadable record stops the run, because going on would delete files that may have
    // replaced the operator's own. The hook is still in place here.
    if (rr.state != JsonState::Read) {
      log("❌ 无法读取部署记录：" + rr.reason);
      return Result::error("无法读取部署记录 " + platform::path_to_utf8(*record_path) + "（" + rr.reason + "），未卸载");
    }
    record = std::move(rr.data);
  }
  std::vector<std::string> removed;
  if (hook_at) {
    // From the last line back, so a file that had no final line end gets none again.
    Result r = Result::done();
    for (size_t k = 6; k-- > 0 && r.ok;) r = ed.remove_line(*hook_at + k, k == 0 ? "" : kHookLines[k - 1]);
    if (r.ok) r = ed.save();
    // Stops before any file is deleted, so QFunction-0.txt is not left calling a script that is
    // gone.
    if (!r.ok) {
      log("⚠️ 无法从 QFunction-0.txt 移除启动调用：" + r.message);
      return Result::error("无法从 QFunction-0.txt 移除启动调用：" + r.message + "\n（其他文件未删除）");
    }
    removed.push_back(platform::path_to_utf8(*hook) + " 中的启动调用");
    log("✅ 已从 QFunction-0.txt 移除启动调用");
  }
  std::vector<std::string> kept;
  std::vector<std::string> restored;
  for (const auto& f : files) {
    auto was = record.find(relative_name(f, v));
    // A string names the copy of the operator's original, which goes back over our file. A null or
    // absent entry falls through to deletion.
    if (record_path && was != record.end() && was->is_string()) {
      try {
        replace_with_copy(record_path->parent_path() / platform::path_from_utf8(was->get<std::string>()), f);
        restored.push_back(platform::path_to_utf8(f));
        log("✅ 已恢复部署前的文件：" + platform::path_to_utf8(f));
      } catch (const std::exception& e) {
        // If restoring fails, the file is reported as kept and `continue` skips the deletion, so
        // it is not removed without its original being back.
        kept.push_back(platform::path_to_utf8(f) + "（无法恢复部署前的文件：" + e.what() + "）");
        log("⚠️ 无法恢复：" + platform::path_to_utf8(f) + "（" + e.what() + "）");
      }
      continue;
    }
    if (fs::remove(f, ec)) {
      removed.push_back(platform::path_to_utf8(f));
      log("✅ 已删除：" + platform::path_to_utf8(f));
    } else {
      // fs::remove also returns false, with no error set, when the file is already gone; only a
      // set code has a system reason to describe.
      const std::string why = ec ? describe_errno(ec.value()) : std::string("文件已不存在");
      kept.push_back(platform::path_to_utf8(f) + "（" + why + "）");
      log("⚠️ 无法删除：" + platform::path_to_utf8(f) + "（" + why + "）");
    }
  }
  // Returns before the record is renamed, so another undeployment can still find it and restore
  // the originals.
  if (!kept.empty()) {
    std::string msg = "假人系统未完全卸载，以下文件无法删除：";
    for (const auto& k : kept) msg += "\n" + k;
    if (!removed.empty()) {
      msg += "\n\n已移除：";
      for (const auto& r : removed) msg += "\n" + r;
    }
    msg += "\n\n备份目录：" + platform::path_to_utf8(backup);
    Result r = Result::error(msg);
    r.count = static_cast<int64_t>(removed.size());
    return r;
  }
  if (record_path) {
    // The next deployment records the tree afresh.
    fs::path retired = *record_path;
    // `+=` extends the file name itself, giving "部署前原有文件.json.已卸载" in the same folder. find_record
    // asks for the exact name and so passes over it.
    retired += ".已卸载";
    fs::rename(*record_path, retired, ec);
  }
  std::string msg = "已卸载假人系统，移除了：";
  for (const auto& r : removed) msg += "\n" + r;
  if (!restored.empty()) {
    msg += "\n\n已恢复部署前原有的文件：";
    for (const auto& r : restored) msg += "\n" + r;
  }
  msg += "\n\n备份目录：" + platform::path_to_utf8(backup);
  Result r = Result::done(msg, "假人系统已卸载");
  // Restored files are not counted, while the hook counts as one. With the script restored, the
  // ini and the note deleted and the hook removed, the count is 3.
  r.count = static_cast<int64_t>(removed.size());
  return r;
}

}  // namespace lzk
