/*
 * Lets the operator scan a version folder and act on what was found. A scan fills findings_, and
 * the table is built from it row for row, so a row number serves as the index for details,
 * opening, repair and quarantine. Repairs and quarantine work on findings_ by index, after which
 * the fixable column is redrawn from it. A new scan replaces the findings and the rows together.
 * Messages, questions and file choices go through the shared Dialogs object.
 */
#include "desktop/versions/version_scanner_win.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "base/platform.h"
#include "ui/dialogs.h"
#include "base/text_io.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::q;

namespace {

// Sets no hover colour, so the default from HoverButtonOptions applies.
HoverButton* flat_button(QWidget* parent, const QString& text, const std::string& bg, const QString& fg = "#FFFFFF") {
  HoverButtonOptions o;
  o.bg = q(bg);
  o.fg = fg;
  return new HoverButton(text, parent, o);
}

// Strips surrounding whitespace, so a folder entry of blanks counts as empty; the result is UTF-8.
std::string trimmed(const QString& s) { return s.trimmed().toStdString(); }

}  // namespace

// Takes the settings and the quarantine path by value and moves them into members, so later
// changes on the caller's side don't reach an open window. The Dialogs object is a reference and
// must outlive it.
VersionScannerWin::VersionScannerWin(QWidget* parent, Dialogs& dialogs, const QString& dir, ScanSettings settings,
                                     std::string quarantine_root)
    : QDialog(parent), dialogs_(dialogs), settings_(std::move(settings)), quarantine_root_(std::move(quarantine_root)) {
  parts::prepare(this, "版本漏洞扫描 - 全方位安全检测", 1100, 750, true);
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
  dir_ = parts::entry(body, dir, 0, 10);
  dir_row->addWidget(dir_, 1);
  auto* pick = flat_button(body, "📁 选择目录", C_INFO);
  connect(pick, &QPushButton::clicked, this, &VersionScannerWin::choose_dir);
  dir_row->addWidget(pick);
  auto* go = flat_button(body, "🚀 开始扫描", C_SUCCESS);
  connect(go, &QPushButton::clicked, this, &VersionScannerWin::scan);
  dir_row->addWidget(go);
  col->addLayout(dir_row);

  auto* cat_row = new QHBoxLayout();
  cat_row->addWidget(make_label("扫描类型：", body, 10, false, q(C_TEXT)));
  // The box at index i stands for SCAN_CATEGORIES[i], and scan() passes its state on under the
  // same index. cats_ has five slots, so the category list can't grow without widening that array
  // and the flag array in scan().
  for (size_t i = 0; i < SCAN_CATEGORIES.size(); ++i) {
    cats_[i] = new QCheckBox(SCAN_CATEGORIES[i], body);
    cats_[i]->setChecked(true);
    cats_[i]->setFont(ui_font(10));
    cats_[i]->setStyleSheet(QString("QCheckBox { color: %1; }").arg(q(C_TEXT)));
    cat_row->addWidget(cats_[i]);
  }
  cat_row->addStretch();
  col->addLayout(cat_row);

  auto* status_row = new QHBoxLayout();
  status_ = make_label("等待扫描...", body, 10, true, text_on(C_ACCENT, C_BG));
  status_row->addWidget(status_, 1);
  auto* report = flat_button(body, "📋 导出报告", C_ACCENT);
  connect(report, &QPushButton::clicked, this, &VersionScannerWin::export_report);
  auto* quarantine_b = flat_button(body, "🗃️ 隔离备份文件", C_PANEL2, q(C_TEXT));
  quarantine_b->setToolTip("把扫描到的备份文件和明文凭据文件移到程序目录下的隔离文件夹（不删除）");
  connect(quarantine_b, &QPushButton::clicked, this, &VersionScannerWin::quarantine);
  auto* all = flat_button(body, "🔧 一键修复全部", C_DANGER);
  connect(all, &QPushButton::clicked, this, &VersionScannerWin::repair_all);
  auto* sel = flat_button(body, "🔧 一键修复选中", C_GOLD);
  connect(sel, &QPushButton::clicked, this, &VersionScannerWin::repair_selected);
  for (auto* b : {report, quarantine_b, all, sel}) status_row->addWidget(b);
  col->addLayout(status_row);

  table_ = new QTreeWidget(body);
  table_->setColumnCount(6);
  table_->setHeaderLabels({"严重程度", "类型", "文件", "行号", "问题描述", "可修复"});
  table_->setRootIsDecorated(false);
  table_->setUniformRowHeights(true);
  // Allows several rows to be picked with Ctrl or Shift, which repair_selected() relies on.
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->header()->setStretchLastSection(false);
  const int widths[] = {90, 100, 250, 70, 400, 70};
  for (int c = 0; c < 6; ++c) table_->setColumnWidth(c, widths[c]);
  table_->setFont(ui_font(9));
  // The signal can arrive with a null item when there is no current row, as when the table is
  // emptied, hence the test.
  connect(table_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) show_details(table_->indexOfTopLevelItem(item));
  });
  connect(table_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { open_row(table_->indexOfTopLevelItem(item)); });
  col->addWidget(table_, 1);

  auto* box = new QGroupBox("问题详情", body);
  auto* bl = new QVBoxLayout(box);
  bl->setContentsMargins(8, 16, 8, 8);
  // Room for the whole detail (file, line, problem, a blank line, the
  // original line) without scrolling.
  detail_ = parts::text_area(box, 7, code_font(9), "#1E1E2E");
  detail_->setStyleSheet("QPlainTextEdit { background-color: #1E1E2E; color: #E0E0E0; }");
  bl->addWidget(detail_);
  col->addWidget(box);
  root->addWidget(body, 1);
}

