// The help window: the operator's manual (or the overriding help text).
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace lzk {

// The built-in manual, or help_content when that is not blank.
QString help_text();

class HelpWin : public QDialog {
  Q_OBJECT
 public:
  explicit HelpWin(QWidget* parent);
  QPlainTextEdit* body() const { return body_; }

 private:
  QPlainTextEdit* body_;
};

}  // namespace lzk
