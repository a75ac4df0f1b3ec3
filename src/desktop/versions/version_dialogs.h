// The version window's editing dialogs: ports of the configuration file, a new
// map in MapInfo.txt, a new NPC in Npcs.txt or Merchant.txt. Each holds the
// record that was current when it opened and writes through the registry.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "versions/version_manager.h"

class QComboBox;
class QLineEdit;

namespace lzk {

class Dialogs;
class HoverButton;

class PortDialog : public QDialog {
  Q_OBJECT
 public:
  // `on_written` runs after a save wrote something (the window redraws its panel).
  PortDialog(QWidget* parent, Dialogs& dialogs, VersionRecord rec, const std::vector<PortEntry>& ports,
             std::function<void()> on_written);
  // One row per port line, in file order; a key standing in several
  // sections has a row in each.
  const std::vector<PortEntry>& ports() const { return ports_; }
  QLineEdit* entry(size_t row) const;
  // "保存到版本配置": writes the lines whose entry was edited, only those;
  // stops at the first value that is not a number.
  void save();

 private:
  Dialogs& dialogs_;
  VersionRecord rec_;
  std::function<void()> on_written_;
  std::vector<PortEntry> ports_;       // value: what the line holds in the file now
  std::vector<QLineEdit*> entries_;    // one per entry of ports_
  std::vector<std::string> messages_;  // every message since the dialog opened
};

class AddMapDialog : public QDialog {
  Q_OBJECT
 public:
  AddMapDialog(QWidget* parent, Dialogs& dialogs, VersionRecord rec, std::function<void()> on_written);
  QLineEdit* id_entry() const { return id_; }
  QLineEdit* name_entry() const { return name_; }
  QLineEdit* params_entry() const { return params_; }
  // "写入版本配置"
  void write();

 private:
  Dialogs& dialogs_;
  VersionRecord rec_;
  std::function<void()> on_written_;
  QLineEdit* id_;
  QLineEdit* name_;
  QLineEdit* params_;
};

class AddNpcDialog : public QDialog {
  Q_OBJECT
 public:
  AddNpcDialog(QWidget* parent, Dialogs& dialogs, VersionRecord rec);
  // The fields by their labels: "NPC名称", "地图编号", "X坐标", "Y坐标",
  // "脚本文件名(可空)", "范围", "朝向(0-7)".
  QLineEdit* field(const QString& label) const;
  QComboBox* type_box() const { return type_; }
  // "写入版本配置"
  void write();

 private:
  Dialogs& dialogs_;
  VersionRecord rec_;
  std::vector<std::pair<QString, QLineEdit*>> fields_;
  QComboBox* type_;
};

}  // namespace lzk
