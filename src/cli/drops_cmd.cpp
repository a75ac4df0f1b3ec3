/*
 * Implements the verbs of the drops command group and the table that dispatch picks them from.
 * Handlers check their words first and return Status::Usage for bad ones, before any drop file is
 * opened. The changing verbs pass a per-file callback to run_bulk, which runs it through
 * run_drop_batch, saves if asked and prints the totals; the reporting verbs load the files
 * themselves and print what the core functions return. Files that cannot be read are named on err
 * and turn the result into Failed, but the others are still handled. Callbacks may run on two
 * threads, so state they share needs a lock.
 */
#include "cli/drops_cmd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>

#include "core/bulk_scale.h"
#include "core/drop_batch.h"
#include "core/drop_dir.h"
#include "core/drop_json.h"
#include "core/drop_stats.h"
#include "core/rates.h"
#include "base/number_text.h"
#include "base/platform.h"
#include "base/text_io.h"
#include "base/unicode_text.h"
#include "core/drop_ops.h"
#include "core/drop_analysis.h"
#include "core/drop_diagnose.h"
#include "core/scheme_store.h"
#include "base/json_io.h"
#include "cli/command_table.h"

namespace lzk {
namespace {

using cli::Group;
using cli::Io;
using cli::Status;
using cli::usage_error;
using cli::Verb;

namespace fs = std::filesystem;

const char* const kStatsHelp =
    "用法：lanzhoukit drops stats DIR|FILE\n"
    "载入目录中的爆率文件（或单个文件），输出仪表盘统计与经济评分。\n"
    "最后一行：files=N lines=N drops=N dups=N bad=N empty=N\n";

// Built at run time because it lists SCHEMES, the built-in schemes; custom ones are not in it. The
// table keeps a view of this text, so drops_group stores the string in a static.
std::string scheme_help() {
  std::string s =
      "用法：lanzhoukit drops scheme NAME DIR|FILE [--save]\n"
      "NAME 可以是内置方案或自定义方案（custom_schemes.json）的名称；两者同名时用内置方案，写 custom:NAME 则用自定义方案。\n"
      "按物品名判断档次，用方案中该档次的倍率调整每条掉落。加 --save 时每个文件先备份为 .bak 再写回（GBK、CRLF）。\n"
      "加 --match 关键词 时只调整怪物名（文件名，不分大小写）含该关键词的文件。\n"
      "最后一行：files=N lines=N drops=N changed=N\n"
      "可用方案：\n";
  for (const auto& sc : SCHEMES) s += "  " + sc.name + "  —  " + sc.desc + "\n";
  return s;
}

const char* const kScaleHelp =
    "用法：lanzhoukit drops scale MULT DIR|FILE [--save]\n"
    "每条掉落的概率乘以 MULT（大于 0 的数）。加 --save 时每个文件先备份为 .bak 再写回（GBK、CRLF）。\n"
    "最后一行：files=N lines=N drops=N changed=N\n";

const char* const kDumpHelp =
    "用法：lanzhoukit drops dump FILE\n"
    "第一行是文件信息（含 codec），之后每行一个 JSON 对象：kind、num、den、item、count、extra、raw、section，\n"
    "以及分组信息 group（所在 #CHILD 分组的序号，不在分组内为 null）、group_num、group_den、random。\n";

// Separates the --save flag (and, where allowed, "--match WORD") from the
// positional words; unknown options are errors.
bool split_args(const std::vector<std::string>& args, std::vector<std::string>& pos, bool& save,
                std::ostream& err, std::optional<std::string>* match = nullptr) {
  // save is reset here, but pos is appended to, so callers pass an empty vector. On false the
  // message has already been printed, and the caller just returns Status::Usage.
  save = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--save") {
      save = true;
    } else if (a == "--match" && match) {
      // Reached only if the caller passed `match`; for the other verbs --match ends up as an
      // unknown option. The next word is taken as it is, even with a leading dash, and a repeated
      // --match replaces the earlier keyword.
      if (i + 1 >= args.size()) {
        err << "错误：--match 后面需要关键词\n\n";
        return false;
      }
      *match = args[++i];
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.') {
      // Words such as "-2" and "-.5", and a lone "-", are not options: they stay positional, so a
      // verb's own check of its number can answer them.
      err << "错误：未知选项 " << a << "\n\n";
      return false;
    } else {
      pos.push_back(a);
    }
  }
  return true;
}

