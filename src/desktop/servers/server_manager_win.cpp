/*
 * Keeps an operator's list of game servers and runs the work on a chosen one: connection test,
 * remote desktop, and upload and download of drop files. Table row r shows servers_[r], and the
 * form shows the selected row. Edits go into servers_, then save_list() passes the whole list to
 * book_, and redraw() brings table and form back in line. The window opens with the local list
 * while a background thread loads the store's, which replaces it only if nothing was saved
 * meanwhile. Stored passwords are read and protected through book_, and server actions use the
 * saved record, not unsaved text in the form.
 */
#include "desktop/servers/server_manager_win.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <set>
#include <thread>

#include "base/platform.h"
#include "shell/settings.h"
#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/dialogs.h"
#include "ui/window_util.h"
#include "servers/server_book.h"
#include "servers/server_ops.h"
#include "desktop/servers/title_bar.h"
#include "ui/dialog_parts.h"

namespace lzk {
namespace {
using parts::q;

// The nine fields of a record made here, in form order.
const char* const FIELDS[9] = {"name", "ip", "port", "user", "pass", "ftp_port", "ftp_user", "ftp_pass", "ftp_dir"};
// Shown as a placeholder, so the field itself stays empty; save_server() takes an empty field of a
// locked password as a wish to keep the stored one.
const char* const LOCKED_HINT = "已加密（本机无法解密，留空则保留原密码）";

// The pointer from server_field is dereferenced unchecked, so key has to be a field name it knows,
// such as those in FIELDS.
std::string text(const ServerRecord& rec, const char* key) { return *server_field(rec, key); }

bool is_password(const char* f) { return std::string(f) == "pass" || std::string(f) == "ftp_pass"; }

// Falls back to FtpTls::Off when the setting does not parse.
FtpTls game_server_tls() { return parse_ftp_tls(load_deploy().server_ftp_tls).value_or(FtpTls::Off); }

// A wait cursor while the window does network work on the GUI thread.
struct Busy {
  // Qt stacks override cursors, so each one set needs exactly one restore; leaving the scope does
  // that on a return or an exception too.
  Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Busy() { QApplication::restoreOverrideCursor(); }
};


}  // namespace

// Widgets are built first and data comes last, because redraw() needs the table and the form
// fields, and the status line must exist before a load reports into it.
ServerManagerWin::ServerManagerWin(QWidget* parent, Dialogs& dialogs, ServerBook& book,
                                   std::vector<std::string> loaded_files, const std::string& dev_qq)
    : QDialog(parent), dialogs_(dialogs), book_(book), loaded_(std::move(loaded_files)) {
  setWindowTitle(q(format_parts(T("server_win_title"), {{"qq", dev_qq}})));  // no contact: no bare label
  setModal(true);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(980, 640);
  setMinimumSize(920, 560);
  setStyleSheet(QString("QDialog { background-color: %1; } QLabel { color: %2; }").arg(q(C_BG), q(C_TEXT)));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  QHBoxLayout* tl = add_title_bar(this, root, q(T("server_header")), q(T("server_subtitle")));
  // The labels need the title bar as their parent, and it is reached through the layout that
  // add_title_bar returns.
  QWidget* top = tl->parentWidget();
  tl->addWidget(make_label(QString("当前用户：%1（仅本人可见）").arg(q(book_.operator_name())), top, 9, true,
                            text_on(C_CYAN, C_PANEL)));
  tl->addStretch();
  tl->addWidget(make_label(q(T("dev_qq_label") + dev_qq), top, 9, false, text_on(C_TEXT2, C_PANEL)));

  auto* body = new QWidget(this);
  auto* bl = new QHBoxLayout(body);
  bl->setContentsMargins(12, 10, 12, 10);
  bl->setSpacing(12);

  auto* group = new QGroupBox(q(T("server_list_title")), body);
  group->setFont(ui_font(9, true));
  auto* gl = new QVBoxLayout(group);
  table_ = new QTableWidget(0, 5, group);
  table_->setHorizontalHeaderLabels(
      {q(T("field_name")), q(T("field_ip")), "端口", q(T("field_user")), q(T("field_ftp_dir"))});
  const int widths[5] = {110, 150, 60, 100, 180};
  for (int c = 0; c < 5; ++c) table_->setColumnWidth(c, widths[c]);
  table_->setFont(ui_font(9));
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  // A change of selection refills the form from servers_, replacing whatever was typed there. Code
  // that has to change the selection without this blocks the table's signals.
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { fill_form(selected_row()); });
  gl->addWidget(table_, 1);
  auto* row1 = new QHBoxLayout();
  // One row of a button table: text key, addresses of the two theme colours, and the method to
  // call. Both button groups are built from such tables.
  struct Btn {
    const char* key;
    const std::string* bg;
    const std::string* hover;
    void (ServerManagerWin::*slot)();
  };
  const Btn left_buttons[] = {{"btn_new_server", &C_ACCENT, &C_ACCENT_H, &ServerManagerWin::new_server},
                              {"btn_save_server", &C_SUCCESS, &C_SUCCESS_H, &ServerManagerWin::save_server},
                              {"btn_delete_server", &C_DANGER, &C_DANGER_H, &ServerManagerWin::delete_server},
                              {"btn_test_conn", &C_CYAN, &C_CYAN, &ServerManagerWin::test_connection}};
  for (const auto& b : left_buttons) {
    auto* btn = parts::button(group, q(T(b.key)), q(*b.bg), q(*b.hover));
    connect(btn, &QPushButton::clicked, this, b.slot);
    row1->addWidget(btn);
  }
  row1->addStretch();
  gl->addLayout(row1);
  bl->addWidget(group, 2);

