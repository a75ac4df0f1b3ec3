// Placing windows, the shared widget style and small label helpers.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

namespace lzk {

// Top-left corner that centres a w×h window on a screen, clamped at 0.
QRect centred_rect(const QRect& screen, int w, int h);
// Room a window manager's frame and title bar take around a window.
inline constexpr int kFrameWidth = 16, kFrameHeight = 48;
// Sizes the window w×h — less where the screen's free area is smaller, frame
// included — centres it there, shows and raises it.
void center_win(QWidget* win, int w, int h);

// Style sheet of the shared look (frames, tables, headings, groups) from the palette in effect.
QString app_style_sheet();
// The widget palette of the theme in effect: every standard box, chooser and
// field that no style sheet reaches draws with it. Inactive windows look like
// active ones, so a selection stays visible while another window has focus.
QPalette theme_palette();
// Fusion style, theme_palette() and app_style_sheet() on the whole application.
void apply_app_style();

// `colour` as text on `bg`, or the nearest shade of it that reads there (legible_on).
QString text_on(const std::string& colour, const std::string& bg, double min_ratio = 4.5);

QFont ui_font(int size = 9, bool bold = false);
QFont code_font(int size = 9);
QLabel* make_label(const QString& text, QWidget* parent, int size, bool bold, const QString& colour,
                   const QString& bg = QString());
// "background-color: …" style for a plain panel widget.
void paint_panel(QWidget* w, const QString& bg, const QString& border = QString());
// The height of one line of mixed Chinese and Latin text in `font` as a text
// area lays it out (Chinese falls back to a taller font than the one asked for).
int text_line_height(const QFont& font);

}  // namespace lzk
