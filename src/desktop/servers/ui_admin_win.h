// The UI text editor: texts by category, saved to the store and applied to
// the main window at once.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;
class QWidget;

namespace lzk {

class Dialogs;

class UIAdminWin : public QDialog {
  Q_OBJECT
 public:
  // `reload` rebuilds the main window with the texts in effect.
  UIAdminWin(QWidget* parent, Dialogs& dialogs, std::function<void()> reload, bool local_only);

  void choose_category(int index);
  void save();
  void reset();
  // The editor of a key in the shown category (QLineEdit or QPlainTextEdit).
  QWidget* editor(const std::string& key) const;
  QString status_text() const;
  QListWidget* categories() const { return list_; }

 protected:
  void wheelEvent(QWheelEvent* e) override;

 private:
  std::map<std::string, std::string> shown_values() const;

  Dialogs& dialogs_;
  std::function<void()> reload_;
  QListWidget* list_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* rows_ = nullptr;
  QLabel* status_ = nullptr;
  int category_ = -1;
  std::vector<std::pair<std::string, QWidget*>> editors_;
  std::map<std::string, std::string> loaded_;  // what the editors showed when filled
  bool local_only_ = false;
};

// What the editor shows in the help text's place when it is empty.
extern const char* const HELP_PLACEHOLDER;  // "（留空则使用内置默认使用说明）"

}  // namespace lzk