  auto* right = parts::card(body);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(12, 10, 12, 10);
  rl->addWidget(make_label(q(T("server_info_title")), right, 11, true, text_on(C_ACCENT, C_CARD)));
  auto* form = new QGridLayout();
  form->setVerticalSpacing(4);
  // Must follow the order of FIELDS, since i picks the label, the grid row and the field name
  // alike. Other methods count on it too: fields_[0] is the name and fields_[1] the address.
  const char* labels[9] = {"field_name", "field_ip", "field_port", "field_user", "field_pass",
                           "field_ftp_port", "field_ftp_user", "field_ftp_pass", "field_ftp_dir"};
  for (int i = 0; i < 9; ++i) {
    form->addWidget(make_label(q(T(labels[i])), right, 9, false, text_on(C_TEXT2, C_CARD)), i, 0);
    QLineEdit* e = parts::entry(right, "", 26);
    if (is_password(FIELDS[i])) {
      e->setEchoMode(QLineEdit::Password);
      // Appended to the existing style sheet, because setting a new one alone would drop the look
      // the entry already has.
      e->setStyleSheet(e->styleSheet() + " QLineEdit { lineedit-password-character: 9679; }");
    }
    form->addWidget(e, i, 1);
    fields_.push_back(e);
  }
  rl->addLayout(form);
  auto* row2 = new QGridLayout();
  const Btn right_buttons[] = {{"btn_rdp", &C_ACCENT, &C_ACCENT_H, &ServerManagerWin::remote_desktop},
                               {"btn_upload", &C_SUCCESS, &C_SUCCESS_H, &ServerManagerWin::upload},
                               {"btn_upload_all", &C_GOLD, &C_GOLD, &ServerManagerWin::upload_all},
                               {"btn_download", &C_CYAN, &C_CYAN, &ServerManagerWin::download}};
  int bi = 0;
  for (const auto& b : right_buttons) {
    auto* btn = parts::button(right, q(T(b.key)), q(*b.bg), q(*b.hover));
    connect(btn, &QPushButton::clicked, this, b.slot);
    // Fills a grid two buttons wide: the third button has bi = 2 and goes to row 1, column 0.
    row2->addWidget(btn, bi / 2, bi % 2);
    ++bi;
  }
  rl->addLayout(row2);
  status_ = make_label("", right, 8, false, text_on(C_TEXT2, C_CARD));
  status_->setWordWrap(true);
  status_->setMaximumWidth(380);
  rl->addWidget(status_);
  auto* tip = make_label(q(T("server_tip")), right, 8, false, text_on(C_TEXT3, C_CARD));
  tip->setWordWrap(true);
  rl->addWidget(tip);
  rl->addStretch();
  bl->addWidget(right, 1);
  root->addWidget(body, 1);