QWidget* VersionScannerWin::build_header() {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(55);
  paint_panel(bar, q(C_PANEL));
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(16, 0, 16, 0);
  l->addWidget(make_label("🔍 版本漏洞扫描", bar, 16, true, text_on(C_ACCENT, C_PANEL)));
  l->addSpacing(14);
  l->addWidget(make_label("全方位扫描版本漏洞和BUG · 网关/配置/脚本/安全/参数", bar, 9, false, text_on(C_TEXT2, C_PANEL)));
  l->addStretch();
  auto* close = flat_button(bar, "关闭", C_PANEL2, q(C_TEXT));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  l->addWidget(close);
  return bar;
}

// An empty answer means that no folder was chosen, and the entry then keeps its text. Choosing a
// folder doesn't start a scan.
void VersionScannerWin::choose_dir() {
  QString d = dialogs_.choose_dir(this, "选择版本目录", dir_->text());
  if (!d.isEmpty()) dir_->setText(d);
}

// Runs the whole scan on the calling thread, so the window doesn't respond until it ends. An
// invalid folder is refused before anything is cleared, which leaves the previous results in
// place.
void VersionScannerWin::scan() {
  const std::string dir = trimmed(dir_->text());
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
    dialogs_.error(this, "错误", "请选择有效的版本目录！");
    return;
  }
  // The findings go before the rows, so a row handler triggered by the clearing meets an empty
  // list and returns at its range check.
  findings_.clear();
  table_->clear();
  detail_->clear();
  status_->setText("正在扫描...");
  // Without this repaint and the event pass after it, the scanning message might not appear until
  // the blocking work was over. User input is held back, so a second click can't start another
  // scan inside this one.
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  std::array<bool, 5> on{};
  for (size_t i = 0; i < on.size(); ++i) on[i] = cats_[i]->isChecked();
  ScanOutcome o = scan_version(dir, on, settings_);
  // The status line is made from the outcome before its findings are moved out on the next line;
  // reversing the two would hand it an emptied list.
  status_->setText(q(scan_status_line(o)));
  findings_ = std::move(o.findings);
  // Remembered apart from the entry, whose text may be edited after the scan. Quarantine uses this
  // value, so it works with the folder that the findings came from.
  scanned_dir_ = dir;
  fill_rows();
  // Still valid after the move, which took just the findings member. The five counts are used in
  // the order of the labels in the message, from 严重 at index 0 to 提示 at index 4.
  const auto& c = o.per_severity;
  QString text = QString("版本扫描完成！\n\n共发现 %1 个问题\n严重：%2\n高危：%3\n中危：%4\n低危：%5\n提示：%6\n\n"
                         "双击问题可打开对应文件查看详情。")
                     .arg(findings_.size())
                     .arg(c[0])
                     .arg(c[1])
                     .arg(c[2])
                     .arg(c[3])
                     .arg(c[4]);
  // Notes about the settings are added at the end, each as its own paragraph.
  for (const auto& note : scan_settings_notes(settings_)) text += "\n\n注意：" + q(note);
  dialogs_.info(this, "扫描完成", text);
}

