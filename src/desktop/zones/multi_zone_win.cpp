/*
 * Keeps a list of server zones for one version directory and saves it, generates its
 * configuration, and starts and stops the servers. MultiZoneWin owns the list in zones_; the table
 * is a copy drawn by redraw(), so every change to zones_ is followed by one. Adding and editing go
 * through ZoneDialog, whose checked record comes back with the accepted signal. saved_ holds the
 * entered fields as last loaded or saved, and closing compares it with the list to decide whether
 * to ask. Starting and stopping exist only on Windows and share processes_.
 */
#include "desktop/zones/multi_zone_win.h"

#include <QCloseEvent>

#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "base/platform.h"
#include "shell/theme.h"
#include "ui/dialogs.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "ui/qstr.h"

namespace lzk {

namespace {


HoverButton* flat_button(QWidget* parent, const QString& text, const std::string& bg, const QString& fg = "#FFFFFF") {
  HoverButtonOptions o;
  o.bg = q(bg);
  o.fg = fg;
  return new HoverButton(text, parent, o);
}

// Common setup of both dialogs. With WA_DeleteOnClose the dialog deletes itself once closed, so it
// must be created with new, and a pointer to it must not be used after that.
void prepare(QDialog* d, const QString& title, int w, int h) {
  d->setWindowTitle(title);
  d->setModal(true);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->resize(w, h);
  d->setStyleSheet(QString("QDialog { background-color: %1; } QLabel { color: %2; }").arg(q(C_BG), q(C_TEXT)));
}

// chars sets a minimum width, not a limit on the input; the directory field passes 0 and takes its
// width from the layout's stretch.
QLineEdit* line_entry(QWidget* parent, const QString& text, int chars) {
  auto* e = new QLineEdit(text, parent);
  e->setFont(ui_font(10));
  e->setMinimumWidth(e->fontMetrics().horizontalAdvance("0") * chars + 14);
  e->setStyleSheet(QString("QLineEdit { background-color: %1; color: %2; }").arg(q(C_CARD), q(C_TEXT)));
  return e;
}

#ifndef Q_OS_WIN
// Serves both as the tooltip of the disabled buttons and as the message of start_all and stop_all.
constexpr const char* NO_START =
    "这里不能启动游戏服务端（M2Server.exe 只能在 Windows 上运行）：请先「一键生成多区配置」，"
    "再在 Windows 上运行 多区配置\\一键启动所有区.bat";
#endif

}  // namespace

// Edits a copy of the record: until save() succeeds, record_ stays as it was passed in, and
// cancelling leaves the caller's list alone.
ZoneDialog::ZoneDialog(QWidget* parent, Dialogs& dialogs, const QString& title, const ZoneRecord& initial)
    : QDialog(parent), dialogs_(dialogs), record_(initial) {
  prepare(this, title, 420, 480);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(24, 20, 24, 16);
  auto* form = new QFormLayout();
  form->setVerticalSpacing(14);
  // The order is binding: save() reads the entries by position, 0 for the name up to 4 for the
  // map.
  const std::pair<const char*, std::string> fields[] = {{"服务器名称：", initial.name},
                                                        {"游戏端口：", initial.game_port},
                                                        {"DB端口：", initial.db_port},
                                                        {"登录端口：", initial.login_port},
                                                        {"出生地图：", initial.map}};
  for (const auto& [label, value] : fields) {
    auto* e = line_entry(this, q(value), 30);
    entries_.push_back(e);
    auto* lab = new QLabel(label, this);
    lab->setFont(ui_font(10));
    form->addRow(lab, e);
  }
  l->addLayout(form);
  auto* hint = new QLabel("端口为 1–65535 的整数；服务器名称会用作文件夹名和启动脚本中的窗口名，\n不能含 & | \" % ^ < > ! * ? / \\ :", this);
  hint->setFont(ui_font(8));
  hint->setStyleSheet(QString("color: %1;").arg(q(C_TEXT2)));
  l->addWidget(hint);
  l->addStretch();
  auto* row = new QHBoxLayout();
  row->addStretch();
  auto* ok = flat_button(this, "保存", C_SUCCESS);
  connect(ok, &QPushButton::clicked, this, &ZoneDialog::save);
  auto* cancel = flat_button(this, "取消", C_PANEL2, q(C_TEXT));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addStretch();
  l->addLayout(row);
}

// Gathers the trimmed entries, checks them and only then closes. After a failed check the dialog
// stays open with the input intact, so it can be corrected.
void ZoneDialog::save() {
  // A fresh record carries only the five entered fields; open_dialog sets status and players
  // afterwards.
  ZoneRecord z;
  z.name = entries_[0]->text().trimmed().toStdString();
  z.game_port = entries_[1]->text().trimmed().toStdString();
  z.db_port = entries_[2]->text().trimmed().toStdString();
  z.login_port = entries_[3]->text().trimmed().toStdString();
  z.map = entries_[4]->text().trimmed().toStdString();
  if (z.name.empty()) {
    dialogs_.error(this, "错误", "请输入服务器名称！");
    return;
  }
  // An empty string means the record passed; otherwise it is the text to show.
  if (std::string why = zone_problem(z); !why.empty()) {
    dialogs_.error(this, "错误", q(why));
    return;
  }
  // Must come before accept(), whose accepted signal makes the window read record() at once.
  record_ = z;
  accept();
}

// Builds the widgets first, because log() and redraw() write into them, then loads the zones of
// the given directory. This is the only place that loads: choosing another directory later changes
// where the window saves, generates and starts, not the list.
MultiZoneWin::MultiZoneWin(QWidget* parent, Dialogs& dialogs, const QString& dir) : QDialog(parent), dialogs_(dialogs) {
  prepare(this, "多线程负载 - 多区多端口管理", 1050, 700);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(build_header());

  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(14, 10, 14, 12);
  col->setSpacing(8);

  auto* dir_row = new QHBoxLayout();
  dir_row->addWidget(make_label("版本目录：", body, 10, false, q(C_TEXT)));
  dir_ = line_entry(body, dir, 0);
  dir_row->addWidget(dir_, 1);
  auto* pick = flat_button(body, "📁 选择目录", C_INFO);
  connect(pick, &QPushButton::clicked, this, &MultiZoneWin::choose_dir);
  dir_row->addWidget(pick);
  col->addLayout(dir_row);

  auto* bar = new QHBoxLayout();
  auto* add = flat_button(body, "＋ 添加服务器", C_SUCCESS);
  connect(add, &QPushButton::clicked, this, [this] { add_zone(); });
  auto* del = flat_button(body, "－ 删除选中", C_DANGER);
  connect(del, &QPushButton::clicked, this, &MultiZoneWin::delete_selected);
  auto* edit = flat_button(body, "📝 编辑选中", C_INFO);
  connect(edit, &QPushButton::clicked, this, [this] { edit_selected(); });
  auto* gen = flat_button(body, "⚡ 一键生成多区配置", C_GOLD);
  connect(gen, &QPushButton::clicked, this, &MultiZoneWin::generate);
  start_ = flat_button(body, "🚀 启动所有服务器", C_PURPLE);
  connect(start_, &QPushButton::clicked, this, &MultiZoneWin::start_all);
  stop_ = flat_button(body, "⏹️ 停止所有服务器", C_PANEL2, q(C_TEXT));
  connect(stop_, &QPushButton::clicked, this, &MultiZoneWin::stop_all);
  auto* save_b = flat_button(body, "💾 保存配置", C_ACCENT);
  connect(save_b, &QPushButton::clicked, this, &MultiZoneWin::save);
  for (auto* b : {add, del, edit, gen, start_, stop_, save_b}) bar->addWidget(b);
  bar->addStretch();
  col->addLayout(bar);
#ifndef Q_OS_WIN
  for (auto* b : {start_, stop_}) {
    b->setEnabled(false);
    b->setToolTip(NO_START);
  }
#endif

  auto* list_box = new QGroupBox("服务器列表（登录时可选择进入）", body);
  auto* ll = new QVBoxLayout(list_box);
  ll->setContentsMargins(8, 16, 8, 8);
  table_ = new QTreeWidget(list_box);
  table_->setRootIsDecorated(false);
  table_->setHeaderLabels({"序号", "服务器名称", "游戏端口", "DB端口", "登录端口", "出生地图", "状态", "在线人数"});
  // Column count, headings and widths go together with the eight texts redraw() puts in each row.
  const int widths[] = {60, 180, 90, 90, 90, 100, 80, 90};
  for (int c = 0; c < 8; ++c) table_->setColumnWidth(c, widths[c]);
  table_->setMinimumHeight(table_->fontMetrics().height() * 12 + 40);
  connect(table_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    // The double-clicked row is made current and its index passed on directly, without asking
    // selected_row().
    table_->setCurrentItem(it);
    open_dialog(table_->indexOfTopLevelItem(it));
  });
  ll->addWidget(table_);
  col->addWidget(list_box, 1);

