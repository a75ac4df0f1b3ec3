// A filterable list of names to pick several from (Ctrl/Shift+click).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace lzk {

class HoverButton;

class MultiSelectDialog : public QDialog {
  Q_OBJECT
 public:
  MultiSelectDialog(QWidget* parent, const QString& title, std::vector<std::string> names);

  // The chosen names in list order after "确认添加"; empty when cancelled.
  const std::vector<std::string>& get_selected() const { return selected_; }

  QLineEdit* search_entry() const { return search_; }
  QListWidget* list() const { return list_; }
  QLabel* count_label() const { return count_; }
  HoverButton* confirm_button() const { return confirm_; }
  void select_all();      // "全选"
  void select_none();     // "全不选"
  void select_first_100();  // "勾选前100个"
  void confirm();         // "确认添加(%d个)" or a double click

 private:
  void rebuild();
  void update_confirm();

  std::vector<std::string> names_;
  std::vector<std::string> selected_;
  QLineEdit* search_;
  QListWidget* list_;
  QLabel* count_;
  HoverButton* confirm_;
};

}  // namespace lzk
