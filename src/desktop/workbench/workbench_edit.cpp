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
#include <algorithm>
#include <set>

#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/dialogs.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "core/drop_stats.h"
#include "desktop/workbench/drop_dialogs.h"
#include "core/drop_ops.h"
#include "desktop/workbench/workbench.h"
#include "desktop/workbench/factor_spin_box.h"
#include "desktop/workbench/workbench_models.h"
#include "ui/qstr.h"

namespace lzk {

namespace {


// The denominators offered as quick odds; build_row_menu turns each into a "1/n" action in this
// order, so adding a number here adds a menu entry.
const int kQuickDens[] = {10, 50, 100, 500, 1000, 5000, 10000};

// Releasing a key in the item entry refreshes the suggestions.
class KeyReleaseFilter : public QObject {
 public:
  KeyReleaseFilter(QObject* parent, std::function<void(QKeyEvent*)> on_release)
      : QObject(parent), on_(std::move(on_release)) {}
  // The handler only looks on: the base class answers false, so the key still reaches the entry.
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease) on_(static_cast<QKeyEvent*>(e));
    return QObject::eventFilter(obj, e);
  }

 private:
  std::function<void(QKeyEvent*)> on_;
};

// Key presses of a widget, offered to a handler first: true takes the key.
class KeyPressFilter : public QObject {
 public:
  KeyPressFilter(QObject* parent, std::function<bool(QKeyEvent*)> on_press)
      : QObject(parent), on_(std::move(on_press)) {}
  bool eventFilter(QObject* obj, QEvent* e) override {
    // Returning true ends the event here, so neither the widget nor a filter installed earlier
    // sees the key. When the handler declines, the key goes on as usual.
    if (e->type() == QEvent::KeyPress && on_(static_cast<QKeyEvent*>(e))) return true;
    return QObject::eventFilter(obj, e);
  }

 private:
  std::function<bool(QKeyEvent*)> on_;
};

// Qt reports the main Enter key and the keypad one under different codes.
bool is_enter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

}  // namespace

