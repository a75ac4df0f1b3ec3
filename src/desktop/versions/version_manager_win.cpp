/*
 * Shows the registered versions in a list and runs the version tools on them. Two choices exist
 * side by side: the registry's current version, used by the port, map, NPC and rescan actions and
 * the info panel, and the highlighted row, used by the scanner, optimizer, multi-zone window and
 * removal. Clicking a row makes it current and, where needed, has the host load its drop files.
 * After a successful registry change the code shows any save notice, then updates the list and
 * panel. List rows and registry entries share the same index, which the row lookups depend on.
 */
#include "desktop/versions/version_manager_win.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <filesystem>

#include "base/platform.h"
#include "ui/dialogs.h"
#include "desktop/versions/version_dialogs.h"
#include "desktop/versions/version_host.h"
#include "versions/version_info.h"
#include "desktop/versions/version_optimizer_win.h"
#include "desktop/versions/version_scanner_win.h"
#include "desktop/zones/multi_zone_win.h"
#include "shell/settings.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::prepare;
using parts::q;
using parts::text_area;

namespace {

constexpr const char* LATER = "此功能将在后续版本提供";
constexpr const char* NEED_VERSION = "请先导入并选中一个版本";

const char* const USAGE_LINES[] = {
    "· 导入版本目录（含 Mir200 的版本根目录），可导入多个版本",
    "· 点击左侧版本名即切换当前版本，端口/地图/NPC操作都写入当前版本真实配置",
    "· 一键设置端口：自动扫描版本配置文件的端口项（如 GamePort/GatePort），改完直接生效",
    "· 一键加地图：写入 Envir/MapInfo.txt；一键加NPC：普通NPC写Npcs.txt，商人NPC写Merchant.txt",
    "· 版本清单保存在 versions.json，脚本编辑器的一键加地图/NPC同样跟随当前版本",
    "· 漏洞扫描：全方位扫描网关/配置/脚本/安全/参数漏洞，双击打开文件，一键修复",
    "· 多线程负载：一个版本开多个区，不同端口，登录时可选择服务器",
};

QGroupBox* group(QWidget* parent, const QString& title, const QString& colour) {
  auto* g = new QGroupBox(title, parent);
  // There is one argument for two places: arg() replaces every %1, so the frame text and the title
  // get the same colour.
  g->setStyleSheet(QString("QGroupBox { color: %1; font-weight: bold; font-size: 10pt; }"
                           " QGroupBox::title { color: %1; }")
                       .arg(colour));
  return g;
}

// Opens a dialog modal without blocking the caller (tests drive it).
template <typename D>
D* open_dialog(D* d, int w, int h) {
  // open() returns at once, so the dialog has to live on the heap; a local object would be gone
  // before the operator could use it. The pointer is passed back so that the openers can return
  // it.
  center_win(d, w, h);
  d->open();
  return d;
}

}  // namespace

VersionManagerWin::VersionManagerWin(QWidget* parent, Dialogs& dialogs, VersionHost* host)
    : QDialog(parent), dialogs_(dialogs), host_(host) {
  prepare(this, "版本工具 - 一键设置端口/地图/NPC/脚本/装备/假人/合区", 920, 660, true);
  setMinimumSize(820, 580);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 8);
  root->setSpacing(0);
  root->addWidget(build_top(this));
  auto* body = new QHBoxLayout();
  body->setContentsMargins(10, 8, 10, 6);
  body->setSpacing(10);
  body->addWidget(build_left(this));
  body->addWidget(build_right(this), 1);
  root->addLayout(body, 1);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch();
  auto* close = parts::button(this, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT), 10);
  // Widths in this window are counted in "0" characters of the widget's own font, here twelve, so
  // they grow with the font.
  close->setMinimumWidth(close->fontMetrics().horizontalAdvance("0") * 12);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons_.push_back(close);
  bottom->addWidget(close);
  bottom->addStretch();
  root->addLayout(bottom);
  // Must follow the three build functions: refresh() writes to the current-version label, the list
  // and the info text that they create.
  refresh();
  if (reg_.file_state() == JsonState::Unreadable) {
    // This window is still being constructed and not yet on screen, so the box is attached to the
    // parent when there is one.
    dialogs_.warn(parent ? parent : this, "提示",
                  q(platform::path_to_utf8(reg_.file().filename()) + " 无法读取（" + reg_.file_problem() +
                    "），已按空的版本清单处理。\n下次保存时会先把原文件改名保留，不会覆盖它。"));
  }
}

