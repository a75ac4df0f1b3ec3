/*
 * Builds the tool windows that open from the workbench and turns their buttons into operations on
 * its state. Most follow one pattern: the constructor fills the widgets, a button handler checks
 * the input or asks for a yes, calls the state, passes the Result to after_bulk so the main window
 * can follow, and tells the operator. Others leave out steps: the text report just shows lines,
 * the analysis reads the open files, and saving or deleting a scheme works on the scheme store.
 * Windows that keep a Workbench reference also have it as parent, and it must outlive them.
 */
#include "desktop/workbench/tool_windows.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialogs.h"
#include "base/unicode_text.h"
#include "core/drop_ops.h"
#include "core/drop_stats.h"
#include "ui/dialog_parts.h"
#include "desktop/workbench/workbench.h"

namespace lzk {

using parts::button;
using parts::entry;
using parts::prepare;
using parts::q;
using parts::text_area;

namespace {

QString joined(const std::vector<std::string>& lines) { return q(join_lines(lines)); }

// Builds a flat, read-only table whose height is fixed to show the given number of rows; further
// rows scroll. The last column takes up the leftover width, so its entry in widths is just a
// starting value.
QTreeWidget* table(QWidget* parent, const QStringList& heads, const std::vector<int>& widths, int rows) {
  auto* t = new QTreeWidget(parent);
  t->setColumnCount(heads.size());
  t->setHeaderLabels(heads);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setFont(ui_font(9));
  for (int i = 0; i < static_cast<int>(widths.size()); ++i) t->setColumnWidth(i, widths[static_cast<size_t>(i)]);
  t->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  t->header()->setStretchLastSection(true);
  // The height of `rows` rows as the style draws them, measured on a probe row.
  auto* probe = new QTreeWidgetItem(t, QStringList(QStringLiteral("样")));
  const int row_h = std::max(t->sizeHintForRow(0), t->fontMetrics().height() + 4);
  delete probe;
  // With rows of 20, eight of them, a header of 24 and a frame of 1 this gives 160 + 24 + 2 + 2 =
  // 188 pixels.
  t->setFixedHeight(row_h * rows + t->header()->sizeHint().height() + 2 * t->frameWidth() + 2);
  return t;
}

QGroupBox* group(QWidget* parent, const QString& title) {
  auto* g = new QGroupBox(title, parent);
  g->setStyleSheet(QString("QGroupBox { color: %1; font-weight: bold; font-size: 10pt; }").arg(q(C_GOLD)));
  return g;
}

}  // namespace

// ---------------------------------------------------------------- 智能诊断

DiagnoseWin::DiagnoseWin(Workbench& wb, const std::vector<std::string>& lines, bool can_repair)
    : QDialog(&wb), wb_(wb) {
  prepare(this, "智能诊断报告", 720, 620);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 12, 14, 12);
  root->addWidget(make_label("智能诊断报告（发现问题后可点「一键修复」自动优化）", this, 11, true, q(C_ACCENT)));
  text_ = text_area(this, 0, code_font(10), q(C_PANEL));
  text_->setPlainText(joined(lines));
  root->addWidget(text_, 1);
  auto* row = new QHBoxLayout();
  // When can_repair is false the same button appears in grey and is disabled, so the connection
  // below cannot fire from a click.
  repair_ = can_repair ? button(this, "一键修复（合并重复/修复异常/调整数量）", q(C_SUCCESS), q(C_SUCCESS_H))
                       : button(this, "一键修复（合并重复/修复异常/调整数量）", q(C_PANEL2), q(C_PANEL2), q(C_TEXT3));
  repair_->setEnabled(can_repair);
  connect(repair_, &QPushButton::clicked, this, &DiagnoseWin::auto_fix);
  auto* close = button(this, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(repair_);
  row->addStretch();
  row->addWidget(close);
  root->addLayout(row);
}

// Runs the repair after a yes. On failure the report stays as it was; on success the workbench is
// updated first, then the diagnosis text gives way to a report built from the counts that auto_fix
// wrote into c. The button stays enabled afterwards.
void DiagnoseWin::auto_fix() {
  Dialogs& d = wb_.dialogs();
  if (!d.ask(this, "确认一键修复", q(REPAIR_QUESTION))) return;
  RepairCounts c;
  Result r = wb_.state().auto_fix(c);
  if (!r.ok) {
    show_result(d, this, r);
    return;
  }
  wb_.after_bulk(r);
  text_->setPlainText(joined(repair_report_lines(c)));
  d.info(this, "修复完成", q(r.message));
}

// ---------------------------------------------------------------- 备份还原

BackupRestoreWin::BackupRestoreWin(Workbench& wb) : QDialog(&wb), wb_(wb) {
  prepare(this, "备份还原", 620, 480);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 12, 14, 12);
  root->addWidget(make_label("选择要还原的备份（可多选；还原前会先备份当前状态）", this, 10, false, q(C_TEXT)));
  auto* find_row = new QHBoxLayout();
  find_row->addWidget(make_label("搜索：", this, 9, false, q(C_TEXT2)));
  search_ = new QLineEdit(this);
  search_->setPlaceholderText("输入文件名的一部分");
  search_->setClearButtonEnabled(true);
  find_row->addWidget(search_, 1);
  count_ = make_label("", this, 9, false, q(C_TEXT3));
  find_row->addWidget(count_);
  root->addLayout(find_row);
  list_ = new QListWidget(this);
  list_->setFont(ui_font(9));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setStyleSheet(QString("QListWidget { background-color: %1; color: %2; }"
                               " QListWidget::item:selected { background-color: %3; color: #FFFFFF; }")
                           .arg(q(C_CARD), q(C_TEXT), q(C_ACCENT)));
  // Reads the backups once; the class does not fill the list again. restore_selected() takes the
  // path from the item's UserRole data, as the visible text is a label and not the path.
  for (const auto& b : wb.state().backups()) {
    auto* item = new QListWidgetItem(q(b.label), list_);
    item->setData(Qt::UserRole, QString::fromStdString(b.path));
    item->setToolTip(QString::fromStdString(b.path));
  }
  root->addWidget(list_, 1);
  connect(search_, &QLineEdit::textChanged, this, &BackupRestoreWin::apply_filter);
  apply_filter();
  auto* row = new QHBoxLayout();
  auto* go = button(this, "还原所选", q(C_ACCENT), q(C_ACCENT_H), "#000000", 10);
  connect(go, &QPushButton::clicked, this, &BackupRestoreWin::restore_selected);
  connect(list_, &QListWidget::itemDoubleClicked, this, &BackupRestoreWin::restore_selected);
  auto* close = button(this, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  row->addStretch();
  row->addWidget(go);
  row->addWidget(close);
  root->addLayout(row);
  search_->setFocus();
}

// Hides the rows whose label lacks the typed word, ignoring case; a box of blanks alone trims to
// nothing and shows every row. Items are hidden, not removed, so clearing the search brings them
// back. With 12 backups and 3 matches the counter reads 3 / 12.
void BackupRestoreWin::apply_filter() {
  const QString word = search_->text().trimmed();
  int shown = 0;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    const bool hide = !word.isEmpty() && !item->text().contains(word, Qt::CaseInsensitive);
    item->setHidden(hide);
    // A row that was picked and then filtered out does not come back selected when the search is
    // cleared.
    if (hide) item->setSelected(false);
    if (!hide) ++shown;
  }
  count_->setText(word.isEmpty() ? QString("共 %1 个备份").arg(list_->count())
                                 : QString("显示 %1 / %2 个").arg(shown).arg(list_->count()));
}

