// The drop-editing dialogs of the main window: add a drop, keyword
// adjustment and preset schemes. They open modal but non-blocking (open()),
// so tests drive them like an operator.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QButtonGroup;

namespace lzk {

class Workbench;
class HoverButton;

// Collects one new drop as plain text. The entry getters hand out widgets the dialog owns, so they
// are valid as long as the dialog lives.
class AddDropDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AddDropDialog(Workbench& wb);
  QLineEdit* item_entry() const { return item_; }
  QLineEdit* den_entry() const { return den_; }
  QLineEdit* count_entry() const { return count_; }
  QLineEdit* file_entry() const { return file_; }
  // "确认添加"
  void confirm();

 private:
  // Not owned: the workbench is also the dialog's parent and must outlive it.
  Workbench& wb_;
  QLineEdit *file_, *item_, *den_, *count_;
};

class KeywordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit KeywordDialog(Workbench& wb);
  QLineEdit* keyword_entry() const { return keyword_; }
  QLineEdit* value_entry() const { return value_; }
  QRadioButton* mult_radio() const { return mult_; }
  QRadioButton* fixed_radio() const { return fixed_; }
  QPlainTextEdit* preview_text() const { return preview_; }
  const std::vector<HoverButton*>& quick_buttons() const { return quick_; }
  void preview();  // "预览匹配"
  void apply();    // "执行调整"

 private:
  Workbench& wb_;
  QLineEdit *keyword_, *value_;
  QRadioButton *mult_, *fixed_;
  QPlainTextEdit* preview_;
  // In the order the buttons stand in the row, from x0.1 to x10.
  std::vector<HoverButton*> quick_;
};

class SchemeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SchemeDialog(Workbench& wb);
  std::vector<QRadioButton*> scheme_radios() const { return schemes_; }
  // Takes "current", "all" or "match"; any other word gives nullptr.
  QRadioButton* scope_radio(const QString& scope) const;
  QLineEdit* match_entry() const { return match_; }
  QPlainTextEdit* preview_text() const { return preview_; }
  QString chosen_scheme() const;
  QString chosen_scope() const;
  void apply();  // "开始智能调整"

 private:
  void refresh_preview();
  Workbench& wb_;
  // One radio per entry of SCHEMES, in that order; the first is checked at the start.
  std::vector<QRadioButton*> schemes_;
  QRadioButton *current_, *all_, *match_scope_;
  QLineEdit* match_ = nullptr;
  // Null until the constructor creates the box. The first radio is checked before that and already
  // triggers refresh_preview(), which tests this pointer.
  QPlainTextEdit* preview_ = nullptr;
};

}  // namespace lzk