QWidget* VersionManagerWin::build_top(QWidget* parent) {
  auto* top = new QWidget(parent);
  top->setFixedHeight(44);
  paint_panel(top, q(C_PANEL));
  auto* l = new QHBoxLayout(top);
  l->setContentsMargins(14, 0, 14, 0);
  l->setSpacing(12);
  l->addWidget(make_label("◆ 版本工具", top, 13, true, text_on(C_ACCENT, C_PANEL)));
  // Left empty here; refresh() and switch_to_row() fill it in.
  current_ = make_label("", top, 10, false, text_on(C_TEXT2, C_PANEL));
  l->addWidget(current_);
  l->addStretch();
  l->addWidget(make_label("导入版本 → 点击切换 → 所有参数跟随当前版本", top, 9, false, text_on(C_TEXT3, C_PANEL)));
  return top;
}

QWidget* VersionManagerWin::build_left(QWidget* parent) {
  auto* left = new QWidget(parent);
  auto* l = new QVBoxLayout(left);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(6);
  l->addWidget(make_label("已导入版本（点击切换）：", left, 9, true, text_on(C_TEXT, C_BG)));
  list_ = new QListWidget(left);
  list_->setFont(ui_font(10));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setStyleSheet(QString("QListWidget { background-color: %1; color: %2; }"
                               " QListWidget::item { padding: 3px 2px; }"
                               " QListWidget::item:selected { background-color: %3; color: #FFFFFF; }")
                           .arg(q(C_CARD), q(C_TEXT), q(C_ACCENT)));
  // Room for 26 characters plus the frame on both sides, the scroll bar and 8 pixels of slack.
  // With 7-pixel digits, a 1-pixel frame and a 16-pixel bar that is 182 + 2 + 16 + 8 = 208. The
  // bar can be counted in because its policy keeps it visible.
  list_->setFixedWidth(list_->fontMetrics().horizontalAdvance("0") * 26 + 2 * list_->frameWidth() +
                       list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // itemClicked comes from a mouse click and not from code or arrow keys moving the row. The
  // highlighted row can therefore differ from the current version, which is why selected() and
  // need_current() are separate.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { switch_to_row(list_->row(item)); });
  connect(list_, &QWidget::customContextMenuRequested, this, &VersionManagerWin::show_list_menu);
  // The menu is built once and reused. Its action takes no row: it removes whatever is
  // highlighted, so show_list_menu() sets the highlight first.
  menu_ = new QMenu(list_);
  menu_->setFont(ui_font(9));
  menu_->addAction("删除该版本", this, &VersionManagerWin::remove_selected);
  l->addWidget(list_, 1);

  auto* add = parts::button(left, "＋ 导入版本目录", q(C_SUCCESS), q(C_SUCCESS_H), "#FFFFFF", 10);
  connect(add, &QPushButton::clicked, this, &VersionManagerWin::import_version);
  auto* del = parts::button(left, "－ 删除选中版本", q(C_DANGER), q(C_DANGER_H), "#FFFFFF", 10);
  connect(del, &QPushButton::clicked, this, &VersionManagerWin::remove_selected);
  for (auto* b : {add, del}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(30);
    l->addWidget(b);
    // Registered so that button() can find it by its text.
    buttons_.push_back(b);
  }
  return left;
}

// Styles the button and registers it for button(), but does not place it: the caller has to add it
// to a layout. chars sets a minimum width, and the expanding policy lets the buttons of a row
// share what is left.
HoverButton* VersionManagerWin::add_button(QWidget* parent, const QString& text, const QString& bg,
                                           const QString& hover, int chars) {
  auto* b = parts::button(parent, text, bg, hover, "#FFFFFF", 9);
  b->setMinimumWidth(b->fontMetrics().horizontalAdvance("0") * chars);
  b->setMinimumHeight(30);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons_.push_back(b);
  return b;
}

QWidget* VersionManagerWin::build_right(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  // With no horizontal bar, the content has to fit the width of the window; the usage labels and
  // the info text wrap for that reason.
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->verticalScrollBar()->setSingleStep(20);
  auto* inner = new QWidget(area);
  inner->setObjectName("version_right");
  inner->setStyleSheet(QString("QWidget#version_right { background-color: %1; }").arg(q(C_BG)));
  auto* l = new QVBoxLayout(inner);
  l->setContentsMargins(0, 0, 6, 0);
  l->setSpacing(10);

  auto* tools = group(inner, "功能工具箱（点击按钮使用对应功能）", text_on(C_GOLD, C_BG));
  auto* tl = new QVBoxLayout(tools);
  tl->setContentsMargins(10, 16, 10, 10);
  tl->setSpacing(8);
  struct Row {
    const char* title;
    const char* bg;
    const char* hover;
    int chars;
  };
  // Appends a framed group to the toolbox, so the order of the calls is the order on screen. The
  // group is returned as the parent for the buttons and the layout as the place to put them.
  auto row_box = [&](const Row& r) {
    auto* g = group(tools, r.title, text_on(r.bg, C_BG));
    auto* h = new QHBoxLayout(g);
    h->setContentsMargins(8, 14, 8, 8);
    h->setSpacing(6);
    tl->addWidget(g);
    return std::make_pair(g, h);
  };
  // A disabled button keeps its place in the row, and its tooltip tells why it cannot be used.
  auto later = [](HoverButton* b) {
    b->setEnabled(false);
    b->setToolTip(LATER);
  };

  const Row basic{"◆ 版本基础操作", "#2563EB", "#1D4ED8", 14};
  auto [g1, h1] = row_box(basic);
  auto* ports = add_button(g1, "⚙️ 一键设置端口", basic.bg, basic.hover, basic.chars);
  connect(ports, &QPushButton::clicked, this, [this] { open_port_dialog(); });
  auto* maps = add_button(g1, "🗺️ 一键增加地图", basic.bg, basic.hover, basic.chars);
  connect(maps, &QPushButton::clicked, this, [this] { open_map_dialog(); });
  auto* npcs = add_button(g1, "👤 一键增加NPC", basic.bg, basic.hover, basic.chars);
  connect(npcs, &QPushButton::clicked, this, [this] { open_npc_dialog(); });
  for (auto* b : {ports, maps, npcs}) h1->addWidget(b, 1);

  const Row advanced{"◆ 版本高级工具", "#059669", "#047857", 14};
  auto [g2, h2] = row_box(advanced);
  auto* rescan_b = add_button(g2, "🔄 重新扫描配置", advanced.bg, advanced.hover, advanced.chars);
  connect(rescan_b, &QPushButton::clicked, this, &VersionManagerWin::rescan);
  h2->addWidget(rescan_b, 1);
  // The scanner, the optimizer and the multi-zone manager work on the selected row's version.
  const std::pair<const char*, std::function<void()>> version_tools[] = {{"🔍 漏洞扫描修复", [this] { open_scanner(); }},
                                                                {"🚀 版本优化", [this] { open_optimizer(); }},
                                                                {"⚡ 多线程负载", [this] { open_multi_zone(); }}};
  for (const auto& [text, open] : version_tools) {
    auto* b = add_button(g2, text, advanced.bg, advanced.hover, advanced.chars);
    // connect() stores its own copy of the function, so the local array may go out of scope when
    // this method returns.
    connect(b, &QPushButton::clicked, this, open);
    h2->addWidget(b, 1);
  }

  const Row legend{"◆ 传奇功能工具", "#D97706", "#B45309", 10};
  auto [g3, h3] = row_box(legend);
  const std::pair<const char*, VersionLauncher> launchers[] = {
      {"📝 脚本编辑", VersionLauncher::ScriptEditor},  {"⚔️ 装备系统", VersionLauncher::EquipSystem},
      {"📚 脚本大全", VersionLauncher::ScriptLibrary}, {"🔄 开区合区", VersionLauncher::MergeZone},
      {"🤖 假人系统", VersionLauncher::FakePlayer}};
  for (const auto& [text, which] : launchers) {
    auto* b = add_button(g3, text, legend.bg, legend.hover, legend.chars);
    // The host is asked once, while the window is being built, so a button keeps its enabled state
    // for the window's lifetime. Without a host the function is empty and each launcher button is
    // disabled.
    std::function<void()> open = host_ ? host_->launcher(which) : std::function<void()>();
    if (open) {
      connect(b, &QPushButton::clicked, this, open);
    } else {
      later(b);
    }
    h3->addWidget(b, 1);
  }
  l->addWidget(tools);

  auto* info_box = group(inner, "当前版本信息", text_on(C_GOLD, C_BG));
  auto* il = new QVBoxLayout(info_box);
  il->setContentsMargins(8, 16, 8, 8);
  info_ = text_area(info_box, 10, ui_font(9));
  info_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  il->addWidget(info_);
  l->addWidget(info_box);

  auto* usage = group(inner, "使用说明", text_on(C_GOLD, C_BG));
  auto* ul = new QVBoxLayout(usage);
  ul->setContentsMargins(10, 16, 10, 8);
  ul->setSpacing(3);
  for (const char* line : USAGE_LINES) {
    auto* label = make_label(line, usage, 9, false, text_on(C_TEXT2, C_BG));
    label->setWordWrap(true);
    ul->addWidget(label);
  }
  l->addWidget(usage);
  l->addStretch();
  area->setWidget(inner);
  area->viewport()->setStyleSheet(QString("background-color: %1;").arg(q(C_BG)));
  return area;
}

// Compares the full caption, emoji included, and returns the first match, or null when no button
// has that text.
HoverButton* VersionManagerWin::button(const QString& text) const {
  for (auto* b : buttons_) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// ---------------------------------------------------------------- list and panel

void VersionManagerWin::refresh() {
  // Rows are rebuilt in registry order, so row i stands for versions()[i]. The check mark is part
  // of the visible text alone; code looks versions up by row, not by reading the caption back.
  list_->clear();
  for (const auto& v : reg_.versions()) {
    list_->addItem(q(v.name + (v.name == reg_.current_name() ? " ✓" : "")));
  }
  // Nothing is highlighted after a rebuild, even when a version is current. A caller that wants a
  // row highlighted has to select it afterwards, as import_version() does.
  list_->clearSelection();
  list_->setCurrentRow(-1);
  const VersionRecord* cur = reg_.get_current();
  current_->setText(cur ? q("当前版本：【" + cur->name + "】 " + cur->engine) : "当前版本：未选择（请导入版本）");
  redraw_info();
}

// get_current() is null while no version is chosen, and that null is passed on to
// version_info_lines().
void VersionManagerWin::redraw_info() { info_->setPlainText(q(join_lines(version_info_lines(reg_.get_current())))); }

void VersionManagerWin::select_row_quietly(int row) {
  // Holds back the list's own signals until the method returns, so moving the highlight from code
  // does not reach connected handlers.
  const QSignalBlocker block(list_);
  // Callers pass -1 to clear the highlight; a row past the end has the same effect.
  if (row < 0 || row >= list_->count()) {
    list_->clearSelection();
    list_->setCurrentRow(-1);
    return;
  }
  list_->setCurrentRow(row);
  list_->scrollToItem(list_->item(row));
}

const VersionRecord* VersionManagerWin::selected() const {
  const int row = list_->currentRow();
  // The current row alone is not enough, because Qt keeps it apart from the selection and a row
  // can be current without being highlighted. The returned pointer refers to the registry's own
  // list, so take what you need from it before changing the registry.
  if (row < 0 || row >= static_cast<int>(reg_.versions().size()) || !list_->item(row)->isSelected()) return nullptr;
  return &reg_.versions()[static_cast<size_t>(row)];
}

// A highlighted version is optional here: without one the scanner opens with an empty path.
// Loading the settings and constructing the window both sit inside the try, so an exception from
// either becomes an error box and a null return.
VersionScannerWin* VersionManagerWin::open_scanner() {
  const VersionRecord* rec = selected();
  try {
    const DeployConfig deploy = load_deploy();
    ScanSettings settings{deploy.scan_gate_passwords, deploy.scan_gm_passwords, deploy.scan_db_passwords,
                          deploy.scan_new_password};
    // Leftover files go beside the program's own files, never inside a version.
    const std::string quarantine = platform::path_to_utf8(platform::path_from_utf8(base_dir()) / platform::path_from_utf8("扫描隔离"));
    return open_dialog(new VersionScannerWin(this, dialogs_, rec ? q(rec->path) : QString(), settings, quarantine),
                       1100, 750);
  } catch (const std::exception& e) {
    dialogs_.error(this, "错误", QString("打开漏洞扫描失败：%1").arg(e.what()));
  }
  return nullptr;
}

VersionOptimizerWin* VersionManagerWin::open_optimizer() {
  const VersionRecord* rec = selected();
  // Unlike the scanner, the optimizer is given the record itself, so it cannot open without a
  // highlighted row.
  if (!rec) {
    dialogs_.warn(this, "提示", "请先导入并选择一个版本");
    return nullptr;
  }
  try {
    return open_dialog(new VersionOptimizerWin(this, dialogs_, rec->name, *rec), 1000, 750);
  } catch (const std::exception& e) {
    dialogs_.error(this, "错误", QString("打开版本优化器失败：%1").arg(e.what()));
  }
  return nullptr;
}

MultiZoneWin* VersionManagerWin::open_multi_zone() {
  const VersionRecord* rec = selected();
  try {
    // As with the scanner, no highlighted row means an empty path and not a refusal.
    return open_dialog(new MultiZoneWin(this, dialogs_, rec ? q(rec->path) : QString()), 1050, 700);
  } catch (const std::exception& e) {
    dialogs_.error(this, "错误", QString("打开多线程负载失败：%1").arg(e.what()));
  }
  return nullptr;
}

// Looks at the registry's current version, not at the highlight. The warning has already been
// shown when this returns null, so callers just leave.
const VersionRecord* VersionManagerWin::need_current(const char* message) {
  const VersionRecord* rec = reg_.get_current();
  if (!rec) dialogs_.warn(this, "提示", message);
  return rec;
}

// Called after each registry change made by this window. An empty notice means there is nothing to
// tell the operator.
void VersionManagerWin::tell_save() {
  const std::string note = reg_.save_notice();
  if (!note.empty()) dialogs_.warn(this, "提示", q(note));
}

// True when loading would change something: there is a host, the record names a drop folder, that
// folder exists, and it is not the one already loaded. This spares the operator a question about
// unsaved edits when nothing would be replaced.
bool VersionManagerWin::would_load(const VersionRecord* rec) const {
  if (!host_ || !rec || !rec->monitems) return false;
  std::error_code ec;
  // The overload with an error code does not throw for a missing or unreadable path; it returns
  // false, and the folder is treated as absent.
  if (!std::filesystem::is_directory(*rec->monitems, ec)) return false;
  // Compares path text, so the same folder spelled in another way counts as different.
  return q(*rec->monitems) != host_->loaded_drop_dir();
}

// The return value and loaded answer different questions. False means the operator cancelled; true
// with loaded still false means there was nothing to load.
bool VersionManagerWin::load_current_drops(bool& loaded) {
  loaded = false;
  const VersionRecord* rec = reg_.get_current();
  if (!would_load(rec)) return true;
  if (!host_->confirm_drop_changes()) return false;
  host_->load_version_drops(q(*rec->monitems));
  loaded = true;
  return true;
}

// ---------------------------------------------------------------- operations

void VersionManagerWin::switch_to_row(int row) {
  if (row < 0 || row >= static_cast<int>(reg_.versions().size())) return;
  const VersionRecord& target = reg_.versions()[static_cast<size_t>(row)];
  // Unsaved drop edits are asked about before anything changes.
  if (would_load(&target) && !host_->confirm_drop_changes()) {
    // The click has already highlighted the new row. Since the switch was cancelled, the highlight
    // is cleared so that it does not suggest the version was changed.
    select_row_quietly(-1);
    return;
  }
  // A copy, because target refers into the registry, which the next call changes, and the name is
  // needed again for the check marks.
  const std::string name = target.name;
  if (!reg_.set_current(name)) return;
  tell_save();
  // Rewrites the captions in place. refresh() would delete the items while the click on one of
  // them is still being handled, and would leave nothing highlighted.
  for (int i = 0; i < list_->count(); ++i) {
    const auto& v = reg_.versions()[static_cast<size_t>(i)];
    list_->item(i)->setText(q(v.name + (v.name == name ? " ✓" : "")));
  }
  select_row_quietly(row);
  // Used without a null check: set_current() has just succeeded, so a current version exists.
  const VersionRecord* cur = reg_.get_current();
  current_->setText(q("当前版本：【" + cur->name + "】 " + cur->engine));
  redraw_info();
  // Loads directly, because the question about unsaved edits was answered above; going through
  // load_current_drops() would ask it a second time.
  if (would_load(cur)) host_->load_version_drops(q(*cur->monitems));
}

void VersionManagerWin::import_version() {
  const QString dir = dialogs_.choose_dir(this, "选择传奇版本目录（含 Mir200 的根目录）", QString());
  // An empty path means the folder dialog was cancelled, so nothing is changed or reported.
  if (dir.isEmpty()) return;
  AddVersionResult r = reg_.add_version(dir.toStdString());
  if (!r.ok) {
    dialogs_.warn(this, "提示", q(r.message));
    return;
  }
  tell_save();
  refresh();
  // Takes the last row as the imported version, relying on add_version() appending its record.
  const int row = static_cast<int>(reg_.versions().size()) - 1;
  select_row_quietly(row);
  bool loaded = false;
  // The answer is ignored on purpose: declining to replace the drop files does not undo the
  // import, it just leaves loaded false.
  load_current_drops(loaded);
  const VersionRecord* cur = reg_.get_current();
  // The drops loaded above belong to the current version, which need not be the imported one. If A
  // is current and B was just imported, loaded may be true for A's folder, and the summary for B
  // must not claim it.
  const bool new_loaded = loaded && cur && cur->name == r.record->name;
  dialogs_.info(this, "导入成功", q(join_lines(import_summary_lines(*r.record, new_loaded))));
}

void VersionManagerWin::remove_selected() {
  const VersionRecord* rec = selected();
  if (!rec) {
    dialogs_.warn(this, "提示", "请先选择要删除的版本");
    return;
  }
  // Copied before the removal, because rec points into the list that remove_version() changes.
  const std::string name = rec->name;
  if (!dialogs_.ask(this, "确认", q("确定移除版本「" + name + "」？（不会删除版本文件，仅移除清单）"))) return;
  reg_.remove_version(name);
  tell_save();
  // Leaves no row highlighted, so pressing delete again asks for a selection instead of removing a
  // neighbour. The drop files already loaded are left alone.
  refresh();
}

void VersionManagerWin::show_list_menu(const QPoint& pos) {
  if (list_->count() == 0) return;
  // The row under the pointer, or the nearest one above or below the rows.
  int row = list_->row(list_->itemAt(pos));
  // Empty space gives no item and so a negative row. With three rows, a click below them picks row
  // 2 and one above the first picks row 0. The empty list was ruled out earlier, so item(0)
  // exists.
  if (row < 0) {
    const QRect first = list_->visualItemRect(list_->item(0));
    row = pos.y() < first.top() ? 0 : list_->count() - 1;
  }
  // Must come before the popup, since the delete action works on the highlighted row. It moves the
  // highlight without making that version current.
  select_row_quietly(row);
  // For a scrolling view the position is relative to the viewport, not to the outer frame, so the
  // viewport does the mapping.
  menu_->popup(list_->viewport()->mapToGlobal(pos));
}

void VersionManagerWin::rescan() {
  // Rescans the current version even when another row is highlighted.
  const VersionRecord* rec = need_current(NEED_VERSION);
  if (!rec) return;
  Result r = reg_.rescan(rec->name);
  if (!r.ok) {
    show_result(dialogs_, this, r);
    return;
  }
  tell_save();
  // The rescan may have changed the record, so the list, heading and info panel are all drawn
  // again before success is reported.
  refresh();
  dialogs_.info(this, "完成", q(r.message));
}

PortDialog* VersionManagerWin::open_port_dialog() {
  const VersionRecord* rec = need_current(NEED_VERSION);
  if (!rec) return nullptr;
  // The ports are read each time the dialog opens, so it starts from the values in the file. When
  // none are found, a message takes the place of an empty form.
  std::vector<PortEntry> ports = VersionManager::read_ports(*rec);
  if (ports.empty()) {
    dialogs_.warn(this, "提示", q(no_ports_message()));
    return nullptr;
  }
  // The dialog gets its own copy of the record and the ports. The callback redraws the panel for
  // whichever version is current when the save happens.
  return open_dialog(new PortDialog(this, dialogs_, *rec, ports, [this] { redraw_info(); }), 520, 420);
}

AddMapDialog* VersionManagerWin::open_map_dialog() {
  const VersionRecord* rec = need_current(NEED_VERSION);
  if (!rec) return nullptr;
  // Checked before opening, because the form has nowhere to write without a known MapInfo.txt.
  if (!rec->mapinfo) {
    dialogs_.warn(this, "提示", "当前版本未找到 MapInfo.txt\n请确认导入的是完整版本目录，或点击「重新扫描配置」");
    return nullptr;
  }
  return open_dialog(new AddMapDialog(this, dialogs_, *rec, [this] { redraw_info(); }), 420, 300);
}

AddNpcDialog* VersionManagerWin::open_npc_dialog() {
  const VersionRecord* rec = need_current(NEED_VERSION);
  if (!rec) return nullptr;
  // One of the two files is enough to open the form, as the type chosen there decides which one is
  // written.
  if (!rec->npcs && !rec->merchant) {
    dialogs_.warn(this, "提示",
                  "当前版本未找到 Npcs.txt / Merchant.txt\n请确认导入的是完整版本目录，或点击「重新扫描配置」");
    return nullptr;
  }
  return open_dialog(new AddNpcDialog(this, dialogs_, *rec), 440, 420);
}

}  // namespace lzk
