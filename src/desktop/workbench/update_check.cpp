// 帮助 → 检查更新: the window's side of the self-update. The checks,
// download, verification and unpacking are the update service's
// (update/updater.h); this asks, shows the notes and the progress, and on
// the operator's word closes the program so the launcher can swap the files.
#include <QApplication>
#include <QProgressDialog>

#include "base/app_dir.h"
#include "base/process.h"
#include "desktop/workbench/workbench.h"
#include "shell/settings.h"
#include "ui/dialogs.h"
#include "update/updater.h"
#include "ui/qstr.h"

namespace lzk {

namespace {


// Waiting for the network with the busy cursor.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void Workbench::check_update() {
  const QString title = "检查更新";
  const DeployConfig deploy = load_deploy();
  if (!deploy.problem.empty()) {
    dialogs_.error(this, title, q(deploy.problem));
    return;
  }
  const update::UpdateSettings settings{deploy.update_url, deploy.update_public_key};
  if (std::string bad = update::settings_problem(settings); !bad.empty()) {
    dialogs_.warn(this, title, q(bad));
    return;
  }
  update::Check c;
  {
    BusyCursor busy;
    c = update::check_for_update(settings, APP_VER);
  }
  if (!c.result.ok) {
    dialogs_.error(this, title, q(c.result.message));
    return;
  }
  const update::Manifest& m = c.offer.manifest;
  QString text = "当前版本：" + q(APP_VER) + "\n提供版本：" + q(m.version);
  if (!m.notes.empty()) text += "\n\n更新说明：\n" + q(m.notes);
  if (!c.offer.newer) {
    dialogs_.info(this, title, text + "\n\n已是最新版本。");
    return;
  }
  const std::string program_dir = base_dir_of_executable();
  if (std::string why = update::refuse_reason(program_dir); !why.empty()) {
    dialogs_.info(this, title, text + "\n\n" + q(why));
    return;
  }
  if (!dialogs_.ask(this, title, text + "\n\n现在下载并安装新版本吗？")) return;

  QProgressDialog progress("正在下载新版本…", QString(), 0, 100, this);
  progress.setWindowTitle(title);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  progress.setValue(0);
  update::Prepared p = update::prepare_update(program_dir, settings, APP_VER, [&](uint64_t done, uint64_t total) {
    if (total > 0) progress.setValue(static_cast<int>(done * 100 / total));
    QApplication::processEvents();
  });
  progress.setValue(100);
  progress.close();
  if (!p.result.ok) {
    dialogs_.error(this, title, q(p.result.message));
    return;
  }
  if (!dialogs_.ask(this, title,
                    "新版本 " + q(m.version) + " 已下载并校验通过。\n\n现在重新启动程序完成更新吗？"
                    "（选「否」则本次下载在下次启动时删除，之后可再检查更新）")) {
    return;
  }
  // Unsaved changes are asked about first; a cancelled close keeps the
  // program running. The window may be gone after close(): only locals below.
  Dialogs& dialogs = dialogs_;
  const std::string version = m.version;
  if (!close()) return;
  Result started = update::start_launcher(program_dir, version, current_pid(), true);
  if (!started.ok) {
    dialogs.error(nullptr, title, q(started.message));
    return;
  }
  qApp->quit();
}

}  // namespace lzk