  auto* log_box = new QGroupBox("操作日志", body);
  auto* lb = new QVBoxLayout(log_box);
  lb->setContentsMargins(8, 16, 8, 8);
  log_ = new QPlainTextEdit(log_box);
  log_->setReadOnly(true);
  log_->setFont(code_font(9));
  log_->setStyleSheet("QPlainTextEdit { background-color: #1E1E2E; color: #E0E0E0; }");
  log_->setFixedHeight(text_line_height(log_->font()) * 6 + 16);
  lb->addWidget(log_);
  col->addWidget(log_box);
  root->addWidget(body, 1);

  log("多线程负载管理系统已就绪");
  log("添加服务器 → 配置端口 → 一键生成多区配置 → 启动所有服务器");

  const std::string d = dir.trimmed().toStdString();
  std::error_code ec;
  // The overload with an error code does not throw; a path that cannot be examined counts as no
  // directory, and the window opens with an empty list.
  if (!d.empty() && std::filesystem::is_directory(d, ec)) {
    ZoneLoad load = load_zones(d);
    // Only a file that was read fills the list, and an unreadable one is reported in the log. Any
    // other state leaves the list empty without a word.
    if (load.state == JsonState::Read) {
      zones_ = std::move(load.zones);
      log("已加载 " + std::to_string(zones_.size()) + " 个服务器配置");
    } else if (load.state == JsonState::Unreadable) {
      log(std::string("⚠️ ") + ZONE_FILE + " 无法使用（" + load.problem + "），未加载；保存时会先把原文件改名保留");
    }
  }
  // Taken right after loading, so the window starts with nothing unsaved.
  saved_ = listed(zones_);
  redraw();
}