// Works in passes: gather the visible selected paths, settle unsaved edits for all of them, then
// restore. One backup ends in the message its Result carries, several in a summary with counts. An
// empty selection does nothing.
void BackupRestoreWin::restore_selected() {
  std::vector<std::string> chosen;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (item->isSelected() && !item->isHidden()) chosen.push_back(item->data(Qt::UserRole).toString().toStdString());
  }
  if (chosen.empty()) return;
  // A restored file is read again: unsaved edits of it would be lost, so
  // each one with edits is asked about first; a cancel stops before any
  // restore.
  for (const auto& bak : chosen) {
    if (!wb_.confirm_unsaved_at(backup_target(bak))) return;
  }
  if (chosen.size() == 1) {
    Result r = wb_.state().restore(chosen.front());
    if (!r.ok) {
      // after_bulk gets a blank Result here, so the error text goes out through show_result alone;
      // the window stays open for another choice.
      wb_.after_bulk(Result{});
      show_result(wb_.dialogs(), this, r);
      return;
    }
    wb_.after_bulk(r);
    wb_.dialogs().info(this, "完成", q(r.message));
    close();
    return;
  }
  std::vector<std::string> failed;
  int done = 0;
  // A failure does not stop the loop or undo the files restored before it; its message is kept for
  // the list shown at the end.
  for (const auto& bak : chosen) {
    Result r = wb_.state().restore(bak);
    if (r.ok) {
      ++done;
    } else {
      failed.push_back(r.message);
    }
  }
  Result summary = Result::done({}, format("已还原 %d 个文件（当前状态已备份为 .pre_restore）", done));
  // If nothing was restored, the summary line about 0 files is withheld and a blank Result goes
  // out instead.
  wb_.after_bulk(done ? summary : Result{});
  if (!failed.empty()) {
    std::string text = format("已还原 %d 个文件，%d 个失败：", done, static_cast<int>(failed.size()));
    for (const auto& m : failed) text += "\n" + m;
    wb_.dialogs().error(this, "错误", q(text));
    return;
  }
  wb_.dialogs().info(this, "完成", q(format("已还原 %d 个文件\n每个文件的还原前状态已保存为 .pre_restore", done)));
  close();
}

