#include "cli/items_cmd.h"

#include <ostream>

#include "items/item_db.h"

namespace lzk {
namespace {

constexpr int kOk = 0;
constexpr int kNothing = 1;
constexpr int kFailed = 2;

const char* const kUsage =
    "用法：lanzhoukit items <命令> [参数]\n"
    "\n"
    "操作当前操作员的物品库（程序目录下的 items_<操作员>.json；没有时先读共享的 items.json，再用内置列表）。\n"
    "\n"
    "命令：\n"
    "  list            列出全部物品，每行一个\n"
    "  add 名称        添加一个物品\n"
    "  remove 名称     删除一个物品\n"
    "  import 文件     从文本文件导入（每行一个名称，可带序号、数量、#或;注释；GBK、UTF-8 均可）\n"
    "  scan 目录       扫描爆率文件目录（含子目录的 .txt、.txt.bak、.txt2），提取出现过的物品名\n"
    "  search 关键字   列出名称中含关键字的物品（不分大小写）\n"
    "  reset           恢复为内置的默认物品列表\n"
    "\n"
    "退出码：0 成功；1 物品已存在或不存在，未改动；2 用法错误或文件无法读写。\n";

int usage_error(std::ostream& err, const std::string& msg) {
  err << "错误：" << msg << "\n\n" << kUsage;
  return kFailed;
}

// Prints the outcome of a save; true when it succeeded.
bool report_save(const Result& saved, std::ostream& err) {
  if (!saved.ok) {
    err << "错误：" << saved.message << "\n";
    return false;
  }
  if (!saved.message.empty()) err << "注意：" << saved.message << "\n";
  return true;
}

void list(const std::vector<std::string>& names, std::ostream& out) {
  for (const auto& n : names) out << n << "\n";
}

}  // namespace

int run_items(const std::vector<std::string>& args, const std::string& dir, const std::string& operator_name,
              std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return kFailed;
  }
  const std::string& cmd = args[0];
  if (cmd == "--help" || cmd == "-h") {
    out << kUsage;
    return kOk;
  }
  const size_t want = (cmd == "list" || cmd == "reset") ? 1 : 2;
  static const char* const kCommands[] = {"list", "add", "remove", "import", "scan", "search", "reset"};
  bool known = false;
  for (const char* c : kCommands) known = known || cmd == c;
  if (!known) return usage_error(err, "未知命令 " + cmd);
  if (args.size() != want) {
    return usage_error(err, cmd + (want == 1 ? " 不需要参数" : " 需要且只需要一个参数"));
  }
  ItemDB db(dir, operator_name);
  if (!db.refused().empty()) {
    err << "错误：" << db.refused() << "\n";
    return kFailed;
  }
  if (!db.load_note().empty()) err << "注意：" << db.load_note() << "\n";
  if (cmd == "list") {
    list(db.items(), out);
    return kOk;
  }
  if (cmd == "search") {
    list(db.search(args[1]), out);
    return kOk;
  }
  if (cmd == "add" || cmd == "remove") {
    ItemChange c = cmd == "add" ? db.add(args[1]) : db.remove(args[1]);
    if (!c.changed) {
      err << (cmd == "add" ? "物品已存在或名称为空，未改动：" : "物品库中没有：") << args[1] << "\n";
      return kNothing;
    }
    if (!report_save(c.saved, err)) return kFailed;
    out << (cmd == "add" ? "已添加：" : "已删除：") << args[1] << "（共 " << db.items().size() << " 个物品）\n";
    return kOk;
  }
  if (cmd == "reset") {
    if (!report_save(db.reset(), err)) return kFailed;
    out << "已恢复为内置默认物品列表（共 " << db.items().size() << " 个物品）\n";
    return kOk;
  }
  Result r = cmd == "import" ? db.import_from_txt(args[1]).outcome : db.scan_from_monitems(args[1]).outcome;
  if (!r.ok) {
    err << "错误：" << r.message << "\n";
    return kFailed;
  }
  out << r.message << "\n";
  return kOk;
}

}  // namespace lzk