// Builds the entry row, the floating suggestion list and the row menu, and returns the box for the
// caller to place. The keys of the item entry go through two event filters because the list under
// it is steered while the entry keeps the focus.
QWidget* Workbench::build_edit_row(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* outer = new QVBoxLayout(box);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);
  auto* row = new QWidget(box);
  paint_panel(row, q(C_PANEL));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(8, 4, 8, 4);
  auto entry = [&](int chars) {
    auto* e = new QLineEdit(row);
    e->setFont(ui_font(9));
    // The width follows the font: with a digit 7 pixels wide, 16 characters give 7 * 16 + 14 = 126
    // pixels.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance("0") * chars + 14);
    e->setStyleSheet(QString("QLineEdit { background-color: %1; color: %2; }").arg(q(C_CARD), q(C_TEXT)));
    return e;
  };
  l->addWidget(make_label(q(T("edit_label")), row, 9, false, text_on(C_TEXT2, C_PANEL)));
  edit_item_ = entry(16);
  l->addWidget(edit_item_);
  l->addWidget(make_label(q(T("edit_prob")), row, 9, false, text_on(C_TEXT2, C_PANEL)));
  edit_den_ = entry(7);
  l->addWidget(edit_den_);
  l->addWidget(make_label(q(T("edit_count")), row, 9, false, text_on(C_TEXT2, C_PANEL)));
  edit_count_ = entry(6);
  l->addWidget(edit_count_);
  auto button = [&](const std::string& key, const std::string& bg, const std::string& hover, void (Workbench::*f)()) {
    HoverButtonOptions o;
    o.bg = q(bg);
    o.hover_bg = q(hover);
    auto* b = new HoverButton(q(T(key)), row, o);
    // clicked carries a bool; the lambda drops it, so plain methods without arguments fit all
    // three buttons.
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
  suggest_->setStyleSheet(QString("QListWidget { background-color: %1; color: %2; border: 1px solid %3; }")
                              .arg(q(C_CARD), q(C_TEXT), q(C_BORDER)));
  // Only a starting height from the font metrics; _update_suggest sets the measured one as soon as
  // there is a row to measure.
  suggest_->setFixedHeight(suggest_->fontMetrics().lineSpacing() * 4 + 14);
  suggest_->hide();
  // text() hands over a copy, which matters because _pick_suggest clears the list and so destroys
  // the item.
  connect(suggest_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { _pick_suggest(it->text()); });
  connect(suggest_, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) { _pick_suggest(it->text()); });
  // Not in the layout: build() lays it over the window (see place_suggestions).
  edit_item_->installEventFilter(new KeyReleaseFilter(edit_item_, [this](QKeyEvent* k) {
    // Keys that move through the suggestions do not refill them.
    if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up || k->key() == Qt::Key_Escape || is_enter(k)) return;
    _update_suggest();
  }));
  // The keyboard in the edit row: Down/Up move through the suggestions,
  // Enter takes the chosen one (or, with none chosen, applies the edit), Esc
  // closes them. Enter in the odds and count fields applies the edit.
  edit_item_->installEventFilter(new KeyPressFilter(edit_item_, [this](QKeyEvent* k) {
    const bool open = suggest_->isVisible() && suggest_->count() > 0;
    if (open && (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up)) {
      const int n = suggest_->count();
      // currentRow() is -1 while nothing is chosen, and either arrow then goes to the first row.
      // The ends do not wrap: with 3 rows, Down on row 2 stays on row 2, and Up on row 0 stays on
      // row 0.
      int row = suggest_->currentRow();
      if (k->key() == Qt::Key_Down) row = row < 0 ? 0 : std::min(row + 1, n - 1);
      else row = row <= 0 ? 0 : row - 1;
      suggest_->setCurrentRow(row);
      return true;
    }
    // Esc is taken only while the list is open; otherwise it falls through to whatever the window
    // does with it.
    if (open && k->key() == Qt::Key_Escape) {
      suggest_->clear();
      suggest_->hide();
      return true;
    }
    if (is_enter(k)) {
      // Taking a suggestion only fills the entry and closes the list, so a second Enter is needed
      // to apply the edit.
      if (open && suggest_->currentRow() >= 0) {
        _pick_suggest(suggest_->currentItem()->text());
      } else {
        apply_edit();
      }
      // Enter is taken in both cases, so the line edit does not handle it a second time.
      return true;
    }
    return false;
  }));
  for (QLineEdit* e : {edit_den_, edit_count_}) {
    connect(e, &QLineEdit::returnPressed, this, [this] { apply_edit(); });
  }
  // This filter serves the case where the list itself has the focus, for instance after a click in
  // it; the focus goes back to the entry so that typing can continue.
  suggest_->installEventFilter(new KeyPressFilter(suggest_, [this](QKeyEvent* k) {
    if (k->key() != Qt::Key_Escape) return false;
    suggest_->clear();
    suggest_->hide();
    edit_item_->setFocus();
    return true;
  }));
  // The menu is made along with the row, so rebuilding the row also gives the menu the current
  // colours.
  build_row_menu();
  return box;
}

// Fills the menu that _show_context_menu pops up. Its actions take no row: each reads the table
// selection when it is triggered.
void Workbench::build_row_menu() {
  delete row_menu_;  // a rebuild makes a fresh one
  row_menu_ = new QMenu(this);
  row_menu_->setFont(ui_font(9));
  row_menu_->setStyleSheet(QString("QMenu { background-color: %1; color: %2; }"
                                   "QMenu::item:selected { background-color: %3; color: %4; }")
                               .arg(q(C_CARD), q(C_TEXT), q(C_ACCENT), text_on("#000000", C_ACCENT)));
  QMenu* quick = row_menu_->addMenu("快速设置概率");
  for (int den : kQuickDens) {
    // den is captured by value, since the loop variable is gone by the time the action runs.
    quick->addAction(QString("1/%1").arg(den), this, [this, den] { _quick_prob(den); });
  }
  row_menu_->addSeparator();
  row_menu_->addAction("编辑选中行", this, [this] { edit_selected(); });
  row_menu_->addAction("复制选中行", this, [this] { _duplicate_selected(); });
  row_menu_->addAction("删除选中行", this, [this] { delete_selected(); });
  row_menu_->addAction("设置分组概率…", this, [this] { _set_group_odds(); });
  row_menu_->addSeparator();
  row_menu_->addAction("撤销 (Ctrl+Z)", this, [this] { undo_last(); });
}