// ---------------------------------------------------------------- 文本报告

TextReportWin::TextReportWin(QWidget* parent, const QString& title, int w, int h, const std::vector<std::string>& lines)
    : QDialog(parent) {
  prepare(this, title, w, h);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(10, 10, 10, 10);
  text_ = text_area(this, 0, code_font(10), q(C_PANEL));
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setPlainText(joined(lines));
  root->addWidget(text_);
}

// ---------------------------------------------------------------- 分布图

BandChart::BandChart(QWidget* parent) : QWidget(parent) { setMinimumSize(220, 150); }

// Keeps a copy, because update() merely schedules a repaint and paintEvent() reads the bands
// later, when the caller's vector may be gone.
void BandChart::set_bands(const std::vector<std::pair<std::string, int64_t>>& bands) {
  bands_ = bands;
  update();
}

QSize BandChart::sizeHint() const { return {260, 160}; }

// Draws one row per band: label, bar, count. The label column is as wide as the widest label, so
// the bars start at one x, and the longest bar is scaled to the largest count rather than to the
// total.
void BandChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(q(C_CARD)));
  // Leaves just the background; going on would divide by zero rows below.
  if (bands_.empty()) return;
  p.setFont(ui_font(8));
  const QFontMetrics fm = p.fontMetrics();
  int label_w = 0;
  for (const auto& [label, n] : bands_) label_w = std::max(label_w, fm.horizontalAdvance(q(label)));
  int64_t largest = 0;
  for (const auto& [label, n] : bands_) largest = std::max(largest, n);
  const int count_w = fm.horizontalAdvance("000000");
  const int rows = static_cast<int>(bands_.size());
  // The rows share the height, but none gets lower than its text needs: at height 150 with 5 bands
  // (150 - 8) / 5 = 28, used if the font needs no more.
  const int row_h = std::max(fm.height() + 4, (height() - 8) / rows);
  const int bar_x = 6 + label_w + 8;
  // What remains after the labels and room for a six-digit count, with at least 10 pixels: width
  // 210, bar_x 64 and count_w 42 give 210 - 64 - 42 - 8 = 96.
  const int bar_max = std::max(10, width() - bar_x - count_w - 8);
  // The bars go from the accent colour (certain drops) towards the info colour (rare).
  const QColor from(q(C_ACCENT)), to(q(C_INFO));
  for (int i = 0; i < rows; ++i) {
    const auto& [label, n] = bands_[static_cast<size_t>(i)];
    const int y = 4 + i * row_h;
    p.setPen(QColor(q(C_TEXT)));
    p.drawText(QRect(6, y, label_w, row_h), Qt::AlignLeft | Qt::AlignVCenter, q(label));
    // Position in the colour blend, from 0 at the first row to 1 at the last; of five rows the
    // third gets 2 / 4 = 0.5. A single row takes 0, which avoids dividing by zero.
    const double t = rows > 1 ? static_cast<double>(i) / (rows - 1) : 0;
    QColor c = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                                from.blueF() + (to.blueF() - from.blueF()) * t);
    // Share of the largest count, cut to whole pixels: 30 of 120 with bar_max 96 gives 24. With
    // all counts at zero there is no bar, and the count is still drawn.
    const int w = largest > 0 ? static_cast<int>(static_cast<double>(n) / static_cast<double>(largest) * bar_max) : 0;
    const int bar_h = std::max(4, row_h - 8);
    if (w > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(QRect(bar_x, y + (row_h - bar_h) / 2, w, bar_h), 3, 3);
    }
    p.setPen(QColor(q(C_TEXT2)));
    p.drawText(QRect(bar_x + w + 6, y, count_w + 4, row_h), Qt::AlignLeft | Qt::AlignVCenter, QString::number(n));
  }
}

