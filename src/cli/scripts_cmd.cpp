/*
 * Offers the script tools on the command line: checking, formatting, generating from templates,
 * descriptions or JSON requests, and browsing the script library. The dispatcher selects a
 * handler, which parses its own words, calls the matching function of the scripts or items modules
 * and prints the result. Generated text goes to the output stream and diagnostics to the error
 * stream, so output can be redirected to a file. Handlers keep no state between calls; bad
 * arguments end in a usage error and failed work in Failed.
 */
#include "cli/scripts_cmd.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <ostream>

#include "base/json_store.h"
#include "base/platform.h"
#include "base/text_io.h"
#include "base/unicode_text.h"
#include "items/equipment_request.h"
#include "scripts/script_file.h"
#include "scripts/script_lang.h"
#include "scripts/script_library.h"
#include "scripts/script_matcher.h"
#include "scripts/script_templates.h"

namespace lzk {
namespace {

using cli::Group;
using cli::Io;
using cli::Status;
using cli::usage_error;
using cli::Verb;

// Checks every file even after one cannot be read, so a bad path does not hide findings in the
// rest. For example, an unreadable first file and a second with only warnings prints both results
// and returns Failed; warnings alone return Done.
Status cmd_check(const std::vector<std::string>& files, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (files.empty()) return usage_error(io, "check 需要至少一个脚本文件");
  bool errors = false;
  bool unreadable = false;
  for (const auto& file : files) {
    DecodedText text;
    try {
      text = read_user_text(platform::path_from_utf8(file));
    } catch (const std::exception& e) {
      err << "错误：无法读取 " << file << "：" << e.what() << "\n";
      unreadable = true;
      continue;
    }
    for (const auto& issue : check_script_syntax(text.text)) {
      out << file << ":" << issue.line << ": " << issue.kind << ": " << issue.description << "\n";
      // Only issues of kind ISSUE_ERROR set the flag, and once set it stays set for the remaining
      // files.
      errors = errors || issue.kind == ISSUE_ERROR;
    }
  }
  return unreadable || errors ? Status::Failed : Status::Done;
}

Status cmd_format(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::vector<std::string> files;
  bool write = false;
  // The option may stand before or after the file name. A lone "-" is taken as a file name,
  // because only longer words starting with a dash count as options.
  for (const auto& a : args) {
    if (a == "--write") {
      write = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error(io, "未知选项 " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1) return usage_error(io, "format 需要且只需要一个脚本文件");
  const std::string& file = files[0];
  // With --write the whole job, reading included, is left to format_script_file, and only its
  // message is printed. Without it the file is not modified and the formatted text goes to out.
  if (write) {
    const Result r = format_script_file(platform::path_from_utf8(file)).outcome;
    if (!r.ok) {
      err << "错误：" << r.message << "\n";
      return Status::Failed;
    }
    out << r.message << "\n";
    return Status::Done;
  }
  std::string bytes;
  try {
    // Read as raw bytes, not decoded text, because format_script_bytes takes the file's original
    // bytes.
    bytes = read_bytes(platform::path_from_utf8(file));
  } catch (const std::exception& e) {
    err << "错误：无法读取 " << file << "：" << e.what() << "\n";
    return Status::Failed;
  }
  FormattedScript f = format_script_bytes(bytes);
  if (!f.ok) {
    err << "错误：" << file << "：" << f.msg << "\n";
    return Status::Failed;
  }
  // Printed exactly as formatted, with no extra newline, unlike the generated scripts below.
  out << f.text;
  return Status::Done;
}

Status cmd_templates(const std::vector<std::string>& args, Io& io) {
  if (!args.empty()) return usage_error(io, "templates 不需要参数");
  std::ostream& out = io.out;
  for (size_t i = 0; i < SCRIPT_TEMPLATES.size(); ++i) {
    const auto& t = SCRIPT_TEMPLATES[i];
    // The index printed first is the number that lookup_template accepts, so both must keep using
    // the position in SCRIPT_TEMPLATES.
    out << i << "\t" << t.category << "\t" << t.name << "\t" << t.desc << "\n";
  }
  return Status::Done;
}

// Resolves a template by index or name. A word of one to nine digits is an index: "12" gives entry
// 12, or nullptr if the list is shorter, without trying it as a name. Everything else, including a
// ten-digit number, is looked up as a name.
const ScriptTemplate* lookup_template(const std::string& ref) {
  // The length limit keeps the value at 999999999 or less, which fits even a 32-bit unsigned long,
  // so std::stoul below cannot throw.
  bool digits = !ref.empty() && ref.size() < 10;
  for (char c : ref) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    size_t index = std::stoul(ref);
    return index < SCRIPT_TEMPLATES.size() ? &SCRIPT_TEMPLATES[index] : nullptr;
  }
  return find_template(ref);
}

// Builds the key list for the unknown-parameter message, each key followed by its label in
// brackets; a template without parameters gives an empty string.
std::string param_keys(const ScriptTemplate& t) {
  std::string keys;
  for (const auto& p : t.params) keys += (keys.empty() ? "" : "、") + p.key + "（" + p.label + "）";
  return keys;
}

Status cmd_template(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (args.empty()) return usage_error(io, "template 需要模板序号或名称");
  const ScriptTemplate* tpl = lookup_template(args[0]);
  if (!tpl) {
    err << "错误：模板不存在：" << args[0] << "（用 lanzhoukit scripts templates 查看全部模板）\n";
    return Status::Failed;
  }
  ScriptParams given;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& kv = args[i];
    // Splits at the first '=', so "a=b=c" sets a to "b=c" and "a=" sets a to an empty value, while
    // "=x" is refused for lack of a key.
    size_t eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) {
      return usage_error(io, "参数格式应为 键=值：" + kv);
    }
    std::string key = kv.substr(0, eq);
    bool known = false;
    // Keys are checked against the chosen template, so a mistyped one is reported with the valid
    // choices instead of being passed on to the generator.
    for (const auto& p : tpl->params) known = known || p.key == key;
    if (!known) {
      return usage_error(io, "模板「" + tpl->name + "」没有参数 " + key + "；可用参数：" + param_keys(*tpl));
    }
    // Giving the same key twice keeps the last value.
    given[key] = kv.substr(eq + 1);
  }
  out << generate_template(*tpl, given) << "\n";
  return Status::Done;
}

Status cmd_smart(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::string desc;
  // Joins the words with single spaces, so a description works with or without quotes.
  for (const auto& a : args) desc += (desc.empty() ? "" : " ") + a;
  DescScript result = generate_script_from_desc(desc);
  // Printed before the result is tested, so the note appears whether or not a script was produced,
  // and on err so that it stays out of redirected output.
  err << result.note << "\n";
  // Without a script, a blank description counts as wrong usage, while one that has text but gave
  // no script is a failure.
  if (!result.script) return trim(desc).empty() ? Status::Usage : Status::Failed;
  out << *result.script << "\n";
  return Status::Done;
}

Status cmd_library(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  // "show" is a subcommand only as the first word; after an option it is read as the search
  // keyword.
  if (!args.empty() && args[0] == "show") {
    if (args.size() != 2) return usage_error(io, "library show 需要且只需要一个脚本名称");
    const ScriptRecord* rec = find_script(args[1]);
    if (!rec) {
      err << "错误：脚本大全中没有「" << args[1] << "」（用 lanzhoukit scripts library 查看全部脚本）\n";
      return Status::Failed;
    }
    out << rec->content << "\n";
    return Status::Done;
  }
  // LIBRARY_ALL is the unfiltered default for both options, and it is also accepted when typed as
  // a value.
  std::string type(LIBRARY_ALL), engine(LIBRARY_ALL), word;
  bool have_word = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--type" || a == "--engine") {
      // The bounds test must come before ++i, which consumes the next word as the value. That word
      // is taken as it is, even if it begins with dashes.
      if (i + 1 >= args.size()) return usage_error(io, a + " 需要一个值");
      (a == "--type" ? type : engine) = args[++i];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return usage_error(io, "未知选项 " + a);
    } else if (have_word) {
      return usage_error(io, "library 只接受一个关键词（含空格的关键词请加引号）");
    } else {
      word = a;
      have_word = true;
    }
  }
  // Filter values must match a listed choice exactly, so a typing mistake gives an error naming
  // the choices rather than an empty list.
  auto known = [](const std::string& v, const std::vector<std::string>& all) {
    return v == LIBRARY_ALL || std::find(all.begin(), all.end(), v) != all.end();
  };
  if (!known(type, get_types())) {
    err << "错误：没有这个类型：" << type << "（可选：" << join_list(get_types()) << "）\n";
    return Status::Failed;
  }
  if (!known(engine, engine_choices())) {
    err << "错误：没有这个引擎：" << engine << "（可选：" << join_list(engine_choices()) << "）\n";
    return Status::Failed;
  }
  // The arguments run keyword, engine, type. All three are strings, so the compiler would not
  // notice a swap.
  for (const ScriptRecord* r : list_scripts(word, engine, type)) {
    out << r->name << "\t" << r->type << "\t" << r->engine << "\n";
  }
  return Status::Done;
}

