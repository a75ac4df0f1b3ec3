// The workbench's tool windows over all loaded files: diagnosis with the
// one-click repair, backup restore, the odds report, the analysis panel, the
// advanced adjustment and the scheme manager. Each opens modal but returns
// at once (open()), so tests drive it like an operator.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <array>
#include <map>
#include <vector>

#include "core/drop_analysis.h"
#include "core/scheme_store.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;

namespace lzk {

class Workbench;
class HoverButton;

class DiagnoseWin : public QDialog {
  Q_OBJECT
 public:
  DiagnoseWin(Workbench& wb, const std::vector<std::string>& lines, bool can_repair);
  QPlainTextEdit* text() const { return text_; }
  HoverButton* repair_button() const { return repair_; }
  // "一键修复（合并重复/修复异常/调整数量）"
  void auto_fix();

 private:
  Workbench& wb_;
  QPlainTextEdit* text_;
  HoverButton* repair_;
};

class BackupRestoreWin : public QDialog {
  Q_OBJECT
 public:
  explicit BackupRestoreWin(Workbench& wb);
  QListWidget* list() const { return list_; }
  QLineEdit* search() const { return search_; }
  // "还原所选": restores every selected backup still shown by the search;
  // does nothing without one.
  void restore_selected();

 private:
  void apply_filter();
  Workbench& wb_;
  QLineEdit* search_;
  QLabel* count_;
  QListWidget* list_;
};

// A read-only text window ("爆率分析报告").
class TextReportWin : public QDialog {
  Q_OBJECT
 public:
  TextReportWin(QWidget* parent, const QString& title, int w, int h, const std::vector<std::string>& lines);
  QPlainTextEdit* text() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

// Six odds bands as horizontal bars, in the theme's colours.
class BandChart : public QWidget {
  Q_OBJECT
 public:
  explicit BandChart(QWidget* parent = nullptr);
  void set_bands(const std::vector<std::pair<std::string, int64_t>>& bands);
  const std::vector<std::pair<std::string, int64_t>>& bands() const { return bands_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::vector<std::pair<std::string, int64_t>> bands_;
};

class SmartAnalysisWin : public QDialog {
  Q_OBJECT
 public:
  explicit SmartAnalysisWin(Workbench& wb);
  // "刷新分析": everything again from the main window's files.
  void refresh();
  QLabel* score_label() const { return score_; }
  QLabel* risk_label() const { return risk_; }
  QLabel* stats_label() const { return stats_; }
  QPlainTextEdit* histogram() const { return histogram_; }
  BandChart* chart() const { return chart_; }
  QTreeWidget* monster_table() const { return monsters_; }
  QTreeWidget* item_table() const { return items_; }
  QPlainTextEdit* advice() const { return advice_; }

 private:
  Workbench& wb_;
  QLabel *score_, *risk_, *stats_;
  QPlainTextEdit *histogram_, *advice_;
  BandChart* chart_;
  QTreeWidget *monsters_, *items_;
};

class AdvancedAdjustWin : public QDialog {
  Q_OBJECT
 public:
  explicit AdvancedAdjustWin(Workbench& wb);
  // Fields by key: the tier keys, "boss", "elite", "normal_monster", "band0".."band2", "max", "min".
  QLineEdit* field(const std::string& key) const;
  QRadioButton* current_radio() const { return current_; }
  QRadioButton* all_radio() const { return all_; }
  QPlainTextEdit* preview_text() const { return preview_; }
  AdvancedConfig config() const;
  void preview();  // "预览效果"
  void apply();    // "开始调整"

 private:
  Workbench& wb_;
  std::map<std::string, QLineEdit*> fields_;
  QRadioButton *current_, *all_;
  QPlainTextEdit* preview_;
};

class SchemeManagerWin : public QDialog {
  Q_OBJECT
 public:
  explicit SchemeManagerWin(Workbench& wb);
  QListWidget* list() const { return list_; }
  // The tuning fields, in tier order (货币, 终极, 中档, 消耗, 普通).
  const std::array<QLineEdit*, 5>& tune_fields() const { return tune_; }
  std::array<double, 5> tune_values() const;
  void on_select();
  void load_scheme();   // "加载方案"
  void save_current();  // "保存当前为方案"
  void apply_tune();    // "应用微调"
  void delete_scheme(); // "删除方案"

 private:
  void refresh_list();
  const SchemeEntry* selected() const;
  Workbench& wb_;
  SchemeStore store_;
  std::vector<SchemeEntry> entries_;
  QListWidget* list_;
  std::array<QLineEdit*, 5> tune_{};
};

}  // namespace lzk