// ---------------------------------------------------------------- 智能分析

SmartAnalysisWin::SmartAnalysisWin(Workbench& wb) : QDialog(&wb), wb_(wb) {
  prepare(this, "智能爆率分析面板", 860, 720, true);
  setMinimumSize(780, 640);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 10);
  root->setSpacing(8);

  auto* top = new QWidget(this);
  top->setFixedHeight(48);
  paint_panel(top, q(C_PANEL));
  auto* tl = new QHBoxLayout(top);
  tl->setContentsMargins(14, 0, 14, 0);
  tl->addWidget(make_label("◆ 智能爆率分析面板", top, 14, true, q(C_ACCENT)));
  tl->addWidget(make_label("经济平衡 · 分布统计 · 智能建议", top, 9, false, q(C_GOLD)));
  tl->addStretch();
  auto* again = button(top, "刷新分析", q(C_ACCENT), q(C_ACCENT_H));
  connect(again, &QPushButton::clicked, this, &SmartAnalysisWin::refresh);
  auto* close = button(top, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  tl->addWidget(again);
  tl->addWidget(close);
  root->addWidget(top);

  auto* upper = new QHBoxLayout();
  upper->setContentsMargins(12, 0, 12, 0);
  auto* eco = parts::card(this);
  auto* el = new QVBoxLayout(eco);
  el->addWidget(make_label("经济平衡评分", eco, 9, false, q(C_TEXT2)));
  score_ = make_label("--", eco, 32, true, q(C_SUCCESS));
  risk_ = make_label("通胀风险：--", eco, 10, true, q(C_GOLD));
  stats_ = make_label("", eco, 8, false, q(C_TEXT3));
  stats_->setWordWrap(true);  // the #CALL note is longer than the card is wide
  el->addWidget(score_);
  el->addWidget(risk_);
  el->addWidget(stats_);
  el->addStretch();
  eco->setFixedWidth(230);
  upper->addWidget(eco);
  auto* dist = parts::card(this);
  auto* dl = new QVBoxLayout(dist);
  dl->addWidget(make_label("爆率分布直方图", dist, 9, true, q(C_TEXT)));
  auto* dr = new QHBoxLayout();
  histogram_ = text_area(dist, 8, code_font(9), q(C_CARD), false);
  chart_ = new BandChart(dist);
  chart_->setFixedSize(210, histogram_->height());
  dr->addWidget(histogram_, 1);
  dr->addWidget(chart_);
  dl->addLayout(dr);
  upper->addWidget(dist, 1);
  root->addLayout(upper);

  auto* lower = new QHBoxLayout();
  lower->setContentsMargins(12, 0, 12, 0);
  auto* mon = parts::card(this);
  auto* ml = new QVBoxLayout(mon);
  ml->addWidget(make_label("怪物爆率排行榜（按期望产出）", mon, 9, true, q(C_TEXT)));
  monsters_ = table(mon, {"怪物", "类型", "掉落数", "平均概率", "期望产出"}, {110, 70, 50, 70, 70}, 8);
  ml->addWidget(monsters_);
  ml->addStretch();
  lower->addWidget(mon, 1);
  auto* right = new QVBoxLayout();
  auto* top10 = parts::card(this);
  auto* il = new QVBoxLayout(top10);
  il->addWidget(make_label("物品产出排行榜 TOP10", top10, 9, true, q(C_TEXT)));
  items_ = table(top10, {"物品", "档次", "期望产出"}, {140, 70, 80}, 6);
  il->addWidget(items_);
  right->addWidget(top10);
  auto* adv = parts::card(this);
  auto* al = new QVBoxLayout(adv);
  al->addWidget(make_label("智能优化建议", adv, 9, true, q(C_ACCENT)));
  advice_ = text_area(adv, 5, ui_font(9));
  al->addWidget(advice_);
  right->addWidget(adv);
  right->addStretch();
  lower->addLayout(right, 1);
  root->addLayout(lower, 1);
  // Comes last because refresh() writes to the widgets created above; without open files it warns
  // and the window keeps its placeholders.
  refresh();
}