// Rebuilds the table in the order of findings_. Row i must remain finding i, so the table can't be
// sorted by itself without breaking the handlers that index findings_ by row.
void VersionScannerWin::fill_rows() {
  table_->clear();
  QList<QTreeWidgetItem*> items;
  for (const auto& f : findings_) {
    // The row carries the bare file name to stay short; show_details() gives the path as stored in
    // the finding.
    auto* it = new QTreeWidgetItem(QStringList{q(f.severity), q(f.category),
                                               q(platform::path_to_utf8(platform::path_from_utf8(f.file).filename())),
                                               QString::number(f.line), q(f.description), q(fixable_text(f))});
    for (int c : {0, 1, 3, 5}) it->setTextAlignment(c, Qt::AlignCenter);
    // Stays null for severities other than the three tested below, and such rows keep the table's
    // default colours.
    const char* fg = nullptr;
    const char* bg = nullptr;
    if (f.severity == "严重") {
      fg = "#CC0000";
      bg = "#FFE0E0";
    } else if (f.severity == "高危") {
      fg = "#CC6600";
      bg = "#FFF0E0";
    } else if (f.severity == "中危") {
      fg = "#999900";
      bg = "#FFFFE0";
    }
    if (fg) {
      // The severity's colour, darkened where it would not read on its row.
      const QColor text(q(legible_on(fg, bg)));
      for (int c = 0; c < 6; ++c) {
        it->setForeground(c, text);
        it->setBackground(c, QColor(bg));
      }
    }
    items.push_back(it);
  }
  table_->addTopLevelItems(items);
}

// Rewrites just column 5, so the selection, the scroll position and the other cells survive a
// repair.
void VersionScannerWin::refresh_marks() {
  for (int i = 0; i < table_->topLevelItemCount() && i < static_cast<int>(findings_.size()); ++i) {
    table_->topLevelItem(i)->setText(5, q(fixable_text(findings_[static_cast<size_t>(i)])));
  }
}

// Ignores a row outside the findings, including the -1 that indexOfTopLevelItem() gives for an
// item it doesn't know.
void VersionScannerWin::show_details(int row) {
  if (row < 0 || row >= static_cast<int>(findings_.size())) return;
  const auto& f = findings_[static_cast<size_t>(row)];
  detail_->setPlainText(QString("文件：%1\n行号：%2\n问题：%3\n\n原始内容：\n%4")
                            .arg(q(f.file))
                            .arg(f.line)
                            .arg(q(f.description))
                            .arg(f.content.empty() ? QString("（无）") : q(f.content)));
}

void VersionScannerWin::open_row(int row) {
  if (row < 0 || row >= static_cast<int>(findings_.size())) return;
  const std::string& file = findings_[static_cast<size_t>(row)].file;
  std::error_code ec;
  // The file may have been moved or deleted since the scan, for instance by quarantine(), so it is
  // checked again before opening. The error_code overload reports failure as false instead of
  // throwing.
  if (!std::filesystem::exists(file, ec)) {
    dialogs_.warn(this, "警告", "文件不存在：" + q(file));
    return;
  }
  // If the file can't be opened, its path is shown so that the operator can find it by hand.
  if (!dialogs_.open_file(q(file))) dialogs_.info(this, "提示", "文件路径：" + q(file));
}