// The drop files named by a folder or a single file.
bool resolve_target(const std::string& target, std::vector<std::string>& paths, std::ostream& err) {
  std::error_code ec;
  // A single file is accepted whatever its extension. The error_code overloads make a failed file
  // system query count as "no" instead of throwing.
  if (fs::is_regular_file(platform::path_from_utf8(target), ec)) {
    paths.push_back(target);
    return true;
  }
  if (!fs::exists(platform::path_from_utf8(target), ec)) {
    err << "错误：目录或文件不存在：" << target << "\n";
    return false;
  }
  DirListing listing = list_drop_files(target);
  if (!listing.ok) {
    err << "错误：" << listing.msg << "\n";
    return false;
  }
  // An empty folder is an error, so on success callers have at least one path.
  if (listing.paths.empty()) {
    err << "错误：目录中没有发现 .txt 爆率文件：" << target << "\n";
    return false;
  }
  paths = std::move(listing.paths);
  return true;
}

// Loads one file; on failure prints the skip warning and returns false.
bool load_one(DropFile& f, std::ostream& err) {
  // Turns an exception from load into a warning and false, so that a file that cannot be read ends
  // the command with a message.
  try {
    f.load();
    return true;
  } catch (const std::exception& e) {
    err << "跳过：无法读取 " << f.path() << "：" << e.what() << "\n";
    return false;
  }
}

Status cmd_stats(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::vector<std::string> pos;
  bool save = false;
  if (!split_args(args, pos, save, err)) return Status::Usage;
  // split_args recognises --save for the verbs that write; this one writes nothing and refuses it.
  // There is no message of its own here, as dispatch prints the verb's help for Usage.
  if (pos.size() != 1 || save) {
    return Status::Usage;
  }
  std::vector<std::string> paths;
  if (!resolve_target(pos[0], paths, err)) return Status::Failed;
  FolderSummary sum;
  try {
    sum = summarize_drop_files(paths);
  } catch (const std::exception& e) {
    err << "错误：统计失败：" << e.what() << "\n";
    return Status::Failed;
  }
  const DashboardCounts& counts = sum.counts;
  const EconomyReport& eco = sum.economy;
  const int64_t skipped = static_cast<int64_t>(sum.failures.size());
  // Skipped files go to err, ahead of the report, so out holds just the figures.
  for (const auto& f : sum.failures) err << "跳过：无法读取 " << f.path << "：" << f.error << "\n";
  out << "爆率文件：" << counts.files << "\n"
      << "爆率条目：" << counts.drops << "\n"
      << "重复掉落：" << counts.dups << "\n"
      << "异常/未识别行：" << counts.bad << "\n"
      << "无掉落文件：" << counts.empty << "\n"
      << "经济评分：" << eco.balance_score << "（通胀风险：" << eco.inflation_risk << "）\n";
  if (const std::string amounts = amount_text(eco); !amounts.empty()) out << amounts << "\n";
  for (const auto& r : eco.recommendations) out << "建议：" << r << "\n";
  if (skipped) out << "跳过文件：" << skipped << "\n";
  // The keys and their order are described in kStatsHelp, so the two must change together. The
  // line is printed even when files were skipped.
  out << "files=" << counts.files << " lines=" << counts.lines << " drops=" << counts.drops
      << " dups=" << counts.dups << " bad=" << counts.bad << " empty=" << counts.empty << "\n";
  return skipped ? Status::Failed : Status::Done;
}

using BulkCounts = BatchCounts;

