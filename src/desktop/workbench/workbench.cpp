/*
 * Builds the main window and turns its menu, button, key and selection events into calls on
 * state_, which holds the loaded files. Loading goes from load_dir() or open_file_path() into
 * state_, then to the file list, then through show_file() to the table; the rows of both views
 * carry indices into state_, not copies of the data. build() can run again after a theme or text
 * change: it replaces the widgets while state_, the sort choice and the factor text carry over.
 * Paths that replace loaded files ask confirm_unsaved() first, and saves go through run_save(),
 * which puts a needed question to the operator before forcing.
 */
#include "desktop/workbench/workbench.h"

#include "versions/version_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <unordered_map>

#include "shell/settings.h"
#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/dialogs.h"
#include "ui/help_win.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "core/drop_ops.h"
#include "desktop/workbench/factor_spin_box.h"
#include "desktop/workbench/workbench_models.h"
#include "base/json_io.h"
#include "ui/qstr.h"

namespace lzk {

namespace {


}  // namespace

Workbench::Workbench(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
  setMinimumSize(1100, 700);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &Workbench::show_help);
  auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
  undo->setContext(Qt::WindowShortcut);
  connect(undo, &QShortcut::activated, this, [this] { undo_last(); });
  auto* save = new QShortcut(QKeySequence::Save, this);
  connect(save, &QShortcut::activated, this, [this] { save_current(); });
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, [this] {
    // The field is looked up through the member when the key fires, so the shortcut still reaches
    // the right one after build() has replaced it.
    item_filter_->setFocus(Qt::ShortcutFocusReason);
    item_filter_->selectAll();
  });
  // Text fields claim Ctrl+Z for their own undo; in this window it undoes the
  // last recorded operation wherever the focus is.
  qApp->installEventFilter(this);
  // The table and list point into the loaded files: empty them before the set changes.
  state_.before_replace = [this] {
    if (table_model_) table_model_->clear();
  };
  build();
  build_menu();
  center_win(this, 1280, 800);
  // The store's texts may arrive after the window is up (a slow or silent
  // store does not hold the window back): the window then takes them.
  // Removed first thing in the destructor, so never called on a window gone.
  text_listener_ = UITextManager::instance().add_load_listener(
      [this] { QMetaObject::invokeMethod(this, [this] { apply_loaded_texts(); }, Qt::QueuedConnection); });
}

