// The main window opens the site generator, the script catalogue and the
// merge tool from its toolbar, with what the deployment configures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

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
    ASSERT_NE(b, nullptr) << text.toStdString();
    ASSERT_TRUE(b->isEnabled()) << text.toStdString();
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
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(wb.findChild<QDialog*>(), nullptr);
  // The launchers return the windows they open, for the version tools.
  MergeZoneProWin* again = wb.open_merge_zone();
  ASSERT_NE(again, nullptr);
  again->close();
}

}  // namespace
}  // namespace lzk
