// The editing area of the script editor: a plain-text editor with a line-number
// column, four-space tabs, Return that keeps the indentation, and the script
// highlighting.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>

namespace lzk {

class ScriptHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit ScriptHighlighter(QTextDocument* doc);
  // The format of each tag, in HighlightTag order, from the palette in effect.
  const QTextCharFormat& tag_format(int tag) const { return formats_[static_cast<size_t>(tag)]; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  std::array<QTextCharFormat, 7> formats_;
};

class CodeEditor;

// The column of line numbers left of the text; it takes no focus.
class LineNumberArea : public QWidget {
  Q_OBJECT
 public:
  explicit LineNumberArea(CodeEditor* editor);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  CodeEditor* editor_;
};

class CodeEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CodeEditor(QWidget* parent = nullptr);

  // The numbers the column shows: 1 to this.
  int numbered_lines() const { return numbered_; }
  void refresh_line_numbers();
  int line_number_width() const;
  LineNumberArea* line_numbers() const { return numbers_; }
  ScriptHighlighter* highlighter() const { return highlighter_; }
  void paint_line_numbers(QPaintEvent* e);

 signals:
  void key_released();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  LineNumberArea* numbers_;
  ScriptHighlighter* highlighter_;
  int numbered_ = 1;
};

}  // namespace lzk