// Reduces the zones to the fields a user enters. Status and player count are left out, so starting
// or stopping servers does not count as an unsaved change.
std::vector<std::array<std::string, 5>> MultiZoneWin::listed(const std::vector<ZoneRecord>& zones) {
  std::vector<std::array<std::string, 5>> out;
  for (const auto& z : zones) out.push_back({z.name, z.game_port, z.db_port, z.login_port, z.map});
  return out;
}

// Compares content rather than tracking edits: changing a port from 7000 to 7001 and back leaves
// nothing to save, while adding, removing or altering a zone does.
bool MultiZoneWin::unsaved() const { return listed(zones_) != saved_; }

void MultiZoneWin::reject() {
  // Esc and the window's close button: the list is not lost without asking.
  if (unsaved()) {
    const auto choice = dialogs_.ask_save(this, "确认", "服务器列表有尚未保存的修改，关闭后会丢失。\n是否先保存？");
    // Cancel keeps the window open; the third choice, neither Cancel nor Save, falls through and
    // closes it with the changes dropped.
    if (choice == Dialogs::SaveChoice::Cancel) return;
    if (choice == Dialogs::SaveChoice::Save) {
      // save() returns no result. It renews saved_ only on success, so checking unsaved() again
      // tells whether it worked.
      save();
      if (unsaved()) return;  // the save failed and said why
    }
  }
  QDialog::reject();
}

void MultiZoneWin::closeEvent(QCloseEvent* e) {
  // The event is refused and the closing left to reject(), so that the question is asked on every
  // route; if the event were accepted, the window would go even after Cancel.
  e->ignore();
  reject();
}

QWidget* MultiZoneWin::build_header() {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(55);
  paint_panel(bar, q(C_PANEL));
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(16, 0, 16, 0);
  l->addWidget(make_label("⚡ 多线程负载", bar, 16, true, text_on(C_ACCENT, C_PANEL)));
  l->addSpacing(14);
  l->addWidget(make_label("一个版本开多个区 · 不同端口 · 登录时可选择服务器 · 多线程同时运行", bar, 9, false,
                          text_on(C_TEXT2, C_PANEL)));
  l->addStretch();
  auto* close = flat_button(bar, "关闭", C_PANEL2, q(C_TEXT));
  // close() raises a close event, so this button ends up in reject() too.
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  l->addWidget(close);
  return bar;
}

