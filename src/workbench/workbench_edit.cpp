// Row editing and bulk changes of the main window. The arithmetic and the
// choice of target lines live in drop_ops; this file reads the widgets,
// calls it and shows the outcome.
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>
#include <set>

#include "app/theme.h"
#include "app/ui_text.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/hover_button.h"
#include "app/widgets/window_util.h"
#include "core/drop_stats.h"
#include "workbench/drop_dialogs.h"
#include "core/drop_ops.h"
#include "workbench/workbench.h"
#include "workbench/factor_spin_box.h"
#include "workbench/workbench_models.h"

namespace lzk {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Each denominator becomes one "1/N" action in the row menu, in this order, and the same number is
// handed to _quick_prob.
const int kQuickDens[] = {10, 50, 100, 500, 1000, 5000, 10000};

// Releasing a key in the item entry refreshes the suggestions.
class KeyReleaseFilter : public QObject {
 public:
  KeyReleaseFilter(QObject* parent, std::function<void()> on_release) : QObject(parent), on_(std::move(on_release)) {}
  // Acts on release because the entry has taken the character by then, so on_ reads the new text.
  // The base class returns false, which lets the event go on to the entry; returning true would
  // swallow it.
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease) on_();
    return QObject::eventFilter(obj, e);
  }

 private:
  std::function<void()> on_;
};

}  // namespace

// Puts the entries and buttons in one row and the suggestion list under it, hidden until
// _update_suggest finds names. The row menu is built here as well, since its edit action fills the
// entries made in this method.
QWidget* Workbench::build_edit_row(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* outer = new QVBoxLayout(box);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);
  auto* row = new QWidget(box);
  paint_panel(row, q(C_PANEL));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(8, 4, 8, 4);
  // The width is counted in digits of the entry's own font plus a fixed 14 pixels: for 7
  // characters and a digit 6 pixels wide, 7 × 6 + 14 = 56. The font therefore has to be set before
  // the width is measured.
  auto entry = [&](int chars) {
    auto* e = new QLineEdit(row);
    e->setFont(ui_font(9));
    e->setFixedWidth(e->fontMetrics().horizontalAdvance("0") * chars + 14);
    e->setStyleSheet(QString("QLineEdit { background-color: %1; color: %2; }").arg(q(C_CARD), q(C_TEXT)));
    return e;
  };
  l->addWidget(make_label(q(T("edit_label")), row, 9, false, q(C_TEXT2)));
  edit_item_ = entry(16);
  l->addWidget(edit_item_);
  l->addWidget(make_label(q(T("edit_prob")), row, 9, false, q(C_TEXT2)));
  edit_den_ = entry(7);
  l->addWidget(edit_den_);
  l->addWidget(make_label(q(T("edit_count")), row, 9, false, q(C_TEXT2)));
  edit_count_ = entry(6);
  l->addWidget(edit_count_);
  auto button = [&](const std::string& key, const std::string& bg, const std::string& hover, void (Workbench::*f)()) {
    HoverButtonOptions o;
    o.bg = q(bg);
    o.hover_bg = q(hover);
    auto* b = new HoverButton(q(T(key)), row, o);
    // Both captures are by value, because the click comes after the parameters of this lambda are
    // gone.
    connect(b, &QPushButton::clicked, this, [this, f] { (this->*f)(); });
    l->addWidget(b);
  };
  button("btn_apply_edit", C_SUCCESS, C_SUCCESS_H, &Workbench::apply_edit);
  button("btn_delete_sel", C_DANGER, C_DANGER_H, &Workbench::delete_selected);
  button("btn_add_drop", C_CYAN, C_CYAN_H, &Workbench::add_drop);
  l->addStretch();
  outer->addWidget(row);

  suggest_ = new QListWidget(box);
  suggest_->setFont(ui_font(9));
  suggest_->setStyleSheet(QString("QListWidget { background-color: %1; color: %2; }"
                                  "QListWidget::item:selected { background-color: #1E3A5F; color: #FFFFFF; }")
                              .arg(q(C_CARD), q(C_TEXT)));
  // Room for about four names; a longer list scrolls instead of pushing the layout about.
  suggest_->setFixedHeight(suggest_->fontMetrics().lineSpacing() * 4 + 14);
  suggest_->hide();
  connect(suggest_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { _pick_suggest(it->text()); });
  connect(suggest_, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) { _pick_suggest(it->text()); });
  outer->addWidget(suggest_);
  // The filter is a child of the entry it watches, so Qt deletes the two together.
  edit_item_->installEventFilter(new KeyReleaseFilter(edit_item_, [this] { _update_suggest(); }));
  build_row_menu();
  return box;
}

