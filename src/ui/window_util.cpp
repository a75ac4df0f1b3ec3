/*
 * Holds what the windows share: placement on a screen, fonts, labels and panels, and the
 * application-wide look. Placement widens the requested size to what the layout needs, cuts it to
 * the screen's free area, then centres the framed rectangle. The look comes from the theme's
 * colours in two forms, a palette and a style sheet, which apply_app_style() installs together
 * after the style. Both are snapshots of the colours, so a theme change shows only once it is
 * applied again.
 */
#include "ui/window_util.h"

#include <algorithm>

#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QAbstractTextDocumentLayout>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include "shell/theme.h"
#include "ui/qstr.h"

namespace lzk {


QRect centred_rect(const QRect& screen, int w, int h) {
  // A window larger than the screen starts at its edge, so the top left corner stays reachable:
  // 780 on a 1920 wide screen gives 570, while 1000 on 800 gives 0 instead of -100.
  int x = std::max(0, (screen.width() - w) / 2);
  int y = std::max(0, (screen.height() - h) / 2);
  return QRect(screen.x() + x, screen.y() + y, w, h);
}

void center_win(QWidget* win, int w, int h) {
  QScreen* screen = win->screen() ? win->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    win->resize(w, h);
    win->show();
    return;
  }
  // The window with its frame fits the screen's free area (without panels
  // and task bars), so its title bar and its buttons stay in view; a window
  // of fixed size shrinks with it.
  const QRect free = screen->availableGeometry();
  // Never smaller than what the window's contents need, where the screen has room.
  if (win->layout()) {
    // Meaningful only with a layout, whose hint covers all children. It can only raise the
    // requested size, and the screen limit below still has the last word.
    const QSize need = win->minimumSizeHint();
    w = std::max(w, need.width());
    h = std::max(h, need.height());
  }
  // Leaves room for the frame: with 700 free, a wanted 780 becomes 684. The floors of 200 and 150
  // keep the limit usable on a tiny or oddly reported screen.
  const int fw = std::min(w, std::max(200, free.width() - kFrameWidth));
  const int fh = std::min(h, std::max(150, free.height() - kFrameHeight));
  // Equal, non-zero limits are how a window made with setFixedSize() is recognised. Both limits
  // must move together, or the old ones would override the new size.
  if (win->minimumSize() == win->maximumSize() && win->minimumWidth() > 0) {
    win->setFixedSize(fw, fh);
  } else {
    // Qt does not size a window below its minimum, so a minimum above the fitted size is lowered
    // first; a smaller one is kept.
    win->setMinimumSize(std::min(win->minimumWidth(), fw), std::min(win->minimumHeight(), fh));
  }
  const QRect outer = centred_rect(free, fw + kFrameWidth, fh + kFrameHeight);
  // setGeometry() takes the area inside the frame. Of the 16 by 48 allowance, 8 go to the left,
  // right and bottom, and 40 to the title bar on top.
  win->setGeometry(QRect(outer.x() + kFrameWidth / 2, outer.y() + kFrameHeight - kFrameWidth / 2, fw, fh));
  win->show();
  win->raise();
}

QString text_on(const std::string& colour, const std::string& bg, double min_ratio) {
  return q(legible_on(colour, bg, min_ratio));
}

QFont ui_font(int size, bool bold) {
  QFont f("Microsoft YaHei", size);
  f.setBold(bold);
  return f;
}

// The style hint makes Qt look for another fixed-width font where Consolas is not installed.
QFont code_font(int size) {
  QFont f("Consolas", size);
  f.setStyleHint(QFont::Monospace);
  return f;
}

QLabel* make_label(const QString& text, QWidget* parent, int size, bool bold, const QString& colour, const QString& bg) {
  auto* l = new QLabel(text, parent);
  // Texts may come from the shared UI text store: never taken as markup.
  l->setTextFormat(Qt::PlainText);
  l->setFont(ui_font(size, bold));
  l->setStyleSheet(QString("color: %1; background: %2;").arg(colour, bg.isEmpty() ? "transparent" : bg));
  return l;
}

void paint_panel(QWidget* w, const QString& bg, const QString& border) {
  // Tells Qt to draw the style sheet's background on a bare widget too.
  w->setAttribute(Qt::WA_StyledBackground, true);
  QString name = w->objectName();
  if (name.isEmpty()) {
    // The rule selects by object name so that child widgets do not inherit the background or
    // border. The widget's address makes a name no other living widget gets this way; a name
    // already set is kept.
    name = QString("panel_%1").arg(reinterpret_cast<quintptr>(w), 0, 16);
    w->setObjectName(name);
  }
  w->setStyleSheet(QString("#%1 { background-color: %2; %3 }")
                       .arg(name, bg, border.isEmpty() ? QString() : QString("border: 1px solid %1;").arg(border)));
}