// Returns the selected view rows in ascending order without duplicates, which the set provides.
// Rows outside the model's current count are dropped.
std::vector<int> Workbench::selected_rows() const {
  std::set<int> rows;
  const int visible = table_model_->rowCount();
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) {
    if (i.row() >= 0 && i.row() < visible) rows.insert(i.row());
  }
  return {rows.begin(), rows.end()};
}

// Turns view rows into line indices of the current file, the form the session's edit calls take.
// With no current file, or while the table still shows another file, the result is empty, and
// callers must cope with that. Example: if rows() is {40, 12, 25} and view rows 0 and 2 are
// selected, the result is {25, 40}.
std::vector<size_t> Workbench::selected_line_indices() const {
  std::vector<size_t> out;
  if (!state_.current() || table_model_->file() != *state_.current()) return out;
  for (int r : selected_rows()) {
    // Only through the current model: a stale one yields no line.
    if (table_model_->line(static_cast<size_t>(r))) out.push_back(table_model_->rows()[static_cast<size_t>(r)]);
  }
  std::sort(out.begin(), out.end());  // a sorted view lists them in its own order
  return out;
}

// The common end of the edits here: refresh the labels, the table, the snapshot and the
// suggestions, then report. Without keep, the view goes back as table_view() gave it; an empty
// keep clears the selection; otherwise the kept lines are selected and the first becomes current,
// so keep must hold line indices as they are after the change.
void Workbench::finish_edit(const Result& r, const std::optional<std::vector<size_t>>& keep) {
  TableView view = table_view();
  if (keep) {
    view.lines = *keep;
    view.current = keep->empty() ? std::nullopt : std::optional<size_t>(keep->front());
  }
  file_model_->relabel();
  refill_table(view);
  smart_snapshot();
  update_suggest();
  // Only a success with a status text touches the status line; show_result is given the result
  // either way.
  if (r.ok && !r.status.empty()) set_status(q(r.status));
  show_result(dialogs_, this, r);
}

// The same refresh as finish_edit for callers that have no result to show and no selection to
// carry over.
void Workbench::refresh_after_change() {
  file_model_->relabel();
  _refresh_table();
  smart_snapshot();
  update_suggest();
}

// Collects all rows first and applies them in one call, replacing the old selection. Rows out of
// range are skipped, so an empty or wholly invalid list just clears the selection.
void Workbench::select_rows(const std::vector<int>& rows) {
  QItemSelection sel;
  for (int r : rows) {
    if (r >= 0 && r < table_model_->rowCount()) {
      sel.select(table_model_->index(r, 0), table_model_->index(r, DropTableModel::COLUMNS - 1));
    }
  }
  table_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Workbench::edit_selected() {
  // The selected line nearest the top of the file, however the view is sorted.
  auto lines = selected_line_indices();
  if (lines.empty()) return;
  const DropLine* l = state_.line_at(*state_.current(), lines.front());
  if (!l) return;
  // The cells are made without the line's group here, whereas the table's data() passes it.
  auto cells = drop_row_cells(state_.current_file()->name(), *l);
  edit_item_->setText(q(cells[DROP_COL_ITEM]));
  // section takes everything after the first slash: "1/500" puts 500 in the field, and a text
  // without a slash leaves it empty.
  edit_den_->setText(q(cells[DROP_COL_RATE]).section('/', 1));
  edit_count_->setText(q(cells[DROP_COL_COUNT]));
}

void Workbench::apply_edit() {
  // Kept so that a failed edit can put the old text back after finish_edit has redrawn the window.
  const QString status = status_label_->text();
  Result r = state_.edit_rows(selected_line_indices(), edit_item_->text().toStdString(),
                              edit_den_->text().toStdString(), edit_count_->text().toStdString());
  finish_edit(r);
  // Rows changed before an error stay changed; the status stays as it was.
  if (!r.ok) set_status(status);
}

// Deletes only after a question that names the number of lines, so the selection is read before
// asking.
void Workbench::delete_selected() {
  auto rows = selected_line_indices();
  if (rows.empty() || !state_.current_file()) {
    dialogs_.warn(this, "提示", "请先选中要删除的行");
    return;
  }
  if (!dialogs_.ask(this, "确认", q(format("确定删除选中的 %d 条掉落？", static_cast<int>(rows.size()))))) return;
  // The empty keep list clears the selection, because the old indices would name other lines once
  // these are gone.
  finish_edit(state_.delete_rows(rows), std::vector<size_t>{});
}

void Workbench::add_drop() {
  if (!state_.current_file()) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return;
  }
  // open() returns at once, so nothing can be read from the dialog here; it is given this window
  // to work on instead.
  auto* d = new AddDropDialog(*this);
  center_win(d, 420, 300);
  d->open();
}

