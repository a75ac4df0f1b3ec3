// The desktop edition, built as a module that the lanzhoukit executable loads
// only when it starts the desktop: batch verbs never load Qt.
#include <QApplication>
#include <clocale>

#include "app/settings.h"
#include "app/theme.h"
#include "app/ui_text.h"
#include "app/widgets/dialogs.h"
#include "workbench/workbench.h"

extern "C" __attribute__((visibility("default"))) int lzk_run_desktop(int argc, char** argv) {
  // The saved theme is in effect before any widget is built.
  lzk::apply_theme(lzk::load_theme_pref());
  QApplication app(argc, argv);
  app.setApplicationName("LanzhouKit");
  // Numbers in fields and messages use "." whatever the system locale says.
  std::setlocale(LC_NUMERIC, "C");
  lzk::DeployConfig deploy = lzk::load_deploy();
  lzk::QtDialogs dialogs;
  lzk::Workbench wb(dialogs);
  wb.setWindowTitle(QString::fromStdString(lzk::T("main_win_title", {{"app_name", lzk::T("app_name")},
                                                                      {"ver", lzk::APP_VER},
                                                                      {"sign", lzk::T("sign_text")},
                                                                      {"qq", deploy.dev_qq}})));
  wb.show();
  wb.restore_last_dir();
  return app.exec();
}