// Loads, changes and (with save) backs up and writes every file through the
// drop batch (two threads, folders locked for the whole run, so two runs on
// one folder never interleave); messages are printed in path order.
// `with_matched` adds the matched count to the last line; `last_line`, when
// given, prints the last line instead of the counts.
Status run_bulk(const std::vector<std::string>& paths, bool save, const std::function<BulkCounts(DropFile&)>& change,
             bool with_matched, std::ostream& out, std::ostream& err,
             const std::function<void(std::ostream&, int64_t files)>& last_line = {}) {
  BatchPolicy policy;
  policy.save = save;
  // `change` can be called from two threads at once, for different files: it may alter its own
  // DropFile freely but must lock anything shared.
  BatchOutcome r = run_drop_batch(paths, policy, change);
  // Without the folder lock the run ends here, with no counts and no last line.
  if (!r.lock_error.empty()) {
    err << "错误：" << r.lock_error << "（" << r.lock_dir << "）\n";
    return Status::Failed;
  }
  for (const auto& f : r.failures) err << "跳过：无法读取 " << f.path << "：" << f.error << "\n";
  for (const auto& b : r.binary) err << "跳过：不是文本文件（含 NUL 字节），未处理：" << b << "\n";
  for (const auto& w : r.no_backup) err << "警告：无法备份 " << w << "\n";
  // A failed write also ends without the last line. The files written before it stay written,
  // which is why the message gives their number.
  if (!r.write_error.empty()) {
    err << "错误：写入 " << r.write_path << " 失败：" << r.write_error << "；已写入 " << r.written
        << " 个文件，其余文件未处理\n";
    return Status::Failed;
  }
  int64_t files = 0, lines = 0, drops = 0, changed = 0, matched = 0;
  for (const auto& f : r.files) {
    ++files;
    lines += f.lines;
    drops += f.drops;
    changed += f.counts.changed;
    matched += f.counts.matched;
  }
  if (save) {
    // With 5 files and 2 written, 3 are reported as unchanged. The figure holds because a run
    // stopped by a write error has already returned.
    const int64_t unchanged = files - r.written;
    if (r.written == 0) {
      out << "没有文件需要保存：" << files << " 个文件的内容没有变化，未写入\n";
    } else if (r.no_backup.empty()) {
      // "All saved" is said only if no file was left out as unchanged and no backup failed.
      out << (unchanged == 0 ? "已全部保存 " : "已保存 ") << r.written << " 个文件（均已备份 .bak）";
      if (unchanged > 0) out << "，" << unchanged << " 个文件没有变化，未写入";
      out << "\n";
    } else {
      out << "已保存 " << r.written << " 个文件，其中 " << r.no_backup.size() << " 个未能备份（见上）\n";
    }
  } else {
    out << "未保存（加 --save 写回文件）\n";
  }
  // A verb with its own totals replaces the usual counts line, so there is still just one closing
  // line.
  if (last_line) {
    last_line(out, files);
  } else {
    out << "files=" << files << " lines=" << lines << " drops=" << drops;
    if (with_matched) out << " matched=" << matched;
    out << " changed=" << changed << "\n";
  }
  // A missing backup gives Failed although the file was written, so a script notices it. Skipped
  // binary files are reported above but do not change the result.
  return r.failures.empty() && r.no_backup.empty() ? Status::Done : Status::Failed;
}

// Shorthand for callbacks that return just the number of changes: resolves the target and leaves
// the matched count out of the last line.
Status run_bulk(const std::string& target, bool save, const std::function<int64_t(DropFile&)>& change, std::ostream& out,
             std::ostream& err) {
  std::vector<std::string> paths;
  if (!resolve_target(target, paths, err)) return Status::Failed;
  return run_bulk(paths, save, [&](DropFile& f) { return BulkCounts{change(f), 0}; }, false, out, err);
}