// Recomputes the whole view from the open files and replaces the contents of each part. It returns
// before touching a widget when no file is open, so an earlier analysis stays visible.
void SmartAnalysisWin::refresh() {
  const auto& files = wb_.state().files();
  if (files.empty()) {
    wb_.dialogs().warn(this, "提示", "请先打开爆率文件");
    return;
  }
  const AnalysisView v = analyze_files(files);
  score_->setText(QString::number(v.score));
  risk_->setText(q(v.risk_line));
  stats_->setText(q(v.stats_text));
  histogram_->setPlainText(joined(v.histogram));
  // The histogram's bars are whole: the box is as wide as its longest line
  // (the window grows with it) instead of hiding them behind a scroll bar.
  int widest = 0;
  const QFontMetrics fm(histogram_->font());
  for (const auto& line : v.histogram) widest = std::max(widest, fm.horizontalAdvance(q(line)));
  // Adds to the text width what the box itself takes on both sides, frame and document margin,
  // plus 12 pixels: a line of 400 with a frame of 1 and a margin of 4 gives 400 + 2 + 8 + 12 =
  // 422.
  histogram_->setMinimumWidth(widest + 2 * histogram_->frameWidth() +
                              2 * static_cast<int>(histogram_->document()->documentMargin()) + 12);
  // Makes the layout take in the new minimum width at once; without it minimumSizeHint() could
  // still answer with the old one.
  layout()->activate();
  const int need = minimumSizeHint().width();
  // The window grows but does not shrink here, and not past the screen's usable width less
  // kFrameWidth. Without a screen it takes the width it needs.
  if (need > width()) {
    const int room = screen() ? screen()->availableGeometry().width() - kFrameWidth : need;
    resize(std::min(need, room), height());
  }
  chart_->set_bands(v.bands);
  monsters_->clear();
  for (const auto& r : v.monsters) {
    monsters_->addTopLevelItem(new QTreeWidgetItem({q(r[0]), q(r[1]), q(r[2]), q(r[3]), q(r[4])}));
  }
  items_->clear();
  for (const auto& r : v.items) items_->addTopLevelItem(new QTreeWidgetItem({q(r[0]), q(r[1]), q(r[2])}));
  advice_->setPlainText(joined(v.advice));
}

// ---------------------------------------------------------------- 高级调整

