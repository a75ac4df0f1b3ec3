// Pieces the equipment tabs share: tables, name drop-downs, labels and buttons.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "ui/dialog_parts.h"

namespace lzk::equip_parts {

using parts::q;

// The two overloads let form code read entries and drop-downs alike. For an editable drop-down
// this is the typed text, whether or not the list holds it.
inline std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }
inline std::string text_of(const QComboBox* c) { return c->currentText().toStdString(); }

// `rows` rows high at least (the table takes the tab's spare height); the
// `stretch` column takes the spare width.
inline QTreeWidget* make_table(QWidget* parent, const QStringList& heads, const std::vector<int>& widths,
                               int rows, int stretch) {
  auto* t = new QTreeWidget(parent);
  t->setColumnCount(static_cast<int>(heads.size()));
  t->setHeaderLabels(heads);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setFont(ui_font(9));
  for (int i = 0; i < static_cast<int>(widths.size()); ++i) t->setColumnWidth(i, widths[static_cast<size_t>(i)]);
  t->header()->setDefaultAlignment(Qt::AlignCenter);
  t->header()->setStretchLastSection(false);
  // Works together with the line above: otherwise the last column would take spare width as well.
  t->header()->setSectionResizeMode(stretch, QHeaderView::Stretch);
  // An empty table has no row to measure, so a sample row is added, measured and deleted again.
  auto* probe = new QTreeWidgetItem(t, QStringList(QStringLiteral("样")));
  const int row_h = std::max(t->sizeHintForRow(0), t->fontMetrics().height() + 4);
  delete probe;
  // Rows, header, both frame edges and 2 pixels to spare: five rows of 20 with a header of 24 and
  // a frame of 1 give 100 + 24 + 2 + 2 = 128.
  t->setMinimumHeight(row_h * rows + t->header()->sizeHint().height() + 2 * t->frameWidth() + 2);
  return t;
}

inline void add_row(QTreeWidget* t, const QStringList& cells) {
  // Constructing the item with the table as parent appends it as the last row, so the order of
  // calls decides the row numbers.
  auto* item = new QTreeWidgetItem(t, cells);
  for (int i = 0; i < cells.size(); ++i) item->setTextAlignment(i, Qt::AlignCenter);
}

// Gives -1 when nothing is selected; callers must test for that before using it as an index.
inline int selected_row(const QTreeWidget* t) {
  const auto items = t->selectedItems();
  return items.isEmpty() ? -1 : t->indexOfTopLevelItem(items.first());
}

inline void select_row(QTreeWidget* t, size_t row) {
  // A row past the end yields null and leaves the selection as it is.
  if (auto* item = t->topLevelItem(static_cast<int>(row))) {
    t->setCurrentItem(item);
    item->setSelected(true);
  }
}

inline QComboBox* name_box(QWidget* parent, const std::vector<std::string>& names, bool empty_first, int chars) {
  auto* c = new QComboBox(parent);
  c->setEditable(true);
  // Pressing Enter on a typed name does not add it to the list.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setFont(ui_font(9));
  c->setMaxVisibleItems(15);
  if (empty_first) c->addItem(QString());
  for (const auto& n : names) c->addItem(q(n));
  // Adding the first entry makes it current, so the box is reset to start out blank.
  c->setCurrentIndex(-1);
  c->setEditText(QString());
  // Room for `chars` full-width characters plus 30 pixels: nine of 12 pixels give 108 + 30 = 138.
  c->setFixedWidth(c->fontMetrics().horizontalAdvance(QString(chars, QChar(0x4E2D))) + 30);
  return c;
}

inline void set_box_names(QComboBox* c, const std::vector<std::string>& names, bool empty_first) {
  // Clearing and refilling both change the shown text, so it is saved first and put back last,
  // even if the new names no longer include it.
  const QString keep = c->currentText();
  c->clear();
  if (empty_first) c->addItem(QString());
  for (const auto& n : names) c->addItem(q(n));
  c->setEditText(keep);
}

inline QLabel* label(QWidget* parent, const QString& text) { return make_label(text, parent, 9, false, q(C_TEXT)); }

inline QLabel* hint(QWidget* parent, const QString& text) {
  return make_label(text, parent, 9, false, q(ui_colours().muted));
}

inline HoverButton* btn(QWidget* parent, const QString& text, const std::string& bg, const std::string& hover) {
  return parts::button(parent, text, q(bg), q(hover));
}

inline QGroupBox* group(QWidget* parent, const QString& title) {
  auto* g = new QGroupBox(title, parent);
  g->setFont(ui_font(9, true));
  return g;
}

// "NPC名称：" with its entry and a hint or widget after it.
inline QLineEdit* npc_row(QVBoxLayout* root, QWidget* parent, const QString& def, QWidget* after) {
  auto* row = new QHBoxLayout();
  row->addWidget(label(parent, "NPC名称："));
  auto* e = parts::entry(parent, def, 18);
  row->addWidget(e);
  row->addSpacing(10);
  // `after` may be null; the entry then stands alone in the row.
  if (after) row->addWidget(after);
  row->addStretch();
  root->addLayout(row);
  return e;
}

// Trims before testing, so an entry of blanks alone counts as empty and gives `def`.
inline std::string name_or(const QLineEdit* e, const char* def) {
  std::string s(trim(text_of(e)));
  return s.empty() ? def : s;
}

}  // namespace lzk::equip_parts
