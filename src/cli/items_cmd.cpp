/*
 * Lets the shell view and edit one operator's item database. run_items stores the directory and
 * operator name in Io, the dispatcher picks a handler, and each handler passes its work as a
 * lambda to with_db, which checks the word count and opens the database before calling it. The
 * lambdas can therefore use args[0] without a check of their own. Item names and success messages
 * go to the output stream; errors, notes and remarks that nothing changed go to the error stream,
 * so piped lists hold names only.
 */
#include "cli/items_cmd.h"

#include <iostream>
#include <ostream>

#include "base/platform.h"
#include "base/unicode_text.h"
#include "items/item_db.h"

namespace lzk {
namespace {

using cli::Group;
using cli::Io;
using cli::Status;
using cli::usage_error;
using cli::Verb;

// Prints the outcome of a save; true when it succeeded.
bool report_save(const Result& saved, std::ostream& err) {
  if (!saved.ok) {
    err << "错误：" << saved.message << "\n";
    return false;
  }
  // A successful save may still carry a message; it is shown as a note and does not alter the
  // result.
  if (!saved.message.empty()) err << "注意：" << saved.message << "\n";
  return true;
}

void list(const std::vector<std::string>& names, std::ostream& out) {
  for (const auto& n : names) out << n << "\n";
}

// Checks the number of words, opens the operator's database and hands it to
// `work`; a database the operator's name cannot name is refused.
template <class Work>
Status with_db(const std::vector<std::string>& args, size_t words, std::string_view verb, Io& io, Work work) {
  // Checked before the database is opened. The message knows only two cases, no argument or
  // exactly one, so words should be 0 or 1 unless the text is extended.
  if (args.size() != words) {
    return usage_error(io, std::string(verb) + (words == 0 ? " 不需要参数" : " 需要且只需要一个参数"));
  }
  // The database lives in this frame, so work must finish with the reference before it returns.
  ItemDB db(platform::path_from_utf8(io.home), io.operator_name);
  if (!db.refused().empty()) {
    io.err << "错误：" << db.refused() << "\n";
    return Status::Failed;
  }
  // A load note is informational: it is printed and the command carries on.
  if (!db.load_note().empty()) io.err << "注意：" << db.load_note() << "\n";
  return work(db);
}

Status cmd_list(const std::vector<std::string>& args, Io& io) {
  return with_db(args, 0, "list", io, [&](ItemDB& db) {
    list(db.items(), io.out);
    return Status::Done;
  });
}

Status cmd_search(const std::vector<std::string>& args, Io& io) {
  return with_db(args, 1, "search", io, [&](ItemDB& db) {
    list(db.search(args[0]), io.out);
    return Status::Done;
  });
}

Status cmd_add(const std::vector<std::string>& args, Io& io) {
  return with_db(args, 1, "add", io, [&](ItemDB& db) {
    // trim serves only this blank test, so a name of spaces is refused here; add receives the
    // argument as typed.
    if (trim(args[0]).empty()) {
      io.err << "错误：物品名称不能为空\n";
      return Status::Failed;
    }
    ItemChange c = db.add(args[0]);
    // Unchanged has two meanings, and this order separates them: with a failed save it is an
    // error, with an ok save the name was already there and the command still succeeds. Testing
    // changed alone first would report a failure as a duplicate.
    if (!c.changed && !c.saved.ok) {
      io.err << "错误：" << c.saved.message << "\n";
      return Status::Failed;
    }
    if (!c.changed) {
      io.err << "物品已存在，未改动：" << args[0] << "\n";
      return Status::Done;
    }
    // Here the list did change, but the command counts as done only if the save succeeded too.
    if (!report_save(c.saved, io.err)) return Status::Failed;
    io.out << "已添加：" << args[0] << "（共 " << db.items().size() << " 个物品）\n";
    return Status::Done;
  });
}

Status cmd_remove(const std::vector<std::string>& args, Io& io) {
  return with_db(args, 1, "remove", io, [&](ItemDB& db) {
    ItemChange c = db.remove(args[0]);
    // Same split as in cmd_add: unchanged with a failed save is an error, while unchanged with an
    // ok save means the name was not found and returns Done.
    if (!c.changed && !c.saved.ok) {
      io.err << "错误：" << c.saved.message << "\n";
      return Status::Failed;
    }
    if (!c.changed) {
      io.err << "物品库中没有：" << args[0] << "\n";
      return Status::Done;
    }
    if (!report_save(c.saved, io.err)) return Status::Failed;
    io.out << "已删除：" << args[0] << "（共 " << db.items().size() << " 个物品）\n";
    return Status::Done;
  });
}

Status cmd_reset(const std::vector<std::string>& args, Io& io) {
  return with_db(args, 0, "reset", io, [&](ItemDB& db) {
    // The count below is read after the reset, so it describes the restored list.
    if (!report_save(db.reset(), io.err)) return Status::Failed;
    io.out << "已恢复为内置默认物品列表（共 " << db.items().size() << " 个物品）\n";
    return Status::Done;
  });
}

// Shared ending for import and scan: the message is printed either way, and r.ok decides both the
// stream and the status.
Status show(const Result& r, Io& io) {
  if (!r.ok) {
    io.err << "错误：" << r.message << "\n";
    return Status::Failed;
  }
  io.out << r.message << "\n";
  return Status::Done;
}

Status cmd_import(const std::vector<std::string>& args, Io& io) {
  return with_db(args, 1, "import", io, [&](ItemDB& db) { return show(db.import_from_txt(platform::path_from_utf8(args[0])).outcome, io); });
}

Status cmd_scan(const std::vector<std::string>& args, Io& io) {
  return with_db(args, 1, "scan", io, [&](ItemDB& db) { return show(db.scan_from_monitems(platform::path_from_utf8(args[0])).outcome, io); });
}

}  // namespace

const Group& items_group() {
  // Static, because the group returned by reference refers to this table after the function ends.
  static const Verb verbs[] = {
      {"list", "list", "列出全部物品，每行一个", cmd_list},
      {"add", "add 名称", "添加一个物品", cmd_add},
      {"remove", "remove 名称", "删除一个物品", cmd_remove},
      {"import", "import 文件", "从文本文件导入（每行一个名称，可带序号、数量、#或;注释；GBK、UTF-8 均可）", cmd_import},
      {"scan", "scan 目录", "扫描爆率文件目录（含子目录的 .txt、.txt.bak、.txt2），提取出现过的物品名", cmd_scan},
      {"search", "search 关键字", "列出名称中含关键字的物品（不分大小写）", cmd_search},
      {"reset", "reset", "恢复为内置的默认物品列表", cmd_reset},
  };
  static const Group group{"items",
                           "items <命令> ...",
                           "当前操作员的物品库（{verbs}）",
                           "<命令> [参数]",
                           "操作当前操作员的物品库（程序目录下的 items_<操作员>.json；没有时先读共享的 items.json，再用内置列表）。\n",
                           "命令：",
                           18,
                           "",
                           verbs};
  return group;
}

int run_items(const std::vector<std::string>& args, const std::string& dir, const std::string& operator_name,
              std::ostream& out, std::ostream& err) {
  // The handlers see the directory and operator name only through Io, where with_db reads them to
  // open the database.
  Io io{std::cin, out, err, dir, operator_name};
  return dispatch(items_group(), args, io);
}

}  // namespace lzk
