// The version tools' part of the desktop start-up: the current version's drop
// files are loaded, and a first run without any version is offered the import.
#pragma once

#include <QDialog>

namespace lzk {

class VersionHost;
class HoverButton;

// "欢迎使用岚舟引擎": shown once at start while no version is imported.
class WelcomeDialog : public QDialog {
  Q_OBJECT
 public:
  WelcomeDialog(QWidget* parent, VersionHost& host);
  HoverButton* import_button() const { return import_; }
  HoverButton* later_button() const { return later_; }
  // "立即导入版本": closes and opens the version tools window.
  void import_now();

 private:
  VersionHost& host_;
  HoverButton* import_;
  HoverButton* later_;
};

// Start-up step 1: when the registry has a current version whose MonItems
// folder exists, the host loads it quietly and its status line says so.
// True when it loaded; any failure is passed over.
bool startup_load_version_drops(VersionHost& host);

// Start-up step 2: the welcome dialog when the registry holds no version
// (returned, already open), nullptr otherwise. A failure is printed to the
// console and passed over.
WelcomeDialog* startup_first_run_guide(VersionHost& host);

}  // namespace lzk