Status cmd_equipment(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (args.size() != 1) return usage_error(io, "equipment 需要且只需要一个请求文件（JSON）");
  // A missing file and an unreadable one are told apart by state; req.data is used only after both
  // have been ruled out.
  JsonRead req = read_json(platform::path_from_utf8(args[0]));
  if (req.state == JsonState::Missing) {
    err << "错误：文件不存在：" << args[0] << "\n";
    return Status::Failed;
  }
  if (req.state == JsonState::Unreadable) {
    err << "错误：无法读取请求文件 " << args[0] << "：" << req.reason << "\n";
    return Status::Failed;
  }
  // The generator judges the request's content itself; its message is printed with the file name
  // in front.
  EquipmentScript s = generate_equipment_request(req.data);
  if (!s.ok) {
    err << "错误：" << args[0] << "：" << s.msg << "\n";
    return Status::Failed;
  }
  out << s.script << "\n";
  return Status::Done;
}

}  // namespace

const Group& scripts_group() {
  // Static so the returned group stays valid. The library entry has two usage lines and two help
  // lines in the same order; keep them paired when editing.
  static const Verb verbs[] = {
      {"check", "check FILE...", "检查脚本结构，输出 文件:行号: 错误|警告: 说明；有错误时退出码为 1", cmd_check},
      {"format", "format FILE [--write]",
       "输出格式化后的脚本；加 --write 时先备份为 .bak，再按原编码写回\n"
       "（GBK、UTF-8 及其 BOM、GB18030 保持不变；行尾全为 LF 的文件写 LF，\n"
       "其余写 CRLF）；无法按原字节安全写回时拒绝并以退出码 1 结束",
       cmd_format},
      {"templates", "templates", "列出全部模板：序号、分类、名称、说明（以制表符分隔）", cmd_templates},
      {"template", "template 序号|名称 [键=值 ...]", "按模板生成脚本（UTF-8，LF），未给出的参数用默认值", cmd_template},
      {"smart", "smart \"描述\"", "按描述匹配模板生成脚本；匹配说明输出到标准错误", cmd_smart, {}, true},
      {"library", "library [--type 类型] [--engine 引擎] [关键词]\nlibrary show 名称",
       "列出脚本大全中的脚本：名称、类型、引擎（以制表符分隔）；关键词在名称、说明、引擎和类型中查找，不区分大小写\n"
       "输出脚本大全中这个脚本的内容（UTF-8，LF）",
       cmd_library},
      {"equipment", "equipment FILE.json",
       "按请求文件生成装备脚本（回收、自动回收、合成），格式同网页版装备接口：\n"
       "{\"kind\": \"recycle\"|\"auto\"|\"compose\", \"npc\": \"名称\", \"items\": [[...], ...]}，\n"
       "auto 还可带 quality（默认 稀有）、reward（GOLD/CREDITPOINT/DIAMOND）、enabled；\n"
       "items 每行的值依次为：\n"
       "  recycle  装备名, 金币, 元宝, 金刚石, 声望, 经验, 额外物品, 数量\n"
       "  auto     装备名, 金币, 元宝, 金刚石, 声望, 经验[, 额外物品, 数量, 自动回收 1|0]\n"
       "  compose  目标装备, \"材料x数量,...\", 金币, 元宝, 金刚石, 成功率, 等级, 职业[, \"额外奖励x数量,...\"]",
       cmd_equipment},
  };
  static const Group group{"scripts",
                           "scripts <命令> ...",
                           "NPC脚本检查、格式化、模板与装备脚本生成、脚本大全（{verbs}）",
                           "<命令> [参数]",
                           "",
                           "命令：",
                           34,
                           "",
                           verbs};
  return group;
}

int run_scripts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Home and operator name are left empty, since these handlers use only the streams and their
  // arguments.
  Io io{std::cin, out, err, {}, {}};
  return dispatch(scripts_group(), args, io);
}

}  // namespace lzk
