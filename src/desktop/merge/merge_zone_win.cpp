/*
 * Builds the zone-merge window and drives its actions. Paths picked for the master and the slaves
 * live in master_ and slaves_, the other choices stay in their widgets, and plan() gathers both
 * into one MergePlan. backup(), preview() and run() each take such a plan, let check_merge() judge
 * it for that action, and go on only if it passes. Messages go through log(), which keeps log_ and
 * the log view in step, and export_report() passes log_ on to be written to a file.
 */
#include "desktop/merge/merge_zone_win.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "shell/theme.h"
#include "ui/dialogs.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "ui/qstr.h"

namespace lzk {

namespace {

std::string s(const QString& t) { return t.toStdString(); }

const QStringList kDbFilters = {"数据库文件 (*.db *.mdb *.accdb)", "所有文件 (*)"};

HoverButton* button(QWidget* parent, const QString& text, const std::string& bg, const std::string& hover,
                    const std::string& fg = "#FFFFFF", int size = 9) {
  HoverButtonOptions o;
  o.bg = q(bg);
  o.hover_bg = q(hover);
  o.fg = q(fg);
  o.font_size = size;
  return new HoverButton(text, parent, o);
}

QGroupBox* frame(QWidget* parent, const QString& title) {
  auto* g = new QGroupBox(title, parent);
  g->setFont(ui_font(10, true));
  return g;
}

// A positive chars fixes the width at that many zeros of the font plus 14 pixels: 15 characters
// with a zero 7 pixels wide give 15 * 7 + 14 = 119. With 0 the layout decides the width. The font
// is set first because the measure depends on it.
QLineEdit* line_edit(QWidget* parent, const QString& text, int chars = 0) {
  auto* e = new QLineEdit(text, parent);
  e->setFont(ui_font(9));
  if (chars > 0) e->setFixedWidth(e->fontMetrics().horizontalAdvance("0") * chars + 14);
  return e;
}

// Takes any range whose elements convert to std::string_view, so the three policy lists can share
// it. The box is not editable, so the text plan() reads from it is one of the given choices.
QComboBox* combo(QWidget* parent, const auto& choices) {
  auto* c = new QComboBox(parent);
  c->setFont(ui_font(9));
  for (std::string_view v : choices) c->addItem(q(v));
  c->setEditable(false);
  c->setFixedWidth(c->fontMetrics().horizontalAdvance("0") * 30 + 30);
  return c;
}

QLabel* text_label(const QString& text, QWidget* parent) {
  return make_label(text, parent, 9, false, text_on(C_TEXT, C_BG));
}

}  // namespace

MergeZoneProWin::MergeZoneProWin(QWidget* parent, Dialogs& dialogs, MergeClock clock)
    : QDialog(parent), dialogs_(dialogs), clock_(std::move(clock)) {
  setWindowTitle("专业版合区工具 - 主库从库数据合并");
  setModal(true);
  // The window deletes itself when closed, so it must be created with new, and the caller must not
  // use its pointer after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(1050, 780);
  setStyleSheet(QString("QDialog { background-color: %1; } QCheckBox { color: %2; }").arg(q(C_BG), q(C_TEXT)));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(build_header());

  // What the tool does and does not do, in view at all times.
  notice_ = make_label("ℹ️ 本工具只记录合区流程，不修改任何游戏数据；「备份数据」会把主库和从库完整复制到保存目录并逐字节核对。"
                       "合区请按日志和结果说明中的步骤用服务端工具完成。",
                       this, 9, false, text_on(C_TEXT, C_PANEL2));
  notice_->setWordWrap(true);
  notice_->setContentsMargins(16, 6, 16, 6);
  notice_->setAutoFillBackground(true);
  notice_->setStyleSheet(QString("QLabel { background-color: %1; color: %2; border-bottom: 1px solid %3; }")
                             .arg(q(C_PANEL2), text_on(C_TEXT, C_PANEL2), q(C_BORDER)));
  root->addWidget(notice_);

  scroll_ = new QScrollArea(this);
  // The content follows the width of the viewport, which is why the horizontal bar can stay off.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->verticalScrollBar()->setSingleStep(24);
  // Made without a parent, since setWidget() below hands its ownership to the scroll area.
  auto* content = new QWidget();
  content->setObjectName("merge_content");
  // The selector names this one widget, so the background is not forced on the frames and fields
  // inside it.
  content->setStyleSheet(QString("#merge_content { background-color: %1; }").arg(q(C_BG)));
  build_steps(content);
  scroll_->setWidget(content);
  root->addWidget(scroll_, 1);

  // Has to come after build_steps(), which creates the log_view_ that log() writes to.
  for (const auto& line : merge_ready_lines()) log(line);
}

QWidget* MergeZoneProWin::build_header() {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(55);
  paint_panel(bar, q(C_PANEL));
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(16, 0, 16, 0);
  l->addWidget(make_label("🔀 专业版合区工具", bar, 16, true, text_on(C_ACCENT, C_PANEL)));
  l->addSpacing(14);
  l->addWidget(make_label("导入主库从库 · 选择合并类型 · 重名处理 · 一键执行合并", bar, 9, false,
                          text_on(C_TEXT2, C_PANEL)));
  l->addStretch();
  auto* close = button(bar, "关闭", C_PANEL2, C_BORDER, C_TEXT);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  l->addWidget(close);
  return bar;
}

// Fills content from top to bottom and sets the widget pointers that plan(), log() and the
// choosers use, so none of those may run before it.
QWidget* MergeZoneProWin::build_steps(QWidget* content) {
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(16, 10, 16, 12);
  col->setSpacing(10);

  // 1. The master.
  auto* f1 = frame(content, "第一步：选择主库（目标服务器，合区后保留的服务器）");
  auto* g1 = new QGridLayout(f1);
  g1->addWidget(text_label("主库版本目录：", f1), 0, 0);
  master_entry_ = line_edit(f1, QString());
  // Only the two choosers set the master; the entry shows it.
  master_entry_->setReadOnly(true);
  master_entry_->setPlaceholderText("点击右侧按钮选择");
  g1->addWidget(master_entry_, 0, 1);
  auto* pick_dir = button(f1, "📁 选择目录", C_ACCENT, C_ACCENT_H);
  connect(pick_dir, &QPushButton::clicked, this, &MergeZoneProWin::choose_master_dir);
  g1->addWidget(pick_dir, 0, 2);
  auto* pick_db = button(f1, "📂 选择数据库文件", C_INFO, C_INFO_H);
  connect(pick_db, &QPushButton::clicked, this, &MergeZoneProWin::choose_master_db);
  g1->addWidget(pick_db, 0, 3);
  master_info_ = make_label("未选择主库", f1, 9, false, q(ui_colours().muted));
  g1->addWidget(master_info_, 1, 0, 1, 4);
  g1->setColumnStretch(1, 1);
  col->addWidget(f1);

  // 2. The slaves.
  auto* f2 = frame(content, "第二步：选择从库（源服务器，要合并进来的服务器，可多选）");
  auto* v2 = new QVBoxLayout(f2);
  auto* r2 = new QHBoxLayout();
  auto* add_dir = button(f2, "＋ 添加从库目录", C_SUCCESS, C_SUCCESS_H);
  connect(add_dir, &QPushButton::clicked, this, &MergeZoneProWin::add_slave_dir);
  auto* add_db = button(f2, "＋ 添加从库数据库", C_INFO, C_INFO_H);
  connect(add_db, &QPushButton::clicked, this, &MergeZoneProWin::add_slave_db);
  auto* remove = button(f2, "－ 删除选中", C_DANGER, C_DANGER_H);
  connect(remove, &QPushButton::clicked, this, &MergeZoneProWin::remove_selected_slave);
  r2->addWidget(add_dir);
  r2->addWidget(add_db);
  r2->addWidget(remove);
  r2->addStretch();
  v2->addLayout(r2);
  slave_list_ = new QListWidget(f2);
  slave_list_->setFont(ui_font(9));
  // One row at most, as remove_selected_slave() removes a single row.
  slave_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  slave_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Room for four rows: with a text line of 16 pixels and a frame of 1, row_h is 20 and the height
  // is 20 * 4 + 2 + 4 = 86. Longer lists scroll.
  const int row_h = text_line_height(ui_font(9)) + 4;
  slave_list_->setFixedHeight(row_h * 4 + 2 * slave_list_->frameWidth() + 4);
  v2->addWidget(slave_list_);
  col->addWidget(f2);

  // 3. The output folder.
  auto* f3 = frame(content, "第三步：合区后数据保存目录");
  auto* r3 = new QHBoxLayout(f3);
  r3->addWidget(text_label("保存目录：", f3));
  output_entry_ = line_edit(f3, q(default_merge_output()));
  r3->addWidget(output_entry_, 1);
  auto* pick_out = button(f3, "📁 选择目录", C_ACCENT, C_ACCENT_H);
  connect(pick_out, &QPushButton::clicked, this, &MergeZoneProWin::choose_output);
  r3->addWidget(pick_out);
  col->addWidget(f3);

  // 4. The kinds of data, two columns.
  auto* f4 = frame(content, "第四步：合区选项（选择要合并的数据类型）");
  auto* g4 = new QGridLayout(f4);
  // Fills the first column with six boxes, then the second: index 7 lands in row 1, column 1.
  // kinds_ has 12 slots and plan() reads through each of them, so MERGE_KINDS must supply all 12.
  for (size_t i = 0; i < MERGE_KINDS.size(); ++i) {
    auto* box = new QCheckBox(q(MERGE_KINDS[i].label), f4);
    box->setFont(ui_font(9));
    box->setChecked(true);
    kinds_[i] = box;
    g4->addWidget(box, static_cast<int>(i % 6), static_cast<int>(i / 6));
  }
  col->addWidget(f4);

  // 5. Conflicts.
  auto* f5 = frame(content, "第五步：重名/ID冲突处理");
  auto* g5 = new QGridLayout(f5);
  id_combo_ = combo(f5, ID_POLICIES);
  role_combo_ = combo(f5, ROLE_POLICIES);
  guild_combo_ = combo(f5, GUILD_POLICIES);
  g5->addWidget(text_label("玩家ID冲突：", f5), 0, 0);
  g5->addWidget(id_combo_, 0, 1, Qt::AlignLeft);
  g5->addWidget(text_label("角色名重名：", f5), 1, 0);
  g5->addWidget(role_combo_, 1, 1, Qt::AlignLeft);
  g5->addWidget(text_label("行会名重名：", f5), 2, 0);
  g5->addWidget(guild_combo_, 2, 1, Qt::AlignLeft);
  g5->addWidget(text_label("从库区标识：", f5), 3, 0);
  auto* tag_row = new QHBoxLayout();
  zone_entry_ = line_edit(f5, "2区", 15);
  tag_row->addWidget(zone_entry_);
  tag_row->addWidget(make_label("（用于重名后缀，如：战士_2区）", f5, 9, false, q(ui_colours().muted)));
  tag_row->addStretch();
  g5->addLayout(tag_row, 3, 1);
  g5->setColumnStretch(2, 1);
  col->addWidget(f5);

  // 6. The actions.
  auto* r6 = new QHBoxLayout();
  auto* b_backup = button(content, "💾 备份数据", C_INFO, C_INFO_H, "#FFFFFF", 10);
  connect(b_backup, &QPushButton::clicked, this, &MergeZoneProWin::backup);
  auto* b_preview = button(content, "🔍 预览合区结果", C_PURPLE, C_PURPLE_H, "#FFFFFF", 10);
  connect(b_preview, &QPushButton::clicked, this, &MergeZoneProWin::preview);
  auto* b_run = button(content, "🚀 执行合区", C_DANGER, C_DANGER_H, "#FFFFFF", 12);
  connect(b_run, &QPushButton::clicked, this, &MergeZoneProWin::run);
  auto* b_export = button(content, "📋 导出合区报告", C_SUCCESS, C_SUCCESS_H, "#FFFFFF", 10);
  connect(b_export, &QPushButton::clicked, this, &MergeZoneProWin::export_report);
  r6->addWidget(b_backup);
  r6->addWidget(b_preview);
  r6->addWidget(b_run);
  r6->addWidget(b_export);
  r6->addStretch();
  col->addLayout(r6);

  // 7. The log.
  auto* f7 = frame(content, "合区日志");
  auto* v7 = new QVBoxLayout(f7);
  log_view_ = new QPlainTextEdit(f7);
  log_view_->setReadOnly(true);
  log_view_->setFont(code_font(9));
  log_view_->setStyleSheet("QPlainTextEdit { background-color: #1E1E2E; color: #E0E0E0; }");
  log_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Ten lines of the code font plus the frame and the document margin on both sides. With a line
  // of 15, a frame of 1 and a margin of 4 that is 150 + 2 + 8 + 2 = 162 pixels.
  log_view_->setFixedHeight(text_line_height(code_font(9)) * 10 + 2 * log_view_->frameWidth() +
                            2 * static_cast<int>(log_view_->document()->documentMargin()) + 2);
  v7->addWidget(log_view_);
  col->addWidget(f7);
  col->addStretch();
  return content;
}

// The line is formatted once and the same text goes to log_ and to the view, so an exported report
// matches what was shown. Nothing is added between lines here; any line break has to come from
// merge_log_line().
void MergeZoneProWin::log(const std::string& message) {
  const std::string line = merge_log_line(clock_(), message);
  log_ += line;
  // A separate cursor on the document leaves the user's own selection in the view alone. Read-only
  // mode stops typing but not edits made through a cursor.
  QTextCursor c(log_view_->document());
  c.movePosition(QTextCursor::End);
  c.insertText(q(line));
  // Jumps to the end so that the newest line is in view.
  log_view_->verticalScrollBar()->setValue(log_view_->verticalScrollBar()->maximum());
}

// Returns a copy of the choices as they stand, so later edits in the window do not reach a plan
// already taken. The output folder and zone tag are passed exactly as typed, without trimming.
MergePlan MergeZoneProWin::plan() const {
  MergePlan p;
  p.master = master_;
  p.slaves = slaves_;
  p.output = s(output_entry_->text());
  for (size_t i = 0; i < kinds_.size(); ++i) p.kinds[i] = kinds_[i]->isChecked();
  p.id_policy = s(id_combo_->currentText());
  p.role_policy = s(role_combo_->currentText());
  p.guild_policy = s(guild_combo_->currentText());
  p.zone_tag = s(zone_entry_->text());
  return p;
}

void MergeZoneProWin::choose_master_dir() {
  const QString dir = dialogs_.choose_dir(this, "选择主库版本目录", QString());
  // An empty path means the chooser was cancelled, and the earlier master is kept.
  if (dir.isEmpty()) return;
  master_ = s(dir);
  master_entry_->setText(dir);
  const std::string info = scan_version_dir(master_, "主库");
  master_info_->setText(q(info));
  log(info);
}

// Shares master_ with choose_master_dir(), so the last choice of either kind wins. A file is not
// scanned: the label shows just its base name, and nothing goes to the log.
void MergeZoneProWin::choose_master_db() {
  const QString file = dialogs_.choose_file(this, "选择主库数据库文件", kDbFilters);
  if (file.isEmpty()) return;
  master_ = s(file);
  master_entry_->setText(file);
  master_info_->setText(q("已选择主库数据库文件：" + base_name(master_)));
}

void MergeZoneProWin::add_slave_dir() {
  const QString dir = dialogs_.choose_dir(this, "选择从库版本目录", QString());
  if (dir.isEmpty()) return;
  // When add_slave() refuses the path, the visible list is left alone too. This keeps row i of
  // slave_list_ paired with slaves_[i], which removal depends on.
  if (!add_slave(slaves_, s(dir))) return;
  slave_list_->addItem("[目录] " + dir);
  log("已添加从库：" + s(dir));
}

void MergeZoneProWin::add_slave_db() {
  const QString file = dialogs_.choose_file(this, "选择从库数据库文件", kDbFilters);
  if (file.isEmpty()) return;
  if (!add_slave(slaves_, s(file))) return;
  // The prefix is for display only; slaves_ gets the bare path.
  slave_list_->addItem("[数据库] " + file);
  log("已添加从库数据库：" + s(file));
}

void MergeZoneProWin::remove_selected_slave() {
  const int row = slave_list_->currentRow();
  // A list can keep a current row after its selection is cleared, so being current is not enough:
  // the row must also be selected.
  if (row < 0 || !slave_list_->currentItem() || !slave_list_->currentItem()->isSelected()) return;
  const auto at = static_cast<size_t>(row);
  // Logged before the erase, while slaves_[at] still holds the path being removed.
  log("已删除从库：" + slaves_[at]);
  slaves_.erase(slaves_.begin() + row);
  // takeItem() gives up ownership of the item, so it has to be deleted here. The same row leaves
  // both lists, which keeps them paired.
  delete slave_list_->takeItem(row);
}

void MergeZoneProWin::choose_output() {
  // The chooser is given the folder now in the entry, which the user may also have typed by hand.
  const QString dir = dialogs_.choose_dir(this, "选择合区后数据保存目录", output_entry_->text());
  if (!dir.isEmpty()) output_entry_->setText(dir);
}

// One plan serves both the check and the backup, so what was checked is what gets copied. Progress
// lines reach the log through the callback, and the final message is shown on success and on
// failure alike.
void MergeZoneProWin::backup() {
  const MergePlan p = plan();
  if (Result r = check_merge(p, MergeAction::Backup); !r.ok) {
    dialogs_.error(this, "错误", q(r.message));
    return;
  }
  const MergeOutcome out = backup_merge(p, [this](const std::string& m) { log(m); }, clock_);
  if (out.ok) {
    dialogs_.info(this, "备份完成", q(out.message));
  } else {
    dialogs_.error(this, "错误", q(out.message));
  }
}

// Needs no confirmation: once the check passes, the preview lines go to the log and a summary is
// shown.
void MergeZoneProWin::preview() {
  const MergePlan p = plan();
  if (Result r = check_merge(p, MergeAction::Preview); !r.ok) {
    dialogs_.error(this, "错误", q(r.message));
    return;
  }
  for (const auto& line : preview_log(p)) log(line);
  dialogs_.info(this, "预览完成", q(preview_message(p)));
}

// The check comes before the question, so the user is never asked to confirm a plan that would be
// refused. The question and the run use the same plan, and answering no returns before run_merge()
// is called.
void MergeZoneProWin::run() {
  const MergePlan p = plan();
  if (Result r = check_merge(p, MergeAction::Run); !r.ok) {
    dialogs_.error(this, "错误", q(r.message));
    return;
  }
  if (!dialogs_.ask(this, "确认合区", q(run_question(p)))) return;
  const MergeOutcome out = run_merge(p, [this](const std::string& m) { log(m); }, clock_);
  if (out.ok) {
    dialogs_.info(this, "合区完成", q(out.message));
  } else {
    dialogs_.error(this, "错误", q(out.message));
  }
}

void MergeZoneProWin::export_report() {
  const QString path =
      dialogs_.choose_save(this, "导出合区报告", {"文本文件 (*.txt)", "所有文件 (*)"}, QString(), "txt");
  if (path.isEmpty()) return;
  // Hands over the log as it stands at this moment. The success line below is added afterwards, so
  // it is missing from this report and appears in the next one.
  const Result r = export_merge_report(s(path), log_, clock_);
  if (!r.ok) {
    dialogs_.error(this, "错误", q(r.message));
    return;
  }
  log("✅ 合区报告已导出：" + s(path));
  dialogs_.info(this, "导出成功", q(r.message));
}

}  // namespace lzk
