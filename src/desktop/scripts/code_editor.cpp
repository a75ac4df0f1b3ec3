/*
 * Supplies a script text editor whose text, colours and line-number column are kept in step. Qt
 * calls the highlighter block by block; it hands the line as UTF-8 to highlight_line and turns the
 * byte spans back into QString positions. The number column is a child widget that sends its
 * painting back to the editor, because the block geometry lives there. Tab and Return become plain
 * insertions, and a key release is announced by a signal once the base class has handled it.
 */
#include "desktop/scripts/code_editor.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include "shell/theme.h"
#include "ui/window_util.h"
#include "scripts/script_highlight.h"

namespace lzk {

namespace {

QColor colour(const std::string& c) { return QColor(QString::fromStdString(c)); }

// Byte offsets of UTF-8 text → offsets in the QString it came from.
int utf16_offset(const QByteArray& utf8, size_t bytes) {
  // Decodes the first bytes and counts the resulting UTF-16 units, so the offset must fall on a
  // character boundary. For "中a", byte offset 3 gives 1, because 中 takes three bytes but one unit.
  return static_cast<int>(QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(bytes)).size());
}

}  // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
  // Colours of the palette, or a shade of each that reads on the text area.
  auto fmt = [](const std::string& c, bool bold = false, bool italic = false, bool underline = false) {
    QTextCharFormat f;
    f.setForeground(colour(legible_on(c, C_CARD)));
    if (bold) f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    return f;
  };
  // The tag's numeric value is the array index, and formats_ has seven slots; a new HighlightTag
  // needs a larger array in the header as well as an entry here.
  formats_[static_cast<size_t>(HighlightTag::keyword)] = fmt(C_ACCENT, true);
  formats_[static_cast<size_t>(HighlightTag::condition)] = fmt(C_CYAN);
  formats_[static_cast<size_t>(HighlightTag::action)] = fmt(C_SUCCESS);
  formats_[static_cast<size_t>(HighlightTag::label)] = fmt(C_PURPLE, true);
  formats_[static_cast<size_t>(HighlightTag::comment)] = fmt(C_TEXT3, false, true);
  formats_[static_cast<size_t>(HighlightTag::variable)] = fmt(C_GOLD);
  formats_[static_cast<size_t>(HighlightTag::link)] = fmt(C_INFO, false, false, true);
}

void ScriptHighlighter::highlightBlock(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  for (const HighlightSpan& s : highlight_line(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))) {
    // Start and end are converted separately because s.length counts bytes. A span of 6 bytes
    // holding two Chinese characters must colour 2 positions, not 6.
    const int start = utf16_offset(utf8, s.start);
    const int end = utf16_offset(utf8, s.start + s.length);
    setFormat(start, end - start, formats_[static_cast<size_t>(s.tag)]);
  }
}

LineNumberArea::LineNumberArea(CodeEditor* editor) : QWidget(editor), editor_(editor) {
  setFocusPolicy(Qt::NoFocus);
}

QSize LineNumberArea::sizeHint() const { return QSize(editor_->line_number_width(), 0); }

void LineNumberArea::paintEvent(QPaintEvent* e) { editor_->paint_line_numbers(e); }

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(code_font(10));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; selection-background-color: %3;"
                        " selection-color: %4; }")
                    .arg(QString::fromStdString(C_CARD), QString::fromStdString(C_TEXT),
                         QString::fromStdString(ui_colours().selection),
                         QString::fromStdString(ui_colours().selection_text)));
  numbers_ = new LineNumberArea(this);
  highlighter_ = new ScriptHighlighter(document());
  // Reserves the strip that resizeEvent gives to numbers_. The width depends on fontMetrics(), so
  // the font has to be set first; a later font change would need this margin set again.
  setViewportMargins(line_number_width(), 0, 0, 0);
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { refresh_line_numbers(); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    // A non-zero dy means the text scrolled vertically, so the painted numbers are shifted by the
    // same pixels; otherwise only the strip beside the changed rectangle is repainted.
    if (dy) {
      numbers_->scroll(0, dy);
    } else {
      numbers_->update(0, rect.y(), numbers_->width(), rect.height());
    }
  });
}

int CodeEditor::line_number_width() const {
  // Five digits wide, as the column of a long script needs.
  return fontMetrics().horizontalAdvance(QLatin1Char('9')) * 5 + 8;
}

void CodeEditor::refresh_line_numbers() {
  // paint_line_numbers draws no number above numbered_, so added lines stay unnumbered until this
  // has run.
  numbered_ = blockCount();
  numbers_->update();
}

void CodeEditor::resizeEvent(QResizeEvent* e) {
  QPlainTextEdit::resizeEvent(e);
  const QRect cr = contentsRect();
  numbers_->setGeometry(QRect(cr.left(), cr.top(), line_number_width(), cr.height()));
}

void CodeEditor::paint_line_numbers(QPaintEvent* e) {
  QPainter p(numbers_);
  p.fillRect(e->rect(), colour(C_PANEL2));
  p.setPen(colour(legible_on(C_TEXT3, C_PANEL2)));
  p.setFont(font());
  QTextBlock block = firstVisibleBlock();
  // contentOffset() turns document coordinates into viewport coordinates. They also fit the
  // column, as both start at the same top edge.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  const QFontMetrics fm(font());
  while (block.isValid() && top <= e->rect().bottom()) {
    const int number = block.blockNumber() + 1;
    if (block.isVisible() && bottom >= e->rect().top() && number <= numbered_) {
      // On the baseline of the line's text, which a Chinese fallback font may set lower.
      const QTextLine line = block.layout() ? block.layout()->lineAt(0) : QTextLine();
      // Without a laid-out first line, the font's own ascent serves as the baseline.
      const int baseline = top + (line.isValid() ? qRound(line.y() + line.ascent()) : fm.ascent());
      const QString text = QString::number(number);
      p.drawText(numbers_->width() - 4 - fm.horizontalAdvance(text), baseline, text);
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
  }
}

void CodeEditor::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::NoModifier) {
    insertPlainText("    ");
    return;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // The new line starts as far in as this one; a selection stays as it is.
    QTextCursor c = textCursor();
    // The indent comes from the whole line, wherever the cursor stands in it, and is written back
    // as spaces: a count of 4 inserts a line break and four spaces. Shift+Return takes this path
    // too, so it also starts a real new block.
    const QByteArray line = c.block().text().toUtf8();
    const size_t indent = leading_space_count(std::string_view(line.constData(), static_cast<size_t>(line.size())));
    c.clearSelection();
    c.insertText("\n" + QString(static_cast<qsizetype>(indent), ' '));
    setTextCursor(c);
    ensureCursorVisible();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

void CodeEditor::keyReleaseEvent(QKeyEvent* e) {
  QPlainTextEdit::keyReleaseEvent(e);
  emit key_released();
}

}  // namespace lzk