Status cmd_scheme(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::vector<std::string> pos;
  bool save = false;
  std::optional<std::string> match;
  if (!split_args(args, pos, save, err, &match)) return Status::Usage;
  if (pos.size() != 2) {
    return Status::Usage;
  }
  SchemeStore store;
  // A failed load does not stop the command, because the name may be a built-in scheme. The
  // warning is printed only if the name is not found, when the custom file may be the reason.
  Result loaded = store.load();
  std::optional<Scheme> found = store.find(pos[0]);
  if (!found) {
    if (!loaded.ok) err << "警告：" << loaded.message << "\n";
    err << "错误：没有名为「" << pos[0] << "」的方案。可用方案：";
    bool first = true;
    for (const auto& e : store.list()) {
      // The prefix marks a custom scheme whose name a built-in one also has, so the name as listed
      // can be typed back and picks the custom one.
      err << (first ? "" : "、") << (e.custom && find_scheme(e.scheme.name) ? "custom:" : "") << e.scheme.name;
      first = false;
    }
    err << "\n";
    return Status::Failed;
  }
  const Scheme* scheme = &*found;
  // Borrows the scheme held in `found`, which lives until run_bulk has returned.
  auto change = [&](DropFile& f) { return apply_scheme(f, *scheme); };
  if (!match) return run_bulk(pos[1], save, change, out, err);
  // The monster-name scope: files whose lower-cased name contains the keyword.
  std::string kw = unicode_lower(trim(*match));
  // A keyword of white space alone is empty after trimming. It has to be refused, since searching
  // for an empty string succeeds in every name and would select the whole folder.
  if (kw.empty()) return usage_error(io, "--match 的关键词不能为空");
  std::vector<std::string> paths, picked;
  if (!resolve_target(pos[1], paths, err)) return Status::Failed;
  for (const auto& p : paths) {
    // Both sides go through unicode_lower, so the search ignores case, and picked keeps the order
    // of paths.
    if (unicode_lower(monster_name_of(p)).find(kw) != std::string::npos) picked.push_back(p);
  }
  // The folder does hold drop files here, but none whose name contains the keyword; stopping
  // avoids a run over zero files that would look like success.
  if (picked.empty()) {
    err << "错误：没有匹配到任何爆率文件\n";
    return Status::Failed;
  }
  return run_bulk(picked, save, [&](DropFile& f) { return BulkCounts{change(f), 0}; }, false, out, err);
}

const char* const kKeywordHelp =
    "用法：lanzhoukit drops keyword 关键词 mult|fixed 值 DIR|FILE [--save]\n"
    "所有物品名含关键词（区分大小写）的掉落：\n"
    "  mult  分母除以值（四舍五入到整数，限 1 到 999999999），如 0.5 降一半、2 提一倍；值不大于 0 时不改变\n"
    "  fixed 改为 1/值（值取整，限 1 到 999999999）\n"
    "加 --save 时每个文件先备份为 .bak 再写回（GBK、CRLF）。\n"
    "最后一行：files=N lines=N drops=N matched=N changed=N\n";

Status cmd_keyword(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::vector<std::string> pos;
  bool save = false;
  if (!split_args(args, pos, save, err)) return Status::Usage;
  if (pos.size() != 4) {
    return Status::Usage;
  }
  // Trimmed but not lowered: unlike --match of the scheme verb, this search is case-sensitive.
  std::string kw(trim(pos[0]));
  if (kw.empty()) return usage_error(io, "关键词不能为空");
  KeywordMode mode;
  if (pos[1] == "mult") {
    mode = KeywordMode::Mult;
  } else if (pos[1] == "fixed") {
    mode = KeywordMode::Fixed;
  } else {
    return usage_error(io, "调整方式只能是 mult 或 fixed，而不是「" + pos[1] + "」");
  }
  auto value = read_real(pos[2]);
  // Only text that is not a number is refused here. Zero and negative values go on to
  // keyword_adjust_line, while the scale verb turns them away itself.
  if (!value) return usage_error(io, "参数值「" + pos[2] + "」不是数字");
  std::vector<std::string> paths;
  if (!resolve_target(pos[3], paths, err)) return Status::Failed;
  auto change = [&](DropFile& f) {
    // The counts are local to one call, so the two threads need no lock here; run_bulk adds them
    // up afterwards.
    BulkCounts c;
    for (auto& l : f.lines) {
      if (!l.is_drop() || l.item().find(kw) == std::string_view::npos) continue;
      // Counted before the adjustment, so matched includes lines that end up the same.
      ++c.matched;
      int64_t n = l.num(), d = l.den();
      keyword_adjust_line(l, mode, *value);
      // Compares the fraction before and after: fixing a 1/10 line to 10 leaves 1/10, which counts
      // as matched but not as changed.
      c.changed += (l.num() != n || l.den() != d);
    }
    return c;
  };
  return run_bulk(paths, save, change, true, out, err);
}

