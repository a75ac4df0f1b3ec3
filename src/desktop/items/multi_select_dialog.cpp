/*
 * Lets the user filter a list of names and pick several of them. The constructor builds the
 * widgets and connects them: typing in the search box runs rebuild(), which refills the list from
 * names_, and a change of selection refreshes the count on the confirm button. confirm() copies
 * the chosen texts into selected_ and accepts the dialog. No other method writes selected_, so
 * cancelling without a confirm leaves it empty for the caller.
 */
#include "desktop/items/multi_select_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QVBoxLayout>

#include "base/unicode_text.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::q;

MultiSelectDialog::MultiSelectDialog(QWidget* parent, const QString& title, std::vector<std::string> names)
    : QDialog(parent), names_(std::move(names)) {
  // The caller waits for the answer and then deletes the dialog itself.
  setWindowTitle(title);
  setModal(true);
  resize(460, 560);
  setMinimumSize(420, 420);
  setStyleSheet(QString("QDialog { background-color: %1; } QLabel { color: %2; }").arg(q(C_BG), q(C_TEXT)));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 10);
  root->setSpacing(6);

  auto* header = new QWidget(this);
  header->setFixedHeight(40);
  paint_panel(header, q(C_PANEL));
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(12, 0, 12, 0);
  hl->addWidget(make_label("◆ " + title, header, 11, true, text_on(C_ACCENT, C_PANEL, 3.0)));
  hl->addStretch();
  count_ = make_label("", header, 9, false, text_on(C_TEXT2, C_PANEL));
  hl->addWidget(count_);
  root->addWidget(header);

  auto* search_row = new QHBoxLayout();
  search_row->setContentsMargins(12, 0, 12, 0);
  search_row->addWidget(make_label("搜索：", this, 9, false, q(C_TEXT)));
  search_ = parts::entry(this, "", 0);
  search_row->addWidget(search_, 1);
  root->addLayout(search_row);

  list_ = new QListWidget(this);
  list_->setFont(ui_font(9));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* list_row = new QHBoxLayout();
  list_row->setContentsMargins(12, 0, 12, 0);
  list_row->addWidget(list_);
  root->addLayout(list_row, 1);

  auto* tools = new QHBoxLayout();
  tools->setContentsMargins(12, 0, 12, 0);
  auto tool = [&](const QString& text, void (MultiSelectDialog::*action)()) {
    auto* b = parts::button(this, text, q(C_PANEL2), q(C_BORDER), q(C_TEXT));
    connect(b, &QPushButton::clicked, this, action);
    tools->addWidget(b);
  };
  tool("全选", &MultiSelectDialog::select_all);
  tool("全不选", &MultiSelectDialog::select_none);
  tool("勾选前100个", &MultiSelectDialog::select_first_100);
  tools->addStretch();
  root->addLayout(tools);
  auto* hint = make_label("Ctrl+点击 或 Shift+点击 可多选", this, 9, false, q(ui_colours().muted));
  hint->setContentsMargins(12, 0, 12, 0);
  root->addWidget(hint);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(12, 0, 12, 0);
  buttons->addStretch();
  confirm_ = parts::button(this, "确认添加(0个)", q(C_SUCCESS), q(C_SUCCESS_H));
  connect(confirm_, &QPushButton::clicked, this, &MultiSelectDialog::confirm);
  auto* cancel = parts::button(this, "取消", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(confirm_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);

  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { update_confirm(); });
  // A plain double click first selects the clicked row alone, so it confirms just that one name.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { confirm(); });
  // The first fill comes last because rebuild() uses search_, list_, count_ and confirm_, which
  // must all exist by then.
  rebuild();
}

// Matches by substring with both sides lowercased, while the list shows each name in its own case.
// A blank search shows every name. The list is refilled from nothing, so a selection does not
// carry over from one filter to the next.
void MultiSelectDialog::rebuild() {
  const std::string key = unicode_lower(trim(search_->text().toStdString()));
  list_->clear();
  for (const auto& n : names_) {
    if (key.empty() || unicode_lower(n).find(key) != std::string::npos) list_->addItem(q(n));
  }
  count_->setText(QString("共 %1 个物品").arg(list_->count()));
  // Clearing the list resets its selection model without a selection signal, so the button's count
  // has to be refreshed by hand.
  update_confirm();
}

void MultiSelectDialog::update_confirm() {
  confirm_->setText(QString("确认添加(%1个)").arg(list_->selectedItems().size()));
}

void MultiSelectDialog::select_all() { list_->selectAll(); }

void MultiSelectDialog::select_none() { list_->clearSelection(); }

// Counts the rows that pass the filter: with 250 shown it selects rows 0 to 99, with 30 shown rows
// 0 to 29.
void MultiSelectDialog::select_first_100() {
  list_->clearSelection();
  const int n = std::min(100, list_->count());
  // An empty list has no row n - 1 to end the range at.
  if (n > 0) {
    list_->selectionModel()->select(QItemSelection(list_->model()->index(0, 0), list_->model()->index(n - 1, 0)),
                                    QItemSelectionModel::Select);
  }
}

// Walks the rows from the top instead of using selectedItems(), whose order is not promised, so
// the result keeps list order.
void MultiSelectDialog::confirm() {
  selected_.clear();
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) selected_.push_back(list_->item(i)->text().toStdString());
  }
  accept();
}

}  // namespace lzk
