// The main window opens the site generator, the script catalogue and the
// merge tool from its toolbar, with what the deployment configures.
#include <gtest/gtest.h>
#include <QLabel>
#include <filesystem>
#include "versions/version_manager.h"
#include "desktop/fakeplayers/fake_player_win.h"
#include "desktop/servers/server_manager_win.h"
#include <cstdlib>
#include <QPixmap>
#include <QDir>
#include "ui/window_util.h"
#include <set>
#include <QScreen>
#include <QMenu>
#include <QDialog>
#include <QAbstractScrollArea>
#include <QAbstractButton>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

#include "base/text_codec.h"
#include "shell/theme.h"
#include "ui/hover_button.h"
#include "desktop/merge/merge_zone_win.h"
#include "desktop/scripts/script_library_win.h"
#include "desktop/sitegen/web_generator_win.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"
#include "desktop/workbench/workbench.h"

namespace lzk {
namespace {

// Opens tool windows from a Workbench by toolbar button, menu entry or direct call, and checks
// what they take from their surroundings: settings in deploy.json, the stored current version and
// the list of servers. The last test goes through 17 menu entries in two themes and measures each
// window against the screen. The fixture supplies a temporary home, and each test writes
// deploy.json there before it builds a Workbench. Closed windows are deleted later through a
// posted event, so that event has to be flushed before a check that they are gone.
class Launchers : public testing::Test {
 protected:
  void SetUp() override {
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
  }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  // Clicks a toolbar button where the operator would.
  void click(Workbench& wb, const QString& text) {
    HoverButton* b = wb.toolbar_button(text);
    // ASSERT leaves this helper but not the test that called it, so callers check for themselves
    // that the window was found.
    ASSERT_NE(b, nullptr) << text.toStdString();
    ASSERT_TRUE(b->isEnabled()) << text.toStdString();
    // The toolbar scrolls, and a mouse event for a button outside the visible part would not land
    // on it. It is brought into view, and the move is processed, before the click.
    wb.toolbar_area()->ensureWidgetVisible(b, 0, 0);
    QApplication::processEvents();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  test::TempDir home_;
  test::ScriptedDialogs dlg;
};

TEST_F(Launchers, ToolbarOpensTheThreeWindows) {
  test::write_bytes((home_.path() / "deploy.json").string(),
                    R"({"DEV_QQ": "900900", "site_links": {"客户端下载": "https://dl.example.com/"}})");
  Workbench wb(dlg);
  wb.show();
  click(wb, "🌐 网页生成");
  auto* web = wb.findChild<WebGeneratorWin*>();
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->isVisible());
  EXPECT_TRUE(web->isModal());
  EXPECT_EQ(web->field_text("qq"), "900900");
  // The configured link names a folder and the field gets the file name added to it. No recharge
  // link is configured, so the next field stays empty.
  EXPECT_EQ(web->field_text("download_url"), "https://dl.example.com/download.zip");
  EXPECT_EQ(web->field_text("recharge_url"), "");
  web->close();

  click(wb, "📚 脚本大全");
  auto* lib = wb.findChild<ScriptLibraryWin*>();
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->tree()->topLevelItemCount(), static_cast<int>(SCRIPT_LIBRARY.size()));
  lib->close();