// A factor: a finite number (read as any field reads it).
bool parse_factor(const std::string& text, double& value) {
  // On failure value is left as it was, so the caller must test the result before using it.
  auto v = read_real(text);
  if (!v) return false;
  value = *v;
  return true;
}

Status cmd_scale(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::vector<std::string> pos;
  bool save = false;
  if (!split_args(args, pos, save, err)) return Status::Usage;
  if (pos.size() != 2) {
    return Status::Usage;
  }
  double mult = 0;
  if (!parse_factor(pos[0], mult)) return usage_error(io, "倍率「" + pos[0] + "」不是数字");
  // Checked before the target is resolved, so a bad factor is a usage error with code 2 and no
  // drop file is read.
  if (mult <= 0) return usage_error(io, "倍率必须大于 0");
  return run_bulk(pos[1], save, [&](DropFile& f) { return scale_file(f, mult); }, out, err);
}

Status cmd_dump(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (args.size() != 1) {
    return Status::Usage;
  }
  std::error_code ec;
  // A folder is refused as well, since this verb prints the contents of one file.
  if (!fs::is_regular_file(platform::path_from_utf8(args[0]), ec)) {
    err << "错误：文件不存在：" << args[0] << "\n";
    return Status::Failed;
  }
  DropFile f(args[0]);
  if (!load_one(f, err)) return Status::Failed;
  // The file's own record comes first, so f.lines[0] is the second record.
  out << dump_json(drop_file_json(f), -1) << "\n";
  // Groups are worked out once over the whole file and then asked by line index, so f.lines must
  // not change between here and the loop.
  const FileGroups groups = find_groups(f);
  for (size_t i = 0; i < f.lines.size(); ++i) {
    out << dump_json(drop_line_json(f.lines[i], groups.group_of(i)), -1) << "\n";
  }
  return Status::Done;
}

// Loads every file of the target for a whole-set report; failures are
// printed and counted.
bool load_all(const std::string& target, std::vector<DropFile>& files, size_t& failed, std::ostream& err) {
  std::vector<std::string> paths;
  // False means that the target gave no files at all. Files that fail to load still give true,
  // with their number in failed, so the report covers the rest.
  if (!resolve_target(target, paths, err)) return false;
  std::vector<LoadFailure> failures;
  files = load_drop_files(paths, failures);
  for (const auto& f : failures) err << "跳过：无法读取 " << f.path << "：" << f.error << "\n";
  failed = failures.size();
  return true;
}

// A verb that takes one DIR|FILE and no options.
bool one_target(const std::vector<std::string>& args, std::string& target, std::ostream& err) {
  std::vector<std::string> pos;
  bool save = false;
  // Borrows split_args so that unknown options get the same message as elsewhere; --save passes
  // there and is refused just below.
  if (!split_args(args, pos, save, err)) return false;
  if (pos.size() != 1 || save) {
    return false;
  }
  target = pos[0];
  return true;
}

const char* const kDiagnoseHelp =
    "用法：lanzhoukit drops diagnose DIR|FILE\n"
    "输出智能诊断报告：每个文件的期望掉落、重复掉落（同一范围内物品相同而概率/数量不同）、必掉且数量大、异常概率行，以及汇总。\n"
    "这是报告：无论发现什么都以 0 退出；有文件无法读取时以 1 退出。\n";

