// The version tools window driven like an operator, with the real main
// window as its host: import → switch → rescan → remove, the port, map and
// NPC dialogs, the start-up steps and the welcome dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "base/text_codec.h"
#include "support/temp_dir.h"
#include "versions/server_tree.h"
#include "desktop/versions/version_dialogs.h"
#include "desktop/versions/version_manager_win.h"
#include "desktop/versions/version_startup.h"
#include "workbench/scripted_dialogs.h"
#include "desktop/workbench/workbench.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// Shortens the conversion from UTF-8 std::string to QString, which the checks below need
// constantly.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Gives each test its own program home, a separate place for version folders and scripted message
// boxes. The usual path is to build a tree with small(), import it through the window or add it to
// the registry, and then compare the recorded boxes, the window and the bytes on disk.
class VersionWin : public testing::Test {
 protected:
  void SetUp() override {
    // Must happen before a window or registry is created, because versions.json is looked for
    // under this folder.
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
  }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  // A small version: Mir200.ini with one port, MapInfo, Npcs, Merchant, two drop files.
  fs::path small(const std::string& rel, const std::string& config = "[Server]\r\nGamePort=7000\r\n") {
    const fs::path root = trees_.path() / rel;
    fs::create_directories(root / "Mir200/Envir/MonItems");
    write_bytes((root / "Mir200/Mir200.ini").string(), config);
    // The server's text files are GBK, so the UTF-8 literals are encoded before writing, and the
    // expected contents further down are encoded the same way.
    write_bytes((root / "Mir200/Envir/MapInfo.txt").string(), encode_gbk("[0 比奇省]\r\n"));
    write_bytes((root / "Mir200/Envir/Npcs.txt").string(), encode_gbk("卫士 0 1 1 卫士 0 0\r\n"));
    write_bytes((root / "Mir200/Envir/Merchant.txt").string(), encode_gbk("商人 0 1 1 商人 0 0 0\r\n"));
    // Tests that expect "2 个" in a message count on exactly these two files.
    for (const char* f : {"鸡.txt", "鹿.txt"}) {
      write_bytes((root / "Mir200/Envir/MonItems" / f).string(), encode_gbk("1/2 金币\r\n"));
    }
    return root;
  }
  // Runs a whole import as the user would: the next folder choice is queued, then the button's
  // action is called. A failed ASSERT leaves this helper but not the calling test, which carries
  // on.
  void import(VersionManagerWin* win, const fs::path& dir) {
    dlg.next_dir = q(dir.string());
    win->import_version();
    ASSERT_EQ(dlg.last()->title, "导入成功") << dlg.last()->text;
  }
  void click_row(VersionManagerWin* win, int row) {
    QListWidget* list = win->list();
    const QRect r = list->visualItemRect(list->item(row));
    // Sends a real mouse click to the viewport, because item rectangles are given in its
    // coordinates. Only a click switches the version; merely selecting a row does not.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
  // The row texts as shown, where a trailing " ✓" marks the current version.
  std::vector<std::string> rows(VersionManagerWin* win) {
    std::vector<std::string> out;
    for (int i = 0; i < win->list()->count(); ++i) out.push_back(win->list()->item(i)->text().toStdString());
    return out;
  }
  // Marks the first loaded drop file as edited and not saved.
  void edit_a_drop(Workbench& wb) {
    // Needs at least one loaded drop file with at least one line. Changing the line is not enough
    // by itself; content_changed is what tells the state about it.
    wb.state().edit_file(0).lines[0].set_odds(1, 7);
    wb.state().content_changed(size_t{0});
    ASSERT_TRUE(wb.state().is_dirty(0));
  }
  // Members of the fixture outlive the windows created inside a test body, so the folders and the
  // dialog script stay valid until those windows are gone.
  TempDir home_, trees_;
  test::ScriptedDialogs dlg;
};

TEST_F(VersionWin, FreshStartWarnsAndKeepsLaterToolsOff) {
  VersionManagerWin win(nullptr, dlg);
  EXPECT_EQ(win.windowTitle(), "版本工具 - 一键设置端口/地图/NPC/脚本/装备/假人/合区");
  EXPECT_EQ(win.minimumSize(), QSize(820, 580));
  EXPECT_EQ(win.list()->count(), 0);
  EXPECT_EQ(win.current_label()->text(), "当前版本：未选择（请导入版本）");
  EXPECT_EQ(win.info()->toPlainText(),
            "尚未导入任何版本。\n\n点击左下「＋ 导入版本目录」，选择你的传奇版本根目录（含 Mir200 文件夹的目录），"
            "导入后可一键设置端口、增加地图、增加NPC。");
  EXPECT_EQ(win.open_port_dialog(), nullptr);
  EXPECT_EQ(win.open_map_dialog(), nullptr);
  EXPECT_EQ(win.open_npc_dialog(), nullptr);
  win.rescan();
  // Four calls, four boxes: opening the window raised none, and each refused tool raised exactly
  // one.
  ASSERT_EQ(dlg.shown.size(), 4u);
  for (const auto& s : dlg.shown) {
    EXPECT_EQ(s.kind, "warn");
    EXPECT_EQ(s.title, "提示");
    EXPECT_EQ(s.text, "请先导入并选中一个版本");
  }
  win.remove_selected();
  EXPECT_EQ(dlg.last()->text, "请先选择要删除的版本");
  // An empty folder stands for a cancelled chooser. The last recorded box must then be the chooser
  // itself, with no message after it.
  dlg.next_dir.clear();
  win.import_version();  // cancelled chooser: nothing happens
  EXPECT_EQ(dlg.last()->kind, "choose_dir");
  EXPECT_EQ(dlg.last()->title, "选择传奇版本目录（含 Mir200 的根目录）");
  // Neither opening the window nor the refused actions may create the version list.
  EXPECT_FALSE(fs::exists(home_.path() / "versions.json"));

  // Without the main window its launchers are off; the version tools of this window are not.
  for (const char* text : {"📝 脚本编辑", "⚔️ 装备系统", "📚 脚本大全", "🔄 开区合区", "🤖 假人系统"}) {
    HoverButton* b = win.button(text);
    ASSERT_NE(b, nullptr) << text;
    EXPECT_FALSE(b->isEnabled()) << text;
    // A disabled button has to explain itself, so the tooltip is checked along with the state.
    EXPECT_EQ(b->toolTip(), "此功能将在后续版本提供");
  }
  for (const char* text : {"⚙️ 一键设置端口", "🗺️ 一键增加地图", "👤 一键增加NPC", "🔄 重新扫描配置",
                           "🔍 漏洞扫描修复", "🚀 版本优化", "⚡ 多线程负载", "＋ 导入版本目录", "－ 删除选中版本",
                           "关闭"}) {
    ASSERT_NE(win.button(text), nullptr) << text;
    EXPECT_TRUE(win.button(text)->isEnabled()) << text;
  }
}

TEST_F(VersionWin, ImportSwitchRescanRemoveOnRealTrees) {
  LZK_NEED_REAL_TREE();
  // Both folders end in the same name on purpose, so the second import has to be given a different
  // one: randall-gee_2.
  const fs::path a = trees_.path() / "one" / "randall-gee";
  const fs::path b = trees_.path() / "two" / "randall-gee";
  // The number of drop files copied, which the messages and the loaded state are compared with.
  const int drops = test::copy_real_tree(a);
  test::copy_real_tree(b);
  // The real main window is needed here, because importing or switching loads the drop files into
  // its state.
  Workbench wb(dlg);
  wb.show();
  VersionManagerWin* win = wb.open_version_tools();
  ASSERT_NE(win, nullptr);

  // The first import becomes current and its drop files are loaded.
  import(win, a);
  EXPECT_EQ(dlg.last()->kind, "info");
  EXPECT_EQ(dlg.last()->text, "已导入版本「randall-gee」\n引擎：通用引擎\n配置文件：Config.ini\n地图文件：MapInfo.txt\n"
                              "NPC文件：Npcs.txt\n爆率目录：MonItems\n爆率文件：" +
                                  std::to_string(drops) + " 个（已自动加载到爆率调整）");
  EXPECT_EQ(rows(win), (std::vector<std::string>{"randall-gee ✓"}));
  EXPECT_EQ(win->list()->currentRow(), 0);
  EXPECT_EQ(win->current_label()->text(), "当前版本：【randall-gee】 通用引擎");
  EXPECT_EQ(wb.state().last_dir(), (a / "Mir200/Envir/MonItems").string());
  EXPECT_EQ(static_cast<int>(wb.state().files().size()), drops);
  const QString info = win->info()->toPlainText();
  EXPECT_TRUE(info.startsWith("版本名称：randall-gee\n版本路径：" + q(a.string()) + "\n引擎类型：通用引擎\n导入时间："));
  // Same key, different sections: GatePort shows up twice, and the ports are listed in file order
  // without being merged.
  EXPECT_TRUE(info.contains("检测到端口：\n    GatePort = 5100\n    ServerPort = 6000\n    GatePort = 5000\n"));
  EXPECT_TRUE(info.contains("\n地图配置文件(MapInfo.txt)：已找到\nNPC配置文件(Npcs.txt)：已找到\n商人配置文件(Merchant.txt)：已找到\n"));
  EXPECT_TRUE(info.contains("爆率目录(MonItems)：已找到（" + QString::number(drops) + " 个爆率文件，已自动加载）"));

  // The second import is selected but the first stays current and loaded.
  import(win, b);
  // The text ends right after the count. The first import added （已自动加载到爆率调整）, which is missing
  // here because this version was not loaded.
  EXPECT_TRUE(q(dlg.last()->text).endsWith("爆率文件：" + QString::number(drops) + " 个"));
  EXPECT_EQ(rows(win), (std::vector<std::string>{"randall-gee ✓", "randall-gee_2"}));
  EXPECT_EQ(win->list()->currentRow(), 1);
  // Selection and current version are two different things: row 1 is selected while the registry
  // still names the first version.
  EXPECT_EQ(win->registry().current_name(), "randall-gee");
  EXPECT_EQ(wb.state().last_dir(), (a / "Mir200/Envir/MonItems").string());

  // A click switches and loads the version's drop files.
  click_row(win, 1);
  EXPECT_EQ(rows(win), (std::vector<std::string>{"randall-gee", "randall-gee_2 ✓"}));
  EXPECT_EQ(win->list()->currentRow(), 1);
  EXPECT_EQ(win->current_label()->text(), "当前版本：【randall-gee_2】 通用引擎");
  EXPECT_EQ(wb.state().last_dir(), (b / "Mir200/Envir/MonItems").string());
  // A new registry object reads the list from disk, so this shows that the switch was saved at
  // once.
  EXPECT_EQ(VersionManager().current_name(), "randall-gee_2");
  // Clicking the version whose folder is loaded already switches without a reload.
  wb.set_status("未重新载入");
  click_row(win, 1);
  EXPECT_EQ(wb.status_label()->text(), "未重新载入");

  // Unsaved drop edits: asked first; 取消 leaves everything as it was.
  edit_a_drop(wb);
  // The reply is queued before the click, because the question comes up while the click is being
  // handled.
  dlg.save_answers = {Dialogs::SaveChoice::Cancel};
  click_row(win, 0);
  EXPECT_EQ(dlg.last()->kind, "ask_save");
  // The question comes before any change: after a cancel, the registry, the loaded folder and the
  // edits are all as they were.
  EXPECT_EQ(win->registry().current_name(), "randall-gee_2");
  EXPECT_EQ(wb.state().last_dir(), (b / "Mir200/Envir/MonItems").string());
  EXPECT_TRUE(wb.state().is_dirty(0));
  dlg.save_answers = {Dialogs::SaveChoice::Discard};
  click_row(win, 0);
  EXPECT_EQ(win->registry().current_name(), "randall-gee");
  EXPECT_EQ(wb.state().last_dir(), (a / "Mir200/Envir/MonItems").string());
  // Discarding loads the other version's files, and these start out without edits.
  EXPECT_FALSE(wb.state().is_dirty(0));

  // Rescan picks up a changed tree.
  write_bytes((a / "Mir200/Mir200.ini").string(), "[Server]\r\nGamePort=7000\r\n");
  fs::remove(a / "Config.ini");
  win->rescan();
  EXPECT_EQ(dlg.last()->title, "完成");
  EXPECT_EQ(dlg.last()->text, "已重新扫描版本配置");
  EXPECT_EQ(win->current_label()->text(), "当前版本：【randall-gee】 GOM/GEE系");
  EXPECT_TRUE(win->info()->toPlainText().contains("检测到端口：\n    GamePort = 7000\n"));

  // Removal through the list's menu: the row under the pointer, asked first.
  const QPoint at = win->list()->visualItemRect(win->list()->item(1)).center();
  win->show_list_menu(at);
  EXPECT_EQ(win->list()->currentRow(), 1);
  EXPECT_EQ(win->registry().current_name(), "randall-gee");  // selecting by the menu does not switch
  EXPECT_TRUE(win->list_menu()->isVisible());
  ASSERT_EQ(win->list_menu()->actions().size(), 1);
  EXPECT_EQ(win->list_menu()->actions()[0]->text(), "删除该版本");
  // First the refusal, then the consent: after a "no" both versions must still be listed.
  dlg.answers = {false};
  win->list_menu()->actions()[0]->trigger();
  win->list_menu()->close();
  EXPECT_EQ(dlg.last()->text, "确定移除版本「randall-gee_2」？（不会删除版本文件，仅移除清单）");
  EXPECT_EQ(win->list()->count(), 2);
  dlg.answers = {true};
  win->remove_selected();
  EXPECT_EQ(rows(win), (std::vector<std::string>{"randall-gee ✓"}));
  // Removal touches the list only, so the version's files must survive it.
  EXPECT_TRUE(fs::exists(b / "Config.ini"));
  // Removing the current version leaves none.
  win->list()->setCurrentRow(0);
  dlg.answers = {true};
  win->remove_selected();
  EXPECT_EQ(win->list()->count(), 0);
  // No other version moves up when the current one is removed; the label returns to its initial
  // text.
  EXPECT_EQ(win->current_label()->text(), "当前版本：未选择（请导入版本）");
  win->close();
}

TEST_F(VersionWin, ImportingWhileDropEditsAreUnsavedAsksBeforeLoading) {
  Workbench wb(dlg);
  wb.show();
  const fs::path other = small("other");
  // Loads a folder that belongs to no imported version, so the edits at risk have nothing to do
  // with the import that follows.
  wb.load_dir(q((other / "Mir200/Envir/MonItems").string()));
  edit_a_drop(wb);
  VersionManagerWin* win = wb.open_version_tools();
  // Used up inside the import, when the new version becomes current and wants to load its files.
  dlg.save_answers = {Dialogs::SaveChoice::Cancel};
  import(win, small("A"));
  // Imported and current, but the edited files stay and the box says nothing was loaded.
  EXPECT_EQ(win->registry().current_name(), "A");
  EXPECT_TRUE(wb.state().is_dirty(0));
  EXPECT_EQ(wb.state().last_dir(), (other / "Mir200/Envir/MonItems").string());
  // The order matters: the question about unsaved edits is second to last and the import's own
  // message is last, so that message can say truthfully what was loaded.
  EXPECT_EQ(dlg.shown[dlg.shown.size() - 2].kind, "ask_save");
  EXPECT_TRUE(q(dlg.last()->text).endsWith("爆率文件：2 个"));
  win->close();
}

TEST_F(VersionWin, PortDialogWritesOnlyEditedLines) {
  LZK_NEED_REAL_TREE();
  const fs::path root = trees_.path() / "gee";
  test::copy_real_tree(root, false);
  const std::string config = (root / "Config.ini").string();
  const std::string before = file_bytes(config);
  VersionManagerWin win(nullptr, dlg);
  // Adding straight to the registry goes around the window, so refresh() has to follow before its
  // list and text agree with it.
  ASSERT_TRUE(win.registry().add_version(root.string()).ok);
  win.refresh();

  PortDialog* d = win.open_port_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "一键设置游戏端口 - gee");
  // One row per line; the real Config.ini holds ServerPort in [DBServer], [LoginServer] and [Client].
  const std::vector<PortEntry>& rows = d->ports();
  EXPECT_EQ(rows, VersionManager::read_ports(*win.registry().get_current()));
  // Looks up a row by section and key, because a key alone is ambiguous here: ServerPort appears
  // in three sections. The row numbers stay usable for later dialogs, since saving changes values
  // and not the order of the lines.
  auto row_of = [&](const std::string& section, const std::string& key) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].section == section && rows[i].key == key) return i;
    }
    ADD_FAILURE() << section << "/" << key;
    // Reached only after a failure was recorded. The explicit size_t keeps the lambda's return
    // type the same on both paths.
    return size_t(0);
  };
  const size_t db_gate = row_of("DBServer", "GatePort"), db_server = row_of("DBServer", "ServerPort");
  const size_t login_server = row_of("LoginServer", "ServerPort"), mon = row_of("LoginServer", "MonPort");
  EXPECT_EQ(d->entry(db_server)->text(), "6000");
  EXPECT_EQ(d->entry(login_server)->text(), "5600");
  EXPECT_EQ(d->entry(row_of("LoginServer", "ControlPort"))->text(), "0");
  // Saving without edits sets nothing.
  d->save();
  EXPECT_EQ(dlg.last()->text, "端口没有改动，未写入配置文件");
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(file_bytes(config), before);
  // No backup either: one is made when something is written, not on every save.
  EXPECT_FALSE(fs::exists(config + ".bak"));

  // A bad second value: the first line is written, the dialog stays.
  d = win.open_port_dialog();
  // Spaces around the number are dropped, so 7777 is what reaches the file.
  d->entry(db_gate)->setText(" 7777 ");
  d->entry(db_server)->setText("60a0");
  d->save();
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_EQ(dlg.last()->text, "ServerPort 的值必须是数字");
  EXPECT_TRUE(d->isVisible());
  std::string want = before;
  // 15 is the length of "\nGatePort=5100\n": 13 characters plus two line ends. The line ends keep
  // the search to a whole line, and the first match is the one in [DBServer].
  want.replace(want.find("\nGatePort=5100\n"), 15, "\nGatePort=7777\n");
  EXPECT_EQ(file_bytes(config), want);
  // The backup holds the file from before the first changed line.
  EXPECT_EQ(file_bytes(config + ".bak"), before);

  // Only the faulty value is corrected. The GatePort written by the previous attempt still appears
  // in the final message, so results carry over between attempts in the same dialog.
  d->entry(db_server)->setText("6100");
  d->save();
  EXPECT_EQ(dlg.last()->title, "完成");
  EXPECT_EQ(dlg.last()->text,
            "已修改 1 处：GatePort = 7777（Config.ini [DBServer] 第 17 行）\n"
            "已修改 1 处：ServerPort = 6100（Config.ini [DBServer] 第 18 行）");
  EXPECT_FALSE(d->isVisible());
  // 17 characters this time, for "\nServerPort=6000\n". The value 6000 tells the [DBServer] line
  // from the one in [LoginServer], which holds 5600.
  want.replace(want.find("\nServerPort=6000\n"), 17, "\nServerPort=6100\n");
  EXPECT_EQ(file_bytes(config), want);  // ServerPort of [LoginServer] and [Client] as they were

  // A value the registry refuses keeps the dialog open with its message.
  d = win.open_port_dialog();
  // All digits, so it passes the dialog's own test for a number and is turned down one step later,
  // for lying above 65535.
  d->entry(mon)->setText("70000");
  d->save();
  EXPECT_EQ(dlg.last()->title, "失败");
  EXPECT_EQ(dlg.last()->text, "MonPort 的值必须在 1–65535 之间");
  EXPECT_TRUE(d->isVisible());
  d->close();
}

