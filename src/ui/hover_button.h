// Flat push button with hover and press colours.
#pragma once

#include <QPushButton>
#include <QString>

namespace lzk {

struct HoverButtonOptions {
  QString bg;        // default: C_ACCENT of the theme in effect
  QString hover_bg;  // default: lighten(bg)
  QString fg = "#FFFFFF";  // wanted text colour; each state shows it, or a shade that reads on that state
  int font_size = 9;
  bool bold = true;
  int padx = 10;
  int pady = 4;
};

class HoverButton : public QPushButton {
  Q_OBJECT
 public:
  HoverButton(const QString& text, QWidget* parent = nullptr, HoverButtonOptions options = {});

  QString base_colour() const { return bg_; }
  QString hover_colour() const { return hover_; }
  QString pressed_colour() const { return pressed_; }
  // The background shown now (base, hover or pressed).
  QString current_colour() const { return shown_; }
  // The text colour shown now: the wanted one, or a shade of it (or of the
  // background) that reads on the current background with 4.5:1.
  QString text_colour() const { return shown_fg_; }

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void show_colour(const QString& c);
  QString bg_, hover_, pressed_, fg_, shown_, shown_fg_;
  int padx_, pady_;
};

}  // namespace lzk