  click(wb, "🔄 开区合区");
  auto* merge = wb.findChild<MergeZoneProWin*>();
  ASSERT_NE(merge, nullptr);
  EXPECT_TRUE(merge->isVisible());
  EXPECT_EQ(merge->windowTitle(), "专业版合区工具 - 主库从库数据合并");
  merge->close();
  // Outside a running event loop processEvents() leaves deferred deletions waiting, so they are
  // sent by hand. A dialog still found after that would mean that closing keeps it as a child and
  // that further openings pile up.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(wb.findChild<QDialog*>(), nullptr);
  // The launchers return the windows they open, for the version tools.
  MergeZoneProWin* again = wb.open_merge_zone();
  ASSERT_NE(again, nullptr);
  again->close();
}

// The dashboard counts the servers the server manager leaves; the fake-player
// window targets the current version when it has no folder of its own.
TEST_F(Launchers, ServerCountAndFakePlayerTargetFollowTheOtherWindows) {
  test::write_bytes((home_.path() / "deploy.json").string(), R"({"operator": "小明"})");
  test::TempDir tree;
  std::filesystem::create_directories(tree.path() / "Mir200" / "Envir" / "MonItems");
  test::write_bytes((tree.path() / "Mir200" / "Envir" / "MonItems" / "鸡.txt").string(), "1/2 金币\r\n");
  test::write_bytes((tree.path() / "Mir200" / "!Setup.txt").string(), "[Server]\r\nServerName=一区\r\n");
  Workbench wb(dlg);
  wb.show();
  EXPECT_EQ(wb.card("servers")->text(), "0");
  ServerManagerWin* servers = wb.open_server_manager();
  ASSERT_NE(servers, nullptr);
  servers->new_server();
  servers->close();
  QApplication::processEvents();
  // The card goes from 0 to 1 once the manager is closed and pending events have run, without
  // rebuilding the main window.
  EXPECT_EQ(wb.card("servers")->text(), "1");

  // The fake-player window is not handed this object. It has to find the version through what
  // add_version() stored, and the comparison with get_current() shows that it is the same folder.
  VersionManager registry;
  registry.load();
  const AddVersionResult added = registry.add_version(tree.path().string());
  ASSERT_TRUE(added.ok) << added.message;
  FakePlayerWin* fake = wb.open_fake_players();
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(fake->field("target_dir")->text().toStdString(), registry.get_current()->path);
  fake->close();
}

// Every tool window, opened from the menu bar on a 1280×800 screen, fits the
// screen's free area with its frame, and every button outside a scrolling
// area is inside the window; in both themes. With LZK_SCREEN_GRAB set to a
// folder (run under a real X server with a window manager, see
// scripts/screens.sh), a picture of the whole screen is kept for each.
TEST_F(Launchers, EveryToolWindowFitsA1280By800Screen) {
  const char* grab_dir = std::getenv("LZK_SCREEN_GRAB");
  for (const char* theme : {"light", "dark"}) {
  SCOPED_TRACE(theme);
  apply_theme(theme);
  test::TempDir drops;
  // A drop file, its .bak and the settings in deploy.json are all in place before the window is
  // built, because the entries below are expected to open a window and not to stop at a message
  // box.
  test::write_bytes((drops.path() / "祖玛卫士.txt").string(), encode_gbk("1/10 金币\r\n1/20 屠龙\r\n"));
  test::write_bytes((drops.path() / "祖玛卫士.txt.bak").string(), encode_gbk("1/10 金币\r\n"));
  test::write_bytes((home_.path() / "deploy.json").string(), R"({"ui_admin": true, "operator": "小明"})");
  Workbench wb(dlg);
  wb.show();
  wb.load_dir(QString::fromStdString(drops.path().string()));
  wb.state().select(0);
  const QRect free = wb.screen()->availableGeometry();
  int checked = 0;
  for (const char* label : {"智能分析", "高级调整", "方案管理", "智能诊断", "备份还原", "分析报告", "智能方案…",
                            "按字符调整…", "脚本编辑", "装备系统", "服务器管理", "版本工具", "网页生成", "界面管理",
                            "脚本大全", "开区合区", "使用帮助"}) {
    SCOPED_TRACE(label);
    QAction* a = wb.menu_action(QString::fromUtf8(label));
    ASSERT_NE(a, nullptr);
    // Remembers the top-level widgets that exist before the trigger, so that a new one can be told
    // apart from them.
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
    a->trigger();
    QApplication::processEvents();
    QWidget* win = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Menus are top-level widgets too and have to be left out. The loop after this one prefers a
      // visible dialog owned by the main window, which also catches one that existed before and
      // was only shown again.
      if (!before.count(w) && w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) win = w;
    }
    for (QDialog* d : wb.findChildren<QDialog*>()) {
      if (d->isVisible()) win = d;
    }
    ASSERT_NE(win, nullptr) << "no window opened; last message: " << (dlg.last() ? dlg.last()->text : "");
    if (grab_dir) {
      QTest::qWait(400);  // the window manager frames and draws it
      QDir().mkpath(grab_dir);
      wb.screen()->grabWindow(0).save(QString("%1/%2_%3.png").arg(grab_dir, QString::fromUtf8(label).remove("…"), theme));
    }
    const QRect g = win->geometry();
    // geometry() leaves out the frame, so its size is added here. kFrameWidth covers both sides
    // together, and half of it is also taken as the bottom border; the rest of kFrameHeight lies
    // above the window. With 8 and 36, for instance, that would be 32 above, 4 below and 8 across.
    EXPECT_GE(g.top() - (kFrameHeight - kFrameWidth / 2), free.top()) << win->windowTitle().toStdString();
    EXPECT_LE(g.bottom() + kFrameWidth / 2, free.bottom()) << win->windowTitle().toStdString();
    EXPECT_LE(g.width() + kFrameWidth, free.width()) << win->windowTitle().toStdString();
    for (QAbstractButton* b : win->findChildren<QAbstractButton*>()) {
      if (!b->isVisibleTo(win)) continue;
      bool scrolled = false;
      // Walks up from the button to the window. A button inside a scroll area can be scrolled into
      // view, so its position says nothing about the fit.
      for (QWidget* p = b->parentWidget(); p && p != win; p = p->parentWidget()) {
        scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(p) != nullptr;
      }
      if (scrolled) continue;
      // A nested button's position is relative to its own parent, so it is converted to window
      // coordinates before the two are compared.
      const QRect r(b->mapTo(win, QPoint(0, 0)), b->size());
      EXPECT_TRUE(win->rect().contains(r)) << win->windowTitle().toStdString() << ": " << b->text().toStdString()
                                           << " at " << r.y() << ".." << r.bottom() << " of " << win->height();
    }
    ++checked;
    win->close();
    QApplication::processEvents();
    // Dialogs opened on the side are closed too and the deletions carried out, so that the next
    // entry does not find a window left over from this one.
    for (QDialog* d : wb.findChildren<QDialog*>()) d->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The number has to follow the list of labels above; an entry that drops out of the list shows
  // up here.
  EXPECT_EQ(checked, 17);
  if (grab_dir) {
    QTest::qWait(300);
    wb.screen()->grabWindow(0).save(QString("%1/main_%2.png").arg(grab_dir, theme));
  }
  }
  // The theme applies to the whole program, so the light one is put back after the dark pass.
  apply_theme("light");
}

}  // namespace
}  // namespace lzk
