// Placing windows, the shared widget style and small label helpers.
#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

namespace lzk {

// Top-left corner that centres a w×h window on a screen, clamped at 0.
QRect centred_rect(const QRect& screen, int w, int h);
// Sizes the window w×h, centres it on its screen, shows and raises it.
void center_win(QWidget* win, int w, int h);

// Style sheet of the shared look (frames, tables, headings, groups) from the palette in effect.
QString app_style_sheet();
// Fusion style plus app_style_sheet() on the whole application.
void apply_app_style();

QFont ui_font(int size = 9, bool bold = false);
QFont code_font(int size = 9);
QLabel* make_label(const QString& text, QWidget* parent, int size, bool bold, const QString& colour,
                   const QString& bg = QString());
// "background-color: …" style for a plain panel widget.
void paint_panel(QWidget* w, const QString& bg, const QString& border = QString());

}  // namespace lzk