TEST_F(VersionWin, PortDialogNeedsPorts) {
  VersionManagerWin win(nullptr, dlg);
  // MaxUser=100 has a number but its key does not end in Port, so the configuration counts as
  // having no ports.
  ASSERT_TRUE(win.registry().add_version(small("A", "[Server]\r\nMaxUser=100\r\n").string()).ok);
  win.refresh();
  // Returning null and showing the explanation go together, so callers must check the pointer
  // before using it.
  EXPECT_EQ(win.open_port_dialog(), nullptr);
  EXPECT_EQ(dlg.last()->text,
            "当前版本配置文件中未检测到端口项\n\n请确认：\n1. 版本目录已正确导入\n2. 配置文件中存在 xxxPort=数字 格式的端口项\n"
            "3. 可点击「重新扫描配置」后重试");
  EXPECT_TRUE(win.info()->toPlainText().contains("（配置文件中未检测到端口项）"));
}

TEST_F(VersionWin, MapDialog) {
  const fs::path root = small("A");
  const std::string mapinfo = (root / "Mir200/Envir/MapInfo.txt").string();
  VersionManagerWin win(nullptr, dlg);
  ASSERT_TRUE(win.registry().add_version(root.string()).ok);
  win.refresh();
  EXPECT_TRUE(win.info()->toPlainText().endsWith("当前地图数量：1"));
  AddMapDialog* d = win.open_map_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "一键增加地图 - A");
  EXPECT_EQ(d->id_entry()->text(), "100");
  EXPECT_EQ(d->name_entry()->text(), "新地图");
  EXPECT_EQ(d->params_entry()->text(), "");
  // The title tells where a value was stopped: 错误 for the form's own checks, 失败 for a refused
  // write. "-1" fails the first kind, because the sign is not a digit, and a name of blanks counts
  // as empty.
  const std::tuple<QString, QString, QString, std::string, std::string> refused[] = {
      {"10a", "新地图", "", "错误", "地图编号必须是数字"},
      {"-1", "新地图", "", "错误", "地图编号必须是数字"},
      {"100", "  ", "", "错误", "请输入地图名称"},
      {"0", "新地图", "", "失败", "地图编号 0 已存在：[0 比奇省]"},
      {"100", "新 地图", "", "失败", "地图名称不能含有空格（文件中的各项以空格分隔）"},
  };
  // One dialog serves all rows, which also shows that a refusal leaves it open and usable.
  for (const auto& [id, name, params, title, msg] : refused) {
    d->id_entry()->setText(id);
    d->name_entry()->setText(name);
    d->params_entry()->setText(params);
    d->write();
    EXPECT_EQ(dlg.last()->kind, "error");
    EXPECT_EQ(dlg.last()->title, title);
    EXPECT_EQ(dlg.last()->text, msg);
    EXPECT_TRUE(d->isVisible());
  }
  // Five refusals and not one byte changed.
  EXPECT_EQ(file_bytes(mapinfo), encode_gbk("[0 比奇省]\r\n"));
  // The spaces around it are dropped but the leading zero stays, because the number is kept as
  // text.
  d->id_entry()->setText(" 0100 ");
  d->name_entry()->setText("新地图");
  d->params_entry()->setText("安全区");
  d->write();
  EXPECT_EQ(dlg.last()->title, "成功");
  EXPECT_EQ(dlg.last()->text, "已写入地图 0100 → MapInfo.txt");  // the id as typed: 0100 is not 100
  EXPECT_FALSE(d->isVisible());
  // The new line is appended after the existing one with the file's CRLF ending, and the
  // parameters follow the closing bracket after a space.
  EXPECT_EQ(file_bytes(mapinfo), encode_gbk("[0 比奇省]\r\n[0100 新地图] 安全区\r\n"));
  EXPECT_TRUE(win.info()->toPlainText().endsWith("当前地图数量：2"));

  // A version without MapInfo.txt.
  fs::remove(mapinfo);
  // The registry remembers which files it found, so the removal has to be picked up by a rescan
  // before the dialog can refuse to open.
  ASSERT_TRUE(win.registry().rescan("A").ok);
  EXPECT_EQ(win.open_map_dialog(), nullptr);
  EXPECT_EQ(dlg.last()->text, "当前版本未找到 MapInfo.txt\n请确认导入的是完整版本目录，或点击「重新扫描配置」");
}

