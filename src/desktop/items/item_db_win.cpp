/*
 * Shows the item database as a searchable list and lets the user import, scan, add, delete or
 * reset names. An editing action first changes the database, then notify() redraws this window and
 * runs the owner's callback, and only after that is the outcome shown in a dialog. The database is
 * held by reference and shared with whoever opened the window, so edits apply directly and there
 * is no separate step to accept them.
 */
#include "desktop/items/item_db_win.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "base/platform.h"
#include "ui/dialogs.h"
#include "items/item_db.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::q;

// `db` must outlive the dialog. `on_change` may be empty; notify() checks for that.
ItemDBWin::ItemDBWin(QWidget* parent, Dialogs& dialogs, ItemDB& db, std::function<void()> on_change)
    : QDialog(parent), dialogs_(dialogs), db_(db), on_change_(std::move(on_change)) {
  parts::prepare(this, "物品数据库管理", 760, 620, true);
  setMinimumSize(680, 520);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 12);
  root->setSpacing(8);

  auto* header = new QWidget(this);
  header->setFixedHeight(44);
  paint_panel(header, q(C_PANEL));
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(14, 0, 14, 0);
  hl->addWidget(make_label("◆ 物品数据库", header, 13, true, text_on(C_ACCENT, C_PANEL, 3.0)));
  hl->addSpacing(12);
  count_ = make_label("", header, 10, false, text_on(C_TEXT2, C_PANEL));
  hl->addWidget(count_);
  hl->addStretch();
  hl->addWidget(make_label(q(platform::path_to_utf8(db_.path().filename())), header, 9, false, text_on(C_TEXT3, C_PANEL)));
  root->addWidget(header);

  auto pad = [](QLayout* l) { l->setContentsMargins(14, 0, 14, 0); };
  // A file that is there but could not be read is said, not hidden.
  note_ = make_label(q(db_.load_note()), this, 9, true, text_on(C_DANGER, C_BG));
  note_->setWordWrap(true);
  note_->setContentsMargins(14, 0, 14, 0);
  // A hidden label takes no space in the layout, so no gap is left when there is nothing to
  // report.
  note_->setVisible(!db_.load_note().empty());
  root->addWidget(note_);

  auto* search_row = new QHBoxLayout();
  pad(search_row);
  search_row->addWidget(make_label("搜索：", this, 9, false, q(C_TEXT)));
  search_ = parts::entry(this, "", 0);
  search_row->addWidget(search_, 1);
  root->addLayout(search_row);

  list_ = new QListWidget(this);
  list_->setFont(ui_font(10));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* list_row = new QHBoxLayout();
  pad(list_row);
  list_row->addWidget(list_);
  root->addLayout(list_row, 1);

  auto* buttons = new QHBoxLayout();
  pad(buttons);
  // Runs only while the constructor does, which is why capturing the local layout by reference
  // works.
  auto add = [&](const QString& text, const std::string& bg, const std::string& hover, void (ItemDBWin::*action)()) {
    auto* b = parts::button(this, text, q(bg), q(hover));
    connect(b, &QPushButton::clicked, this, action);
    buttons->addWidget(b);
  };
  add("导入物品库文本", C_INFO, C_INFO_H, &ItemDBWin::import_text);
  add("扫描爆率文件目录", C_PURPLE, C_PURPLE_H, &ItemDBWin::scan_folder);
  add("添加物品", C_SUCCESS, C_SUCCESS_H, &ItemDBWin::add_item);
  add("删除选中", C_DANGER, C_DANGER_H, &ItemDBWin::delete_selected);
  add("恢复默认", C_ACCENT, C_ACCENT_H, &ItemDBWin::reset_defaults);
  buttons->addStretch();
  root->addLayout(buttons);

  auto* help = new QGroupBox("使用说明", this);
  auto* gl = new QVBoxLayout(help);
  for (const char* line :
       {"· 不同传奇版本物品不同，请先导入你自己的物品数据库（文本文件，每行一个物品名）",
        "· 也可以选择爆率文件目录(MonItems)，程序会自动扫描提取所有出现过的物品名",
        "· 物品库保存在 items.json，导入一次永久生效，回收/合成界面的下拉框全部按此显示",
        "· 支持格式：每行一个名字，可带序号(1. 裁决之杖)、数量(裁决之杖 5 / 裁决之杖x5)、注释(#/;开头)"}) {
    auto* l = make_label(line, help, 9, false, text_on(C_TEXT2, C_BG));
    l->setWordWrap(true);
    gl->addWidget(l);
  }
  auto* help_row = new QHBoxLayout();
  pad(help_row);
  help_row->addWidget(help);
  root->addLayout(help_row);

  auto* done_row = new QHBoxLayout();
  pad(done_row);
  done_row->addStretch();
  auto* done = parts::button(this, "完成并刷新界面", q(C_SUCCESS), q(C_SUCCESS_H));
  connect(done, &QPushButton::clicked, this, &ItemDBWin::finish);
  done_row->addWidget(done);
  root->addLayout(done_row);

  // Filters anew on each change of the search text. The first refresh() comes last because it
  // touches the list, the count, the note and the search box, which must all exist.
  connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
  refresh();
}

