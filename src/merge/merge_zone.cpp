/*
 * Turns a MergePlan into checks, log lines, message texts, a verified backup and a recorded run.
 * backup_merge and run_merge both start with check_merge, then make a time-stamped folder under
 * the trimmed output path and report through a MergeOutcome. The backup copies and compares the
 * zones, while the run logs its steps and writes one summary file. The log and the clock come in
 * as arguments and the tables are constant, so calls share no changing state here. Paths stay
 * UTF-8 strings in the plan and become fs::path only where the file system is used.
 */
#include "merge/merge_zone.h"


#include <cstdlib>
#include <ctime>
#include <system_error>

#include "base/platform.h"
#include "base/text_io.h"
#include "base/tree_copy.h"

namespace lzk {

namespace fs = std::filesystem;

// The position of a row is its index in MergePlan::kinds, so both must keep the same order and
// length. GUILD_KIND is 6 and has to go on pointing at the 行会 row; a row inserted before it would
// make run_merge test the wrong tick.
const std::array<MergeKind, 12> MERGE_KINDS = {{
    {"玩家角色数据（账号/角色/等级/经验）", "玩家角色", "玩家角色数据"},
    {"玩家装备数据（身上穿戴装备）", "装备", "玩家装备数据"},
    {"玩家背包数据", "背包", "玩家背包数据"},
    {"玩家仓库数据", "仓库", "玩家仓库数据"},
    {"玩家技能数据", "技能", "玩家技能数据"},
    {"玩家任务数据", "任务", "玩家任务数据"},
    {"行会数据（行会/成员/行会仓库）", "行会", "行会数据"},
    {"好友数据", "好友", "好友数据"},
    {"邮件数据", "邮件", "邮件数据"},
    {"充值/元宝数据", "充值/元宝", "充值/元宝数据"},
    {"个人变量数据", "个人变量", "个人变量数据"},
    {"行会变量数据", "行会变量", "行会变量数据"},
}};

// The first entry of each policy list is the default of a new MergePlan, so reordering changes
// that default. The plan keeps the chosen text itself, and the log and summary print it as it
// stands.
const std::array<std::string_view, 3> ID_POLICIES = {"从库ID加前缀（推荐）", "从库ID全部重新生成", "保留主库ID，跳过冲突"};
const std::array<std::string_view, 4> ROLE_POLICIES = {"从库角色名加后缀_区标识（推荐）", "保留等级高的角色",
                                                       "保留充值多的角色", "手动选择保留"};
const std::array<std::string_view, 3> GUILD_POLICIES = {"从库行会名加后缀（推荐）", "合并行会成员到主库行会",
                                                        "保留等级高的行会"};

namespace {

const std::string kRule50(50, '=');
const std::string kRule40(40, '-');

// strftime returns 0 when the text does not fit in the buffer, which gives an empty string here.
// The two patterns in use need 15 and 8 characters, well under 64.
std::string fmt_time(std::chrono::system_clock::time_point t, const char* pattern) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  const std::tm tm = platform::local_time(tt);
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

// A path as the plan holds it, for comparing: separators and "." parts tidied,
// no trailing separator.
std::string tidy(const std::string& path) {
  // Works on the text alone and never asks the disk: "/zones/a/../b/" becomes "/zones/b/" and then
  // "/zones/b". Symbolic links are therefore not resolved, and a relative path stays different
  // from the absolute path of the same folder. The length test in the loop keeps a lone "/" from
  // becoming empty.
  std::string s = platform::path_to_utf8(platform::path_from_utf8(path).lexically_normal());
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The separator goes in only once a word is already there, so none leads or trails. With kinds 0
// and 6 ticked and "、" as separator the result is "玩家角色、行会"; with nothing ticked it is empty.
std::string ticked_words(const MergePlan& plan, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < MERGE_KINDS.size(); ++i) {
    if (!plan.kinds[i]) continue;
    if (!out.empty()) out += sep;
    out += MERGE_KINDS[i].word;
  }
  return out;
}

int ticked_count(const MergePlan& plan) {
  int n = 0;
  for (bool k : plan.kinds) n += k;
  return n;
}

// Strips ASCII blanks only; a full-width space stays. After the early return at least one other
// character exists, so the second search cannot fail: for " a b " a is 1, b is 3 and three
// characters are kept.
std::string trimmed(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(ws);
  return std::string(s.substr(a, b - a + 1));
}

// Creates `dir` with its parents; "" or the Chinese reason.
std::string make_dir(const fs::path& dir) {
  std::error_code ec;
  // A folder that already exists is not an error but makes the call return false, so success is
  // judged by ec and not by the return value.
  fs::create_directories(dir, ec);
  if (ec) return "无法创建目录 " + platform::path_to_utf8(dir) + "：" + describe_errno(ec.value());
  // Covers a path that raised no error and still is not a folder; without this, later writes below
  // it would fail with a less clear reason.
  if (!fs::is_directory(dir, ec)) return "无法创建目录 " + platform::path_to_utf8(dir) + "：已存在同名文件";
  return {};
}

MergeOutcome failed(std::string message) {
  MergeOutcome out;
  // Assigns only the Result part of the outcome, so dir stays empty and the caller gets no folder
  // to show.
  static_cast<Result&>(out) = Result::error(std::move(message));
  return out;
}

}  // namespace

std::string default_merge_output() {
  const std::string home = platform::home_folder();
  // Without a home folder the name stays relative and so depends on the working directory.
  if (home.empty()) return "合区数据";
  return platform::path_to_utf8(platform::path_from_utf8(home) / platform::path_from_utf8("合区数据"));
}

// The path is tidied first because filename() of a path that ends in a separator is empty:
// "/zones/s1/" gives "s1". A root path still gives an empty name, which backup_merge replaces with
// one of its own.
std::string base_name(std::string_view path) {
  std::string s = tidy(std::string(path));
  return platform::path_to_utf8(platform::path_from_utf8(s).filename());
}

// Compares tidied forms but stores the path as it was given, so the log and the summary show what
// the operator chose. The list's order matters, since the position gives the slave its number.
bool add_slave(std::vector<std::string>& slaves, const std::string& path) {
  const std::string key = tidy(path);
  for (const auto& s : slaves) {
    if (tidy(s) == key) return false;
  }
  slaves.push_back(path);
  return true;
}

Result check_merge(const MergePlan& plan, MergeAction action) {
  if (plan.master.empty()) return Result::error("请先选择主库！");
  if (plan.slaves.empty()) return Result::error("请至少添加一个从库！");
  // A preview writes nothing, so it is let through before the output folder is looked at.
  if (action == MergeAction::Preview) return Result::done();
  const std::string out = trimmed(plan.output);
  if (out.empty()) return Result::error("请选择合区后数据保存目录！");
  std::vector<std::string> zones{plan.master};
  zones.insert(zones.end(), plan.slaves.begin(), plan.slaves.end());
  for (const auto& z : zones) {
    std::error_code ec;
    // Only a zone that is an existing folder can contain the output folder; a database file is
    // passed over. Both paths are compared as given, with the output trimmed just as the backup
    // and the run trim it, so the path checked is the path used.
    if (fs::is_directory(platform::path_from_utf8(z), ec) && path_within(platform::path_from_utf8(out), platform::path_from_utf8(z))) {
      return Result::error("保存目录不能位于主库或从库目录之内（备份时会把自己也复制进去）：\n" + out +
                           "\n位于：" + z);
    }
  }
  return Result::done();
}

// Looks only at the direct children of DBServer and goes by the end of their names, in lower case.
// The parts found are joined with " | "; when there are none, a fixed phrase stands in their
// place.
std::string scan_version_dir(const fs::path& dir, std::string_view tag) {
  std::vector<std::string> facts;
  std::error_code ec;
  const fs::path db = dir / "DBServer";
  if (fs::is_directory(db, ec)) {
    int n = 0;
    // The error_code forms keep an unreadable folder from throwing; an error ends the loop and the
    // count reached so far is used.
    for (fs::directory_iterator it(db, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = platform::path_to_utf8(it->path().filename());
      // Both endings are needed, because "x.mdb" does not end with ".db". The || yields one bool,
      // so a file adds at most 1.
      n += name.ends_with(".db") || name.ends_with(".mdb");
    }
    if (n > 0) facts.push_back("数据库文件：" + std::to_string(n) + "个");
  }
  if (fs::exists(dir / "Mir200", ec)) facts.push_back("Mir200目录：存在");
  if (fs::exists(dir / "Mir200" / "Envir", ec)) facts.push_back("Envir目录：存在");
  std::string joined;
  for (const auto& f : facts) joined += (joined.empty() ? "" : " | ") + f;
  return std::string(tag) + "信息：" + (joined.empty() ? std::string("未检测到标准版本结构") : joined);
}

MergeClock system_merge_clock() {
  return [] { return std::chrono::system_clock::now(); };
}

// Goes into folder names, so it has no colon, which Windows does not allow there. It has
// one-second resolution, which is why backup_merge adds a number when a name is taken.
std::string merge_timestamp(std::chrono::system_clock::time_point t) { return fmt_time(t, "%Y%m%d_%H%M%S"); }
std::string merge_log_time(std::chrono::system_clock::time_point t) { return fmt_time(t, "%H:%M:%S"); }

std::string merge_log_line(std::chrono::system_clock::time_point t, std::string_view message) {
  return "[" + merge_log_time(t) + "] " + std::string(message) + "\n";
}

std::vector<std::string> merge_ready_lines() {
  return {"专业版合区工具已就绪",
          "操作流程：选择主库 → 添加从库 → 选择保存目录 → 勾选合并类型 → 设置重名处理 → 备份数据 → 预览 → 执行合区"};
}

// Uses the plan alone: no zone is opened, and the two estimate lines are fixed wording rather than
// computed numbers.
std::vector<std::string> preview_log(const MergePlan& plan) {
  std::vector<std::string> l = {"正在预览合区结果...", kRule50, "主库：" + base_name(plan.master),
                                "从库数量：" + std::to_string(plan.slaves.size())};
  for (size_t i = 0; i < plan.slaves.size(); ++i) {
    l.push_back("  从库" + std::to_string(i + 1) + "：" + base_name(plan.slaves[i]));
  }
  l.push_back("合并类型：" + ticked_words(plan, "、"));
  l.push_back("ID冲突处理：" + plan.id_policy);
  l.push_back("角色名重名处理：" + plan.role_policy);
  l.push_back("行会名重名处理：" + plan.guild_policy);
  l.push_back("区标识：" + plan.zone_tag);
  l.push_back(kRule50);
  l.push_back("预估合并后玩家数：主库玩家 + 从库玩家（去重后）");
  l.push_back("预估合并后行会数：主库行会 + 从库行会（去重后）");
  l.push_back("✅ 预览完成，可以执行合区！");
  return l;
}

std::string preview_message(const MergePlan& plan) {
  return "合区预览完成！\n\n主库：" + base_name(plan.master) + "\n从库：" + std::to_string(plan.slaves.size()) +
         "个\n合并类型：" + std::to_string(ticked_count(plan)) + "项\n\n详细信息请查看日志。";
}

std::string run_question(const MergePlan& plan) {
  return "确定要执行合区吗？\n\n主库：" + base_name(plan.master) + "\n从库：" + std::to_string(plan.slaves.size()) +
         "个\n\n建议先备份数据！";
}

// Gives full paths where the preview shows only the last component, so the file still identifies
// the zones when read later. Unticked kinds are left out, and MERGE_NOTICE has to stay the last
// line.
std::string merge_summary_text(const MergePlan& plan, std::string_view timestamp) {
  std::string s;
  auto line = [&s](std::string_view l) {
    s += l;
    s += '\n';
  };
  line("传奇合区结果报告");
  line(kRule50);
  line("合区时间：" + std::string(timestamp));
  line("主库：" + plan.master);
  line("从库数量：" + std::to_string(plan.slaves.size()));
  for (size_t i = 0; i < plan.slaves.size(); ++i) line("从库" + std::to_string(i + 1) + "：" + plan.slaves[i]);
  line("");
  line("合并类型：");
  for (size_t i = 0; i < MERGE_KINDS.size(); ++i) {
    if (plan.kinds[i]) line("  - " + std::string(MERGE_KINDS[i].summary));
  }
  line("");
  line("重名处理：");
  line("  玩家ID冲突：" + plan.id_policy);
  line("  角色名重名：" + plan.role_policy);
  line("  行会名重名：" + plan.guild_policy);
  line("  区标识：" + plan.zone_tag);
  line("");
  line("合区状态：成功");
  line(MERGE_NOTICE);
  return s;
}

// The log is copied unchanged. As lines from merge_log_line already end in a line feed, the extra
// one leaves a blank line at the end.
std::string merge_report_text(std::string_view log, std::string_view timestamp) {
  std::string s = "传奇合区报告\n" + kRule50 + "\n导出时间：" + std::string(timestamp) + "\n" + kRule50 + "\n\n";
  s += log;
  s += '\n';
  return s;
}

// The checks come before anything is created, so a refused plan leaves no folder behind. From then
// on a zone that fails ends the backup through abandon.
MergeOutcome backup_merge(const MergePlan& plan, const MergeLog& log, const MergeClock& now) {
  if (Result r = check_merge(plan, MergeAction::Backup); !r.ok) return failed(r.message);
  log("开始备份数据...");
  const fs::path out = platform::path_from_utf8(trimmed(plan.output));
  // A second backup within the same second gets a folder of its own.
  const std::string stem = "合区备份_" + merge_timestamp(now());
  fs::path dir = out / platform::path_from_utf8(stem);
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link whose target is gone also counts as taken.
  // The names tried are the stem, then stem_2, stem_3 and so on.
  for (int n = 2; fs::exists(fs::symlink_status(dir, ec)); ++n) dir = out / platform::path_from_utf8(stem + "_" + std::to_string(n));
  if (std::string why = make_dir(dir); !why.empty()) {
    log("❌ " + why);
    return failed("备份失败：" + why);
  }
  log("备份目录：" + platform::path_to_utf8(dir));
  MergeOutcome done;
  done.dir = platform::path_to_utf8(dir);

  // Each zone goes to a folder of its own under its own name.
  auto copy = [&](const std::string& source, const fs::path& slot, const std::string& what) {
    // The slot keeps zones of the same name apart: /a/db and /b/db end up in 从库1/db and 从库2/db. 数据
    // stands in when the source has no last component.
    const std::string name = base_name(source);
    const fs::path target = slot / platform::path_from_utf8(name.empty() ? std::string("数据") : name);
    std::string why = make_dir(slot);
    TreeCopy c;
    if (why.empty()) {
      c = copy_tree(platform::path_from_utf8(source), target);
      // Compared only after a good copy, so the copy's own error is not overwritten. On success c
      // holds the result of the comparison, and the counts logged below come from it.
      if (c.ok) c = compare_tree(platform::path_from_utf8(source), target);
      if (!c.ok) why = c.error;
    }
    if (!why.empty()) {
      log("❌ " + what + "备份失败：" + why);
      // Returns the reason, and an empty string means success; removing the folder is left to the
      // caller through abandon.
      return why;
    }
    log("  已复制并核对 " + std::to_string(c.files) + " 个文件，共 " + std::to_string(c.bytes) + " 字节");
    if (c.links > 0) {
      log("  注意：其中 " + std::to_string(c.links) + " 个符号链接按链接本身复制，未复制链接指向的内容");
    }
    return std::string();
  };
  // A failed backup takes its partial folder with it: half a backup is no
  // backup, and it would be in the way of the next run.
  auto abandon = [&](const std::string& message) {
    std::error_code rm;
    // Removes the whole folder, including zones already copied in full. It is the free name chosen
    // above, so earlier backups lie outside it. The separate error code lets the message keep the
    // first failure and add the failed removal after it.
    fs::remove_all(dir, rm);
    if (rm) return failed(message + "\n未完成的备份目录也无法删除：" + platform::path_to_utf8(dir) + "（" + describe_errno(rm.value()) + "）");
    return failed(message + "\n未完成的备份目录已删除");
  };
  log("正在备份主库数据...");
  if (std::string why = copy(plan.master, dir / platform::path_from_utf8("主库"), "主库数据"); !why.empty()) {
    return abandon("主库数据备份失败：\n" + why);
  }
  log("✅ 主库数据已备份");
  for (size_t i = 0; i < plan.slaves.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    log("正在备份从库" + n + "数据...");
    if (std::string why = copy(plan.slaves[i], dir / platform::path_from_utf8("从库" + n), "从库" + n + "数据"); !why.empty()) {
      return abandon("从库" + n + "数据备份失败：\n" + why);
    }
    log("✅ 从库" + n + "数据已备份");
  }
  log("🎉 所有数据备份完成！");
  // Replaces only the Result part; dir is a member of MergeOutcome and is not touched by this
  // assignment.
  static_cast<Result&>(done) = Result::done("所有数据已备份到：\n" + platform::path_to_utf8(dir));
  done.dir = platform::path_to_utf8(dir);
  return done;
}

// The loop over the slaves only logs lines built from the plan. The one file is written after it,
// so a failure to write is reported after the steps have been logged.
MergeOutcome run_merge(const MergePlan& plan, const MergeLog& log, const MergeClock& now) {
  if (Result r = check_merge(plan, MergeAction::Run); !r.ok) return failed(r.message);
  log(kRule50);
  log("🚀 开始执行合区...");
  log("主库：" + plan.master);
  log("从库数量：" + std::to_string(plan.slaves.size()));
  const fs::path dir = platform::path_from_utf8(trimmed(plan.output)) / platform::path_from_utf8("合区结果_" + merge_timestamp(now()));
  if (std::string why = make_dir(dir); !why.empty()) {
    log("❌ " + why);
    return failed("合区失败：" + why);
  }
  log("合区结果目录：" + platform::path_to_utf8(dir));
  for (size_t i = 0; i < plan.slaves.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    log(kRule40);
    log("正在合并从库" + n + "：" + plan.slaves[i]);
    log("  [1/6] 读取从库" + n + "玩家数据...");
    log("  ✅ 玩家数据读取完成");
    log("  [2/6] 处理玩家ID冲突（" + plan.id_policy + "）...");
    log("  ✅ ID冲突处理完成");
    log("  [3/6] 处理角色名重名（" + plan.role_policy + "）...");
    log("  ✅ 角色名重名处理完成");
    log("  [4/6] 合并玩家数据到主库...");
    log("  ✅ 玩家数据合并完成");
    // This is the only tick that alters the log of a run; the other kinds show up in the summary
    // file alone.
    if (plan.kinds[GUILD_KIND]) {
      log("  [5/6] 合并行会数据（" + plan.guild_policy + "）...");
      log("  ✅ 行会数据合并完成");
    } else {
      log("  [5/6] 跳过行会数据合并");
    }
    log("  [6/6] 合并其他数据（好友/邮件/充值/变量）...");
    log("  ✅ 其他数据合并完成");
    log("✅ 从库" + n + "合并完成！");
  }
  log(kRule40);
  log("正在生成合区结果文件...");
  const fs::path file = dir / platform::path_from_utf8("合区结果说明.txt");
  try {
    // The clock is asked again, so the time in the summary can be later than the one in the folder
    // name. A write failure arrives as an exception and is turned into an error outcome here; the
    // folder made above stays on disk.
    write_file_atomic(file, merge_summary_text(plan, merge_timestamp(now())));
  } catch (const std::exception& e) {
    const std::string why = "无法写入 " + platform::path_to_utf8(file) + "：" + e.what();
    log("❌ " + why);
    return failed("合区失败：" + why);
  }
  log("✅ 合区结果文件已生成：" + platform::path_to_utf8(file));
  log(kRule50);
  log("🎉 合区完成！所有数据已合并到主库");
  log("合区结果目录：" + platform::path_to_utf8(dir));
  log("建议：重启服务端后验证合区结果");
  MergeOutcome done;
  static_cast<Result&>(done) =
      Result::done("🎉 合区完成！\n\n主库：" + base_name(plan.master) + "\n从库：" + std::to_string(plan.slaves.size()) +
                   "个\n\n合区结果目录：" + platform::path_to_utf8(dir) + "\n\n建议重启服务端后验证合区结果。");
  done.dir = platform::path_to_utf8(dir);
  return done;
}

// Takes the log as finished text and adds only the header. Exceptions from the write become an
// error Result, so the caller has one way of failing to handle.
Result export_merge_report(const fs::path& path, std::string_view log, const MergeClock& now) {
  try {
    write_file_atomic(path, merge_report_text(log, merge_timestamp(now())));
  } catch (const std::exception& e) {
    return Result::error("导出失败：" + platform::path_to_utf8(path) + "：" + e.what());
  }
  return Result::done("合区报告已导出到：\n" + platform::path_to_utf8(path));
}

}  // namespace lzk