  // The local copy at once; the store's list follows from a background load.
  ServerListLoad l = book_.load_local();
  servers_ = std::move(l.servers);
  status_msg_ = q(l.status);
  // The prompt goes only into the label; status_msg_ keeps the load's own text, which
  // refresh_from_store() builds on.
  status_->setText(status_msg_.isEmpty() ? "请先新增服务器，再测试连接 / 上传爆率文件" : status_msg_);
  redraw();
  refresh_from_store();
}

// Tells a load still running that its result is no longer wanted. The thread is detached and not
// waited for; it tests its own copy of cancel_ after loading.
ServerManagerWin::~ServerManagerWin() { cancel_->store(true); }

void ServerManagerWin::refresh_from_store() {
  // Without a store the local list already on screen is all there is.
  if (!book_.has_store()) return;
  refreshing_ = true;
  status_->setText(status_msg_ + "；正在从远程存储读取…");
  // Turns null when the window is deleted, which closing it does.
  QPointer<ServerManagerWin> self(this);
  // The thread has a book of its own and never touches the window: the
  // result comes back as a queued call, dropped when the window has closed
  // or saved a list meanwhile.
  std::thread([book = book_.cancellable(cancel_), self, saves = saves_, cancel = cancel_] {
    // May take long, which is why it runs off the GUI thread; the flag is tested right after it,
    // before anything is posted.
    ServerListLoad loaded = book.load();
    if (cancel->load()) return;
    // With qApp as the context the call runs on the GUI thread. The window is also deleted there,
    // so it cannot vanish between the test of self and its use.
    QMetaObject::invokeMethod(
        qApp,
        [self, saves, loaded = std::move(loaded)]() mutable {
          if (!self) return;
          self->refreshing_ = false;
          // A save raises saves_, say from 0 to 1 while this load still carries 0; its list may
          // predate that save and is dropped. refreshing_ is cleared before this test, so it does
          // not stay set.
          if (self->saves_ != saves) return;
          // Has to come before the move below, which leaves loaded.servers without a dependable
          // content.
          self->book_.seen(loaded.servers);
          // The selection is carried over by name, because the same server may sit in another row
          // of the new list.
          const int row = self->selected_row();
          const QString chosen = row >= 0 ? self->table_->item(row, 0)->text() : QString();
          self->servers_ = std::move(loaded.servers);
          self->status_msg_ = q(loaded.status);
          self->status_->setText(self->status_msg_);
          self->redraw(chosen);
        },
        Qt::QueuedConnection);
  }).detach();
}

QString ServerManagerWin::status_text() const { return status_->text(); }

// Several rows can be selected, but the actions work on one: the current row if it is among them,
// otherwise the last of the selected rows. Ctrl-clicking a row off leaves it current but
// unselected, so the current row alone is not enough. No selection gives -1.
int ServerManagerWin::selected_row() const {
  auto rows = table_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  int r = table_->currentRow();
  for (const auto& idx : rows) {
    if (idx.row() == r) return r;
  }
  return rows.last().row();
}

