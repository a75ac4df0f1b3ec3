// The fake-player window driven like an operator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <filesystem>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "base/text_codec.h"
#include "desktop/fakeplayers/fake_player_win.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"

namespace lzk {
namespace {
namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// Gives each test a fresh home folder, a work folder and scripted dialogs, so saved settings and
// dialog records cannot leak from one test into the next.
class FakeWin : public testing::Test {
 protected:
  void SetUp() override {
    // Set before a test creates its window, so that the configuration is saved to and loaded from
    // the temporary folder instead of the user's own.
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
  }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  TempDir home_, dir_;
  test::ScriptedDialogs dlg;
};

TEST_F(FakeWin, DefaultsSaveLoadAndDeployFromTheWindow) {
  FakePlayerWin win(nullptr, dlg, "Pw1", "QQ 1");
  EXPECT_EQ(win.tabs()->count(), 4);
  EXPECT_EQ(win.tabs()->tabText(0), "  基本配置  ");
  EXPECT_EQ(win.field("count")->text(), "50");
  EXPECT_EQ(win.field("run_interval")->text(), "10000-50000");
  EXPECT_TRUE(win.log_view()->toPlainText().startsWith("[系统] 假人系统已就绪"));
  // Buttons that cannot do anything yet say so and stay off.
  for (const char* text : {"🔍 查找", "📥 加载", "🚀 一键生成扩展功能脚本"}) {
    // A null button must stop the test here, because the next lines dereference it.
    ASSERT_TRUE(win.button(text)) << text;
    EXPECT_FALSE(win.button(text)->isEnabled());
    EXPECT_FALSE(win.button(text)->toolTip().isEmpty());
  }

  win.field("count")->setText("8");
  win.save_config();
  EXPECT_EQ(dlg.last()->title, "完成");
  // The field is changed to 9 after saving, so reading 8 back proves that the value came from the
  // saved file. The deployment below then reports this 8.
  win.field("count")->setText("9");
  win.load_config();
  EXPECT_EQ(win.field("count")->text(), "8");

  // Deploy into a small tree with a GBK QFunction-0.txt.
  const fs::path v = dir_.path() / "srv";
  fs::create_directories(v / "Mir200" / "Envir" / "MapQuest_Def");
  const std::string q0 = encode_gbk("[@main]\r\n#ACT\r\n");
  write_bytes((v / "Mir200" / "Envir" / "MapQuest_Def" / "QFunction-0.txt").string(), q0);
  // The scripted dialog hands out this folder when choose_dir asks for one, so it has to be set
  // first.
  dlg.next_dir = QString::fromStdString(v.string());
  win.choose_dir();
  EXPECT_EQ(win.field("target_dir")->text().toStdString(), v.string());
  EXPECT_TRUE(win.log_view()->toPlainText().contains("已选择版本目录："));
  win.deploy();
  EXPECT_EQ(dlg.last()->title, "部署成功");
  EXPECT_NE(dlg.last()->text.find("假人数量：8"), std::string::npos);
  EXPECT_TRUE(fs::exists(v / "Mir200" / "Envir" / "MapQuest_Def" / "假人系统.txt"));
  // The password goes into the deployed script but must not show up in the visible log.
  EXPECT_FALSE(win.log_view()->toPlainText().contains("Pw1"));

  // Uninstalling asks for confirmation, and the scripted answer has to be queued before the call.
  dlg.answers = {true};
  win.undeploy();
  EXPECT_EQ(dlg.last()->title, "完成");
  EXPECT_EQ(file_bytes((v / "Mir200" / "Envir" / "MapQuest_Def" / "QFunction-0.txt").string()), q0);

  // With an empty folder field the message simply ends after its label.
  win.field("target_dir")->setText("");
  win.deploy();
  EXPECT_EQ(dlg.last()->title, "错误");
  EXPECT_EQ(dlg.last()->text, "请先选择有效的版本目录！\n\n当前目录：");
}

TEST_F(FakeWin, GenerateWritesIntoTheChosenFolderOnly) {
  FakePlayerWin win(nullptr, dlg, "", "");
  win.generate();
  EXPECT_EQ(dlg.last()->kind, "error");  // no password configured
  // A second window with a password gets past the first refusal, so the count check and then the
  // folder choice can be reached. Both windows share dlg, and last() therefore shows the newest
  // dialog of either.
  FakePlayerWin ok(nullptr, dlg, "Pw1", "");
  ok.field("count")->setText("abc");
  ok.generate();
  EXPECT_EQ(dlg.last()->text, "假人数量必须是 1 到 1000 之间的整数");
  ok.field("count")->setText("5");
  dlg.next_dir = QString::fromStdString(dir_.path().string());
  ok.generate();
  EXPECT_EQ(dlg.last()->title, "完成");
  EXPECT_TRUE(fs::exists(dir_.path() / "假人系统.txt"));
  // A blank follows each class name, the last one included; all three classes are on by default.
  EXPECT_TRUE(ok.log_view()->toPlainText().contains("开放职业：战士 法师 道士 "));
}

// Saves a picture of every tab in both themes, eight files with the four tabs. It does not use the
// fixture, so it sets and clears the home folder itself.
TEST(Screens, FakePlayerTabsBothThemes) {
  TempDir home;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  // Saving a picture does not create missing folders, so the target has to exist beforehand.
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    apply_app_style();  // as the desktop does at start and on every theme switch
    test::ScriptedDialogs dlg;
    FakePlayerWin win(nullptr, dlg, "pw", "");
    win.resize(1000, 720);
    win.show();
    for (int t = 0; t < win.tabs()->count(); ++t) {
      win.tabs()->setCurrentIndex(t);
      // Lets the tab switch be laid out and painted before the window is grabbed.
      QApplication::processEvents();
      QString path = QString("%1/fakeplayers_%2_%3.png").arg(LZK_SCREEN_DIR).arg(t).arg(theme);
      ASSERT_TRUE(win.grab().save(path));
      // A rough lower bound in bytes that catches a nearly empty picture; it does not compare the
      // contents.
      EXPECT_GT(QFileInfo(path).size(), 5000);
    }
  }
  // The theme is global to the process, so it is set back for tests that run later.
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