void MultiZoneWin::log(const std::string& line) {
  // Both texts are filled in by one arg call, so a percent sign followed by a digit inside the
  // line is not taken for a placeholder.
  log_->appendPlainText(QString("[%1] %2").arg(QTime::currentTime().toString("HH:mm:ss"), q(line)));
}

// Rebuilds every row, which also drops the selection. Row i always shows zones_[i]; the row
// numbers used for editing and deleting rely on that.
void MultiZoneWin::redraw() {
  table_->clear();
  for (size_t i = 0; i < zones_.size(); ++i) {
    const auto& z = zones_[i];
    // The number shown counts from 1, and an empty status or player count is displayed as not
    // started and 0 without being written back to the zone.
    auto* it = new QTreeWidgetItem(QStringList{QString::number(i + 1), q(z.name), q(z.game_port), q(z.db_port),
                                               q(z.login_port), q(z.map), q(z.status.empty() ? ZONE_NOT_STARTED : z.status),
                                               q(z.players.empty() ? "0" : z.players)});
    for (int c = 0; c < 8; ++c) {
      if (c != 1) it->setTextAlignment(c, Qt::AlignCenter);
    }
    table_->addTopLevelItem(it);
  }
}

// Gives the topmost selected row, or -1 when nothing is selected. The search starts from the row
// count, which is above any real index.
int MultiZoneWin::selected_row() const {
  auto items = table_->selectedItems();
  if (items.isEmpty()) return -1;
  int best = table_->topLevelItemCount();
  for (auto* it : items) best = std::min(best, table_->indexOfTopLevelItem(it));
  return best;
}

void MultiZoneWin::choose_dir() {
  QString d = dialogs_.choose_dir(this, "选择版本目录", dir_->text());
  // An empty answer means the choice was cancelled, and the old directory stays.
  if (!d.isEmpty()) dir_->setText(d);
}

// Edits the zone at row, or adds one when row is negative; a row of 0 or more must be a valid
// index into zones_. It returns while the dialog is still open, and the change happens later in
// the accepted handler.
ZoneDialog* MultiZoneWin::open_dialog(int row) {
  const bool editing = row >= 0;
  ZoneRecord initial = editing ? zones_[static_cast<size_t>(row)] : proposed_zone(zones_.size());
  if (editing) {
    // Blank fields of an existing zone are prefilled, but only in the dialog's copy: the zone
    // itself changes when the dialog is saved.
    if (initial.game_port.empty()) initial.game_port = "7000";
    if (initial.db_port.empty()) initial.db_port = "6000";
    if (initial.login_port.empty()) initial.login_port = "5000";
    if (initial.map.empty()) initial.map = "0";
  }
  auto* d = new ZoneDialog(this, dialogs_, editing ? "编辑服务器" : "添加服务器", initial);
  connect(d, &QDialog::accepted, this, [this, d, row, editing] {
    ZoneRecord z = d->record();
    // An edited zone is shown as not started again, since its record is replaced as a whole.
    z.status = ZONE_NOT_STARTED;
    z.players = "0";
    // The index is checked again because the handler runs later; if the row no longer exists, the
    // record is appended instead of written out of range.
    if (editing && row < static_cast<int>(zones_.size())) {
      zones_[static_cast<size_t>(row)] = z;
    } else {
      zones_.push_back(z);
    }
    redraw();
    log(std::string("已") + (editing ? "编辑" : "添加") + "服务器：" + z.name + "（端口" + z.game_port + "）");
  });
  center_win(d, 420, 480);
  d->open();
  return d;
}

ZoneDialog* MultiZoneWin::add_zone() { return open_dialog(-1); }

ZoneDialog* MultiZoneWin::edit_selected() {
  int row = selected_row();
  if (row < 0) {
    dialogs_.info(this, "提示", "请先选择要编辑的服务器！");
    return nullptr;
  }
  // The caller gets the open dialog, or null when nothing was selected.
  return open_dialog(row);
}

void MultiZoneWin::delete_selected() {
  int row = selected_row();
  if (row < 0) {
    dialogs_.info(this, "提示", "请先选择要删除的服务器！");
    return;
  }
  if (!dialogs_.ask(this, "确认", "确定要删除选中的服务器吗？")) return;
  // The table row can be used directly as the index, as the table is drawn from zones_ in order.
  zones_.erase(zones_.begin() + row);
  redraw();
  log("已删除服务器");
}