void ServerManagerWin::redraw(const QString& select_name) {
  // Keeps the form from being refilled at each step while the rows change; the form is filled once
  // at the end instead.
  QSignalBlocker block(table_);
  table_->clearSelection();
  table_->setRowCount(static_cast<int>(servers_.size()));
  for (int r = 0; r < static_cast<int>(servers_.size()); ++r) {
    const ServerRecord& rec = servers_[static_cast<size_t>(r)];
    // The default port is only displayed; an empty port stays empty in the record.
    // remote_desktop() falls back to the same value.
    const std::string cells[5] = {rec.name, rec.ip, rec.port.empty() ? "3389" : rec.port, rec.user, rec.ftp_dir};
    for (int c = 0; c < 5; ++c) table_->setItem(r, c, new QTableWidgetItem(q(cells[c])));
  }
  int last = -1;
  // No early exit, so among servers of the same name the last row is the one that ends up chosen.
  if (!select_name.isEmpty()) {
    for (int r = 0; r < table_->rowCount(); ++r) {
      if (table_->item(r, 0)->text() == select_name) {
        table_->selectRow(r);
        last = r;
      }
    }
  }
  // Made current as well as selected, since selected_row() prefers the current row.
  if (last >= 0) table_->setCurrentCell(last, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Called by hand because the signals are blocked; -1 empties the form.
  fill_form(last);
}

void ServerManagerWin::fill_form(int row) {
  // Placeholders are reset along with the texts, or the hint of a locked password would linger on
  // the next server.
  for (auto* f : fields_) {
    f->clear();
    f->setPlaceholderText({});
  }
  if (row < 0 || row >= static_cast<int>(servers_.size())) return;
  const ServerRecord& rec = servers_[static_cast<size_t>(row)];
  for (int i = 0; i < 9; ++i) {
    if (is_password(FIELDS[i])) {
      // A locked password cannot be shown, so the hint takes its place; Qt displays a placeholder
      // only while the field is empty.
      RevealedPassword pw = book_.reveal(rec, FIELDS[i]);
      fields_[static_cast<size_t>(i)]->setText(q(pw.plain));
      if (pw.locked) fields_[static_cast<size_t>(i)]->setPlaceholderText(LOCKED_HINT);
    } else {
      fields_[static_cast<size_t>(i)]->setText(q(text(rec, FIELDS[i])));
    }
  }
}

// Saves all of servers_ on the GUI thread and returns the outcome as text, which callers append to
// their own message.
QString ServerManagerWin::save_list() {
  Result r;
  {
    Busy busy;
    r = book_.save(servers_);
  }
  // Counted even when the save fails, so that a background load started earlier cannot replace the
  // list just edited.
  ++saves_;
  status_msg_ = q(r.message);
  status_->setText(status_msg_);
  return status_msg_;
}

// Either turns the typed form into a new server or, when nothing new was typed, appends a
// placeholder entry to be filled in later.
void ServerManagerWin::new_server() {
  // What the operator typed for a new server becomes that server: typed with
  // no row chosen, or typed over a chosen row under another name or address.
  auto typed = [this](int i) { return fields_[static_cast<size_t>(i)]->text().trimmed().toStdString(); };
  const int row = selected_row();
  bool any = false;
  for (int i = 0; i < 9; ++i) any = any || !typed(i).empty();
  // With a row chosen only name and address decide: changing the name from A to B makes a second
  // server and leaves A alone, while a different port by itself does not count as a new server.
  const bool typed_new = row < 0 || row >= static_cast<int>(servers_.size())
                             ? any
                             : (typed(0) != servers_[static_cast<size_t>(row)].name ||
                                typed(1) != servers_[static_cast<size_t>(row)].ip);
  if (typed_new) {
    {
      QSignalBlocker keep_form(table_);  // choosing no row must not empty the form
      table_->clearSelection();
      table_->setCurrentItem(nullptr);
    }
    // With no row chosen, save_server() appends instead of overwriting, and still refuses a
    // missing name or address. Nothing is inherited from the row chosen before, so a password left
    // blank is stored blank.
    save_server();
    return;
  }
  ServerRecord rec;
  // Numbered from the list's size: with two servers present the new one gets the number 3.
  rec.name = "新服务器" + std::to_string(servers_.size() + 1);
  rec.port = "3389";
  rec.ftp_port = "21";
  servers_.push_back(rec);
  QString st = save_list();
  // The new entry is the last row, so redraw() picks it even if an earlier server has the same
  // name.
  redraw(q(rec.name));
  dialogs_.info(this, "完成",
                QString("已新增到列表并同步远程。请在右侧填写 IP/账号/FTP 信息后点「保存修改」。%1").arg(st));
}

void ServerManagerWin::save_server() {
  auto typed = [this](int i) { return fields_[static_cast<size_t>(i)]->text().trimmed().toStdString(); };
  const std::string name = typed(0), ip = typed(1);
  if (name.empty() || ip.empty()) {
    dialogs_.warn(this, "提示", "服务器名称和 IP/域名 必填");
    return;
  }
  int row = selected_row();
  // Points into servers_, so it is used only up to the replacement or append below.
  const ServerRecord* old =
      row >= 0 && row < static_cast<int>(servers_.size()) ? &servers_[static_cast<size_t>(row)] : nullptr;
  // Fields the form does not show (the web edition's password, a note, fields
  // of newer versions) stay as they were.
  ServerRecord full = old ? *old : ServerRecord{};
  for (int i = 0; i < 9; ++i) {
    std::string& f = *server_field(full, FIELDS[i]);
    const std::string v = typed(i);
    // Ordinary fields are taken as typed, blank included. A typed password is held in plain form
    // until the loop below; a blank one keeps the stored value only if that value is locked, and
    // otherwise erases it.
    if (!is_password(FIELDS[i])) {
      f = v;
    } else if (!v.empty()) {
      f = v;
    } else if (!(old && book_.reveal(*old, FIELDS[i]).locked)) {
      f.clear();  // not readable here: kept as it is; otherwise cleared
    }
  }
  // Protected last: the password is bound to the address it belongs to.
  for (const char* f : {"pass", "ftp_pass"}) {
    const std::string v = text(full, f);
    // A value equal to the stored one is the locked password kept above, already in its protected
    // form; passing it on would treat that form as a newly typed password.
    if (!v.empty() && !(old && v == text(*old, f))) book_.set_password(full, f, v);
  }
  if (old) {
    servers_[static_cast<size_t>(row)] = full;
  } else {
    servers_.push_back(full);
  }
  QString st = save_list();
  redraw(q(name));
  dialogs_.info(this, "完成", QString("已保存服务器：%1（%2）。%3").arg(q(name), q(ip), st));
}

// Removes a single server even when several rows are selected, the one selected_row() settles on.
void ServerManagerWin::delete_server() {
  int row = selected_row();
  if (row < 0 || row >= static_cast<int>(servers_.size())) {
    dialogs_.warn(this, "提示", "请先选中要删除的服务器");
    return;
  }
  // Copied before the erase, because the closing message still needs the name.
  QString name = q(servers_[static_cast<size_t>(row)].name);
  if (!dialogs_.ask(this, "确认", QString("确定删除服务器 %1 ？").arg(name))) return;
  servers_.erase(servers_.begin() + row);
  QString st = save_list();
  redraw();
  dialogs_.info(this, "完成", QString("已删除服务器 %1。%2").arg(name, st));
}

// Gives the saved record of the selected row, or null after a warning, so callers simply return.
// The pointer leads into servers_ and is good only until that list next changes.
const ServerRecord* ServerManagerWin::chosen() {
  int row = selected_row();
  if (row < 0 || row >= static_cast<int>(servers_.size())) {
    dialogs_.warn(this, "提示", "请先在清单中选中服务器");
    return nullptr;
  }
  return &servers_[static_cast<size_t>(row)];
}

void ServerManagerWin::test_connection() {
  const ServerRecord* rec = chosen();
  if (!rec) return;
  Result r;
  {
    // The scope ends before the message box opens, so the wait cursor is gone when the operator
    // has to answer.
    Busy busy;
    r = probe_server(rec->ip, rec->port);
  }
  status_->setText(q(r.status));
  if (r.ok) {
    dialogs_.info(this, "测试结果", q(r.message));
  } else {
    dialogs_.error(this, "测试结果", q(r.message));
  }
}

void ServerManagerWin::remote_desktop() {
  const ServerRecord* rec = chosen();
  if (!rec) return;
  std::string user = rec->user;
  if (user.empty()) {
    dialogs_.warn(this, "提示", "请填写远程登录账号");
    return;
  }
  RevealedPassword pass = book_.reveal(*rec, "pass");
  if (pass.locked) {
    // Saved on another machine or for another address: asked for again, never sent on.
    dialogs_.warn(this, "提示", "登录密码无法在本机解密（在别的电脑保存或地址已改），请重新填写后点「保存修改」");
    return;
  }
  std::string port = rec->port;
  // An empty port becomes 3389, matching what the table shows for such a record.
  Result r = start_remote_desktop(rec->ip, port.empty() ? "3389" : port, user, pass.plain);
  if (!r.ok) {
    dialogs_.error(this, "错误", q(r.message));
    return;
  }
  status_->setText(q(r.status));
}

void ServerManagerWin::upload() {
  const ServerRecord* rec = chosen();
  if (!rec) return;
  // Checked before the file dialog, so nobody picks files for a server that has no FTP account
  // yet.
  if (rec->ftp_user.empty()) {
    dialogs_.warn(this, "提示", "请填写该服务器的 FTP 账号/FTP 密码（用于直传覆盖）");
    return;
  }
  QStringList files = dialogs_.choose_files(this, "选择要上传覆盖的爆率文件", {"爆率文件 (*.txt)", "所有文件 (*)"});
  if (files.isEmpty()) return;
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.toStdString());
  run_upload(*rec, paths);
}

