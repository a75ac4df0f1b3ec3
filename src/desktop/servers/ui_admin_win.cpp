/*
 * Lets an operator edit the interface texts one category at a time and puts them into effect at
 * once. Picking a row in the list rebuilds the form on the right from the text manager, then takes
 * a snapshot of what the new editors show. Saving compares the editors with that snapshot, hands
 * the differences to the manager and runs the reload callback so the main window is rebuilt.
 * Resetting goes through the same manager and refills the shown category. The editor list and the
 * snapshot describe the shown category, so the two must change together.
 */
#include "desktop/servers/ui_admin_win.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/dialogs.h"
#include "ui/window_util.h"
#include "servers/remote_store.h"
#include "desktop/servers/title_bar.h"
#include "ui/dialog_parts.h"

namespace lzk {

// Also a marker: shown_values() turns a help text equal to this string into an empty one. The
// extern declaration in the header gives this constant external linkage; without it a
// namespace-level const would be private to this file.
const char* const HELP_PLACEHOLDER = "（留空则使用内置默认使用说明）";

namespace {
using parts::q;
const char* const START_STATUS = "选择左侧分类，修改右侧文字后点「保存并生效」";
}  // namespace

// Builds the category list, the scroll area and the bottom bar, and leaves the form itself to
// choose_category(). local_only changes the wording of the messages, not the way texts are saved.
UIAdminWin::UIAdminWin(QWidget* parent, Dialogs& dialogs, std::function<void()> reload, bool local_only)
    : QDialog(parent), dialogs_(dialogs), reload_(std::move(reload)), local_only_(local_only) {
  setWindowTitle(q(T("ui_win_title")));
  setModal(true);
  // Closing the window deletes it, so it must be created with new and no pointer to it may be used
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 680);
  setMinimumSize(800, 600);
  setStyleSheet(QString("QDialog { background-color: %1; }").arg(q(C_BG)));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  QHBoxLayout* tl = add_title_bar(this, root, q(T("ui_header")), q(T("ui_subtitle")));
  tl->addStretch();

  auto* body = new QWidget(this);
  auto* bl = new QHBoxLayout(body);
  bl->setContentsMargins(10, 10, 10, 10);
  bl->setSpacing(10);
  auto* left = new QWidget(body);
  // The style rule selects this name, so the border is drawn around the panel and not around each
  // child widget too.
  left->setObjectName("catpanel");
  left->setFixedWidth(170);
  left->setStyleSheet(QString("QWidget#catpanel { background-color: %1; border: 1px solid %2; }")
                          .arg(q(C_PANEL), q(C_BORDER)));
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(6, 8, 6, 6);
  ll->addWidget(make_label("文字分类", left, 9, true, text_on(C_GOLD, C_PANEL)));
  list_ = new QListWidget(left);
  list_->setFont(ui_font(9));
  list_->setStyleSheet(QString("QListWidget { background-color: %1; color: %2; border: none; }"
                               " QListWidget::item { padding: 4px 2px; }"
                               " QListWidget::item:selected { background-color: #1E3A5F; color: #FFFFFF; }")
                           .arg(q(C_PANEL), q(C_TEXT)));
  // List rows follow the order of UI_CATEGORIES, which lets choose_category() use the row number
  // as an index into it.
  for (const auto& [key, keys] : UI_CATEGORIES) list_->addItem(q(T(key)));
  connect(list_, &QListWidget::currentRowChanged, this, &UIAdminWin::choose_category);
  ll->addWidget(list_, 1);
  bl->addWidget(left);