void Workbench::_duplicate_selected() {
  const auto rows = selected_line_indices();
  Result r = state_.duplicate_rows(rows);
  // Nothing was inserted in these cases, so the line indices still hold and the view can be kept
  // as it is.
  if (!r.ok || rows.empty()) {
    finish_edit(r);
    return;
  }
  // The copies went in right after the first selected line: the lines below
  // it moved down by their number, and stay selected.
  std::vector<size_t> moved;
  for (size_t line : rows) moved.push_back(line > rows.front() ? line + static_cast<size_t>(r.count) : line);
  finish_edit(r, moved);
}

// Applies at once, without a question; an empty selection is left for the session to answer.
void Workbench::_quick_prob(int den) { finish_edit(state_.set_rows_odds(selected_line_indices(), den)); }

// Does not go through finish_edit, which would read the view only after the undo had run.
void Workbench::undo_last() {
  // The undo empties the table before it restores lines: remember the view first.
  const TableView view = table_view();
  Result r = state_.undo_last();
  // A failed undo returns before any redraw, so the table and its selection stay untouched.
  if (!r.ok) {
    dialogs_.info(this, "提示", q(r.message));
    return;
  }
  file_model_->relabel();
  refill_table(view);  // the lines that are still there stay selected
  smart_snapshot();
  update_suggest();
  set_status(q(r.status));
  dialogs_.info(this, "撤销成功", q(r.message));
}

// Runs on key releases in the item entry and rebuilds the list from the text typed so far; with no
// match the list is hidden rather than shown empty.
void Workbench::_update_suggest() {
  auto names = suggest_items(state_.files(), edit_item_->text().toStdString());
  suggest_->clear();
  if (names.empty()) {
    suggest_->hide();
    return;
  }
  for (const auto& n : names) suggest_->addItem(q(n));
  // Four whole rows, however tall the font draws them.
  suggest_->setFixedHeight(suggest_->sizeHintForRow(0) * 4 + 2 * suggest_->frameWidth());
  // Placing comes after the height is set, because place_suggestions reads it to choose between
  // below and above the entry.
  place_suggestions();
  suggest_->show();
  suggest_->raise();
}

void Workbench::place_suggestions() {
  QWidget* host = suggest_->parentWidget();
  // mapTo is only valid towards an ancestor of the entry, so the list's parent is checked before
  // any position is worked out.
  if (!host || !host->isAncestorOf(edit_item_)) return;
  const QPoint top = edit_item_->mapTo(host, QPoint(0, 0));
  // At least 24 digits wide, so that longer names can be read although the entry is narrower.
  const int w = std::max(edit_item_->width(), edit_item_->fontMetrics().horizontalAdvance("0") * 24);
  const int h = suggest_->height();
  // Under the item field when there is room, otherwise over the rows above it.
  int y = top.y() + edit_item_->height() + 1;
  // Example: in a host 600 high, an entry at 560 that is 24 high puts a list of height 90 at 585,
  // ending at 675; it therefore moves up to 560 - 90 - 1 = 469.
  if (y + h > host->height()) y = top.y() - h - 1;
  suggest_->setGeometry(top.x(), std::max(0, y), w, h);
}

