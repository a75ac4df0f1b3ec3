/*
 * Shows the optimizer window for one version record and turns ticked catalogue items into edits of
 * its configuration. The ticks go as a set of item keys either to a scan, which appends its
 * findings to the result area, or to a plan of line changes. A plan with changes passes through
 * the confirmation dialog, which hands back the same plan with its ticks updated, and then the run
 * writes its output to the result area. An empty plan runs at once. The result area doubles as the
 * source text of the exported report, and the last scan's issue count decides how a run's output
 * is introduced.
 */
#include "desktop/versions/version_optimizer_win.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "base/platform.h"
#include "ui/dialogs.h"
#include "base/text_io.h"
#include "versions/version_scanner.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::q;

namespace {

HoverButton* opt_button(QWidget* parent, const QString& text, const QString& bg, const QString& hover,
                         const QString& fg = "#FFFFFF") {
  HoverButtonOptions o;
  o.bg = bg;
  o.hover_bg = hover;
  o.fg = fg;
  return new HoverButton(text, parent, o);
}

}  // namespace

// Keeps its own copy of the plan, because the caller's plan is a local that is gone by the time
// the operator answers. Rows are added in the order of the changes, and chosen() depends on that
// order to match ticks to changes.
OptConfirmDialog::OptConfirmDialog(QWidget* parent, const OptPlan& plan) : QDialog(parent), plan_(plan) {
  parts::prepare(this, "确认优化修改", 860, 460, true);
  auto* l = new QVBoxLayout(this);
  l->addWidget(make_label(QString("将修改以下 %1 行（未勾选的行保持不变；键名只是包含关键字的行默认不勾选）：")
                              .arg(plan.changes.size()),
                          this, 10, true, q(C_TEXT)));
  table_ = new QTreeWidget(this);
  table_->setRootIsDecorated(false);
  table_->setHeaderLabels({"项目", "文件", "行号", "原内容", "修改为"});
  const int widths[] = {150, 140, 60, 260, 200};
  for (int c = 0; c < 5; ++c) table_->setColumnWidth(c, widths[c]);
  for (const auto& c : plan.changes) {
    // A change stores its catalogue item as an index into opt_items(), so the plan and this lookup
    // must use the same catalogue order.
    const OptItem& item = opt_items()[c.item];
    // Shows the path inside the version folder: with root C:/v, the file C:/v/a/b.txt appears as
    // a/b.txt. lexically_relative gives an empty path when it can't relate the two, for instance
    // across drives, and the full path is shown then.
    std::filesystem::path rel = c.file.lexically_relative(plan.root);
    auto* it = new QTreeWidgetItem(QStringList{q(std::string(item.name) + (c.partial ? "（键名不同）" : "")),
                                               q(rel.empty() ? platform::path_to_utf8(c.file) : platform::path_to_utf8_generic(rel)),
                                               QString::number(c.line), q(c.old_text), q(c.new_text)});
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // The starting tick comes from the plan, so lines that the planner left unticked stay
    // unchanged unless the operator opts in.
    it->setCheckState(0, c.ticked ? Qt::Checked : Qt::Unchecked);
    table_->addTopLevelItem(it);
  }
  l->addWidget(table_, 1);
  l->addWidget(make_label("修改前自动备份为 .bak（已有 .bak 时另存为带时间的备份）。", this, 9, false, q(C_TEXT2)));
  auto* row = new QHBoxLayout();
  row->addStretch();
  auto* ok = opt_button(this, "确定修改", "#DC2626", "#B91C1C");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = opt_button(this, "取消", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  l->addLayout(row);
}

// Copies the stored plan and overwrites its ticks from the table, leaving plan_ as it was.
// Unticked changes stay in the result with ticked set to false, so whoever takes the plan must
// check that flag.
OptPlan OptConfirmDialog::chosen() const {
  OptPlan p = plan_;
  // Row i belongs to change i. Sorting the table or removing rows would attach ticks to the wrong
  // changes; the double bound just keeps the index inside both lists.
  for (int i = 0; i < table_->topLevelItemCount() && i < static_cast<int>(p.changes.size()); ++i) {
    p.changes[static_cast<size_t>(i)].ticked = table_->topLevelItem(i)->checkState(0) == Qt::Checked;
  }
  return p;
}

// Copies the name and the record, so the window doesn't depend on the caller's objects staying
// alive. The Dialogs object is held by reference and must outlive the window.
VersionOptimizerWin::VersionOptimizerWin(QWidget* parent, Dialogs& dialogs, const std::string& name,
                                         const VersionRecord& record)
    : QDialog(parent), dialogs_(dialogs), name_(name), record_(record) {
  parts::prepare(this, "版本优化器 - 全方位真实有效优化", 1000, 750, true);
  setMinimumSize(900, 650);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(build_header());

  auto* body = new QWidget(this);
  auto* cols = new QHBoxLayout(body);
  cols->setContentsMargins(12, 10, 12, 6);
  cols->setSpacing(12);
  cols->addWidget(build_left(body));

  auto* right = new QVBoxLayout();
  auto* head = new QHBoxLayout();
  head->addWidget(make_label("◆ 优化结果与诊断报告", body, 11, true, text_on(C_ACCENT, C_BG)));
  head->addStretch();
  issues_ = make_label("", body, 10, true, text_on(C_DANGER, C_BG));
  head->addWidget(issues_);
  right->addLayout(head);
  result_ = parts::text_area(body, 0, code_font(10));
  result_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  right->addWidget(result_, 1);
  cols->addLayout(right, 1);
  root->addWidget(body, 1);

  auto* bottom = new QWidget(this);
  auto* bl = new QHBoxLayout(bottom);
  bl->setContentsMargins(12, 4, 12, 10);
  auto* scan_b = opt_button(bottom, "🔍 扫描当前配置", "#7C3AED", "#6D28D9");
  connect(scan_b, &QPushButton::clicked, this, &VersionOptimizerWin::scan);
  auto* run_b = opt_button(bottom, "⚡ 开始优化选中项", "#DC2626", "#B91C1C");
  connect(run_b, &QPushButton::clicked, this, [this] { start_optimization(); });
  auto* report_b = opt_button(bottom, "📋 导出优化报告", "#2563EB", "#1D4ED8");
  connect(report_b, &QPushButton::clicked, this, &VersionOptimizerWin::export_report);
  for (auto* b : {scan_b, run_b, report_b}) bl->addWidget(b);
  bl->addStretch();
  auto* close = opt_button(bottom, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  bl->addWidget(close);
  root->addWidget(bottom);

  // Has to come after result_ is created, since append() writes straight into it.
  append(optimizer_intro(name_, record_.path));
}

QWidget* VersionOptimizerWin::build_header() {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(56);
  paint_panel(bar, q(C_PANEL));
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(16, 0, 16, 0);
  l->addWidget(make_label("🚀 版本优化器", bar, 15, true, text_on(C_ACCENT, C_PANEL)));
  l->addSpacing(14);
  l->addWidget(make_label(q("版本：" + name_), bar, 10, false, text_on(C_TEXT, C_PANEL)));
  l->addStretch();
  l->addWidget(make_label("基于全网传奇服务器优化方案，真实有效，每项可手动选择", bar, 9, false,
                          text_on(C_TEXT2, C_PANEL)));
  return bar;
}

// Fills boxes_ with one check box for each catalogue key; ticked(), the select buttons and
// reset_defaults() work from that map.
QWidget* VersionOptimizerWin::build_left(QWidget* parent) {
  auto* left = new QWidget(parent);
  left->setFixedWidth(420);
  auto* l = new QVBoxLayout(left);
  l->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout();
  auto* all = opt_button(left, "✅ 全选", "#059669", "#047857");
  connect(all, &QPushButton::clicked, this, &VersionOptimizerWin::select_all);
  auto* none = opt_button(left, "❌ 全不选", "#6B7280", "#4B5563");
  connect(none, &QPushButton::clicked, this, &VersionOptimizerWin::select_none);
  auto* reset = opt_button(left, "🔄 重置默认", "#2563EB", "#1D4ED8");
  connect(reset, &QPushButton::clicked, this, &VersionOptimizerWin::reset_defaults);
  for (auto* b : {all, none, reset}) row->addWidget(b);
  l->addLayout(row);

  auto* scroll = new QScrollArea(left);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget();
  inner->setObjectName("opt_items");
  inner->setStyleSheet(QString("#opt_items { background-color: %1; }").arg(q(C_CARD)));
  auto* il = new QVBoxLayout(inner);
  il->setContentsMargins(8, 6, 8, 8);
  il->setSpacing(2);
  std::string last_cat;
  for (const auto& item : opt_items()) {
    // A heading is added whenever the category differs from the previous item's, so items of one
    // category must be adjacent in the catalogue. The order A, A, B gives two headings, while A,
    // B, A would give three.
    if (item.category != last_cat) {
      last_cat = item.category;
      il->addSpacing(6);
      il->addWidget(make_label(q(std::string("◆ ") + item.category), inner, 10, true, text_on(C_ACCENT, C_CARD)));
      auto* line = new QFrame(inner);
      line->setFixedHeight(1);
      line->setStyleSheet(QString("background-color: %1;").arg(q(C_ACCENT)));
      il->addWidget(line);
    }
    auto* box = new QCheckBox(item.name, inner);
    box->setFont(ui_font(9, true));
    box->setChecked(item.automatic);
    box->setStyleSheet(QString("QCheckBox { color: %1; }").arg(text_on(C_TEXT, C_CARD)));
    boxes_[item.key] = box;
    il->addWidget(box);
    // A value of 0 means that there is no number to recommend, so the text asks for a manual check
    // instead of showing 0.
    QString rec = item.value != 0 ? QString("   推荐值：%1").arg(item.value) : QString("   推荐值：需手动检查");
    if (!item.automatic) rec += "  [手动优化]";
    il->addWidget(make_label(rec, inner, 9, false, text_on(C_TEXT2, C_CARD)));
    auto* desc = make_label(q(std::string("   ") + item.description), inner, 8, false, text_on("#6B7280", C_CARD));
    desc->setWordWrap(true);
    desc->setMaximumWidth(360);
    il->addWidget(desc);
  }
  il->addStretch();
  // The scroll area takes ownership of inner here, which is why inner was created without a
  // parent.
  scroll->setWidget(inner);
  l->addWidget(scroll, 1);
  return left;
}

void VersionOptimizerWin::append(const std::vector<std::string>& lines) {
  for (const auto& line : lines) result_->appendPlainText(q(line));
  // Moves to the end so that the newest output is visible after each batch of lines.
  result_->verticalScrollBar()->setValue(result_->verticalScrollBar()->maximum());
}

std::string VersionOptimizerWin::result_text() const { return result_->toPlainText().toStdString(); }

std::set<std::string> VersionOptimizerWin::ticked() const {
  std::set<std::string> out;
  for (const auto& [key, box] : boxes_) {
    if (box->isChecked()) out.insert(key);
  }
  return out;
}

// Ticks the manual items too, unlike reset_defaults(), which ticks just the automatic ones.
void VersionOptimizerWin::select_all() {
  for (auto& [key, box] : boxes_) box->setChecked(true);
}

void VersionOptimizerWin::select_none() {
  for (auto& [key, box] : boxes_) box->setChecked(false);
}

void VersionOptimizerWin::reset_defaults() {
  // at() throws on an unknown key; it finds each one because build_left() made the boxes from this
  // same catalogue.
  for (const auto& item : opt_items()) boxes_.at(item.key)->setChecked(item.automatic);
}

// Checks the items ticked at this moment and remembers the issue count for apply(). Earlier output
// stays in the result area, as the new lines are appended.
void VersionOptimizerWin::scan() {
  OptScan s = optimizer_scan(record_.path, ticked());
  append(s.lines);
  scanned_ = true;
  last_issues_ = s.issues;
  // Zero issues clears the label, which also removes the count left by an earlier scan.
  issues_->setText(s.issues ? QString("发现 %1 个问题").arg(s.issues) : QString());
}

// The plan is a snapshot of the ticks at the time of the call; no line is written from here while
// there are changes to confirm.
OptConfirmDialog* VersionOptimizerWin::start_optimization() {
  OptPlan plan = plan_optimization(record_.path, ticked());
  if (plan.changes.empty()) {
    apply(plan);
    return nullptr;
  }
  auto* d = new OptConfirmDialog(this, plan);
  // open() below returns at once, so the run hangs on the accepted signal. The ticks are read at
  // that point, and a cancelled dialog leads to no run.
  connect(d, &QDialog::accepted, this, [this, d] { apply(d->chosen()); });
  center_win(d, 860, 460);
  d->open();
  return d;
}

// Runs the plan and appends its output. With no scan yet, or a last scan that found 0 issues, a
// heading and a hint go in first; after a scan with, say, 4 issues the run's lines appear in full.
void VersionOptimizerWin::apply(const OptPlan& plan) {
  if (!scanned_ || last_issues_ == 0) {
    append({"", "【⚡ 开始优化选中项】", std::string(50, '='), "先点击「扫描当前配置」，或直接执行默认优化"});
  }
  // The three lines dropped below stand for the blank line, the heading and the ruler already
  // printed above. The run must therefore return at least three lines and start with those, and
  // both tests of the condition must stay identical, or a heading is doubled or real output is
  // lost.
  OptRun run = run_optimization(plan);
  // The run repeats the heading; drop it when the hint line already carried it.
  if (!scanned_ || last_issues_ == 0) run.lines.erase(run.lines.begin(), run.lines.begin() + 3);
  append(run.lines);
}

// Exports the whole text of the result area, so the intro and the output of earlier scans and runs
// are included.
void VersionOptimizerWin::export_report() {
  const std::string text = result_text();
  if (QString::fromStdString(text).trimmed().isEmpty()) {
    dialogs_.info(this, "提示", "没有可导出的内容");
    return;
  }
  // The report goes into the version's own folder without asking for a place. The name carries the
  // time down to the second, so two exports within one second get the same name.
  const std::filesystem::path file =
      platform::path_from_utf8(record_.path) / platform::path_from_utf8("版本优化报告_" + local_time_text("%Y%m%d_%H%M%S") + ".txt");
  try {
    write_file_atomic(file, optimizer_report(name_, record_.path, local_time_text("%Y-%m-%d %H:%M:%S"), text));
    dialogs_.info(this, "成功", "优化报告已导出：\n" + q(platform::path_to_utf8(file)));
  } catch (const FileError& e) {
    // Handles FileError alone; other exceptions pass through to the caller.
    dialogs_.error(this, "错误", QString("导出失败：%1").arg(e.what()));
  }
}

}  // namespace lzk