TEST_F(VersionWin, NpcDialog) {
  const fs::path root = small("A");
  const std::string npcs = (root / "Mir200/Envir/Npcs.txt").string();
  const std::string merchant = (root / "Mir200/Envir/Merchant.txt").string();
  VersionManagerWin win(nullptr, dlg);
  ASSERT_TRUE(win.registry().add_version(root.string()).ok);
  win.refresh();
  AddNpcDialog* d = win.open_npc_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "一键增加NPC - A");
  // The fields are looked up by their label text, so renaming a label in the dialog breaks these
  // tests.
  const std::pair<const char*, const char*> defaults[] = {{"NPC名称", "新NPC"}, {"地图编号", "0"}, {"X坐标", "330"},
                                                          {"Y坐标", "270"},   {"脚本文件名(可空)", ""}, {"范围", "0"},
                                                          {"朝向(0-7)", "0"}};
  for (const auto& [label, text] : defaults) EXPECT_EQ(d->field(label)->text(), text) << label;
  EXPECT_EQ(d->type_box()->currentText(), "普通NPC");

  // The name is still the valid default here, which leaves the map number as the only thing to
  // complain about.
  d->field("地图编号")->setText("abc");
  d->write();
  EXPECT_EQ(dlg.last()->title, "错误");
  EXPECT_EQ(dlg.last()->text, "地图、坐标、范围、朝向必须是数字");
  // The map number is still "abc", yet the message is now about the name: the name is checked
  // before the numbers.
  d->field("NPC名称")->setText(" ");
  d->write();
  EXPECT_EQ(dlg.last()->text, "请输入NPC名称");
  // A space inside the name would split it into two columns, since the file separates its fields
  // by spaces. The registry refuses it and the file stays as it was.
  d->field("NPC名称")->setText("新 NPC");
  d->field("地图编号")->setText("0");
  d->write();
  EXPECT_EQ(dlg.last()->title, "失败");
  EXPECT_EQ(dlg.last()->text, "NPC名称不能含有空格（文件中的各项以空格分隔）");
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(file_bytes(npcs), encode_gbk("卫士 0 1 1 卫士 0 0\r\n"));

  d->field("NPC名称")->setText("新NPC");
  // Read as a whole number here, so "+03" is written as 3, unlike the map dialog, which keeps 0100
  // as typed.
  d->field("地图编号")->setText("+03");
  d->field("朝向(0-7)")->setText("9");  // not limited to 0–7
  d->write();
  EXPECT_EQ(dlg.last()->title, "成功");
  EXPECT_EQ(dlg.last()->text, "已写入NPC 新NPC → Npcs.txt");
  EXPECT_FALSE(d->isVisible());
  // The script field was left empty, so the NPC's name fills that column: 新NPC stands both first
  // and fifth.
  EXPECT_EQ(file_bytes(npcs), encode_gbk("卫士 0 1 1 卫士 0 0\r\n新NPC 3 330 270 新NPC 0 9\r\n"));

  d = win.open_npc_dialog();
  // The type decides the file and the line's shape: a merchant goes to Merchant.txt and ends in
  // three numbers, where an ordinary NPC ends in two.
  d->type_box()->setCurrentText("商人NPC");
  d->field("脚本文件名(可空)")->setText("杂货铺");
  d->write();
  EXPECT_EQ(dlg.last()->text, "已写入NPC 新NPC → Merchant.txt");
  EXPECT_EQ(file_bytes(merchant), encode_gbk("商人 0 1 1 商人 0 0 0\r\n新NPC 0 330 270 杂货铺 0 0 0\r\n"));

  // A merchant for a version without Merchant.txt fails in the registry.
  fs::remove(merchant);
  // There was no rescan, and Npcs.txt still exists, so the dialog opens as usual and the missing
  // file comes to light on writing.
  d = win.open_npc_dialog();
  d->type_box()->setCurrentText("商人NPC");
  d->write();
  EXPECT_EQ(dlg.last()->title, "失败");
  EXPECT_EQ(dlg.last()->text, "未找到 Merchant.txt（版本不标准）");
  d->close();
  fs::remove(npcs);
  ASSERT_TRUE(win.registry().rescan("A").ok);
  // Now both files are gone and the rescan has noticed, so the tool refuses before showing a form.
  EXPECT_EQ(win.open_npc_dialog(), nullptr);
  EXPECT_EQ(dlg.last()->text, "当前版本未找到 Npcs.txt / Merchant.txt\n请确认导入的是完整版本目录，或点击「重新扫描配置」");
}