void Workbench::build_row_menu() {
  // row_menu_ must be null or point to a live menu here; deleting null does nothing.
  delete row_menu_;  // a rebuild makes a fresh one
  row_menu_ = new QMenu(this);
  row_menu_->setFont(ui_font(9));
  row_menu_->setStyleSheet(QString("QMenu { background-color: %1; color: %2; }"
                                   "QMenu::item:selected { background-color: %3; color: #000000; }")
                               .arg(q(C_CARD), q(C_TEXT), q(C_ACCENT)));
  QMenu* quick = row_menu_->addMenu("快速设置概率");
  for (int den : kQuickDens) {
    // den is copied into the action, so each entry keeps its own number after the loop has moved
    // on.
    quick->addAction(QString("1/%1").arg(den), this, [this, den] { _quick_prob(den); });
  }
  row_menu_->addSeparator();
  row_menu_->addAction("编辑选中行", this, [this] { edit_selected(); });
  row_menu_->addAction("复制选中行", this, [this] { _duplicate_selected(); });
  row_menu_->addAction("删除选中行", this, [this] { delete_selected(); });
  row_menu_->addSeparator();
  row_menu_->addAction("撤销 (Ctrl+Z)", this, [this] { undo_last(); });
}

// Returns row numbers of the table, ascending and without repeats, because they pass through a
// set. Rows past the model's present count are dropped, so callers may index the model with the
// result.
std::vector<int> Workbench::selected_rows() const {
  std::set<int> rows;
  const int visible = table_model_->rowCount();
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) {
    if (i.row() >= 0 && i.row() < visible) rows.insert(i.row());
  }
  return {rows.begin(), rows.end()};
}

// Turns the selected table rows into pointers into the current file's lines. The result is empty
// when no file is current or when the table still shows another file, so a row number is never
// applied to the wrong file. The pointers hold only until lines are added to or removed from the
// file. The null test comes first because state_.current is dereferenced right after it.
std::vector<DropLine*> Workbench::selected_lines() {
  std::vector<DropLine*> out;
  DropFile* f = state_.current_file();
  if (!f || table_model_->file() != *state_.current) return out;
  for (int r : selected_rows()) {
    // Only through the current model: a stale one yields no line.
    if (table_model_->line(static_cast<size_t>(r))) out.push_back(&f->lines[table_model_->rows()[static_cast<size_t>(r)]]);
  }
  return out;
}