// Shared by both upload buttons. A locked password stops it before any transfer starts, and the
// paths are expected in UTF-8, as both callers supply them.
void ServerManagerWin::run_upload(const ServerRecord& rec, const std::vector<std::string>& files) {
  ServerFtp ftp = desktop_ftp(book_, rec, game_server_tls());
  if (ftp.locked) {
    dialogs_.error(this, "上传失败", "FTP 密码无法在本机解密（在别的电脑保存或地址已改），请重新填写后点「保存修改」");
    return;
  }
  TransferResult t;
  {
    Busy busy;
    t = upload_drop_files(ftp, files);
  }
  status_->setText(q(t.message));
  if (t.ok) {
    dialogs_.info(this, "完成", q(t.message));
  } else {
    dialogs_.error(this, "上传失败", q(t.message));
  }
}

// Uploads whole directories, not just the loaded files: loading one file is enough to include the
// other drop files beside it.
void ServerManagerWin::upload_all() {
  const ServerRecord* rec = chosen();
  if (!rec) return;
  if (rec->ftp_user.empty()) {
    dialogs_.warn(this, "提示", "请填写该服务器的 FTP 账号/FTP 密码");
    return;
  }
  if (loaded_.empty()) {
    dialogs_.warn(this, "提示", "本地没有载入爆率文件，请先打开 MonItems 目录");
    return;
  }
  // The set keeps each directory once: a/x.txt, a/y.txt and b/z.txt give a and b, so no directory
  // is gathered twice.
  std::set<std::string> dirs;
  for (const auto& f : loaded_) dirs.insert(platform::path_to_utf8(platform::path_from_utf8(f).parent_path()));
  std::vector<std::string> files = drop_files_in({dirs.begin(), dirs.end()});
  // The number asked about is that of the files found in the directories, which can differ from
  // the number loaded.
  if (!dialogs_.ask(this, "确认",
                    QString("将把本地目录 %1 个爆率文件全部覆盖上传到服务器\n确定继续？").arg(files.size()))) {
    return;
  }
  run_upload(*rec, files);
}