// Turns the selection into indices into findings_. An empty result means that nothing is selected.
std::vector<size_t> VersionScannerWin::selected_rows() const {
  std::vector<size_t> rows;
  for (auto* it : table_->selectedItems()) {
    int r = table_->indexOfTopLevelItem(it);
    if (r >= 0) rows.push_back(static_cast<size_t>(r));
  }
  // The selection's own order isn't something to rely on, so the indices are put in table order:
  // rows 7 and 2 come back as 2, 7.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Common ending of both repair commands: redraws the fixable column, then shows the count, the
// caller's tail and the reasons for what was not repaired.
void VersionScannerWin::report_repairs(int n, const std::vector<std::string>& problems, const QString& tail) {
  refresh_marks();
  QString text = QString("已修复 %1 个问题！").arg(n) + tail;
  if (!problems.empty()) {
    text += "\n\n未修复：";
    // Keeps the message box to a usable height. With 25 problems the first 20 are listed, followed
    // by a line giving the total of 25; with exactly 20 there is no total line.
    for (size_t i = 0; i < problems.size() && i < 20; ++i) text += "\n" + q(problems[i]);
    if (problems.size() > 20) text += QString("\n……共 %1 项").arg(problems.size());
  }
  dialogs_.info(this, "修复完成", text);
}

// Starts without a confirmation question, unlike repair_all(), since the operator picked the rows.
void VersionScannerWin::repair_selected() {
  auto rows = selected_rows();
  if (rows.empty()) {
    dialogs_.info(this, "提示", "请先选择要修复的问题！");
    return;
  }
  std::vector<std::string> problems;
  int n = repair_findings(findings_, rows, settings_, problems);
  report_repairs(n, problems, "");
}

void VersionScannerWin::repair_all() {
  if (findings_.empty()) {
    dialogs_.info(this, "提示", "没有可修复的问题！");
    return;
  }
  if (!dialogs_.ask(this, "确认", "确定要一键修复所有可修复的问题吗？\n\n建议先备份版本文件。")) return;
  std::vector<std::string> problems;
  // repairable_indices() narrows the list first, so findings that can't be repaired aren't handed
  // over.
  int n = repair_findings(findings_, repairable_indices(findings_), settings_, problems);
  report_repairs(n, problems, "\n\n建议重新扫描确认修复效果。");
}

// Picks its own candidates from the findings and ignores the table selection. Nothing is moved
// before the operator agrees to the listed files.
void VersionScannerWin::quarantine() {
  auto rows = quarantine_candidates(findings_);
  if (rows.empty()) {
    dialogs_.info(this, "提示", "没有需要隔离的备份文件或明文凭据文件！");
    return;
  }
  QString list;
  // Up to 30 paths are listed, and the total is added beyond that: 45 files give 30 lines and a
  // closing line with 45.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i < 30) list += "\n" + q(findings_[rows[i]].file);
  }
  if (rows.size() > 30) list += QString("\n……共 %1 个文件").arg(rows.size());
  // The file list is joined on after arg() has filled in the count, so a percent sign in a path
  // isn't taken for a placeholder.
  if (!dialogs_.ask(this, "确认",
                    QString("确定把以下 %1 个文件移到隔离文件夹吗？（不会删除，可随时移回）\n").arg(rows.size()) + list +
                        "\n\n隔离文件夹：" + q(quarantine_root_))) {
    return;
  }
  Result r = quarantine_files(findings_, rows, scanned_dir_, quarantine_root_);
  // Redraws before looking at the outcome, so the column follows findings_ after a failure as
  // well.
  refresh_marks();
  if (r.ok) {
    dialogs_.info(this, "完成", q(r.message));
  } else {
    show_result(dialogs_, this, r);
  }
}

// Writes the findings as they stand now, after any repairs, and stops quietly when the file choice
// is cancelled.
void VersionScannerWin::export_report() {
  if (findings_.empty()) {
    dialogs_.info(this, "提示", "没有扫描结果可导出！");
    return;
  }
  QString path = dialogs_.choose_save_file(this, "导出扫描报告", {"文本文件 (*.txt)", "所有文件 (*.*)"}, "txt");
  if (path.isEmpty()) return;
  try {
    write_file_atomic(path.toStdString(), scan_report(findings_, trimmed(dir_->text()),
                                                      local_time_text("%Y-%m-%d %H:%M:%S"), settings_));
    dialogs_.info(this, "导出成功", "扫描报告已导出到：\n" + path);
  } catch (const FileError& e) {
    dialogs_.error(this, "导出失败", QString("导出报告失败：%1").arg(e.what()));
  }
}

}  // namespace lzk
