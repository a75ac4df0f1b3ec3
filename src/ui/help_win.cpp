/*
 * Builds a modal dialog from three stacked strips: a title bar with a close button, a read-only
 * text area and a footer. The text is chosen once, during construction, so a change to the setting
 * does not reach a window that is already open. Placing and showing the window is the
 * constructor's last act, so creating the object also puts it on screen.
 */
#include "ui/help_win.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/help_manual.h"
#include "shell/settings.h"
#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "ui/qstr.h"

namespace lzk {


QString help_text() {
  // Trimming serves the blank test only; an override that has text is returned with its own
  // spacing.
  QString custom = q(T("help_content"));
  return custom.trimmed().isEmpty() ? QString::fromUtf8(HELP_MANUAL) : custom;
}

HelpWin::HelpWin(QWidget* parent) : QDialog(parent) {
  setWindowTitle(q(T("help_title")));
  setModal(true);
  setMinimumSize(700, 540);
  setStyleSheet(QString("QDialog { background-color: %1; }").arg(q(C_BG)));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* top = new QWidget(this);
  top->setFixedHeight(52);
  paint_panel(top, q(C_PANEL));
  auto* tl = new QHBoxLayout(top);
  tl->setContentsMargins(16, 0, 16, 0);
  tl->addWidget(make_label("◆ " + q(T("help_title")), top, 14, true, q(C_ACCENT)));
  tl->addStretch();
  HoverButtonOptions o;
  o.bg = q(C_PANEL2);
  o.hover_bg = q(C_BORDER);
  o.fg = q(C_TEXT);
  auto* close = new HoverButton("关闭", top, o);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  tl->addWidget(close);
  root->addWidget(top);

  body_ = new QPlainTextEdit(this);
  body_->setReadOnly(true);
  body_->setFont(code_font(10));
  body_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  body_->setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; border: 0px; padding: 14px 18px; }")
                           .arg(q(C_CARD), q(C_TEXT)));
  body_->setPlainText(help_text());
  // Stretch 1 gives this area all spare height, since the strips above and below are fixed at 52
  // and 36.
  root->addWidget(body_, 1);

  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(36);
  paint_panel(bottom, q(C_PANEL));
  auto* bl = new QHBoxLayout(bottom);
  bl->setContentsMargins(16, 0, 16, 0);
  DeployConfig dc = load_deploy();
  QString footer = q(T("app_name")) + " v" + APP_VER;
  if (!dc.sign_text.empty()) footer += " · " + q(dc.sign_text);
  if (!dc.dev_qq.empty()) footer += " · " + q(T("dev_qq_label")) + q(dc.dev_qq);
  bl->addWidget(make_label(footer, bottom, 8, false, q(ui_colours().muted)));
  root->addWidget(bottom);
  // Has to come last: it measures the finished layout and then shows the window.
  center_win(this, 780, 660);
}

}  // namespace lzk