  scroll_ = new QScrollArea(body);
  scroll_->setFixedWidth(680);
  scroll_->setWidgetResizable(true);
  scroll_->setStyleSheet(QString("QScrollArea { background-color: %1; border: none; }").arg(q(C_BG)));
  bl->addWidget(scroll_);
  bl->addStretch();
  root->addWidget(body, 1);

  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(50);
  paint_panel(bottom, q(C_PANEL));
  auto* bot = new QHBoxLayout(bottom);
  bot->setContentsMargins(16, 0, 16, 0);
  bot->setSpacing(10);
  auto* save_btn = parts::button(bottom, q(T("ui_save_btn")), q(C_ACCENT), q(C_ACCENT_H), "#FFFFFF", 10);
  save_btn->setFont(ui_font(10, true));
  auto* reset_btn = parts::button(bottom, q(T("ui_reset_btn")), q(C_DANGER), q(C_DANGER_H));
  connect(save_btn, &QPushButton::clicked, this, &UIAdminWin::save);
  connect(reset_btn, &QPushButton::clicked, this, &UIAdminWin::reset);
  bot->addWidget(save_btn);
  bot->addWidget(reset_btn);
  status_ = make_label(local_only ? QString("%1；%2").arg(QString::fromUtf8(NO_REMOTE_STORE), START_STATUS) : START_STATUS,
                       bottom, 9, false, text_on(C_TEXT3, C_PANEL));
  // Plain text keeps Qt from reading angle brackets in a message as markup.
  status_->setTextFormat(Qt::PlainText);
  bot->addWidget(status_, 1);
  root->addWidget(bottom);

  // Selecting the first row emits currentRowChanged, which fills the form through
  // choose_category(). It has to come after the connection and after scroll_ is created.
  list_->setCurrentRow(0);
}

// Replaces the form with the texts in effect for one category. Text typed but not saved is not
// carried over, because the editors are filled from T() again.
void UIAdminWin::choose_category(int index) {
  // Qt reports row -1 when the list has no current item; the form then stays as it is.
  if (index < 0 || index >= static_cast<int>(UI_CATEGORIES.size())) return;
  category_ = index;
  // The old editors are deleted with their page in setWidget() below, so their pointers are
  // dropped first.
  editors_.clear();
  // Created without a parent because the scroll area takes ownership in setWidget().
  rows_ = new QWidget();
  rows_->setStyleSheet(QString("QWidget { background-color: %1; }").arg(q(C_BG)));
  auto* grid = new QGridLayout(rows_);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  int row = 0;
  loaded_.clear();
  std::map<std::string, std::string> defaults;
  for (const auto& [k, current, def] : UITextManager::instance().all_items()) defaults[k] = def;
  for (const auto& key : UI_CATEGORIES[static_cast<size_t>(index)].second) {
    // Operators know a text by what it says, not by its key: the label is the
    // default text (shortened), the key is in its tooltip.
    const std::string def = defaults.count(key) ? defaults[key] : key;
    // simplified() turns line breaks and runs of spaces into single spaces, so a default of
    // several lines fits one label. A result of 20 characters is cut to 17 plus the ellipsis, 18
    // in all; one of exactly 18 stays whole.
    QString shown = q(def).simplified();
    if (shown.size() > 18) shown = shown.left(17) + "…";
    auto* label = new QLabel(shown.isEmpty() ? q(key) : shown, rows_);
    label->setTextFormat(Qt::PlainText);
    label->setToolTip(QString("%1\n默认：%2").arg(q(key), q(def)));
    label->setFont(ui_font(9));
    label->setStyleSheet(QString("color: %1;").arg(text_on(C_TEXT3, C_BG)));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setFixedWidth(label->fontMetrics().horizontalAdvance("中") * 12 + 4);
    grid->addWidget(label, row, 0);
    std::string text = T(key);
    QWidget* ed = nullptr;
    if (key == "help_content") {
      auto* area = new QPlainTextEdit(rows_);
      area->setFont(code_font(9));
      area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      area->setPlaceholderText(HELP_PLACEHOLDER);
      area->setPlainText(q(text));
      area->setFixedHeight(text_line_height(area->font()) * 16 + 12);
      area->setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; }").arg(q(C_CARD), q(C_TEXT)));
      ed = area;
    } else if (text.find('\n') != std::string::npos || def.find('\n') != std::string::npos) {
      // A text of several lines keeps its line breaks.
      auto* area = new QPlainTextEdit(rows_);
      area->setFont(ui_font(9));
      area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      area->setPlainText(q(text));
      // Room for four lines; longer text scrolls inside the editor.
      area->setFixedHeight(text_line_height(area->font()) * 4 + 12);
      area->setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; }").arg(q(C_CARD), q(C_TEXT)));
      ed = area;
    } else {
      ed = parts::entry(rows_, q(text), 0);
    }
    grid->addWidget(ed, row, 1);
    editors_.emplace_back(key, ed);
    ++row;
  }
  // The empty row after the last editor takes the spare height, which keeps short categories at
  // the top.
  grid->setRowStretch(row, 1);
  // Deletes the previous page. The layout is already set on the new one, as QScrollArea requires
  // for the page to be visible.
  scroll_->setWidget(rows_);
  // The snapshot is read back from the editors rather than taken from T(), so a change made by the
  // widgets or by trimming the help text does not count as an edit.
  loaded_ = shown_values();
}

