/*
 * Builds the window that hosts the recycle, auto-recycle and compose tabs and gives them what they
 * share: the item database, the dialogs, a status line, a multi-select picker and an outlet for
 * scripts. Edits made in the item database window come back through a callback that hands the new
 * names to the recycle and compose tabs. A finished script goes to the sink when there is one,
 * otherwise into a result window of its own.
 */
#include "desktop/items/equipment_system_win.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "ui/dialogs.h"
#include "base/app_dir.h"
#include "desktop/items/equipment_tabs.h"
#include "desktop/items/item_db_win.h"
#include "desktop/items/multi_select_dialog.h"
#include "desktop/items/script_sink.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::q;

namespace {

// Turns an empty name into "no operator", so ItemDB is never given an empty string as a name.
std::optional<std::string> operator_or_shared(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

// The database is built before the body runs, because the compose tab already reads item_names()
// in its constructor. The dialogs and the sink are only referred to, not owned, and have to
// outlive the window.
EquipmentSystemWin::EquipmentSystemWin(QWidget* parent, Dialogs& dialogs, const std::string& operator_name,
                                       ScriptSink* sink)
    : QDialog(parent), dialogs_(dialogs), db_(base_dir(), operator_or_shared(operator_name)), sink_(sink) {
  parts::prepare(this, "装备系统 - 回收/自动回收/合成", 960, 720, true);
  setMinimumSize(860, 640);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* header = new QWidget(this);
  header->setFixedHeight(44);
  paint_panel(header, q(C_PANEL));
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(14, 0, 12, 0);
  hl->addWidget(make_label("◆ 装备系统智能配置", header, 13, true, text_on(C_ACCENT, C_PANEL, 3.0)));
  hl->addSpacing(12);
  hl->addWidget(make_label("可视化配置 → 一键生成脚本（支持多选/下拉/编辑）", header, 9, false,
                           text_on(C_TEXT2, C_PANEL)));
  hl->addStretch();
  auto* db_btn = parts::button(header, "◆ 物品库管理", q(C_PURPLE), q(C_PURPLE_H));
  connect(db_btn, &QPushButton::clicked, this, [this] { open_item_db(); });
  hl->addWidget(db_btn);
  root->addWidget(header);

  tabs_ = new QTabWidget(this);
  tabs_->setFont(ui_font(10));
  // The arguments fill %1 to %5 in order; %2 is used twice, so the selected tab has the same
  // background as the page below it.
  tabs_->setStyleSheet(QString("QTabWidget::pane { border: 1px solid %1; background-color: %2; }"
                               " QTabBar::tab { background-color: %3; color: %4; padding: 6px 10px; }"
                               " QTabBar::tab:selected { background-color: %2; color: %5; font-weight: bold; }")
                           .arg(q(C_BORDER), q(C_BG), q(C_PANEL2), q(C_TEXT2), text_on(C_ACCENT, C_BG, 3.0)));
  // The tabs receive this window while status_ is still null, so their constructors must not call
  // set_status().
  recycle_ = new RecycleTab(*this);
  auto_ = new AutoRecycleTab(*this);
  compose_ = new ComposeTab(*this);
  tabs_->addTab(recycle_, "  装备回收  ");
  tabs_->addTab(auto_, "  自动回收  ");
  tabs_->addTab(compose_, "  装备合成  ");
  auto* tab_row = new QHBoxLayout();
  tab_row->setContentsMargins(10, 8, 10, 6);
  tab_row->addWidget(tabs_);
  root->addLayout(tab_row, 1);

  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(32);
  paint_panel(bottom, q(C_PANEL));
  auto* bl = new QHBoxLayout(bottom);
  bl->setContentsMargins(12, 0, 12, 0);
  status_ = make_label("就绪 - 点击列表中的装备可在下方编辑修改", bottom, 9, false, text_on(C_TEXT2, C_PANEL));
  bl->addWidget(status_, 1);
  auto* close_btn = parts::button(bottom, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(close_btn, &QPushButton::clicked, this, &QDialog::close);
  bl->addWidget(close_btn);
  root->addWidget(bottom);
}

void EquipmentSystemWin::set_status(const QString& text) { status_->setText(text); }

void EquipmentSystemWin::refresh_names() {
  recycle_->set_names(db_.items());
  compose_->set_names(db_.items());
  set_status(QString("物品库已更新：共 %1 个物品").arg(db_.items().size()));
}

ItemDBWin* EquipmentSystemWin::open_item_db() {
  // The callback captures this window, which is the dialog's parent and therefore outlives it.
  auto* w = new ItemDBWin(this, dialogs_, db_, [this] { refresh_names(); });
  center_win(w, 760, 620);
  // open() returns at once, so the caller gets the pointer while the dialog is still showing.
  w->open();
  return w;
}

// Returns null when the script went to the sink. The status line of this window is set in both
// cases.
QDialog* EquipmentSystemWin::output(const QString& title, const std::string& script) {
  QDialog* shown = nullptr;
  if (sink_) {
    // The text goes in before the line numbers are refreshed, so they cover it; the two newlines
    // keep the next script apart.
    sink_->append_script(script + "\n\n");
    sink_->refresh_line_numbers();
    sink_->set_script_status("已生成" + title.toStdString());
  } else {
    auto* d = new QDialog(this);
    parts::prepare(d, "生成结果 - " + title, 720, 520, true);
    auto* l = new QVBoxLayout(d);
    l->setContentsMargins(12, 10, 12, 10);
    auto* text = parts::text_area(d, 0, code_font(10), q(C_CARD), false);
    // The name lets a holder of the returned dialog look up the text with findChild().
    text->setObjectName("result_text");
    text->setPlainText(q(script));
    l->addWidget(text, 1);
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* close_btn = parts::button(d, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
    connect(close_btn, &QPushButton::clicked, d, &QDialog::close);
    row->addWidget(close_btn);
    l->addLayout(row);
    center_win(d, 720, 520);
    d->open();
    shown = d;
  }
  set_status("已生成" + title);
  return shown;
}

std::vector<std::string> EquipmentSystemWin::pick(const QString& title) {
  auto d = std::make_unique<MultiSelectDialog>(this, title, db_.items());
  center_win(d.get(), 460, 560);
  // Blocks until the dialog closes. The selection is read while the dialog still exists, and the
  // smart pointer deletes it on return.
  d->exec();
  return d->get_selected();
}

}  // namespace lzk
