// The main window's tool windows: diagnosis, backups, report, analysis,
// advanced adjustment and the scheme manager.
#include <QLineEdit>

#include "shell/settings.h"
#include "ui/dialogs.h"
#include "desktop/fakeplayers/fake_player_win.h"
#include "servers/remote_store.h"
#include "servers/secret_box.h"
#include "servers/server_book.h"
#include "desktop/servers/server_manager_win.h"
#include "desktop/servers/ui_admin_win.h"
#include "desktop/items/equipment_system_win.h"
#include "desktop/scripts/script_editor_win.h"
#include "ui/window_util.h"
#include "core/drop_stats.h"
#include "desktop/merge/merge_zone_win.h"
#include "desktop/scripts/script_library_win.h"
#include "desktop/sitegen/web_generator_win.h"
#include "app/registry_writer.h"
#include "desktop/workbench/tool_windows.h"
#include "desktop/versions/version_manager_win.h"
#include "fakeplayers/fake_config.h"
#include "versions/version_manager.h"
#include "desktop/workbench/workbench.h"
#include "ui/qstr.h"

namespace lzk {

namespace {

// Shows a tool window modal without blocking the caller (tests drive it).
template <typename Win>
Win* open_win(Win* w, int width, int height) {
  // Size and position are set before open(), which returns at once, so the caller gets a live
  // window and can still connect to its signals.
  center_win(w, width, height);
  w->open();
  return w;
}
}  // namespace

std::string Workbench::item_filter_text() const { return item_filter()->text().toStdString(); }

// The lists are refreshed and the snapshot taken even for a failed result; only the status text
// depends on success.
void Workbench::after_bulk(const Result& r) {
  _refresh_file_list();
  _refresh_table();
  smart_snapshot();
  if (r.ok && !r.status.empty()) set_status(q(r.status));
}

// Asks about each changed file at this path and returns false when the reload must not go on.
// Cancelling, or a save that fails, ends the loop at once, while files saved in earlier rounds
// stay saved. Any other answer leaves that file's changes unsaved and moves on to the next one.
bool Workbench::confirm_unsaved_at(const std::string& path) {
  for (size_t i : state_.files_at(path)) {
    if (!state_.is_dirty(i)) continue;
    auto choice = dialogs_.ask_save(
        this, "确认",
        q(format("「%s」有尚未保存的修改，重新载入会丢失这些修改。\n是否先保存？", state_.files()[i].name().c_str())));
    if (choice == Dialogs::SaveChoice::Cancel) return false;
    if (choice == Dialogs::SaveChoice::Save) {
      Result r = run_save([this, i](bool force) { return state_.save_files({i}, force); });
      // A save that worked may still carry a message above plain information; it is shown, but
      // only a failed save stops the loop.
      if (!r.ok || r.severity != Severity::Info) show_result(dialogs_, this, r);
      if (!r.ok) return false;
    }
  }
  return true;
}

// The diagnosis runs before the window exists; if it fails, the error is shown and the result is
// null, so callers must test the pointer.
DiagnoseWin* Workbench::smart_diagnose() {
  DiagnoseReport report;
  Result r = state_.diagnose(report);
  if (!r.ok) {
    show_result(dialogs_, this, r);
    return nullptr;
  }
  return open_win(new DiagnoseWin(*this, report.lines, report.can_repair()), 720, 620);
}

BackupRestoreWin* Workbench::restore_backup() {
  if (state_.backups().empty()) {
    dialogs_.info(this, "提示", "未发现 .bak 备份文件\n（每次保存前都会自动生成备份）");
    return nullptr;
  }
  return open_win(new BackupRestoreWin(*this), 620, 480);
}

TextReportWin* Workbench::show_report() {
  std::vector<std::string> lines;
  // The report uses the item filter as it stands at the moment of the call.
  Result r = state_.report(item_filter_text(), lines);
  if (!r.ok) {
    show_result(dialogs_, this, r);
    return nullptr;
  }
  return open_win(new TextReportWin(this, "爆率分析报告", 640, 560, lines), 640, 560);
}

// Needs at least one loaded file; otherwise it warns and returns null. The two openers below keep
// the same rule.
SmartAnalysisWin* Workbench::open_analysis() {
  if (state_.files().empty()) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return nullptr;
  }
  return open_win(new SmartAnalysisWin(*this), 860, 720);
}

AdvancedAdjustWin* Workbench::open_advanced() {
  if (state_.files().empty()) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return nullptr;
  }
  return open_win(new AdvancedAdjustWin(*this), 720, 680);
}

SchemeManagerWin* Workbench::open_scheme_manager() {
  if (state_.files().empty()) {
    dialogs_.warn(this, "提示", "请先打开爆率文件");
    return nullptr;
  }
  return open_win(new SchemeManagerWin(*this), 640, 560);
}

FakePlayerWin* Workbench::open_fake_players() {
  const DeployConfig deploy = load_deploy();
  auto* win = new FakePlayerWin(this, dialogs_, deploy.fake_password, deploy.dev_qq);
  // With no folder of its own yet, the window targets the current version.
  QLineEdit* target = win->field("target_dir");
  // Only the default folder is replaced: a target that differs from it is kept, and without a
  // current version the default stays.
  if (target && target->text().toStdString() == FakeConfig::default_target_dir()) {
    VersionManager registry;
    registry.load();
    if (const VersionRecord* v = registry.get_current()) target->setText(q(v->path));
  }
  return open_win(win, 1000, 720);
}

