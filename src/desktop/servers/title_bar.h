// The top of the server windows: a 3-pixel accent strip, then a 52-pixel bar
// in the panel colour with the header (13 bold, accent) and the subtitle
// (9, gold).
#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/theme.h"
#include "ui/window_util.h"

namespace lzk {

// Adds both to `root`; returns the bar's layout for further parts.
inline QHBoxLayout* add_title_bar(QWidget* win, QVBoxLayout* root, const QString& header, const QString& subtitle) {
  auto* strip = new QWidget(win);
  strip->setFixedHeight(3);
  paint_panel(strip, QString::fromStdString(C_ACCENT));
  root->addWidget(strip);
  auto* top = new QWidget(win);
  top->setFixedHeight(52);
  paint_panel(top, QString::fromStdString(C_PANEL));
  auto* tl = new QHBoxLayout(top);
  tl->setContentsMargins(16, 0, 16, 0);
  tl->setSpacing(14);
  tl->addWidget(make_label(header, top, 13, true, text_on(C_ACCENT, C_PANEL)));
  tl->addWidget(make_label(subtitle, top, 9, false, text_on(C_GOLD, C_PANEL)));
  root->addWidget(top);
  return tl;
}

}  // namespace lzk
