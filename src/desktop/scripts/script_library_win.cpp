/*
 * Shows a script catalogue as a filtered list beside the details of one script. A change to the
 * search text or to either drop-down runs list_scripts again, and its result in listed_ stays in
 * the same order as the tree rows, so a selected row number leads straight to its record. That
 * record becomes current_, the one that copying and saving work on, and it stays so while the
 * filters change. listed_ and current_ hold pointers to records rather than copies, so the
 * catalogue must outlive the window.
 */
#include "desktop/scripts/script_library_win.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/theme.h"
#include "ui/dialogs.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "ui/qstr.h"

namespace lzk {

namespace {


// Takes the theme's colours as std::string and fills the options from them; the text is white
// unless a caller passes fg, as the close button does.
HoverButton* button(QWidget* parent, const QString& text, const std::string& bg, const std::string& hover,
                    const std::string& fg = "#FFFFFF") {
  HoverButtonOptions o;
  o.bg = q(bg);
  o.hover_bg = q(hover);
  o.fg = q(fg);
  return new HoverButton(text, parent, o);
}

QComboBox* choices(QWidget* parent, const std::vector<std::string>& values) {
  auto* c = new QComboBox(parent);
  c->setFont(ui_font(9));
  c->setEditable(false);
  // The first item added to an empty combo box becomes its current one, so both filters start on
  // LIBRARY_ALL. refresh_list() passes the visible text on as the filter, so the item texts must
  // be the values list_scripts compares with.
  c->addItem(q(LIBRARY_ALL));
  for (const auto& v : values) c->addItem(q(v));
  c->setMinimumContentsLength(8);
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return c;
}

}  // namespace

ScriptLibraryWin::ScriptLibraryWin(QWidget* parent, Dialogs& dialogs, const ScriptRecords& lib)
    : QDialog(parent), dialogs_(dialogs), lib_(lib) {
  setWindowTitle("传奇脚本大全");
  setModal(true);
  // The window deletes itself once closed, so it has to be created with new, and its pointer must
  // not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(1000, 700);
  setStyleSheet(QString("QDialog { background-color: %1; }").arg(q(C_BG)));
  const QString text = text_on(C_TEXT, C_BG);
  const QString muted = q(ui_colours().muted);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // Header.
  auto* bar = new QWidget(this);
  bar->setFixedHeight(50);
  paint_panel(bar, q(C_PANEL));
  auto* hl = new QHBoxLayout(bar);
  hl->setContentsMargins(16, 0, 16, 0);
  hl->addWidget(make_label("📚 传奇脚本大全", bar, 16, true, text_on(C_ACCENT, C_PANEL)));
  hl->addSpacing(14);
  hl->addWidget(make_label(QString("内置 %1 套常用脚本 · 支持搜索预览一键下载").arg(lib_.size()), bar, 9, false,
                           text_on(C_TEXT2, C_PANEL)));
  hl->addStretch();
  auto* close = button(bar, "关闭", C_PANEL2, C_BORDER, C_TEXT);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  hl->addWidget(close);
  root->addWidget(bar);

  auto* body = new QWidget(this);
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(14, 10, 14, 12);
  bl->setSpacing(8);
  root->addWidget(body, 1);

  // Search bar.
  auto* sl = new QHBoxLayout();
  sl->addWidget(make_label("🔍 搜索：", body, 9, false, text));
  search_ = new QLineEdit(body);
  search_->setFont(ui_font(9));
  // Wide enough for about 40 digits in the current font, plus 14 pixels for frame and margins.
  search_->setFixedWidth(search_->fontMetrics().horizontalAdvance("0") * 40 + 14);
  sl->addWidget(search_);
  sl->addSpacing(12);
  sl->addWidget(make_label("引擎：", body, 9, false, text));
  engine_ = choices(body, get_engines(lib_));
  sl->addWidget(engine_);
  sl->addSpacing(12);
  sl->addWidget(make_label("类型：", body, 9, false, text));
  type_ = choices(body, get_types(lib_));
  sl->addWidget(type_);
  sl->addStretch();
  bl->addLayout(sl);

  auto* panes = new QHBoxLayout();
  panes->setSpacing(12);
  bl->addLayout(panes, 1);

  // Left: the list.
  auto* left = new QWidget(body);
  left->setFixedWidth(340);
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  heading_ = make_label(QString("脚本列表（%1个）").arg(lib_.size()), left, 10, true, q(ui_colours().heading));
  ll->addWidget(heading_);
  tree_ = new QTreeWidget(left);
  tree_->setColumnCount(3);
  tree_->setHeaderLabels({"脚本名称", "引擎", "类型"});
  tree_->setRootIsDecorated(false);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setColumnWidth(0, 160);
  tree_->setColumnWidth(1, 60);
  tree_->setColumnWidth(2, 80);
  // The last column takes whatever width the other two leave, so its 80 pixels above are only a
  // starting value.
  tree_->header()->setStretchLastSection(true);
  tree_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  tree_->headerItem()->setTextAlignment(2, Qt::AlignCenter);
  ll->addWidget(tree_, 1);
  panes->addWidget(left);

  // Right: the script.
  auto* right = new QWidget(body);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout();
  title_ = make_label("请选择左侧脚本查看详情", right, 12, true, text_on(C_ACCENT, C_BG));
  top->addWidget(title_, 1);
  auto* copy = button(right, "📋 复制脚本", C_INFO, C_INFO_H);
  connect(copy, &QPushButton::clicked, this, &ScriptLibraryWin::copy_script);
  auto* save = button(right, "💾 下载脚本", C_SUCCESS, C_SUCCESS_H);
  connect(save, &QPushButton::clicked, this, &ScriptLibraryWin::save_script);
  top->addWidget(copy);
  top->addWidget(save);
  rl->addLayout(top);
  info_ = make_label("", right, 9, false, text);
  rl->addWidget(info_);
  desc_ = make_label("", right, 9, false, muted);
  desc_->setWordWrap(true);
  desc_->setMaximumWidth(600);
  rl->addWidget(desc_);
  content_ = new QPlainTextEdit(right);
  content_->setReadOnly(true);
  content_->setFont(code_font(10));
  content_->setLineWrapMode(QPlainTextEdit::NoWrap);
  content_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  content_->setStyleSheet("QPlainTextEdit { background-color: #1E1E2E; color: #E0E0E0; }");
  content_->setPlainText("选择左侧脚本后，这里将显示脚本内容...");
  rl->addWidget(content_, 1);
  panes->addWidget(right, 1);

  // Connected only now that the drop-downs are filled and the tree and title exist: adding the
  // first item changes the current index, and refresh_list() uses all of these widgets.
  connect(search_, &QLineEdit::textChanged, this, [this] { refresh_list(); });
  connect(engine_, &QComboBox::currentIndexChanged, this, [this] { refresh_list(); });
  connect(type_, &QComboBox::currentIndexChanged, this, [this] { refresh_list(); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
    // An emptied selection is ignored, so the details of the last script stay on view.
    const auto sel = tree_->selectedItems();
    if (!sel.isEmpty()) show_row(tree_->indexOfTopLevelItem(sel.first()));
  });

  // The opening list: the whole catalogue; the title line keeps its prompt.
  listed_ = list_scripts("", LIBRARY_ALL, LIBRARY_ALL, lib_);
  // Rows are added in the order of listed_, which show_row() depends on. An item built with the
  // tree as its parent appends itself and belongs to the tree.
  for (const ScriptRecord* r : listed_) {
    auto* item = new QTreeWidgetItem(tree_, {q(r->name), q(r->engine), q(r->type)});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
  }
}

void ScriptLibraryWin::refresh_list() {
  listed_ = list_scripts(search_->text().toStdString(), engine_->currentText().toStdString(),
                         type_->currentText().toStdString(), lib_);
  // Clearing the tree drops its selection; with the signals blocked until the end of the method,
  // no row is looked up while tree and listed_ are out of step. current_ is left as it was.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  for (const ScriptRecord* r : listed_) {
    auto* item = new QTreeWidgetItem(tree_, {q(r->name), q(r->engine), q(r->type)});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
  }
  tree_->scrollToTop();
  title_->setText(QString("脚本列表（%1个）").arg(listed_.size()));
}

