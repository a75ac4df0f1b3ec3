#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "app/help_manual.h"
#include "app/theme.h"
#include "app/ui_text.h"
#include "app/widgets/help_win.h"
#include "app/widgets/hover_button.h"
#include "app/widgets/window_util.h"

namespace lzk {
namespace {

TEST(HoverButtonTest, HoverAndPressFeedback) {
  HoverButtonOptions o;
  o.bg = "#2563EB";
  HoverButton b("测试", nullptr, o);
  EXPECT_EQ(b.current_colour(), "#2563EB");
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&b, &enter);
  EXPECT_EQ(b.current_colour(), "#3E7CFF");
  QTest::mousePress(&b, Qt::LeftButton);
  EXPECT_EQ(b.current_colour(), "#0745CD");
  QTest::mouseRelease(&b, Qt::LeftButton);
  EXPECT_EQ(b.current_colour(), "#3E7CFF");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&b, &leave);
  EXPECT_EQ(b.current_colour(), "#2563EB");

  HoverButtonOptions named;
  named.bg = "white";
  HoverButton w("白", nullptr, named);
  QTest::mousePress(&w, Qt::LeftButton);
  EXPECT_EQ(w.current_colour(), "white");
  // Default background is the accent of the theme in effect.
  apply_theme("dark");
  HoverButton d("默认");
  EXPECT_EQ(d.base_colour(), "#3B82F6");
  EXPECT_EQ(d.hover_colour(), "#549BFF");
  apply_theme("light");
}

TEST(CenterWin, CentresAndClampsAtZero) {
  EXPECT_EQ(centred_rect(QRect(0, 0, 1920, 1080), 1280, 800), QRect(320, 140, 1280, 800));
  EXPECT_EQ(centred_rect(QRect(0, 0, 1919, 1080), 1280, 801), QRect(319, 139, 1280, 801));
  EXPECT_EQ(centred_rect(QRect(0, 0, 800, 600), 1280, 800), QRect(0, 0, 1280, 800));
  QWidget w;
  center_win(&w, 640, 480);
  EXPECT_EQ(w.size(), QSize(640, 480));
  EXPECT_TRUE(w.isVisible());
}

TEST(HelpWinTest, ManualUnlessOverridden) {
  UITextManager::instance().set_custom({});
  HelpWin w(nullptr);
  EXPECT_EQ(w.windowTitle(), "使用说明 · 岚舟百宝箱");
  EXPECT_EQ(w.body()->toPlainText(), QString::fromUtf8(HELP_MANUAL));
  EXPECT_TRUE(w.body()->toPlainText().contains("MonItems"));
  EXPECT_TRUE(w.body()->isReadOnly());
  EXPECT_EQ(w.size(), QSize(780, 660));
  UITextManager::instance().set_custom({{"help_content", "  \n "}});
  EXPECT_EQ(help_text(), QString::fromUtf8(HELP_MANUAL));  // blank counts as empty
  UITextManager::instance().set_custom({{"help_content", "自定义说明"}});
  HelpWin custom(nullptr);
  EXPECT_EQ(custom.body()->toPlainText(), "自定义说明");
  UITextManager::instance().set_custom({});
}

}  // namespace
}  // namespace lzk