AdvancedAdjustWin::AdvancedAdjustWin(Workbench& wb) : QDialog(&wb), wb_(wb) {
  prepare(this, "高级智能调整", 720, 680);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(18, 12, 18, 12);
  root->setSpacing(6);
  root->addWidget(make_label("◆ 高级智能调整（多维度条件组合）", this, 13, true, q(C_ACCENT)));
  root->addWidget(make_label("按物品档次 / 怪物类型 / 概率区间 组合调整，实时预览效果", this, 9, false, q(C_TEXT2)));
  // Adds label, entry and unit as three grid columns, so col counts fields: col 2 uses columns 6,
  // 7 and 8. The grid must already be set on its group box, since the widgets take that box as
  // parent. The entry is stored under key for config() to find.
  auto add_field = [this](QGridLayout* g, int row, int col, const QString& label, const std::string& key,
                          const QString& value) {
    auto* w = g->parentWidget();
    g->addWidget(make_label(label, w, 9, false, q(C_TEXT)), row, col * 3);
    auto* e = entry(w, value, 6);
    g->addWidget(e, row, col * 3 + 1);
    g->addWidget(make_label("倍", w, 9, false, q(C_TEXT2)), row, col * 3 + 2);
    fields_[key] = e;
  };
  const AdvancedConfig defaults;
  auto* tiers = group(this, " 按物品档次调整 ");
  auto* tg = new QGridLayout(tiers);
  const char* tier_labels[5] = {"货币类", "终极装备", "中档装备", "消耗品", "普通物品"};
  for (size_t i = 0; i < 5; ++i) {
    // Five tiers, three to a row: i = 4 lands in row 1, column 1. The start values come from a
    // default AdvancedConfig rather than from fixed text.
    add_field(tg, static_cast<int>(i / 3), static_cast<int>(i % 3), tier_labels[i], std::string(TIER_KEYS[i]),
              q(format_factor(defaults.tier[i])));
  }
  root->addWidget(tiers);
  auto* kinds = group(this, " 按怪物类型调整 ");
  auto* kg = new QGridLayout(kinds);
  add_field(kg, 0, 0, "BOSS/教主", "boss", "1.0");
  add_field(kg, 0, 1, "精英/统领", "elite", "1.0");
  add_field(kg, 0, 2, "普通怪物", "normal_monster", "1.0");
  root->addWidget(kinds);
  auto* bands = group(this, " 按概率区间调整（倍率为1表示不调整） ");
  auto* bg = new QGridLayout(bands);
  for (int i = 0; i < 3; ++i) add_field(bg, 0, i, ADVANCED_BANDS[static_cast<size_t>(i)], "band" + std::to_string(i), "1.0");
  root->addWidget(bands);

  auto* limits = new QHBoxLayout();
  limits->addWidget(make_label("概率保护：", this, 9, true, q(C_TEXT)));
  limits->addWidget(make_label("上限", this, 9, false, q(C_TEXT2)));
  fields_["max"] = entry(this, "100", 6);
  limits->addWidget(fields_["max"]);
  limits->addWidget(make_label("%  下限", this, 9, false, q(C_TEXT2)));
  fields_["min"] = entry(this, "0.001", 6);
  limits->addWidget(fields_["min"]);
  limits->addWidget(make_label("%", this, 9, false, q(C_TEXT2)));
  limits->addStretch();
  root->addLayout(limits);
  auto* scope = new QHBoxLayout();
  scope->addWidget(make_label("应用范围：", this, 9, true, q(C_TEXT)));
  auto* sg = new QButtonGroup(this);
  current_ = new QRadioButton("当前文件", this);
  all_ = new QRadioButton("全部文件", this);
  sg->addButton(current_);
  sg->addButton(all_);
  all_->setChecked(true);
  scope->addWidget(current_);
  scope->addWidget(all_);
  scope->addStretch();
  root->addLayout(scope);
  auto* pv = group(this, " 调整预览 ");
  auto* pl = new QVBoxLayout(pv);
  preview_ = text_area(pv, 8, code_font(9), q(C_CARD), false);
  pl->addWidget(preview_);
  root->addWidget(pv);
  root->addStretch();
  auto* row = new QHBoxLayout();
  row->addStretch();
  auto* show = button(this, "预览效果", q(C_CYAN), q(C_CYAN_H));
  connect(show, &QPushButton::clicked, this, &AdvancedAdjustWin::preview);
  auto* go = button(this, "开始调整", q(C_ACCENT), q(C_ACCENT_H));
  connect(go, &QPushButton::clicked, this, &AdvancedAdjustWin::apply);
  auto* cancel = button(this, "取消", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(show);
  row->addWidget(go);
  row->addWidget(cancel);
  root->addLayout(row);
}

QLineEdit* AdvancedAdjustWin::field(const std::string& key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second;
}

// Reads the fields anew on each call, so preview() and apply() both see the present text. The
// second argument of value() is the fallback handed to field_value: 1.0 for the factors, 100 and
// 0.001 for the limits in percent.
AdvancedConfig AdvancedAdjustWin::config() const {
  AdvancedConfig c;
  // at() throws for a missing key, so the constructor must have created a field under each key
  // read here.
  auto value = [this](const std::string& key, double fallback) {
    return field_value(fields_.at(key)->text().toStdString(), fallback);
  };
  for (size_t i = 0; i < 5; ++i) c.tier[i] = value(std::string(TIER_KEYS[i]), 1.0);
  c.kind = {value("boss", 1.0), value("elite", 1.0), value("normal_monster", 1.0)};
  for (size_t i = 0; i < 3; ++i) c.band[i] = value("band" + std::to_string(i), 1.0);
  c.max_pct = value("max", 100);
  c.min_pct = value("min", 0.001);
  return c;
}

void AdvancedAdjustWin::preview() {
  auto& st = wb_.state();
  const auto targets = st.advanced_targets(current_->isChecked());
  if (targets.empty()) {
    wb_.dialogs().warn(this, "提示", "没有可调整的文件");
    return;
  }
  preview_->setPlainText(q(advanced_preview(st.files(), targets, config())));
}

void AdvancedAdjustWin::apply() {
  Dialogs& d = wb_.dialogs();
  auto& st = wb_.state();
  // Needed for the empty check and the number in the question; advanced_adjust is given the scope
  // flag and not this list.
  const auto targets = st.advanced_targets(current_->isChecked());
  if (targets.empty()) {
    d.warn(this, "提示", "没有可调整的文件");
    return;
  }
  if (!d.ask(this, "确认", q(format("将对 %d 个文件执行高级智能调整\n\n继续？", static_cast<int>(targets.size()))))) return;
  Result r = st.advanced_adjust(config(), current_->isChecked());
  wb_.after_bulk(r);
  show_result(d, this, r);
  if (r.ok) close();
}

// ---------------------------------------------------------------- 方案管理

SchemeManagerWin::SchemeManagerWin(Workbench& wb) : QDialog(&wb), wb_(wb) {
  prepare(this, "爆率方案管理器", 640, 560);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(18, 12, 18, 12);
  root->setSpacing(6);
  root->addWidget(make_label("◆ 爆率方案管理器", this, 13, true, q(C_ACCENT)));
  root->addWidget(make_label("内置方案 + 自定义方案，支持保存当前配置、加载、删除、微调", this, 9, false, q(C_TEXT2)));
  root->addWidget(make_label("方案列表", this, 10, true, q(C_GOLD)));
  list_ = new QListWidget(this);
  list_->setFont(ui_font(10));
  list_->setStyleSheet(QString("QListWidget { background-color: %1; color: %2; }"
                               " QListWidget::item:selected { background-color: %3; color: #000000; }")
                           .arg(q(C_CARD), q(C_TEXT), q(C_ACCENT)));
  list_->setFixedHeight((list_->fontMetrics().height() + 4) * 8 + 8);
  // Connected before the tune_ entries exist; that works because the list is still empty and is
  // filled by refresh_list() at the end of the constructor.
  connect(list_, &QListWidget::currentRowChanged, this, [this] { on_select(); });
  root->addWidget(list_);
  auto* tune = group(this, " 方案微调（选中方案后可实时调整各档位倍率） ");
  auto* tl = new QHBoxLayout(tune);
  const char* labels[5] = {"货币", "终极", "中档", "消耗", "普通"};
  for (size_t i = 0; i < 5; ++i) {
    tl->addWidget(make_label(labels[i], tune, 9, false, q(C_TEXT)));
    tune_[i] = entry(tune, "1.0", 6);
    tune_[i]->setAlignment(Qt::AlignCenter);
    tl->addWidget(tune_[i]);
  }
  tl->addStretch();
  root->addWidget(tune);
  root->addStretch();
  auto* row = new QHBoxLayout();
  auto add = [&](const QString& text, const std::string& bg, const std::string& hover, void (SchemeManagerWin::*fn)(),
                 const QString& fg = "#FFFFFF") {
    auto* b = button(this, text, q(bg), q(hover), fg);
    connect(b, &QPushButton::clicked, this, fn);
    row->addWidget(b);
  };
  add("加载方案", C_SUCCESS, C_SUCCESS_H, &SchemeManagerWin::load_scheme);
  add("保存当前为方案", C_ACCENT, C_ACCENT_H, &SchemeManagerWin::save_current);
  add("应用微调", C_CYAN, C_CYAN_H, &SchemeManagerWin::apply_tune);
  add("删除方案", C_DANGER, C_DANGER_H, &SchemeManagerWin::delete_scheme);
  row->addStretch();
  auto* close = button(this, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(close);
  root->addLayout(row);
  // The list is built even when loading failed, from whatever store_.list() gives, and the warning
  // follows once the window's contents are in place.
  Result loaded = store_.load();
  refresh_list();
  if (!loaded.ok) wb_.dialogs().warn(this, "提示", q(loaded.message));
}

// Keeps entries_ and the list rows in step, row i showing entries_[i]; selected() and on_select()
// depend on that. Replacing entries_ invalidates pointers from selected(), and the selection is
// lost.
void SchemeManagerWin::refresh_list() {
  entries_ = store_.list();
  list_->clear();
  for (const auto& e : entries_) list_->addItem(q(e.label()));
}

// A row can be current without being selected, for example after a Ctrl click has deselected it,
// so both are tested. The pointer leads into entries_ and holds until the next refresh_list().
const SchemeEntry* SchemeManagerWin::selected() const {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(entries_.size()) || !list_->currentItem()->isSelected()) return nullptr;
  return &entries_[static_cast<size_t>(row)];
}

std::array<double, 5> SchemeManagerWin::tune_values() const {
  std::array<double, 5> out{};
  for (size_t i = 0; i < 5; ++i) out[i] = field_value(tune_[i]->text().toStdString(), 1.0);
  return out;
}

// Copies the scheme's five factors into the fine-tuning fields, overwriting what was typed. The
// range check covers currentRow() being -1, as when the list is cleared.
void SchemeManagerWin::on_select() {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(entries_.size())) return;
  const auto& s = entries_[static_cast<size_t>(row)].scheme;
  for (size_t i = 0; i < 5; ++i) tune_[i]->setText(q(format_factor(s.mult[i])));
}