// Runs again from apply_loaded_texts(), so the bar is cleared first; otherwise a second set of
// menus would be added behind the first. The labels are read from the text store here, which is
// why new texts need this call as well as build().
void Workbench::build_menu() {
  QMenuBar* bar = menuBar();
  bar->clear();
  bar->setFont(ui_font(9));
  // A key the window already handles is shown in the menu, not bound again.
  auto item = [&](QMenu* m, const QString& label, std::function<void()> run, const QString& shown_key = {},
                  const QKeySequence& key = {}) {
    // Qt draws whatever follows a tab in the shortcut column, so the key is displayed without
    // being registered. Registering Ctrl+S here as well as in the constructor would make the key
    // ambiguous, and Qt would then fire neither action's normal signal.
    QAction* a = m->addAction(shown_key.isEmpty() ? label : label + "\t" + shown_key);
    // The plain label, without the tab and key, is what menu_action() compares with.
    a->setData(label);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
  };
  QMenu* file = bar->addMenu("文件(&F)");
  item(file, q(T("btn_open_dir")) + "…", [this] { open_dir(); }, {}, QKeySequence::Open);
  item(file, q(T("btn_open_file")) + "…", [this] { open_file(); });
  item(file, q(T("btn_reload")), [this] { reload_current(); }, {}, QKeySequence(Qt::Key_F5));
  file->addSeparator();
  item(file, q(T("btn_save_current")), [this] { save_current(); }, "Ctrl+S");
  item(file, q(T("btn_save_all")), [this] { save_all(); }, {}, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  file->addSeparator();
  item(file, "退出", [this] { close(); }, {}, QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* edit = bar->addMenu("编辑(&E)");
  item(edit, "撤销", [this] { undo_last(); }, "Ctrl+Z");
  item(edit, "查找物品", [this] {
    item_filter_->setFocus(Qt::ShortcutFocusReason);
    item_filter_->selectAll();
  }, "Ctrl+F");
  edit->addSeparator();
  item(edit, "按倍率调整当前文件（应用全部）", [this] { batch_scale("all"); });
  item(edit, "按倍率调整选中行（" + q(T("btn_apply_sel")) + "）", [this] { batch_scale("sel"); });
  item(edit, "降低 ×0.5", [this] { quick_scale(0.5); });
  item(edit, "降低 ×0.25", [this] { quick_scale(0.25); });
  item(edit, "降低 ×0.1", [this] { quick_scale(0.1); });
  item(edit, "按字符调整…", [this] { keyword_adjust(); });
  item(edit, q(T("btn_scheme")) + "…", [this] { open_scheme(); });

  QMenu* drops = bar->addMenu("爆率工具(&T)");
  item(drops, "智能分析", [this] { open_analysis(); });
  item(drops, "高级调整", [this] { open_advanced(); });
  item(drops, "方案管理", [this] { open_scheme_manager(); });
  item(drops, q(T("btn_diagnose")), [this] { smart_diagnose(); });
  item(drops, q(T("btn_backup")), [this] { restore_backup(); });
  item(drops, q(T("btn_report")), [this] { show_report(); });

  QMenu* system = bar->addMenu("系统工具(&S)");
  item(system, "脚本编辑", [this] { open_script_editor(); });
  item(system, "装备系统", [this] { open_equip_system(); });
  item(system, q(T("btn_server_mgr")), [this] { open_server_manager(); });
  item(system, "版本工具", [this] { open_version_tools(); });
  item(system, "网页生成", [this] { open_web_generator(); });
  item(system, q(T("btn_ui_mgr")), [this] { open_ui_admin(); });
  item(system, "脚本大全", [this] { open_script_library(); });
  item(system, "开区合区", [this] { open_merge_zone(); });

  QMenu* view = bar->addMenu("视图(&V)");
  item(view, "换色（切换深色/浅色主题）", [this] { toggle_theme(); });

  QMenu* help = bar->addMenu("帮助(&H)");
  item(help, "使用帮助", [this] { show_help(); }, "F1");
  item(help, "检查更新…", [this] { check_update(); });
}

// Looks one level deep, at the entries directly under each top menu, and returns the first match
// or null. The label must be the full one given to item(), including a trailing "…" where there is
// one, but without the key shown beside it.
QAction* Workbench::menu_action(const QString& label) const {
  for (QAction* top : menuBar()->actions()) {
    if (!top->menu()) continue;
    for (QAction* a : top->menu()->actions()) {
      if (a->data().toString() == label) return a;
    }
  }
  return nullptr;
}

Workbench::~Workbench() {
  UITextManager::instance().remove_load_listener(text_listener_);
  // The views outlive state_ by a moment while the window closes: let them see nothing.
  state_.before_replace = nullptr;
  // Child widgets are deleted by the Qt base class destructor, which runs after this class's own
  // members are gone. Emptying the models here, while state_ still exists, leaves the views no
  // rows to ask about in between.
  if (table_model_) table_model_->clear();
  if (file_model_) file_model_->clear();
}

// Creates the whole central widget, on first start and again after a theme or text change. It
// makes only the widgets: the file list, the table and the file and drop counts stay empty until
// the caller refreshes them, as rebuild_on_same_files() does.
void Workbench::build() {
  // Remembers which state of the texts these widgets are made from; apply_loaded_texts() compares
  // against it to see whether a rebuild is still due.
  texts_seen_ = UITextManager::instance().loaded_changes();
  apply_app_style();
  if (QWidget* old = centralWidget()) {
    // The old views live on until the event loop deletes them, and a load may replace the files
    // before that. Emptied models keep them from reading lines that are gone.
    if (table_model_) table_model_->clear();
    if (file_model_) file_model_->clear();
    old->hide();
    // Deletion has to wait for the event loop: toggle_theme() can be running from a click on a
    // button inside this very widget, and deleting it at once would destroy the sender in the
    // middle of its signal.
    old->deleteLater();
  }
  // Both hold pointers into the old central widget. They are emptied before the builders below
  // fill them again, so that lookups cannot return a button or label about to be deleted.
  cards_.clear();
  toolbar_buttons_.clear();
  auto* central = new QWidget(this);
  paint_panel(central, q(C_BG));
  auto* root = new QVBoxLayout(central);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* strip = new QWidget(central);
  strip->setFixedHeight(3);
  paint_panel(strip, q(C_ACCENT));
  root->addWidget(strip);
  root->addWidget(build_header(central));
  root->addWidget(build_dashboard(central));
  root->addWidget(build_tipbar(central));
  root->addWidget(build_toolbar(central));
  // The body alone has a stretch factor, so it takes the height that the strips above and the
  // status line below leave over.
  root->addWidget(build_body(central), 1);

  auto* status = new QWidget(central);
  status->setFixedHeight(28);
  paint_panel(status, q(C_PANEL));
  auto* sl = new QHBoxLayout(status);
  sl->setContentsMargins(12, 0, 12, 0);
  status_label_ = make_label("就绪", status, 9, false, q(ui_colours().muted));
  sl->addWidget(status_label_);
  sl->addStretch();
  root->addWidget(status);
  setCentralWidget(central);
  // Needs the cards made by build_dashboard() above. The "files" and "drops" cards stay at 0 until
  // smart_snapshot() runs.
  refresh_version_card();
  // The suggestions float over the window instead of taking a place in the
  // layout, so showing them moves nothing.
  suggest_->setParent(central);
  suggest_->hide();
}

QWidget* Workbench::build_header(QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setFixedHeight(52);
  paint_panel(header, q(C_PANEL));
  auto* l = new QHBoxLayout(header);
  l->setContentsMargins(16, 0, 16, 0);
  // 14 pt bold is large text: 3:1 reads.
  l->addWidget(make_label(q(T("main_title", {{"app_name", T("app_name")}})), header, 14, true,
                          text_on(C_ACCENT, C_PANEL, 3.0)));
  l->addSpacing(12);
  l->addWidget(make_label(q(T("main_subtitle")), header, 9, false, text_on("#94A3B8", C_PANEL)));
  l->addStretch();
  l->addWidget(make_label(q(T("welcome", {{"user", operator_name().name}})), header, 9, false, text_on("#475569", C_PANEL)));
  return header;
}

QWidget* Workbench::build_dashboard(QWidget* parent) {
  auto* dash = new QWidget(parent);
  auto* l = new QHBoxLayout(dash);
  l->setContentsMargins(12, 10, 12, 6);
  l->setSpacing(10);
  static const std::pair<const char*, const char*> kCards[] = {{"files", "爆率文件"},   {"drops", "爆率条目"},
                                                               {"scripts", "脚本数量"}, {"equips", "装备数量"},
                                                               {"versions", "版本数量"}, {"servers", "服务器数"}};
  // Each card starts at "0" and its number label is stored in cards_ under the key.
  // smart_snapshot() and refresh_version_card() write to the label by that key, so a key changed
  // here must be changed there too.
  for (const auto& [key, label] : kCards) {
    auto* card = new QWidget(dash);
    card->setObjectName(QString("card_%1").arg(key));
    paint_panel(card, "#FFFFFF", "#E2E8F0");
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(10, 6, 10, 6);
    cl->setSpacing(0);
    auto* number = make_label("0", card, 18, true, "#2563EB");
    number->setAlignment(Qt::AlignCenter);
    auto* caption = make_label(label, card, 8, false, text_on("#94A3B8", "#FFFFFF"));
    caption->setAlignment(Qt::AlignCenter);
    cl->addWidget(number);
    cl->addWidget(caption);
    l->addWidget(card, 1);
    cards_[key] = number;
  }
  return dash;
}

QWidget* Workbench::build_tipbar(QWidget* parent) {
  auto* outer = new QWidget(parent);
  auto* ol = new QHBoxLayout(outer);
  ol->setContentsMargins(12, 0, 12, 6);
  auto* tip = new QWidget(outer);
  tip->setObjectName("tipbar");
  paint_panel(tip, "#EFF6FF", "#BFDBFE");
  auto* l = new QHBoxLayout(tip);
  l->setContentsMargins(10, 5, 10, 5);
  l->addWidget(make_label("🎮 控制台提示", tip, 9, true, text_on("#2563EB", "#EFF6FF")));
  // This greeting stands until update_suggest() puts the text from state_ in its place after a
  // load. The label wraps, since that text may be longer than the bar is wide.
  tip_label_ = make_label(
      "欢迎使用传奇控制台！点击上方功能按钮开始操作，支持爆率/脚本/装备/版本/服务器全功能管理。", tip, 9, false,
      text_on("#1E40AF", "#EFF6FF"));
  tip_label_->setWordWrap(true);
  l->addWidget(tip_label_, 1);
  ol->addWidget(tip);
  return outer;
}

QWidget* Workbench::build_toolbar(QWidget* parent) {
  // Two rows: the drop-editing controls, then the tool windows, so every
  // button is in view at 1280 pixels; a scroll bar appears only in a window
  // narrower than that.
  toolbar_area_ = new QScrollArea(parent);
  toolbar_area_->setFixedHeight(2 * 38);
  toolbar_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  toolbar_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  toolbar_area_->setFrameShape(QFrame::NoFrame);
  toolbar_area_->setWidgetResizable(true);
  toolbar_area_->horizontalScrollBar()->setSingleStep(40);
  // Wheel events over the toolbar arrive at the viewport, not at the scroll area itself;
  // eventFilter() turns them into sideways movement there.
  toolbar_area_->viewport()->installEventFilter(this);
  // A window narrower than the two rows shows a scroll bar under them
  // instead of over the second row.
  toolbar_area_->horizontalScrollBar()->installEventFilter(this);
  // Made without a parent because setWidget() at the end hands it to the scroll area, which owns
  // it from then on.
  auto* strip = new QWidget();
  // The two rows share these 76 pixels: less 4 above, 4 below and 8 between them, 60 remain, so 30
  // for each row. That is just enough for the 28-pixel separators; a change to the margins or
  // spacing has to keep this sum.
  strip->setFixedHeight(2 * 38);
  paint_panel(strip, q(C_PANEL));
  auto* rows = new QVBoxLayout(strip);
  rows->setContentsMargins(8, 4, 8, 4);
  rows->setSpacing(8);
  // add, sep and label below capture this pointer by reference, so they put their widgets into
  // whichever row l points to at the time of the call.
  auto* l = new QHBoxLayout();
  l->setSpacing(4);
  rows->addLayout(l);

  // Buttons of later features stay visible but disabled until they are wired.
  auto add = [&](const QString& text, const QString& bg, const QString& hover, bool bold,
                 std::function<void()> action = {}, const QString& fg = "#FFFFFF") {
    HoverButtonOptions o;
    o.bg = bg;
    o.hover_bg = hover;
    o.bold = bold;
    o.fg = fg;
    auto* b = new HoverButton(text, strip, o);
    if (action) {
      connect(b, &QPushButton::clicked, this, action);
    } else {
      b->setEnabled(false);
      b->setToolTip("此功能将在后续版本提供");
    }
    l->addWidget(b);
    toolbar_buttons_.push_back(b);
    return b;
  };
  auto sep = [&] {
    auto* s = new QWidget(strip);
    s->setFixedSize(2, 28);
    paint_panel(s, q(C_BORDER));
    l->addWidget(s);
  };
  auto label = [&](const QString& text) {
    l->addWidget(make_label(text, strip, 9, false, text_on(C_TEXT2, C_PANEL)));
  };

  // The drop-editing controls come first, so they are in view at the usual
  // 1280-pixel width; buttons of windows that do not exist yet follow.
  add("📂 " + q(T("btn_open_dir")), "#2563EB", "#1D4ED8", true, [this] { open_dir(); });
  add("📄 " + q(T("btn_open_file")), "#3B82F6", "#2563EB", false, [this] { open_file(); });
  add("🔄 " + q(T("btn_reload")), "#3B82F6", "#2563EB", false, [this] { reload_current(); });
  sep();
  add("🎯 " + q(T("btn_scheme")), "#7C3AED", "#6D28D9", true, [this] { open_scheme(); });
  add("↩️ 撤销", "#A78BFA", "#8B5CF6", false, [this] { undo_last(); });
  sep();
  add("💾 " + q(T("btn_save_current")), "#059669", "#047857", true, [this] { save_current(); });
  add("📦 " + q(T("btn_save_all")), "#10B981", "#059669", true, [this] { save_all(); });
  sep();
  label("倍率:");
  mult_spin_ = new FactorSpinBox(strip);
  mult_spin_->setSingleStep(0.05);
  // The factor comes from the text last entered, so it outlives a rebuild of the toolbar; text
  // that cannot be read as a number gives 2.0. It is set before textChanged is connected, so this
  // first value does not write back over mult_text_.
  mult_spin_->set_factor(read_real(mult_text_).value_or(2.0));
  mult_spin_->setFont(ui_font(9));
  // A light field as in both themes, drawn by the style with its arrows.
  QPalette field = mult_spin_->palette();
  for (QPalette::ColorRole r : {QPalette::Base, QPalette::Window}) field.setColor(r, QColor("#F8FAFC"));
  for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    field.setColor(r, QColor("#0F172A"));
  }
  field.setColor(QPalette::Button, QColor("#E2E8F0"));
  mult_spin_->setPalette(field);
  mult_spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  mult_spin_->setFixedWidth(mult_spin_->fontMetrics().horizontalAdvance("0") * 5 + 40);
  connect(mult_spin_, &QDoubleSpinBox::textChanged, this,
          [this](const QString& t) { mult_text_ = t.toStdString(); });
  l->addWidget(mult_spin_);
  add("应用全部", "#DC2626", "#B91C1C", true, [this] { batch_scale("all"); });
  label("降低:");
  add("×0.5", "#EF4444", "#DC2626", true, [this] { quick_scale(0.5); });
  add("×0.25", "#EF4444", "#DC2626", true, [this] { quick_scale(0.25); });
  add("×0.1", "#EF4444", "#DC2626", true, [this] { quick_scale(0.1); });
  add("按字符调", q(C_GOLD), q(C_ACCENT), true, [this] { keyword_adjust(); });
  add("换色", q(C_PANEL2), q(C_BORDER), true, [this] { toggle_theme(); }, q(C_TEXT2));
  l->addStretch();
  // Pointing l at a new layout moves the calls that follow to the second row. The stretch just
  // before it keeps the first row's buttons packed to the left.
  l = new QHBoxLayout();
  l->setSpacing(4);
  rows->addLayout(l);
  btn_analysis_ = add("📊 智能分析", "#8B5CF6", "#7C3AED", true, [this] { open_analysis(); });
  btn_advanced_ = add("⚙️ 高级调整", "#8B5CF6", "#7C3AED", true, [this] { open_advanced(); });
  btn_scheme_mgr_ = add("📋 方案管理", "#8B5CF6", "#7C3AED", true, [this] { open_scheme_manager(); });
  btn_diagnose_ = add("🔍 " + q(T("btn_diagnose")), "#D97706", "#B45309", true, [this] { smart_diagnose(); });
  btn_backup_ = add("💾 " + q(T("btn_backup")), "#F59E0B", "#D97706", true, [this] { restore_backup(); });
  sep();
  add("📝 脚本编辑", "#D97706", "#B45309", true, [this] { open_script_editor(); });
  add("⚔️ 装备系统", "#D97706", "#B45309", true, [this] { open_equip_system(); });
  add("🖥️ " + q(T("btn_server_mgr")), "#F59E0B", "#D97706", true, [this] { open_server_manager(); });
  add("🛠️ 版本工具", "#F59E0B", "#D97706", true, [this] { open_version_tools(); });
  add("🌐 网页生成", "#F59E0B", "#D97706", true, [this] { open_web_generator(); });
  sep();
  add("🎨 " + q(T("btn_ui_mgr")), "#10B981", "#059669", true, [this] { open_ui_admin(); });
  sep();
  // Also reachable from the version tools window.
  add("📚 脚本大全", "#D97706", "#B45309", true, [this] { open_script_library(); });
  add("🔄 开区合区", "#D97706", "#B45309", true, [this] { open_merge_zone(); });
  l->addStretch();
  strip->adjustSize();
  toolbar_area_->setWidget(strip);
  toolbar_area_->setStyleSheet(QString("QScrollArea { background-color: %1; }").arg(q(C_PANEL)));
  return toolbar_area_;
}

QWidget* Workbench::build_body(QWidget* parent) {
  auto* body = new QWidget(parent);
  auto* l = new QHBoxLayout(body);
  l->setContentsMargins(12, 8, 12, 8);
  l->setSpacing(10);

  auto* group = new QGroupBox(q(T("file_list_title")), body);
  auto* gl = new QVBoxLayout(group);
  gl->setContentsMargins(8, 12, 8, 8);
  file_filter_ = new QLineEdit(group);
  file_filter_->setPlaceholderText("筛选怪物名");
  file_filter_->setFont(ui_font(9));
  gl->addWidget(file_filter_);
  file_list_ = new QListView(group);
  file_model_ = new FileListModel(state_, file_list_);
  file_list_->setModel(file_model_);
  file_list_->setUniformItemSizes(true);
  file_list_->setFont(ui_font(9));
  // The width follows the font: with digits 7 pixels wide the list gets 26 * 7 + 24 = 206 pixels,
  // and the group box 222, since its own left and right margins take 8 each.
  int list_width = file_list_->fontMetrics().horizontalAdvance("0") * 26 + 24;
  group->setFixedWidth(list_width + 16);
  gl->addWidget(file_list_, 1);
  count_label_ = make_label("共 0 个爆率文件", group, 9, false, text_on(C_TEXT2, C_BG));
  gl->addWidget(count_label_);
  l->addWidget(group);
  connect(file_filter_, &QLineEdit::textChanged, this, [this] { _refresh_file_list(); });
  // A selection shows a file; focus moving into the list alone does not.
  connect(file_list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // _refresh_file_list() sets the highlight from code while this flag is up. Without the check,
    // each key typed into the filter could select a file again and refill the table.
    if (syncing_list_) return;
    auto rows = file_list_->selectionModel()->selectedRows();
    if (!rows.isEmpty()) on_file_selected(rows.front().row());
  });

  auto* right = new QWidget(body);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(6);
  auto* tools = new QWidget(right);
  paint_panel(tools, q(C_PANEL));
  auto* tl = new QHBoxLayout(tools);
  tl->setContentsMargins(8, 4, 8, 4);
  tl->addWidget(make_label(q(T("search_item")), tools, 9, false, text_on(C_TEXT2, C_PANEL)));
  item_filter_ = new QLineEdit(tools);
  item_filter_->setFont(ui_font(9));
  item_filter_->setFixedWidth(item_filter_->fontMetrics().horizontalAdvance("0") * 20 + 12);
  tl->addWidget(item_filter_);
  // Typing refills the table through _refresh_table(), which carries the selection over by line,
  // so rows that still match stay selected while the filter narrows.
  connect(item_filter_, &QLineEdit::textChanged, this, [this] { _refresh_table(); });
  HoverButtonOptions gold;
  gold.bg = q(C_GOLD);
  gold.hover_bg = q(C_ACCENT);
  apply_sel_ = new HoverButton(q(T("btn_apply_sel")), tools, gold);
  connect(apply_sel_, &QPushButton::clicked, this, [this] { batch_scale("sel"); });
  tl->addWidget(apply_sel_);
  HoverButtonOptions purple;
  purple.bg = q(C_PURPLE);
  purple.hover_bg = q(C_PURPLE_H);
  btn_report_ = new HoverButton(q(T("btn_report")), tools, purple);
  connect(btn_report_, &QPushButton::clicked, this, [this] { show_report(); });
  tl->addWidget(btn_report_);
  tl->addStretch();
  rl->addWidget(tools);

  table_ = new QTreeView(right);
  table_model_ = new DropTableModel(state_, table_);
  table_->setModel(table_model_);
  table_->setRootIsDecorated(false);
  table_->setUniformRowHeights(true);
  table_->setItemsExpandable(false);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(false);
  QHeaderView* h = table_->header();
  h->setStretchLastSection(false);
  h->setDefaultAlignment(Qt::AlignCenter);
  const int widths[DropTableModel::COLUMNS] = {110, 190, 90, 90, 70, 70, 240};
  for (int c = 0; c < DropTableModel::COLUMNS; ++c) {
    // Columns 1 and 6 share the spare width, and Qt sizes stretched sections itself, so their
    // entries in widths do not hold once the header is laid out. The other columns start at the
    // given width and can be dragged, down to the minimum of 40.
    bool stretch = c == 1 || c == 6;
    h->setSectionResizeMode(c, stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    h->resizeSection(c, widths[c]);
  }
  h->setMinimumSectionSize(40);
  // A heading click sorts the view only; the file keeps its line order.
  h->setSectionsClickable(true);
  h->setSortIndicatorShown(true);
  // The sort choice lives in the window, not in the header, so a rebuilt table shows the same
  // arrow as before. Column -1, the file's own order, shows none.
  h->setSortIndicator(sort_column_, sort_ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  connect(h, &QHeaderView::sectionClicked, this, &Workbench::on_heading_clicked);
  auto* del = new QShortcut(QKeySequence::Delete, table_);
  // Fires only while the table itself has the focus, so the Delete key in a filter field still
  // removes characters there and no drop lines.
  del->setContext(Qt::WidgetShortcut);
  connect(del, &QShortcut::activated, this, [this] { delete_selected(); });
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QWidget::customContextMenuRequested, this, &Workbench::_show_context_menu);
  connect(table_, &QAbstractItemView::doubleClicked, this, [this] { edit_selected(); });
  rl->addWidget(table_, 1);
  rl->addWidget(build_edit_row(right));
  l->addWidget(right, 1);
  return body;
}

// The text must match exactly, including the symbol and space in front of the label, for example
// "↩️ 撤销". Returns null when no button has it. The pointer is good only until the next build().
HoverButton* Workbench::toolbar_button(const QString& text) const {
  for (auto* b : toolbar_buttons_) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Installed on the whole application, so it sees events of other windows as well, and each branch
// must check the target object before acting. What it does not handle goes on to QMainWindow.
bool Workbench::eventFilter(QObject* obj, QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    auto* ke = static_cast<QKeyEvent*>(e);
    auto* w = qobject_cast<QWidget*>(obj);
    // The keypad flag is masked out and the rest must be Ctrl alone, so Ctrl+Shift+Z passes
    // through. The window() test leaves dialogs out, since a dialog is its own window: text fields
    // there keep their own undo.
    if (ke->key() == Qt::Key_Z && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && w &&
        w->window() == this) {
      e->ignore();  // not taken by the field: the window's shortcut fires
      return true;
    }
  }
  if (toolbar_area_ && obj == toolbar_area_->horizontalScrollBar() &&
      (e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
    // The filter sits on the application and on the scroll bar, so one event can pass here twice.
    // The height is therefore set outright, 76 plus the bar or 76 alone, instead of being added
    // to, and a repeat changes nothing.
    const int bar = e->type() == QEvent::Show ? toolbar_area_->horizontalScrollBar()->sizeHint().height() : 0;
    toolbar_area_->setFixedHeight(2 * 38 + bar);
  }
  if (toolbar_area_ && obj == toolbar_area_->viewport() && e->type() == QEvent::Wheel) {
    auto* we = static_cast<QWheelEvent*>(e);
    // A wheel or touchpad that reports only sideways movement has a vertical part of 0, and its
    // horizontal part is used instead. The event is consumed below so that the scroll area does
    // not handle it a second time.
    int delta = we->angleDelta().y() != 0 ? we->angleDelta().y() : we->angleDelta().x();
    int units = delta / 120;  // C++ division truncates toward zero
    QScrollBar* bar = toolbar_area_->horizontalScrollBar();
    bar->setValue(bar->value() + units * bar->singleStep());
    return true;
  }
  return QMainWindow::eventFilter(obj, e);
}

void Workbench::set_status(const QString& msg) {
  if (status_label_) status_label_->setText(msg);
}

// Has state_ count again and copies the totals to the cards. build() resets the cards to 0, so
// this must follow every rebuild that keeps files, as well as every load.
void Workbench::smart_snapshot() {
  state_.smart_snapshot();
  if (auto* c = card("files")) c->setText(QString::number(state_.snapshot().files));
  if (auto* c = card("drops")) c->setText(QString::number(state_.snapshot().drops));
  refresh_version_card();
}

void Workbench::refresh_version_card() {
  // The registry is a small file; reading it keeps the card right whichever
  // window (or another program) changed it.
  VersionManager registry;
  registry.load();
  if (auto* c = card("versions")) c->setText(QString::number(registry.versions().size()));
}

void Workbench::update_suggest() {
  if (tip_label_) tip_label_->setText(q(state_.suggest_text()));
}

void Workbench::_refresh_file_list() {
  file_model_->refill(file_filter_->text().toStdString());
  count_label_->setText(q(DropSession::count_line(file_model_->rows().size(), state_.files().size())));
  // The shown file stays highlighted (when the filter lists it).
  syncing_list_ = true;
  const auto& rows = file_model_->rows();
  // The model's rows are indices into the loaded files, so the current file has to be searched
  // for. If the filter leaves files 4, 9 and 12 and file 9 is shown, the highlight goes to list
  // row 1.
  auto it = state_.current() ? std::find(rows.begin(), rows.end(), *state_.current()) : rows.end();
  if (it != rows.end()) {
    file_list_->selectionModel()->setCurrentIndex(file_model_->index(static_cast<int>(it - rows.begin())),
                                                  QItemSelectionModel::ClearAndSelect);
  } else {
    // The filter hides the shown file, so nothing is highlighted. state_ still has it as the
    // current file, and the table goes on showing it.
    file_list_->selectionModel()->clear();
  }
  syncing_list_ = false;
}

std::vector<DropLine*> Workbench::_visible_drops() { return state_.visible_drops(item_filter_->text().toStdString()); }

void Workbench::_refresh_table() { refill_table(table_view()); }

// Records the selection, focus row and scroll position as line indices of the file instead of
// table rows, so refill_table() can find them again after the filter or the sorting has moved the
// rows. When the table still holds another file than the current one, the result is empty, and a
// newly chosen file thus opens unselected and at the top.
Workbench::TableView Workbench::table_view() const {
  TableView v;
  if (!table_ || !state_.current() || table_model_->file() != *state_.current()) return v;
  // The model's line indices are read even when the lines changed since: a
  // change in place leaves every line where it was.
  const auto& rows = table_model_->rows();
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) {
    if (i.row() >= 0 && static_cast<size_t>(i.row()) < rows.size()) {
      v.lines.push_back(rows[static_cast<size_t>(i.row())]);
    }
  }
  // Qt gives no useful order for selected rows, and the table may be sorted by a column; this puts
  // the lines into file order.
  std::sort(v.lines.begin(), v.lines.end());
  const QModelIndex cur = table_->currentIndex();
  if (cur.isValid() && static_cast<size_t>(cur.row()) < rows.size()) v.current = rows[static_cast<size_t>(cur.row())];
  v.scroll = table_->verticalScrollBar()->value();
  return v;
}

// Filters the current file's lines, sorts them, hands them to the model and then puts back what
// table_view() recorded. The view has to be taken before the refill, since the model's old rows,
// which translate table rows to lines, are lost here.
void Workbench::refill_table(const TableView& keep) {
  const DropFile* f = state_.current_file();
  if (!f) {
    table_model_->clear();
    return;
  }
  auto rows = state_.visible_rows(item_filter_->text().toStdString());
  // Counted now because rows is moved into the model below; sorting does not change the number.
  const size_t shown = rows.size();
  sort_rows(*f, rows, sort_column_, sort_ascending_);
  table_model_->refill(*state_.current(), std::move(rows));
  if (!keep.lines.empty() || keep.current) {
    std::unordered_map<size_t, int> row_of;
    const auto& now = table_model_->rows();
    row_of.reserve(now.size());
    for (size_t r = 0; r < now.size(); ++r) row_of.emplace(now[r], static_cast<int>(r));
    QItemSelection sel;
    for (size_t line : keep.lines) {
      auto it = row_of.find(line);
      // The filter now hides this line, so it drops out of the selection.
      if (it == row_of.end()) continue;
      sel.select(table_model_->index(it->second, 0), table_model_->index(it->second, DropTableModel::COLUMNS - 1));
    }
    table_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (keep.current) {
      auto it = row_of.find(*keep.current);
      if (it != row_of.end()) {
        // Moves only the focus row. NoUpdate is needed because the default way of setting a
        // current row would replace the selection restored just above.
        table_->selectionModel()->setCurrentIndex(table_model_->index(it->second, 0), QItemSelectionModel::NoUpdate);
      }
    }
  }
  // The scroll range follows the new rows only after a layout pass.
  table_->doItemsLayout();
  table_->verticalScrollBar()->setValue(keep.scroll);
  // Each refill with a file open overwrites the status line. Callers with a message of their own
  // must therefore set it after the refresh, as load_dir() and reload_current() do.
  set_status(q(state_.table_status(shown)));
}

void Workbench::sort_by(int column, bool ascending) {
  // A column outside the table counts as -1, which stands for the file's own line order. Both
  // values stay in the window, so the next file shown is sorted the same way.
  sort_column_ = column >= 0 && column < DropTableModel::COLUMNS ? column : -1;
  sort_ascending_ = ascending;
  table_->header()->setSortIndicator(sort_column_, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  _refresh_table();
}

void Workbench::on_heading_clicked(int column) {
  // Ascending, descending, then back to the file's own order.
  if (column != sort_column_) {
    sort_by(column, true);
  } else if (sort_ascending_) {
    sort_by(column, false);
  } else {
    sort_by(-1, true);
  }
}

// Takes an index into the loaded files, not a row of the filtered list; on_file_selected() does
// that translation. An index past the end is ignored. No question about unsaved changes is needed,
// because edits to the file being left stay in state_.
void Workbench::show_file(size_t index) {
  if (index >= state_.files().size()) return;
  state_.select(index);
  _refresh_table();
}

void Workbench::on_file_selected(int row) {
  const auto& rows = file_model_->rows();
  if (row >= 0 && static_cast<size_t>(row) < rows.size()) show_file(rows[static_cast<size_t>(row)]);
}

void Workbench::mark_changed(const DropFile* f) {
  state_.content_changed(f);
  file_model_->relabel();
}

// Saves in up to two steps. The first call runs without force; if it comes back as a Question, the
// operator decides, and only a yes leads to the second call with force set. The result of the last
// call goes back to the caller, whose task it is to show it, while a refusal yields a result that
// carries just the cancelled status.
Result Workbench::run_save(const std::function<Result(bool)>& save) {
  Result r = save(false);
  if (r.severity == Severity::Question) {
    if (!show_result(dialogs_, this, r)) {
      file_model_->relabel();
      Result cancelled;
      cancelled.status = "已取消保存";
      return cancelled;
    }
    r = save(true);
  }
  file_model_->relabel();
  if (!r.status.empty()) set_status(q(r.status));
  return r;
}

// The return value decides whether the caller may go on: confirm_unsaved() passes it along, so a
// failed save also stops the closing or loading that raised the question.
bool Workbench::save_dirty_files() {
  Result r = run_save([this](bool force) { return state_.save_dirty(force); });
  // Quiet when all went well: the question that led here is answered.
  if (!r.ok || r.severity != Severity::Info) show_result(dialogs_, this, r);
  return r.ok;
}

// Returns true when the caller may discard or replace the files: nothing was unsaved, the save
// succeeded, or the operator chose not to save. Cancel and a failed save return false, and the
// caller must then leave everything as it is. only_current narrows the question to the shown file,
// for a reload that touches no other.
bool Workbench::confirm_unsaved(bool only_current) {
  if (only_current) {
    if (!state_.current() || !state_.is_dirty(*state_.current())) return true;
    const DropFile* f = state_.current_file();
    auto choice = dialogs_.ask_save(
        this, "确认", q(format("「%s」有尚未保存的修改，重新载入会丢失这些修改。\n是否先保存？", f->name().c_str())));
    if (choice == Dialogs::SaveChoice::Cancel) return false;
    if (choice == Dialogs::SaveChoice::Save) {
      Result r = run_save([this](bool force) { return state_.save_current(force); });
      if (!r.ok || r.severity != Severity::Info) show_result(dialogs_, this, r);
      return r.ok;
    }
    return true;
  }
  auto dirty = state_.dirty_files();
  if (dirty.empty()) return true;
  auto choice = dialogs_.ask_save(
      this, "确认", q(format("有 %d 个爆率文件的修改尚未保存。\n是否先保存？", static_cast<int>(dirty.size()))));
  if (choice == Dialogs::SaveChoice::Cancel) return false;
  if (choice == Dialogs::SaveChoice::Save) return save_dirty_files();
  return true;
}

// Does not ask about unsaved changes itself, so callers with a loaded set must call
// confirm_unsaved() first. silent suppresses the warning boxes for loads the operator did not
// start by hand, such as the one at startup.
void Workbench::load_dir(const QString& dir, bool silent) {
  // Files of a large folder are read one by one; keep the window painted meanwhile.
  QProgressDialog progress("正在载入爆率文件…", QString(), 0, 100, this);
  progress.setWindowTitle("载入");
  progress.setMinimumDuration(400);
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoClose(true);
  auto on_file = [&](size_t done, size_t total) {
    // Repainting for each file would slow the load, so only every 64th and the last one count:
    // with 130 files the bar moves at 64, 128 and 130.
    if (done % 64 != 0 && done != total) return;
    progress.setMaximum(static_cast<int>(total));
    progress.setValue(static_cast<int>(done));
    // Lets the window repaint but holds back keys and clicks, so the operator cannot start another
    // load or an edit while state_ is in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  LoadDirResult r = state_.load_dir(dir.toStdString(), on_file);
  progress.reset();
  if (!r.ok) {
    if (!silent && !r.warning.empty()) dialogs_.warn(this, "提示", q(r.warning));
    return;
  }
  (void)write_setting("last_dir", state_.last_dir());
  if (!silent && !r.skipped.empty()) {
    // One box per unreadable file, but never a flood of them.
    const size_t shown = std::min<size_t>(r.skipped.size(), 3);
    for (size_t i = 0; i < shown; ++i) {
      dialogs_.warn(this, "跳过", q(format("无法读取 %s：%s", r.skipped[i].path.c_str(), r.skipped[i].error.c_str())));
    }
    if (r.skipped.size() > shown) {
      dialogs_.warn(this, "跳过", q(format("另有 %d 个文件无法读取，已跳过", static_cast<int>(r.skipped.size() - shown))));
    }
  }
  _refresh_file_list();
  if (!state_.files().empty()) {
    show_file(0);
  } else {
    table_model_->clear();
  }
  smart_snapshot();
  update_suggest();
  set_status(q(r.status));
}

void Workbench::open_dir() {
  QString d = dialogs_.choose_dir(this, "选择服务端 MonItems 目录（Mir200\\Envir\\MonItems）", q(state_.last_dir()));
  if (d.isEmpty()) return;
  // Asked only after a folder has been chosen, so backing out of the folder dialog brings up no
  // question about saving.
  if (!confirm_unsaved()) return;
  load_dir(d);
}

void Workbench::open_file() {
  QString path = dialogs_.choose_file(this, "选择爆率文件", {"爆率文件 (*.txt)", "所有文件 (*.*)"});
  if (path.isEmpty()) return;
  open_file_path(path);
}

void Workbench::open_path(const QString& path) {
  std::error_code ec;
  // The error_code form does not throw. A path that cannot be examined counts as no folder and
  // goes to open_file_path(), which shows the failure.
  if (std::filesystem::is_directory(path.toStdString(), ec)) {
    if (confirm_unsaved()) load_dir(path);
  } else {
    open_file_path(path);
  }
}

void Workbench::open_file_path(const QString& path) {
  if (!confirm_unsaved()) return;
  Result r = state_.open_file(path.toStdString());
  // On failure the list, table and cards are left alone. On success the order below matters: the
  // list is refilled from the new set before its first file is shown, and the status text comes
  // last because filling the table writes one of its own.
  if (!r.ok) {
    show_result(dialogs_, this, r);
    return;
  }
  _refresh_file_list();
  show_file(0);
  smart_snapshot();
  update_suggest();
  set_status(q(r.status));
}

void Workbench::reload_current() {
  if (!state_.current_file()) return;
  // Only the shown file is read again, so unsaved changes in other files are not at risk and are
  // not asked about.
  if (!confirm_unsaved(true)) return;
  Result r = state_.reload_current();
  if (!r.ok) {
    show_result(dialogs_, this, r);
    return;
  }
  _refresh_table();
  file_model_->relabel();
  set_status(q(r.status));
}

void Workbench::save_current() {
  show_result(dialogs_, this, run_save([this](bool force) { return state_.save_current(force); }));
}

void Workbench::save_all() {
  show_result(dialogs_, this, run_save([this](bool force) { return state_.save_all(force); }));
}

void Workbench::restore_last_dir() {
  Json s = read_settings();
  auto it = s.find("last_dir");
  if (it == s.end() || !it->is_string()) return;
  std::string d = it->get<std::string>();
  // Set even when the folder no longer exists, because open_dir() offers it as the starting point
  // of its dialog. The load itself runs only if the folder is there.
  state_.set_last_dir(d);
  std::error_code ec;
  if (!d.empty() && std::filesystem::is_directory(d, ec)) load_dir(q(d), true);
}

void Workbench::toggle_theme() {
  std::string next = get_theme() == "dark" ? "light" : "dark";
  save_theme_pref(next);
  // The theme must be in force before the rebuild below, since the builders take their colours
  // while they create the widgets.
  apply_theme(next);
  // Child windows belong to the old look: close them before rebuilding.
  for (QObject* child : children()) {
    if (auto* dlg = qobject_cast<QDialog*>(child)) dlg->close();
  }
  rebuild_on_same_files();
  QString name = q(std::string(theme_display_name(next)));
  set_status("已切换为" + name);
  dialogs_.info(this, "主题已切换", "已切换为" + name + "\n\n当前文件状态已保留");
}

void Workbench::reload_ui() {
  // Reading the folder again would drop unsaved changes: ask first; on 取消
  // the window still takes the new texts but keeps the files in memory.
  const bool reread = confirm_unsaved();
  std::error_code ec;
  if (reread && !state_.last_dir().empty() && std::filesystem::is_directory(state_.last_dir(), ec)) {
    std::optional<size_t> current = state_.current();
    build();
    state_.select(current);
    load_dir(q(state_.last_dir()), true);
  } else {
    // Also taken when no folder was loaded yet or the last one is gone: the files in memory are
    // then all there is to show.
    rebuild_on_same_files();
  }
  set_status("界面文字已更新并在线生效");
}

// Runs on the window's own thread, queued by the load listener. Several notices may queue up, but
// the first rebuild records the new count in texts_seen_, so the others find nothing to do and
// return.
void Workbench::apply_loaded_texts() {
  if (UITextManager::instance().loaded_changes() == texts_seen_) return;
  // Not under an open dialog or menu: the window is rebuilt once they close.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
    // Tries again each second until the dialog or menu is closed. The timer is tied to this
    // window, so a pending attempt lapses if the window is destroyed first.
    QTimer::singleShot(1000, this, [this] { apply_loaded_texts(); });
    return;
  }
  rebuild_on_same_files();
  build_menu();
  set_status("已读取远程存储中的界面文字");
}

// Gives the window new widgets without reading any file, so unsaved changes survive. The table's
// view is recorded before build() discards the old table and is handed to the new one afterwards.
// The name and item filters are not carried over; their fields are created empty.
void Workbench::rebuild_on_same_files() {
  std::optional<size_t> current = state_.current();
  const TableView view = table_view();
  build();
  state_.select(current);
  if (!state_.files().empty()) {
    _refresh_file_list();
    if (state_.current_file()) refill_table(view);
    smart_snapshot();
    update_suggest();
  }
}

void Workbench::show_help() {
  auto* w = new HelpWin(this);
  // The dialog deletes itself when closed. open() returns at once, so an object on the stack would
  // be gone before the operator saw it.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->open();
}

// Ignoring the event keeps the window open and makes close() return false. check_update() relies
// on that to give up the restart when the operator cancels the question about unsaved changes.
void Workbench::closeEvent(QCloseEvent* e) {
  if (confirm_unsaved()) {
    e->accept();
  } else {
    e->ignore();
  }
}

}  // namespace lzk
