// What the version tools need of the main window: loading a version's drop
// files, asking about unsaved drop edits, the status line, and the openers of
// other tools. The main window implements it; the version windows never see
// the main window's own type.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace lzk {

class Dialogs;

// Tools the version window opens through the main window.
enum class VersionLauncher { ScriptEditor, EquipSystem, ScriptLibrary, MergeZone, FakePlayer };

class VersionHost {
 public:
  virtual ~VersionHost() = default;
  virtual QWidget* host_widget() = 0;
  virtual Dialogs& dialogs() = 0;
  // Loads a MonItems folder quietly (no warning boxes) and records it as the
  // last loaded folder.
  virtual void load_version_drops(const QString& dir) = 0;
  // The folder last loaded, as text; "" when none.
  virtual QString loaded_drop_dir() const = 0;
  // Before the loaded drop files are replaced: asks 保存/不保存/取消 when
  // they have unsaved edits; true when the caller may go on.
  virtual bool confirm_drop_changes() = 0;
  virtual void show_status(const QString& text) = 0;
  // Opens the version tools window (the welcome dialog's import button).
  virtual void open_version_mgr() = 0;
  // The opener of another tool, or an empty function while that tool is not
  // available (its button is then disabled).
  virtual std::function<void()> launcher(VersionLauncher which) = 0;
};

}  // namespace lzk
