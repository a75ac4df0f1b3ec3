// Pieces the workbench's dialogs share: the window frame, entries, buttons,
// read-only text areas and cards in the theme's colours.
#pragma once

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <algorithm>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>
#include <QString>
#include <string>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "ui/qstr.h"

namespace lzk::parts {

using lzk::q;


// Modal, deleted on close, w×h (fixed unless `resizable`), on C_BG.
inline void prepare(QDialog* d, const QString& title, int w, int h, bool resizable = false) {
  d->setWindowTitle(title);
  d->setModal(true);
  d->setAttribute(Qt::WA_DeleteOnClose);
  if (resizable) {
    d->resize(w, h);
  } else {
    d->setFixedSize(w, h);
  }
  d->setStyleSheet(QString("QDialog { background-color: %1; } QLabel { color: %2; } QRadioButton { color: %2; }")
                       .arg(q(C_BG), q(C_TEXT)));
}

inline QLineEdit* entry(QWidget* parent, const QString& text, int chars, int font_size = 9) {
  auto* e = new QLineEdit(text, parent);
  e->setFont(ui_font(font_size));
  if (chars > 0) e->setFixedWidth(e->fontMetrics().horizontalAdvance("0") * chars + 14);
  e->setStyleSheet(QString("QLineEdit { background-color: %1; color: %2; }").arg(q(C_CARD), q(C_TEXT)));
  return e;
}

inline HoverButton* button(QWidget* parent, const QString& text, const QString& bg, const QString& hover,
                           const QString& fg = "#FFFFFF", int size = 9) {
  HoverButtonOptions o;
  o.bg = bg;
  o.hover_bg = hover;
  o.fg = fg;
  o.font_size = size;
  return new HoverButton(text, parent, o);
}

// A read-only text area `lines` lines high (0: any height). Without `wrap`
// long lines scroll sideways, and the height leaves room for that scroll bar.
inline QPlainTextEdit* text_area(QWidget* parent, int lines, const QFont& font, const QString& bg = q(C_CARD),
                                 bool wrap = true) {
  auto* t = new QPlainTextEdit(parent);
  t->setReadOnly(true);
  t->setFont(font);
  t->setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; }").arg(bg, q(C_TEXT)));
  if (!wrap) t->setLineWrapMode(QPlainTextEdit::NoWrap);
  if (lines > 0) {
    // Chinese text falls back to a taller font than the fixed-pitch one.
    const int line = std::max(t->fontMetrics().lineSpacing(), QFontMetrics(ui_font(t->font().pointSize())).lineSpacing()) + 1;
    int h = line * lines + 2 * t->frameWidth() +
            2 * static_cast<int>(t->document()->documentMargin()) + 6;
    if (!wrap) h += t->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t);
    t->setFixedHeight(h);
  }
  return t;
}

// A card: C_CARD with a 1-pixel C_BORDER frame.
inline QFrame* card(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setObjectName("card");
  f->setStyleSheet(QString("QFrame#card { background-color: %1; border: 1px solid %2; }").arg(q(C_CARD), q(C_BORDER)));
  return f;
}

}  // namespace lzk::parts