Status cmd_diagnose(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::string target;
  if (!one_target(args, target, err)) return Status::Usage;
  std::vector<DropFile> files;
  size_t failed = 0;
  if (!load_all(target, files, failed, err)) return Status::Failed;
  for (const auto& line : smart_diagnose(files).lines) out << line << "\n";
  // Findings do not affect the result, as the help promises; only files that could not be read do.
  return failed ? Status::Failed : Status::Done;
}

const char* const kRepairHelp =
    "用法：lanzhoukit drops repair DIR|FILE [--save]\n"
    "一键修复：合并重复掉落（同一范围内保留最高概率；完全相同的重复行不合并）、异常概率（分母为 0 或负数、分子不大于 0）改为 1/100、\n"
    "必掉且数量≥5 的数量改为 1。加 --save 时每个文件先备份为 .bak 再写回。\n"
    "最后一行：files=N merged=N fixed=N adjusted=N\n";

Status cmd_repair(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::vector<std::string> pos;
  bool save = false;
  if (!split_args(args, pos, save, err)) return Status::Usage;
  if (pos.size() != 1) {
    return Status::Usage;
  }
  std::vector<std::string> paths;
  if (!resolve_target(pos[0], paths, err)) return Status::Failed;
  // Guards total, which the callbacks on both threads add to.
  std::mutex mu;
  RepairCounts total;
  auto change = [&](DropFile& f) {
    // The repair itself runs outside the lock, so the threads wait for each other just for the
    // addition.
    RepairCounts c = repair_file(f);
    std::lock_guard<std::mutex> lock(mu);
    total += c;
    return BulkCounts{c.total(), 0};
  };
  // Runs after the batch has ended, so it reads total without the lock. After a lock or write
  // error run_bulk returns earlier and these totals are not printed.
  return run_bulk(paths, save, change, false, out, err, [&](std::ostream& o, int64_t files) {
    // %lld needs long long, and arguments of a variadic call are not converted to it, hence the
    // casts.
    o << format("合并重复掉落：%lld 条\n修复异常概率：%lld 条\n调整必掉大数量：%lld 条\n合计修复：%lld 处问题\n",
                static_cast<long long>(total.merged), static_cast<long long>(total.fixed),
                static_cast<long long>(total.adjusted), static_cast<long long>(total.total()));
    o << "files=" << files << " merged=" << total.merged << " fixed=" << total.fixed << " adjusted=" << total.adjusted
      << "\n";
  });
}

const char* const kAnalyzeHelp =
    "用法：lanzhoukit drops analyze DIR|FILE\n"
    "输出智能分析面板的内容：经济平衡评分与通胀风险、爆率分布直方图、怪物爆率排行（前 15）、物品产出 TOP10、优化建议。\n";

Status cmd_analyze(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::string target;
  if (!one_target(args, target, err)) return Status::Usage;
  std::vector<DropFile> files;
  size_t failed = 0;
  if (!load_all(target, files, failed, err)) return Status::Failed;
  const AnalysisView v = analyze_files(files);
  out << "经济平衡评分：" << v.score << "\n" << v.risk_line << "\n" << v.stats_text << "\n\n爆率分布直方图\n";
  for (const auto& line : v.histogram) out << line << "\n";
  out << "\n怪物爆率排行榜（按期望产出）\n怪物\t类型\t掉落数\t平均概率\t期望产出\n";
  // Rows are tab-separated and need five cells, in the order of the heading printed above; the
  // item rows below need three.
  for (const auto& r : v.monsters) out << r[0] << "\t" << r[1] << "\t" << r[2] << "\t" << r[3] << "\t" << r[4] << "\n";
  out << "\n物品产出排行榜 TOP10\n物品\t档次\t期望产出\n";
  for (const auto& r : v.items) out << r[0] << "\t" << r[1] << "\t" << r[2] << "\n";
  out << "\n智能优化建议\n";
  for (const auto& a : v.advice) out << a << "\n";
  return failed ? Status::Failed : Status::Done;
}