void SchemeManagerWin::load_scheme() {
  Dialogs& d = wb_.dialogs();
  const SchemeEntry* e = selected();
  if (!e) {
    d.warn(this, "提示", "请先选择一个方案");
    return;
  }
  // A copy, so the scheme does not depend on entries_ while the question is open and the state
  // applies it. The stored factors are used, not the edited tuning fields.
  const Scheme scheme = e->scheme;
  if (!d.ask(this, "确认", q(format("加载方案「%s」？\n\n将应用到当前已打开的所有文件。", scheme.name.c_str())))) return;
  Result r = wb_.state().load_scheme(scheme);
  wb_.after_bulk(r);
  show_result(d, this, r);
}

// Applies the fields, not the selected scheme, so no selection is needed. Success is passed to
// after_bulk alone; show_result is called on failure.
void SchemeManagerWin::apply_tune() {
  Dialogs& d = wb_.dialogs();
  if (wb_.state().files().empty()) {
    d.warn(this, "提示", "请先打开爆率文件");
    return;
  }
  if (!d.ask(this, "确认", "应用当前微调倍率到全部文件？")) return;
  Result r = wb_.state().tune_scheme(tune_values());
  wb_.after_bulk(r);
  if (!r.ok) show_result(d, this, r);
}

void SchemeManagerWin::save_current() {
  Dialogs& d = wb_.dialogs();
  auto name = d.ask_text(this, "保存方案", "请输入方案名称：");
  // A cancelled question gives no name, and a name of blanks counts as cancelled too; neither
  // saves anything. The factors saved are those in the tuning fields.
  if (!name || name->trimmed().isEmpty()) return;
  Result r = store_.save(name->toStdString(), tune_values());
  refresh_list();
  show_result(d, this, r);
}

void SchemeManagerWin::delete_scheme() {
  Dialogs& d = wb_.dialogs();
  const SchemeEntry* e = selected();
  if (!e) {
    d.warn(this, "提示", "请先选择一个方案");
    return;
  }
  if (!e->custom) {
    d.warn(this, "提示", "内置方案不可删除");
    return;
  }
  // Copied before remove() and refresh_list(), because e points into entries_, which the refresh
  // replaces.
  const std::string name = e->scheme.name;
  if (!d.ask(this, "确认", q(format("确定删除自定义方案「%s」？", name.c_str())))) return;
  Result r = store_.remove(name);
  refresh_list();
  show_result(d, this, r);
}

}  // namespace lzk