TEST_F(VersionWin, UnreadableRegistryIsToldAndKept) {
  // Not valid JSON, so the list cannot be loaded when the window opens.
  write_bytes((home_.path() / "versions.json").string(), "{oops");
  VersionManagerWin win(nullptr, dlg);
  // The constructor itself gives the warning, once, and the window stays usable.
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last()->kind, "warn");
  EXPECT_TRUE(q(dlg.last()->text).startsWith("versions.json 无法读取（JSON 格式错误"));
  // Importing has to write a new list. The unreadable file is renamed first, so its contents are
  // kept and not overwritten.
  dlg.next_dir = q(small("A").string());
  win.import_version();
  // The note about the moved file comes before the import's own box.
  ASSERT_GE(dlg.shown.size(), 3u);
  EXPECT_TRUE(q(dlg.shown[dlg.shown.size() - 2].text).contains("已改名为 versions.json.broken-"));
  EXPECT_EQ(dlg.last()->title, "导入成功");
}

TEST_F(VersionWin, StartUpStepsAndTheWelcomeDialog) {
  {
    Workbench wb(dlg);
    // With an empty registry there is nothing to load, and this is also the state in which the
    // welcome dialog appears.
    EXPECT_FALSE(startup_load_version_drops(wb));
    WelcomeDialog* w = startup_first_run_guide(wb);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "欢迎使用岚舟引擎");
    EXPECT_EQ(w->size(), QSize(480, 360));
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->import_button()->text(), "立即导入版本");
    EXPECT_EQ(w->later_button()->text(), "稍后再说");
    QTest::mouseClick(w->import_button(), Qt::LeftButton);
    // Lets queued events run after the click, so that the tools window is there when it is looked
    // up.
    QApplication::processEvents();
    // The tools window is found among the main window's children, which shows that the welcome
    // button opened it with the right owner.
    auto* win = wb.findChild<VersionManagerWin*>();
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isVisible());
    win->close();
  }
  {
    // Stores a version on disk through a separate registry object; the main window below has to
    // find it there by itself.
    VersionManager reg;
    ASSERT_TRUE(reg.add_version(small("A").string()).ok);
  }
  Workbench wb(dlg);
  ASSERT_TRUE(startup_load_version_drops(wb));
  EXPECT_EQ(wb.status_label()->text(), "已自动加载版本「A」的爆率文件 2 个");
  EXPECT_EQ(wb.state().files().size(), 2u);
  // One registered version is enough to keep the welcome dialog away.
  EXPECT_EQ(startup_first_run_guide(wb), nullptr);
  // A current version whose drop folder is gone loads nothing.
  fs::remove_all(trees_.path() / "A" / "Mir200" / "Envir" / "MonItems");
  Workbench wb2(dlg);
  EXPECT_FALSE(startup_load_version_drops(wb2));
  EXPECT_TRUE(wb2.state().files().empty());
}