// Setting the text sends no key release, so this does not refill the list it closes.
void Workbench::_pick_suggest(const QString& name) {
  edit_item_->setText(name);
  suggest_->clear();
  suggest_->hide();
}

// A click on a row selects that row alone, so the menu acts on it; a click on empty space leaves
// the selection as it was. The position is in viewport coordinates, hence the mapping through the
// viewport and not the table.
void Workbench::_show_context_menu(const QPoint& pos) {
  QModelIndex at = table_->indexAt(pos);
  if (at.isValid()) select_rows({at.row()});
  row_menu_->popup(table_->viewport()->mapToGlobal(pos));
}

// Works on one group, the one holding the topmost selected line; other selected lines play no
// part.
void Workbench::_set_group_odds() {
  auto lines = selected_line_indices();
  const DropFile* f = state_.current_file();
  if (lines.empty() || !f) {
    dialogs_.warn(this, "提示", "请先在表格中选中分组里的一行");
    return;
  }
  // g points into groups, so groups must stay alive until the question below has been put
  // together.
  const FileGroups groups = find_groups(*f);
  const DropGroup* g = groups.group_of(lines.front());
  if (!g) {
    dialogs_.warn(this, "提示", "所选行不在 #CHILD 分组中");
    return;
  }
  auto text = dialogs_.ask_text(
      this, "设置分组概率",
      q(format("分组 %u 现在是 %lld/%lld（第%d行），共 %d 个成员。\n新的分组概率（如 1/3）：", g->number,
               static_cast<long long>(g->odds.num), static_cast<long long>(g->odds.den), static_cast<int>(g->head + 1),
               static_cast<int>(g->members.size()))));
  // Cancelling and leaving the field blank both end here without a change or a message.
  if (!text || text->trimmed().isEmpty()) return;
  finish_edit(state_.set_group_odds(lines.front(), text->toStdString()));
}

// Only "sel" fills rows. An empty selection is still passed as an empty list, which differs from
// passing no list, the form used for the whole file.
void Workbench::batch_scale(const QString& scope) {
  std::optional<std::vector<size_t>> rows;
  if (scope == "sel") rows = selected_line_indices();
  const std::string text = mult_spin_->text().toStdString();
  // Scaling a whole file is asked first, like the quick buttons; a factor
  // that cannot apply gets its error without a question.
  const auto factor = read_real(text);
  if (scope == "all" && state_.current_file() && factor && *factor > 0) {
    if (!dialogs_.ask(this, "确认", q(format("将当前文件所有爆率调整为 ×%s？", format_factor(*factor).c_str())))) return;
  }
  // The session gets the text as typed, not the factor parsed above, and so words its own error
  // for a bad one.
  finish_edit(state_.scale_rows(rows, text));
}

void Workbench::quick_scale(double mult) {
  if (!state_.current_file()) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return;
  }
  // The spin box takes the factor before the question and keeps it even if the answer is no.
  mult_spin_->set_factor(mult);
  // Factors below 1 are worded as lowering, 1 and above as raising.
  const char* action = mult < 1 ? "降低" : "提高";
  if (!dialogs_.ask(this, "确认", q(format("将当前文件所有爆率%s为 ×%s？", action, format_factor(mult).c_str())))) return;
  finish_edit(state_.quick_scale(mult));
}

void Workbench::keyword_adjust() {
  // Needs loaded files but no open one, unlike add_drop and quick_scale, which check the current
  // file.
  if (state_.files().empty()) {
    dialogs_.warn(this, "提示", "请先加载爆率文件目录");
    return;
  }
  auto* d = new KeywordDialog(*this);
  center_win(d, 560, 500);
  d->open();
}

void Workbench::open_scheme() {
  if (state_.files().empty()) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return;
  }
  auto* d = new SchemeDialog(*this);
  center_win(d, 640, 580);
  d->open();
}

}  // namespace lzk
