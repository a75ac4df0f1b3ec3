// The script editor and the equipment window reached from the main window,
// with the operator name the program runs under.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "desktop/items/equipment_system_win.h"
#include "desktop/items/item_db_win.h"
#include "scripts/config_blocks.h"
#include "desktop/scripts/script_editor_dialogs.h"
#include "desktop/scripts/script_editor_win.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"
#include "desktop/workbench/workbench.h"

namespace lzk {
namespace {

using test::TempDir;
using test::write_bytes;

// Checks that the toolbar opens the script editor and the equipment window, and that both carry on
// with the operator named in deploy.json. NoVersion names a current target but refuses to add maps
// or NPCs, so the editor can be given a writer without a game file being changed. The test reads
// the greeting, opens and closes the equipment window, then passes the writer to the main window
// and expects the editor to hold the same object.
class NoVersion : public VersionWriter {
 public:
  std::optional<VersionTarget> current() override { return VersionTarget{"本地服", "/srv/MapInfo.txt", "", ""}; }
  Result add_map(const VersionTarget&, const std::string&, const std::string&, const std::string&) override {
    return Result::error("未接入");
  }
  Result add_npc(const VersionTarget&, const NpcEntry&) override { return Result::error("未接入"); }
};

TEST(EditorLaunchers, EditorAndEquipmentWindowFromTheToolbar) {
  TempDir home;
  // The variable and deploy.json both have to be in place before the Workbench is built, because
  // its greeting already uses the operator's name.
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  write_bytes(home.file("deploy.json"), R"({"operator": "掌柜"})");
  apply_theme("light");
  test::ScriptedDialogs dlg;
  Workbench wb(dlg);
  wb.show();
  bool welcomed = false;
  for (auto* l : wb.findChildren<QLabel*>()) welcomed = welcomed || l->text() == "欢迎：掌柜";
  EXPECT_TRUE(welcomed);

  HoverButton* editor_btn = wb.toolbar_button("📝 脚本编辑");
  HoverButton* equip_btn = wb.toolbar_button("⚔️ 装备系统");
  ASSERT_TRUE(editor_btn && equip_btn);
  EXPECT_TRUE(editor_btn->isEnabled());
  EXPECT_TRUE(equip_btn->isEnabled());

  equip_btn->click();
  // The window is modal, but click() has returned, so opening it does not block the caller. The
  // QPointer turns null if closing deletes the window.
  QPointer<EquipmentSystemWin> eq = wb.findChild<EquipmentSystemWin*>();
  ASSERT_TRUE(eq);
  EXPECT_TRUE(eq->isVisible());
  EXPECT_TRUE(eq->isModal());
  EXPECT_EQ(eq->item_db().path().filename().string(), "items_掌柜.json");
  eq->close();
  QApplication::processEvents();

  NoVersion versions;
  wb.set_version_writer(&versions);
  editor_btn->click();
  QPointer<ScriptEditorWin> ed = wb.findChild<ScriptEditorWin*>();
  ASSERT_TRUE(ed);
  EXPECT_TRUE(ed->isVisible());
  EXPECT_EQ(ed->windowTitle(), "脚本智能编辑器");
  EXPECT_EQ(ed->versions(), &versions);
  MapConfigDialog* map = ed->add_map();
  // With a version writer set, the map dialog is expected to offer its write button.
  ASSERT_NE(map->write_button(), nullptr);
  // The editor's equipment window keeps the same operator's items.
  EquipmentSystemWin* from_editor = ed->open_equipment();
  EXPECT_EQ(from_editor->item_db().path().filename().string(), "items_掌柜.json");
  from_editor->close();
  map->close();
  ed->close();
  QApplication::processEvents();
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