// Replaces the selection with the given rows in a single step. Row numbers outside the table are
// skipped, and an empty list clears the selection. Each range spans all columns, since
// selectedRows(), which selected_rows relies on, reports only rows selected across their full
// width.
void Workbench::select_rows(const std::vector<int>& rows) {
  QItemSelection sel;
  for (int r : rows) {
    if (r >= 0 && r < table_model_->rowCount()) {
      sel.select(table_model_->index(r, 0), table_model_->index(r, DropTableModel::COLUMNS - 1));
    }
  }
  table_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The common end of an edit. The session is told first, so that the file labels and the table are
// redrawn from the changed state and not from the old one.
void Workbench::after_edit(DropFile* f) {
  state_.content_changed(f);
  file_model_->relabel();
  _refresh_table();
}

// Copies the topmost selected row into the entries, taking the text the table displays. With
// several rows selected the others are ignored here, although apply_edit later writes to all
// selected lines.
void Workbench::edit_selected() {
  auto rows = selected_rows();
  if (rows.empty()) return;
  int r = rows.front();
  edit_item_->setText(table_model_->index(r, 1).data().toString());
  QString rate = table_model_->index(r, 3).data().toString();
  // Keeps what follows the first slash: a cell reading "1/500" gives "500", and a cell without a
  // slash gives an empty entry.
  edit_den_->setText(rate.section('/', 1));
  edit_count_->setText(table_model_->index(r, 4).data().toString());
}

void Workbench::apply_edit() {
  auto lines = selected_lines();
  // The lzk:: prefix is needed: inside this class the plain name finds the member function, not
  // the free one that does the work.
  Result r = lzk::apply_edit(lines, edit_item_->text().toStdString(), edit_den_->text().toStdString(),
                               edit_count_->text().toStdString());
  DropFile* f = state_.current_file();
  if (!r.ok) {
    // With no line selected nothing can have changed, so the refresh is skipped and only the
    // message appears.
    if (!lines.empty() && f) {
      // Rows changed before the error stay changed; the status stays as it was.
      const QString status = status_label_->text();
      state_.content_changed(f);
      file_model_->relabel();
      _refresh_table();
      set_status(status);
    }
    show_result(dialogs_, this, r);
    return;
  }
  after_edit(f);
  set_status(q(r.message));
}

// The lines are collected before the question is asked, so that it can name their number. The
// model is cleared only after a yes, which leaves the table untouched on a no.
void Workbench::delete_selected() {
  auto lines = selected_lines();
  DropFile* f = state_.current_file();
  if (lines.empty() || !f) {
    dialogs_.warn(this, "提示", "请先选中要删除的行");
    return;
  }
  if (!dialogs_.ask(this, "确认", q(format("确定删除选中的 %d 条掉落？", static_cast<int>(lines.size()))))) return;
  table_model_->clear();  // the rows point into the lines about to go
  int64_t n = delete_lines(*f, lines);
  after_edit(f);
  set_status(q(format("已删除 %d 条掉落", static_cast<int>(n))));
}

void Workbench::add_drop() {
  if (!state_.current_file()) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return;
  }
  // open() returns at once while the dialog stays up, so the dialog has to live on the heap and
  // not in this function.
  auto* d = new AddDropDialog(*this);
  center_win(d, 420, 300);
  d->open();
}

// The order matters: the selection is read while the model still has its rows, the undo snapshot
// is taken before the file changes, and the model is emptied before lines are inserted. An empty
// selection returns before the snapshot and so adds no undo step.
void Workbench::_duplicate_selected() {
  auto lines = selected_lines();
  DropFile* f = state_.current_file();
  if (lines.empty() || !f) {
    dialogs_.warn(this, "提示", "请先选中要复制的行");
    return;
  }
  state_.undo.snapshot({f}, "复制行");
  table_model_->clear();  // inserting lines moves them in memory
  int64_t n = duplicate_lines(*f, lines);
  after_edit(f);
  set_status(q(format("已复制 %d 行", static_cast<int>(n))));
}

void Workbench::_quick_prob(int den) {
  auto lines = selected_lines();
  if (lines.empty()) {
    dialogs_.warn(this, "提示", "请先选中要修改的行");
    return;
  }
  DropFile* f = state_.current_file();
  std::vector<const DropFile*> recorded;
  if (f) {
    recorded.push_back(f);
  } else {
    for (const auto& file : state_.files) recorded.push_back(&file);
  }
  state_.undo.snapshot(recorded, format("快速设置概率 1/%d", den));
  // set_odds receives the lines but not the file, so it cannot add or remove any; the model keeps
  // its rows until after_edit refreshes it.
  int64_t n = set_odds(lines, den);
  after_edit(f);
  set_status(q(format("已快速设置 %d 条掉落概率为 1/%d", static_cast<int>(n), den)));
}

void Workbench::undo_last() {
  if (!state_.undo.can_undo()) {
    dialogs_.info(this, "提示", "没有可撤销的操作");
    return;
  }
  std::vector<std::string> paths;
  // The paths are copied out before undo() runs, while the entry is sure to be on the stack. The
  // can_undo() test above must stay in front, as back() needs a non-empty stack.
  for (const auto& [path, lines] : state_.undo.stack().back().files) paths.push_back(path);
  table_model_->clear();  // the restored lines are new objects
  UndoResult r = state_.undo.undo(state_.files);
  if (!r.ok) {
    dialogs_.info(this, "提示", q(r.msg));
    return;
  }
  // Files are matched by path and not by position, so only open files named in the undo entry are
  // reported as changed.
  for (size_t i = 0; i < state_.files.size(); ++i) {
    if (std::find(paths.begin(), paths.end(), state_.files[i].path()) != paths.end()) state_.content_changed(i);
  }
  file_model_->relabel();
  _refresh_table();
  smart_snapshot();
  set_status(q(r.msg));
  dialogs_.info(this, "撤销成功", q(r.msg + "\n\n（撤销后如需保存请点「全部保存」）"));
}

