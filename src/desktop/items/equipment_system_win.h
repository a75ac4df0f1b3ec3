// The equipment window: what an NPC buys back and for what, what an
// auto-recycler takes, and the compose recipes, each turned into its script.
// The lists live in the window only; every opening starts from the samples.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "items/item_db.h"

class QLabel;
class QTabWidget;

namespace lzk {

class Dialogs;
class ScriptSink;
class ItemDBWin;
class RecycleTab;
class AutoRecycleTab;
class ComposeTab;

class EquipmentSystemWin : public QDialog {
  Q_OBJECT
 public:
  // `operator_name` picks the item database (empty: the shared items.json);
  // `sink` receives the scripts (the editor), or null for a result window.
  EquipmentSystemWin(QWidget* parent, Dialogs& dialogs, const std::string& operator_name, ScriptSink* sink = nullptr);

  Dialogs& dialogs() const { return dialogs_; }
  ItemDB& item_db() { return db_; }
  const std::vector<std::string>& item_names() const { return db_.items(); }
  void set_status(const QString& text);
  QLabel* status_label() const { return status_; }
  QTabWidget* tabs() const { return tabs_; }
  RecycleTab* recycle_tab() const { return recycle_; }
  AutoRecycleTab* auto_tab() const { return auto_; }
  ComposeTab* compose_tab() const { return compose_; }

  ItemDBWin* open_item_db();  // "◆ 物品库管理"
  // Sends a generated script to the editor (at its end) or shows it in a
  // result window, which is returned.
  QDialog* output(const QString& title, const std::string& script);
  // The multi-select picker over the database's names; waits for it.
  std::vector<std::string> pick(const QString& title);

 private:
  void refresh_names();

  Dialogs& dialogs_;
  ItemDB db_;
  ScriptSink* sink_;
  QLabel* status_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  RecycleTab* recycle_ = nullptr;
  AutoRecycleTab* auto_ = nullptr;
  ComposeTab* compose_ = nullptr;
};

}  // namespace lzk