// Writes the list to the directory now in the field. Every early return leaves saved_ alone, which
// is how reject() notices a failed save.
void MultiZoneWin::save() {
  const std::string d = dir_->text().trimmed().toStdString();
  if (d.empty()) {
    dialogs_.error(this, "错误", "请先选择版本目录！");
    return;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(d, ec)) {
    dialogs_.error(this, "错误", "请选择有效的版本目录！");
    return;
  }
  Result r = save_zones(d, zones_);
  if (!r.ok) {
    log("❌ " + r.message);
    dialogs_.error(this, "错误", q(r.message));
    return;
  }
  saved_ = listed(zones_);
  // A successful save may carry a message as well, so it is logged beside the status.
  if (!r.message.empty()) log(r.message);
  log("✅ 配置已保存：" + r.status);
  dialogs_.info(this, "保存成功", "服务器配置已保存！\n\n" + q(r.status));
}

// Works from the list in memory, so unsaved changes are included, and saved_ is not touched.
void MultiZoneWin::generate() {
  const std::string d = dir_->text().trimmed().toStdString();
  std::error_code ec;
  if (d.empty() || !std::filesystem::is_directory(d, ec)) {
    dialogs_.error(this, "错误", "请选择有效的版本目录！");
    return;
  }
  if (zones_.empty()) {
    dialogs_.error(this, "错误", "请先添加服务器！");
    return;
  }
  ZoneGenerate g = generate_zones(d, zones_);
  // Logged before the result is checked, so the steps taken before a failure can be seen too.
  for (const auto& line : g.log) log(line);
  if (!g.ok) {
    log("❌ " + g.message);
    dialogs_.error(this, "错误", q(g.message));
    return;
  }
  dialogs_.info(this, "生成成功", q(zone_generate_summary(g, zones_)));
}

// Starts the zones one after another and carries on when one fails; the closing message gives the
// number started out of the total.
void MultiZoneWin::start_all() {
#ifdef Q_OS_WIN
  const std::filesystem::path z = platform::path_from_utf8(dir_->text().trimmed().toStdString()) / ZONE_DIR;
  if (zones_.empty()) {
    dialogs_.error(this, "错误", "请先添加服务器！");
    return;
  }
  log("正在启动所有服务器（多线程）...");
  int started = 0;
  for (size_t i = 0; i < zones_.size(); ++i) {
    // The folder name is built from the zone's number, counted from 1, and its record.
    const std::filesystem::path folder = z / zone_folder_name(i + 1, zones_[i]);
    auto* p = new QProcess(this);
    p->setWorkingDirectory(QString::fromStdWString(folder.wstring()));
    p->setProgram("M2Server.exe");
    p->setArguments({"!Setup.ini"});
    p->start();
    // Waits up to 5 seconds for each zone, and the window does not respond meanwhile.
    if (p->waitForStarted(5000)) {
      // Kept for stop_all, which ends the processes and deletes them.
      processes_.push_back(p);
      zones_[i].status = "运行中";
      ++started;
      log("✅ 区" + std::to_string(i + 1) + " " + zones_[i].name + " 已启动（端口" + zones_[i].game_port + "）");
    } else {
      log("❌ 区" + std::to_string(i + 1) + " " + zones_[i].name + " 启动失败：" + p->errorString().toStdString());
      delete p;
    }
  }
  redraw();
  dialogs_.info(this, "完成", QString("已启动 %1 / %2 个区").arg(started).arg(zones_.size()));
#else
  dialogs_.info(this, "提示", NO_START);
#endif
}

void MultiZoneWin::stop_all() {
#ifdef Q_OS_WIN
  if (!dialogs_.ask(this, "确认", "确定要停止所有服务器吗？")) return;
  for (auto* p : processes_) {
    // terminate() only asks the process to close; after 5 seconds without an end it is killed.
    // Deleting the QProcess then waits until the process is gone.
    p->terminate();
    if (!p->waitForFinished(5000)) p->kill();
    delete p;
  }
  // The pointers were deleted in the loop, so the list has to be emptied before another stop can
  // walk it.
  processes_.clear();
  for (auto& z : zones_) z.status = "已停止";
  redraw();
  log("所有服务器已停止");
  dialogs_.info(this, "完成", "所有服务器已停止");
#else
  dialogs_.info(this, "提示", NO_START);
#endif
}

}  // namespace lzk