ServerManagerWin* Workbench::open_server_manager() {
  // Checked first, because the server book below is created under the operator's name.
  OperatorName op = operator_name();
  if (!op.ok()) {
    dialogs_.error(this, "错误", QString::fromStdString(op.error));
    return nullptr;
  }
  std::vector<std::string> loaded;
  // The window is handed the paths of the files loaded now; files opened later do not enter this
  // list.
  for (const auto& f : state_.files()) loaded.push_back(f.path());
  // The book lives as long as the window.
  auto* book = new ServerBook(op.name, process_store(), local_servers_file(), user_secret_box());
  auto* win = new ServerManagerWin(this, dialogs_, *book, std::move(loaded), load_deploy().dev_qq);
  // QObject emits destroyed from its own destructor, after the window's destructor and members are
  // done, so the book the window refers to is still there throughout its teardown.
  connect(win, &QObject::destroyed, this, [book] { delete book; });
  // The dashboard counts the operator's servers as the window leaves them.
  auto count = [this, win] {
    // Runs once right after opening and again when the window finishes; without a "servers" card
    // it does nothing.
    if (auto* c = card("servers")) c->setText(QString::number(win->servers().size()));
  };
  connect(win, &QDialog::finished, this, count);
  open_win(win, 980, 640);
  count();
  return win;
}

UIAdminWin* Workbench::open_ui_admin() {
  // The setting is looked up before anything is built; when it is off the user gets a warning and
  // the caller null.
  if (!load_deploy().ui_admin) {
    dialogs_.warn(this, "提示", "界面文字管理仅供管理员使用（在 deploy.json 中设置 \"ui_admin\": true 后重新启动）");
    return nullptr;
  }
  return open_win(new UIAdminWin(this, dialogs_, [this] { reload_ui(); }, process_store() == nullptr), 900, 680);
}

VersionManagerWin* Workbench::open_version_tools() {
  auto* win = open_win(new VersionManagerWin(this, dialogs_, this), 920, 660);
  // Imports and removals show on the dashboard once the window closes (not on
  // destruction: the main window may be going away itself then).
  connect(win, &QDialog::finished, this, [this] { refresh_version_card(); });
  return win;
}

// The actions capture this, so they must not run after the workbench is gone. A value outside the
// cases gives an empty function, which throws std::bad_function_call when called, so test it
// first.
std::function<void()> Workbench::launcher(VersionLauncher which) {
  switch (which) {
    case VersionLauncher::FakePlayer:
      return [this] { open_fake_players(); };
    case VersionLauncher::ScriptLibrary:
      return [this] { open_script_library(); };
    case VersionLauncher::MergeZone:
      return [this] { open_merge_zone(); };
    case VersionLauncher::ScriptEditor:
      return [this] { open_script_editor(); };
    case VersionLauncher::EquipSystem:
      return [this] { open_equip_system(); };
  }
  return {};
}

namespace {
// The three windows below keep nothing of the loaded files; a window that
// cannot be built is reported and the main window goes on.
template <typename Make>
auto open_guarded(QWidget* parent, Dialogs& dialogs, const char* what, Make make, int w, int h) -> decltype(make()) {
  // The window has to be created by the callable, inside the try, and not before the call, or its
  // constructor's exceptions would escape. A std::exception becomes an error box with `what` in
  // front of its message, and the caller gets null.
  try {
    return open_win(make(), w, h);
  } catch (const std::exception& e) {
    dialogs.error(parent, "错误", QString::fromStdString(std::string(what) + e.what()));
  }
  return nullptr;
}
}  // namespace

MergeZoneProWin* Workbench::open_merge_zone() {
  return open_guarded(this, dialogs_, "打开合区工具失败：", [this] { return new MergeZoneProWin(this, dialogs_); },
                        1050, 780);
}

ScriptLibraryWin* Workbench::open_script_library() {
  return open_guarded(this, dialogs_, "打开脚本大全失败：", [this] { return new ScriptLibraryWin(this, dialogs_); },
                        1000, 700);
}

WebGeneratorWin* Workbench::open_web_generator() {
  return open_guarded(
      this, dialogs_, "打开网页生成器失败：",
      [this] {
        // Read inside the callable, so that an exception from the settings or from building the
        // form is reported too.
        const DeployConfig deploy = load_deploy();
        return new WebGeneratorWin(this, dialogs_, default_site_form(deploy.dev_qq, deploy.site_links));
      },
      820, 820);
}

ScriptEditorWin* Workbench::open_script_editor() {
  // Without a writer of its own the editor writes into the registry's current version.
  static RegistryVersionWriter registry;
  return open_win(new ScriptEditorWin(this, dialogs_, operator_name().name, version_writer_ ? version_writer_ : &registry),
                  900, 680);
}

EquipmentSystemWin* Workbench::open_equip_system() {
  return open_win(new EquipmentSystemWin(this, dialogs_, operator_name().name), 960, 720);
}

}  // namespace lzk