// Fetches the drop files of the chosen server into a local directory; cancelling the directory
// choice ends it before the password is read.
void ServerManagerWin::download() {
  const ServerRecord* rec = chosen();
  if (!rec) return;
  if (rec->ftp_user.empty()) {
    dialogs_.warn(this, "提示", "请填写该服务器的 FTP 账号/FTP 密码");
    return;
  }
  QString dir = dialogs_.choose_dir(this, "选择保存到本地哪个目录", {});
  if (dir.isEmpty()) return;
  ServerFtp ftp = desktop_ftp(book_, *rec, game_server_tls());
  if (ftp.locked) {
    dialogs_.error(this, "下载失败", "FTP 密码无法在本机解密（在别的电脑保存或地址已改），请重新填写后点「保存修改」");
    return;
  }
  TransferResult t;
  {
    Busy busy;
    t = download_drop_files(ftp, dir.toStdString());
  }
  status_->setText(q(t.message));
  if (t.ok) {
    dialogs_.info(this, "完成", q(t.message));
  } else if (t.message.rfind("FTP 连接失败", 0) == 0) {
    // rfind with position 0 tests whether the message begins with that text. Only the box's title
    // depends on it, so rewording the message in download_drop_files would change the title shown.
    dialogs_.error(this, "连接失败", q(t.message));
  } else {
    dialogs_.error(this, "下载失败", q(t.message));
  }
}

}  // namespace lzk