// Rebuilding the list drops its selection and deletes its items, so no item pointer may be kept
// across this call.
void ItemDBWin::refresh() {
  list_->clear();
  for (const auto& n : db_.search(search_->text().toStdString())) list_->addItem(q(n));
  // Counts the whole database, not the matches: with 200 names and 3 hits the label still says
  // 200.
  count_->setText(QString("共 %1 个物品").arg(db_.items().size()));
  // Read again each time, so the note follows the database if an action changes it.
  note_->setText(q(db_.load_note()));
  note_->setVisible(!db_.load_note().empty());
}

// Own list first, then the owner's. The catch keeps a throwing callback from skipping the result
// message that callers show next, and from escaping into Qt's event loop.
void ItemDBWin::notify() {
  refresh();
  if (!on_change_) return;
  try {
    on_change_();
  } catch (...) {
    // The caller's refresh is its own business: the database is saved either way.
  }
}

// A failure is shown as an error, a success with a message as information, and a success without
// one stays silent. The return value tells whether the save worked.
bool ItemDBWin::show_save(const Result& saved) {
  if (!saved.ok) {
    dialogs_.error(this, "保存失败", q(saved.message));
    return false;
  }
  if (!saved.message.empty()) dialogs_.info(this, "提示", q(saved.message));
  return true;
}

void ItemDBWin::import_text() {
  const QString path = dialogs_.choose_file(this, "选择物品库文本文件", {"文本文件 (*.txt)", "所有文件 (*)"});
  // An empty path means the user picked nothing; the database is left alone.
  if (path.isEmpty()) return;
  ImportCounts c = db_.import_from_txt(path.toStdString());
  // Comes before the outcome is examined, so after a failure too the list shows what the database
  // now holds.
  notify();
  if (!c.outcome.ok) {
    // save_failed only chooses the title, telling a failed save from a failed import.
    dialogs_.error(this, c.save_failed ? "保存失败" : "导入失败", q(c.outcome.message));
    return;
  }
  dialogs_.info(this, "导入成功", q(c.outcome.message));
}

void ItemDBWin::scan_folder() {
  const QString dir = dialogs_.choose_dir(this, "选择爆率文件目录(MonItems)", QString());
  if (dir.isEmpty()) return;
  ScanCounts c = db_.scan_from_monitems(dir.toStdString());
  // Same order as in import_text(): redraw first, then report.
  notify();
  if (!c.outcome.ok) {
    dialogs_.error(this, c.save_failed ? "保存失败" : "扫描失败", q(c.outcome.message));
    return;
  }
  dialogs_.info(this, "扫描完成", q(c.outcome.message));
}

void ItemDBWin::add_item() {
  std::optional<QString> name = dialogs_.ask_text(this, "添加物品", "请输入物品名称：");
  // Cancelling and entering only blanks both end without a message. The trimmed text serves this
  // test alone; the name is passed on as typed.
  if (!name || name->trimmed().isEmpty()) return;
  ItemChange c = db_.add(name->toStdString());
  notify();
  // When the database reports no change there is no save result to show, and the action ends
  // silently.
  if (c.changed) show_save(c.saved);
}

void ItemDBWin::delete_selected() {
  QListWidgetItem* item = list_->currentItem();
  // A list can have a current item that is not selected, so both are checked before anything is
  // deleted.
  if (!item || !item->isSelected()) {
    dialogs_.warn(this, "提示", "请先选择要删除的物品");
    return;
  }
  // Copied now, because notify() deletes the list item.
  const QString name = item->text();
  if (!dialogs_.ask(this, "确认", "确定从物品库删除「" + name + "」？")) return;
  ItemChange c = db_.remove(name.toStdString());
  notify();
  if (c.changed) show_save(c.saved);
}

void ItemDBWin::reset_defaults() {
  if (!dialogs_.ask(this, "确认", "恢复为内置默认物品列表？（自定义物品将丢失）")) return;
  Result saved = db_.reset();
  notify();
  // Unlike adding and deleting, a reset reports its save result without testing for a change.
  show_save(saved);
}

void ItemDBWin::finish() {
  // Runs the owner's callback once more before closing, even if nothing was edited.
  notify();
  close();
}

}  // namespace lzk