// Returns null for a key outside the shown category, since editors_ holds no others.
QWidget* UIAdminWin::editor(const std::string& key) const {
  for (const auto& [k, w] : editors_) {
    if (k == key) return w;
  }
  return nullptr;
}

QString UIAdminWin::status_text() const { return status_->text(); }

std::map<std::string, std::string> UIAdminWin::shown_values() const {
  std::map<std::string, std::string> out;
  for (const auto& [key, w] : editors_) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
      out[key] = line->text().toStdString();
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
      // Texts of several lines are kept exactly, with leading and trailing blanks; the help text
      // alone is trimmed.
      if (key != "help_content") {
        out[key] = area->toPlainText().toStdString();
        continue;
      }
      QString t = area->toPlainText().trimmed();
      out[key] = t == HELP_PLACEHOLDER ? std::string() : t.toStdString();
    }
  }
  return out;
}

// Covers the shown category only, because shown_values() reads just its editors.
void UIAdminWin::save() {
  // Only the texts the operator changed are saved: the others keep following
  // the defaults and what other desktops save.
  std::map<std::string, std::string> changes;
  for (const auto& [key, value] : shown_values()) {
    auto was = loaded_.find(key);
    if (was == loaded_.end() || was->second != value) changes[key] = value;
  }
  if (changes.empty()) {
    status_->setText("没有修改，无需保存");
    dialogs_.info(this, "提示", "没有修改，无需保存");
    return;
  }
  const bool shared = !local_only_;
  Result r = UITextManager::instance().save_changes(changes);
  // On failure loaded_ is left alone, so the same edits still count as changes and saving can be
  // tried again.
  if (!r.ok) {
    status_->setText("保存失败：无法写入远程服务器");
    dialogs_.error(this, "错误", QString("保存失败：无法写入远程服务器 ui_text.json\n%1").arg(q(r.message)));
    return;
  }
  // The saved values become the new snapshot; a second save without further typing then finds
  // nothing to do.
  for (const auto& [key, value] : changes) loaded_[key] = value;
  status_->setText(shared ? q(T("ui_saved")) : "界面文字已保存到本机并立即生效");
  if (reload_) reload_();
  // The window title is itself a text from the manager, so it is read again in case it was just
  // edited.
  setWindowTitle(q(T("ui_win_title")));
  dialogs_.info(this, "完成",
                shared ? "界面文字已保存到服务器并立即生效，主界面已刷新。"
                       : QString("界面文字已保存到本机并立即生效，主界面已刷新。\n（未配置远程存储，其他电脑看不到这些修改）"));
}

// Acts on the texts of all categories, not just the shown one, hence the question first.
void UIAdminWin::reset() {
  if (!dialogs_.ask(this, "确认", "确定恢复所有界面文字为默认值？\n（自定义修改将全部清除）")) return;
  Result r = UITextManager::instance().reset_all();
  status_->setText("已恢复默认值");
  if (reload_) reload_();
  // Refills the editors and the snapshot, which would otherwise still hold the texts from before
  // the reset.
  choose_category(category_);
  if (!r.ok) {
    dialogs_.error(this, "错误", QString("恢复默认失败：%1").arg(q(r.message)));
    return;
  }
  dialogs_.info(this, "完成", "已恢复所有界面文字为默认值，主界面已刷新。");
}

void UIAdminWin::wheelEvent(QWheelEvent* e) {
  // A wheel notch is 120 units, positive when turned away from the user. A delta of -240 gives 2,
  // two single steps down; 120 gives -1, one step up. setValue() keeps the result within the bar's
  // range.
  int units = -(e->angleDelta().y() / 120);
  QScrollBar* bar = scroll_->verticalScrollBar();
  bar->setValue(bar->value() + units * bar->singleStep());
  e->accept();
}

}  // namespace lzk