const char* const kSchemesHelp =
    "用法：lanzhoukit drops schemes\n"
    "每行一个方案，以制表符分隔：名称、preset（内置）或 custom（自定义）、货币 终极 中档 消耗 普通 五个倍率。\n"
    "自定义方案保存在程序目录（或 LANZHOU_HOME）的 custom_schemes.json。\n";

Status cmd_schemes(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (!args.empty()) {
    return Status::Usage;
  }
  SchemeStore store;
  Result loaded = store.load();
  // Unlike cmd_scheme, this warns at once, because the list itself may lack custom schemes. What
  // the store does hold is still printed, and the result is Failed.
  if (!loaded.ok) err << "警告：" << loaded.message << "\n";
  for (const auto& e : store.list()) {
    out << e.scheme.name << "\t" << (e.custom ? "custom" : "preset");
    // The factors come out in the order of scheme.mult, which must match the column order given in
    // kSchemesHelp.
    for (double m : e.scheme.mult) out << "\t" << format_factor(m);
    out << "\n";
  }
  return loaded.ok ? Status::Done : Status::Failed;
}

}  // namespace

const Group& drops_group() {
  // Static because the scheme row of verbs keeps a view of this string, and declared first so that
  // it exists when that row is built. The work happens on the first call, not at program start.
  static const std::string scheme = scheme_help();
  // The order here is the order in the help. The scheme row has two usage lines and two summary
  // lines, which group_help pairs by position.
  static const Verb verbs[] = {
      {"stats", "stats DIR|FILE", "统计爆率文件（文件数、条目、重复、异常、空文件、经济评分）", cmd_stats, kStatsHelp},
      {"scheme", "scheme NAME DIR|FILE [--save]\nscheme NAME DIR --match 关键词 [--save]",
       "按物品档次套用预设方案 NAME\n只调整怪物名（文件名）含关键词的文件", cmd_scheme, scheme},
      {"scale", "scale MULT DIR|FILE [--save]", "所有掉落行乘以同一倍率 MULT", cmd_scale, kScaleHelp},
      {"keyword", "keyword 关键词 mult|fixed 值 DIR|FILE [--save]", "物品名含关键词的掉落：倍数调整或固定为 1/值",
       cmd_keyword, kKeywordHelp},
      {"dump", "dump FILE", "逐行输出文件的解析结果（JSON）", cmd_dump, kDumpHelp},
      {"diagnose", "diagnose DIR|FILE", "智能诊断：重复掉落、异常概率、必掉大数量", cmd_diagnose, kDiagnoseHelp},
      {"repair", "repair DIR|FILE [--save]", "一键修复：合并重复、异常概率改为 1/100、必掉大数量改为 1", cmd_repair,
       kRepairHelp},
      {"analyze", "analyze DIR|FILE", "智能分析：经济评分、概率分布、怪物与物品排行、优化建议", cmd_analyze,
       kAnalyzeHelp},
      {"schemes", "schemes", "列出内置方案与自定义方案（custom_schemes.json）", cmd_schemes, kSchemesHelp},
  };
  // Descriptions start at column 33: "repair DIR|FILE [--save]" is 26 wide with its indent and
  // gets 7 spaces, while the --match form of scheme is 41 wide and pushes its description to the
  // next line.
  static const Group group{"drops", "drops <命令> ...", "爆率文件批处理（{verbs}），无需图形界面", "<命令> [参数]", "",
                           "命令：", 33, "DIR 中只读取 .txt/.db/.ini 文件，按文件名排序。\n", verbs};
  return group;
}

int run_drops(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The last two fields, home and operator_name, stay empty, since the verbs of this group use
  // just out and err.
  Io io{std::cin, out, err, {}, {}};
  // dispatch is found through its argument: Group belongs to lzk::cli, so no using declaration is
  // needed for the call.
  return dispatch(drops_group(), args, io);
}

}  // namespace lzk