TEST_F(VersionWin, ToolbarButtonOpensTheWindow) {
  Workbench wb(dlg);
  wb.show();
  // Found by its full label, icon included, so a changed caption breaks this test.
  HoverButton* b = wb.toolbar_button("🛠️ 版本工具");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->isEnabled());
  b->click();
  auto* win = wb.findChild<VersionManagerWin*>();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->isVisible());
  // Modal, so the main window cannot be used while the version tools are open.
  EXPECT_TRUE(win->isModal());
  EXPECT_EQ(win->size(), QSize(920, 660));
  win->close();
}

// The window, its dialogs and the welcome dialog in both themes, as PNGs to look at.
TEST(Screens, VersionWindowsBothThemes) {
  TempDir home, trees;
  // A plain TEST without the fixture, so the home folder is set here and cleared at the end.
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  const fs::path root = trees.path() / "randall-gee";
  const bool real = test::have_real_tree();
  if (real) {
    test::copy_real_tree(root);
  } else {
    // The smallest tree that lets all three dialogs open: port entries, a MapInfo.txt and an
    // Npcs.txt.
    fs::create_directories(root / "Mir200/Envir");
    write_bytes((root / "Mir200/Mir200.ini").string(), "GamePort=7000\r\nGatePort=7100\r\n");
    write_bytes((root / "Mir200/Envir/MapInfo.txt").string(), "0 a\r\n");
    write_bytes((root / "Mir200/Envir/Npcs.txt").string(), "商人 0 100 100\r\n");
  }
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    // Without this, the second theme would start with the version already registered, and its
    // import would not be a first one.
    fs::remove(home.path() / "versions.json");  // each theme imports afresh
    test::ScriptedDialogs dlg;
    Workbench wb(dlg);
    wb.resize(1280, 800);
    wb.show();
    VersionManagerWin* win = wb.open_version_tools();
    dlg.next_dir = q(root.string());
    win->import_version();
    ASSERT_EQ(dlg.last()->title, "导入成功");
    // All three dialogs are opened before the first picture is taken. They depend on the version
    // just imported being current, since each tool returns null without one.
    QWidget* const wins[] = {win, win->open_port_dialog(), win->open_map_dialog(), win->open_npc_dialog()};
    const char* const names[] = {"version_tools", "version_ports", "version_map", "version_npc"};
    for (int i = 0; i < 4; ++i) {
      QWidget* w = wins[i];
      ASSERT_NE(w, nullptr) << names[i];
      QApplication::processEvents();
      const QString path = QString("%1/%2_%3.png").arg(LZK_SCREEN_DIR, names[i], theme);
      ASSERT_TRUE(w->grab().save(path));
      EXPECT_GT(QFileInfo(path).size(), 5000);
      // The tools window comes first in the array but is the host of the others, so it stays open
      // until all the pictures are done.
      if (w != win) w->close();
    }
    win->close();
  }
  // The welcome dialog keeps its own light card in both themes.
  fs::remove(home.path() / "versions.json");
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    test::ScriptedDialogs dlg;
    Workbench wb(dlg);
    wb.show();
    WelcomeDialog* w = startup_first_run_guide(wb);
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    const QString path = QString("%1/welcome_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(w->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 5000);
    w->close();
  }
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
