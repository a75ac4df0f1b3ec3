#include "ui/hover_button.h"

#include <QEnterEvent>
#include <algorithm>
#include <QColor>
#include <QFont>
#include <QMouseEvent>

#include "shell/theme.h"

namespace lzk {

HoverButton::HoverButton(const QString& text, QWidget* parent, HoverButtonOptions o)
    : QPushButton(text, parent), padx_(o.padx), pady_(o.pady) {
  bg_ = o.bg.isEmpty() ? QString::fromStdString(C_ACCENT) : o.bg;
  hover_ = o.hover_bg.isEmpty() ? QString::fromStdString(lighten(bg_.toStdString())) : o.hover_bg;
  pressed_ = QString::fromStdString(darken(bg_.toStdString()));
  fg_ = o.fg;
  QFont f("Microsoft YaHei", o.font_size);
  f.setBold(o.bold);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  // Reachable with Tab like any button; the focus frame below shows where it is.
  setFocusPolicy(Qt::StrongFocus);
  show_colour(bg_);
}

void HoverButton::show_colour(const QString& c) {
  shown_ = c;
  // White on a pale button (gold, cyan, emerald) would not read: the text
  // takes the nearest shade that does on this very background.
  shown_fg_ = QString::fromStdString(legible_on(fg_.toStdString(), c.toStdString()));
  const QColor faded(shown_fg_);
  // The focus frame is drawn in the text's colour, which reads on this
  // background in either theme; the padding gives its width back so the
  // button keeps its size.
  setStyleSheet(QString("QPushButton { background-color: %1; color: %2; border: 0px; padding: %3px %4px; }"
                        "QPushButton:disabled { color: %5; }"
                        "QPushButton:focus { border: 2px solid %2; padding: %6px %7px; }")
                    .arg(c, shown_fg_)
                    .arg(pady_)
                    .arg(padx_)
                    .arg(QString("rgba(%1,%2,%3,140)").arg(faded.red()).arg(faded.green()).arg(faded.blue()))
                    .arg(std::max(0, pady_ - 2))
                    .arg(std::max(0, padx_ - 2)));
}

void HoverButton::enterEvent(QEnterEvent* e) {
  show_colour(hover_);
  QPushButton::enterEvent(e);
}

void HoverButton::leaveEvent(QEvent* e) {
  show_colour(bg_);
  QPushButton::leaveEvent(e);
}

void HoverButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) show_colour(pressed_);
  QPushButton::mousePressEvent(e);
}

void HoverButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) show_colour(hover_);
  QPushButton::mouseReleaseEvent(e);
}

}  // namespace lzk