QString app_style_sheet() {
  const UiColours ui = ui_colours();
  // All eight values go into one arg() call, so their order must match %1 to %8, and a colour may
  // be used in several rules.
  return QString(
             "QMainWindow, QDialog { background-color: %1; }"
             "QTreeView, QTableView, QListView { background-color: %2; color: %3; font-family: 'Microsoft YaHei';"
             " font-size: 9pt; border: 1px solid %4; }"
             "QTreeView::item, QTableView::item { height: 28px; }"
             "QTreeView::item:selected, QTableView::item:selected, QListView::item:selected"
             " { background-color: %5; color: %8; }"
             "QHeaderView::section { background-color: %6; color: %7; font-family: 'Microsoft YaHei'; font-size: 9pt;"
             " font-weight: bold; border: 0px; border-right: 1px solid %4; padding: 4px; }"
             "QGroupBox { background-color: %1; border: 1px solid %4; margin-top: 14px; color: %7;"
             " font-family: 'Microsoft YaHei'; font-size: 9pt; font-weight: bold; }"
             "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: %7; }"
             "QLineEdit, QComboBox { background-color: %2; color: %3; border: 1px solid %4;"
             " padding: 2px; font-family: 'Microsoft YaHei'; }"
             "QToolTip { background-color: %2; color: %3; border: 1px solid %4; }"
             "QScrollBar:horizontal { height: 12px; }")
      .arg(q(C_BG), q(C_CARD), q(C_TEXT), q(C_BORDER), q(ui.selection), q(C_PANEL2), q(ui.heading),
           q(ui.selection_text));
}

QPalette theme_palette() {
  const UiColours ui = ui_colours();
  auto c = [](const std::string& s) { return QColor(QString::fromStdString(s)); };
  const QColor button = c(C_PANEL2);
  QPalette p;
  // All groups first get the same colours, and the disabled exceptions are written afterwards.
  // Moving those above this loop would lose them.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Window, c(C_BG));
    p.setColor(g, QPalette::WindowText, c(C_TEXT));
    p.setColor(g, QPalette::Base, c(C_CARD));
    p.setColor(g, QPalette::AlternateBase, c(C_PANEL2));
    p.setColor(g, QPalette::Text, c(C_TEXT));
    p.setColor(g, QPalette::Button, button);
    p.setColor(g, QPalette::ButtonText, c(C_TEXT));
    p.setColor(g, QPalette::BrightText, c(legible_on("#FFFFFF", C_DANGER)));
    p.setColor(g, QPalette::Highlight, c(ui.selection));
    p.setColor(g, QPalette::HighlightedText, c(ui.selection_text));
    p.setColor(g, QPalette::ToolTipBase, c(C_CARD));
    p.setColor(g, QPalette::ToolTipText, c(C_TEXT));
    p.setColor(g, QPalette::PlaceholderText, c(ui.placeholder));
    p.setColor(g, QPalette::Link, c(ui.link));
    p.setColor(g, QPalette::LinkVisited, c(legible_on(C_PURPLE, C_CARD)));
    // Bevels and frames of the Fusion style.
    p.setColor(g, QPalette::Light, button.lighter(130));
    p.setColor(g, QPalette::Midlight, button.lighter(115));
    p.setColor(g, QPalette::Mid, c(C_BORDER));
    p.setColor(g, QPalette::Dark, button.darker(150));
    p.setColor(g, QPalette::Shadow, button.darker(250));
  }
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, r, c(ui.disabled));
  }
  p.setColor(QPalette::Disabled, QPalette::Highlight, c(C_BORDER));
  // Disabled selections use the border colour as background, so the text is matched to that
  // instead of to the normal selection.
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, c(legible_on(C_TEXT, C_BORDER)));
  return p;
}

void apply_app_style() {
  // The style goes first because switching styles resets the application palette. If Fusion cannot
  // be created, the current style stays and the colours are still applied.
  if (auto* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
  const QPalette p = theme_palette();
  QApplication::setPalette(p);
  // Tooltips have a palette of their own, separate from the application's.
  QToolTip::setPalette(p);
  qApp->setStyleSheet(app_style_sheet());
}

int text_line_height(const QFont& font) {
  QTextDocument doc;
  doc.setDefaultFont(font);
  // The default margin would be counted in the document height and make each line look taller.
  doc.setDocumentMargin(0);
  doc.setPlainText(QStringLiteral("中Ag\n中Ag"));
  // Two lines, so the spacing between lines is counted too.
  const qreal h = doc.documentLayout()->documentSize().height() / 2;
  // Rounds up so a line is not clipped: a document 37 high gives 18.5 per line, returned as 19.
  return static_cast<int>(std::ceil(h));
}

}  // namespace lzk