void ScriptLibraryWin::show_row(int row) {
  // The tree reports -1 for an item it does not hold; that and a row past the end leave the
  // details unchanged.
  if (row < 0 || static_cast<size_t>(row) >= listed_.size()) return;
  current_ = listed_[static_cast<size_t>(row)];
  title_->setText(q(current_->name));
  // The two-argument arg() fills %1 and %2 in one pass, so a marker inside the engine's name is
  // not filled with the type. The next arg() takes the lowest marker left, normally %3.
  info_->setText(QString("引擎：%1      类型：%2      行数：%3")
                     .arg(q(current_->engine), q(current_->type))
                     .arg(script_line_count(current_->content)));
  desc_->setText(q(current_->desc));
  content_->setPlainText(q(current_->content));
}

// QClipboard::setText returns nothing, so the text is read back and compared; a difference is
// reported to the operator as a failed copy.
void ScriptLibraryWin::copy_script() {
  if (!current_) {
    dialogs_.warn(this, "提示", "请先选择一个脚本！");
    return;
  }
  QClipboard* board = QApplication::clipboard();
  const QString text = q(current_->content);
  board->clear();
  board->setText(text);
  if (board->text() != text) {
    dialogs_.error(this, "错误", "复制失败：剪贴板不可用");
    return;
  }
  dialogs_.info(this, "成功", "脚本已复制到剪贴板！");
}

void ScriptLibraryWin::save_script() {
  if (!current_) {
    dialogs_.warn(this, "提示", "请先选择一个脚本！");
    return;
  }
  // The record's name plus .txt is the suggested file name. An empty path means no file was
  // chosen, and the method ends without a message.
  const QString path = dialogs_.choose_save(this, "保存脚本", {"文本文件 (*.txt)", "所有文件 (*)"},
                                            q(current_->name) + ".txt", "txt");
  if (path.isEmpty()) return;
  // save_script_record does the writing and words the outcome; only the kind of message box is
  // decided here.
  const Result r = save_script_record(path.toStdString(), *current_);
  if (r.ok) {
    dialogs_.info(this, "成功", q(r.message));
  } else {
    dialogs_.error(this, "错误", q(r.message));
  }
}

}  // namespace lzk
