// The desktop edition, built as a module that the lanzhoukit executable loads
// only when it starts the desktop: batch verbs never load Qt.
#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <clocale>

#include "shell/settings.h"
#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/dialogs.h"
#include "ui/translation.h"
#include "desktop/versions/version_startup.h"
#include "desktop/workbench/workbench.h"

namespace {

// The main window's title from the one catalogue the whole process shares
// (the signature is set there by the executable before the desktop loads).
// Parts without a value (no signature, no contact) are left out.
std::string main_title() {
  lzk::DeployConfig deploy = lzk::load_deploy();
  return lzk::format_parts(lzk::T("main_win_title"), {{"app_name", lzk::T("app_name")},
                                                       {"ver", lzk::APP_VER},
                                                       {"sign", lzk::T("sign_text")},
                                                       {"qq", deploy.dev_qq}});
}

// The folder or drop file named on the command line (`lanzhoukit DIR`), if any.
QString start_path(const QStringList& args) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (!args[i].startsWith('-')) return QFileInfo(args[i]).absoluteFilePath();
  }
  return {};
}

}  // namespace

// For tests: the title the desktop module would show.
extern "C" __attribute__((visibility("default"))) const char* lzk_desktop_title() {
  static std::string title;
  title = main_title();
  return title.c_str();
}

// The build this module belongs to; the executable loads only its own build's.
extern "C" __attribute__((visibility("default"))) const char* lzk_module_version() { return LZK_MODULE_VERSION; }

extern "C" __attribute__((visibility("default"))) int lzk_run_desktop(int argc, char** argv) {
  // The saved theme is in effect before any widget is built.
  lzk::apply_theme(lzk::load_theme_pref());
  QApplication app(argc, argv);
  app.setApplicationName("LanzhouKit");
  // Standard buttons and choosers speak Chinese like the rest of the program.
  lzk::install_qt_chinese();
  // Numbers in fields and messages use "." whatever the system locale says.
  std::setlocale(LC_NUMERIC, "C");
  lzk::QtDialogs dialogs;
  // Per-operator files are named after the operator: a name from deploy.json
  // that cannot name a file stops the start instead of being bent into one.
  if (lzk::OperatorName op = lzk::operator_name(); !op.ok()) {
    dialogs.error(nullptr, "错误", QString::fromStdString(op.error));
    return 2;
  }
  lzk::Workbench wb(dialogs);
  wb.setWindowTitle(QString::fromStdString(main_title()));
  wb.show();
  const QString path = start_path(QCoreApplication::arguments());
  if (!path.isEmpty()) {
    wb.open_path(path);
  } else if (!lzk::startup_load_version_drops(wb)) {
    // The current version's drop files take the place of the last folder;
    // without them the last folder comes back.
    wb.restore_last_dir();
  }
  lzk::startup_first_run_guide(wb);
  return app.exec();
}
