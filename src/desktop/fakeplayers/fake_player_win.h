// 假人系统: the fake-player settings, script generation and deployment window.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "fakeplayers/fake_config.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;

namespace lzk {

class Dialogs;
class HoverButton;

class FakePlayerWin : public QDialog {
  Q_OBJECT
 public:
  // `password` is the fake accounts' password (deploy.json), `support` the
  // contact line of the deployment note.
  FakePlayerWin(QWidget* parent, Dialogs& dialogs, std::string password, std::string support);

  // The settings as typed now.
  FakeConfig config() const;
  void set_config(const FakeConfig& c);
  // Fields by their JSON key (birth_map … bag_clear, target_dir).
  QLineEdit* field(const std::string& key) const;
  QPlainTextEdit* log_view() const { return log_; }
  QTabWidget* tabs() const { return tabs_; }
  HoverButton* button(const QString& text) const;

  void log(const QString& message);
  void choose_dir();      // "选择目录"
  void save_config();     // "💾 保存配置"
  void load_config();     // "📤 加载配置"
  void generate();        // "🚀 生成假人脚本"
  void deploy();          // "📦 一键部署到版本"
  void undeploy();        // "⏹️ 卸载假人"

 private:
  QWidget* build_basic();
  QWidget* build_hunting();
  QWidget* build_extensions();
  QWidget* build_help();

  Dialogs& dialogs_;
  std::string password_, support_;
  QTabWidget* tabs_ = nullptr;
  std::map<std::string, QLineEdit*> fields_;
  std::vector<QCheckBox*> sexes_, classes_, switches_;
  QRadioButton *login_on_ = nullptr, *login_off_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  std::vector<HoverButton*> buttons_;
};

}  // namespace lzk