// Rebuilds the list from the names that suggest_items finds in all loaded files for the typed
// text. Without a match the list is hidden, which gives its space in the layout back.
void Workbench::_update_suggest() {
  auto names = suggest_items(state_.files, edit_item_->text().toStdString());
  suggest_->clear();
  if (names.empty()) {
    suggest_->hide();
    return;
  }
  for (const auto& n : names) suggest_->addItem(q(n));
  suggest_->show();
}

// name is the caller's copy of the item text, so it outlives the clear() that deletes the item.
// Setting the text from here sends no key release, so the list does not open again.
void Workbench::_pick_suggest(const QString& name) {
  edit_item_->setText(name);
  suggest_->clear();
  suggest_->hide();
}

// A right click on a row makes it the only selected row, even if it belonged to a larger
// selection; a click on empty space keeps the selection. pos is relative to the viewport, which is
// why the viewport maps it to the screen.
void Workbench::_show_context_menu(const QPoint& pos) {
  QModelIndex at = table_->indexAt(pos);
  if (at.isValid()) select_rows({at.row()});
  row_menu_->popup(table_->viewport()->mapToGlobal(pos));
}

// Scales the selected lines for the scope "sel" and the whole current file for any other value.
// The factor comes from the text of the spin box and not from a parameter, so a caller with its
// own factor must put it there first, as quick_scale does.
void Workbench::batch_scale(const QString& scope) {
  DropFile* f = state_.current_file();
  if (!f) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return;
  }
  double mult = 0;
  Result m = read_multiplier(mult_spin_->text().toStdString(), mult);
  if (!m.ok) {
    show_result(dialogs_, this, m);
    return;
  }
  std::vector<DropLine*> targets;
  if (scope == "sel") {
    targets = selected_lines();
    if (targets.empty()) {
      dialogs_.warn(this, "提示", "请先在表格中选中要调整的行");
      return;
    }
  } else {
    targets = f->drops();
  }
  if (targets.empty()) {
    dialogs_.warn(this, "提示", "没有可调整的掉落");
    return;
  }
  int64_t changed = scale_lines(targets, mult);
  after_edit(f);
  set_status(q(format("批量调整完成：倍率 ×%s，%d 条掉落已更新", format_factor(mult).c_str(), static_cast<int>(changed))));
}

void Workbench::quick_scale(double mult) {
  DropFile* f = state_.current_file();
  if (!f) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return;
  }
  // batch_scale reads the factor back from this box. It is set before the question, so it stays
  // there even when the answer is no.
  mult_spin_->set_factor(mult);
  std::string factor = format_factor(mult);
  const char* action = mult < 1 ? "降低" : "提高";
  if (!dialogs_.ask(this, "确认", q(format("将当前文件所有爆率%s为 ×%s？", action, factor.c_str())))) return;
  // Taken after the yes and before batch_scale touches a line, so the undo step holds the old
  // rates.
  state_.undo.snapshot({f}, format("快速%s ×%s", action, factor.c_str()));
  batch_scale("all");
}

void Workbench::keyword_adjust() {
  // Only loaded files are required here, not a current one; the same goes for open_scheme.
  if (state_.files.empty()) {
    dialogs_.warn(this, "提示", "请先加载爆率文件目录");
    return;
  }
  auto* d = new KeywordDialog(*this);
  center_win(d, 560, 500);
  d->open();
}

void Workbench::open_scheme() {
  if (state_.files.empty()) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return;
  }
  auto* d = new SchemeDialog(*this);
  center_win(d, 640, 580);
  d->open();
}

}  // namespace lzk
