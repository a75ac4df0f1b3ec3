/*
 * Builds real Qt widgets and checks them through their public getters: button colours, window
 * placement, help text, raw text keys and the language of Qt's own dialogs. Input is simulated by
 * handing events straight to a widget, so the result can be read on the next line. Theme colours
 * and custom texts are process-wide, so tests set them before building a widget and put them back
 * afterwards. Qt requires a QApplication to exist before a widget is constructed.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QEnterEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <string>
#include <vector>

#include "ui/help_manual.h"
#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/help_win.h"
#include "ui/hover_button.h"
#include "ui/translation.h"
#include "ui/window_util.h"
#include "support/raw_text_keys.h"

namespace lzk {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The background shown at rest, under the pointer, pressed, released and left.
std::vector<std::string> walk(HoverButton& b) {
  std::vector<std::string> seen{b.current_colour().toStdString()};
  // A made-up enter event stands in for the real pointer, so the result does not depend on where
  // the cursor is.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&b, &enter);
  seen.push_back(b.current_colour().toStdString());
  QTest::mousePress(&b, Qt::LeftButton);
  seen.push_back(b.current_colour().toStdString());
  QTest::mouseRelease(&b, Qt::LeftButton);
  seen.push_back(b.current_colour().toStdString());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&b, &leave);
  seen.push_back(b.current_colour().toStdString());
  return seen;
}

TEST(HoverButtonTest, HoverAndPressFeedback) {
  struct Case {
    const char* what;
    std::string bg, hover_bg;  // as given to the button
    std::string hover;         // expected under the pointer
    std::string pressed;       // expected while pressed
  };
  const std::string blue = "#2563EB";
  // An empty hover_bg asks the button to derive the hover colour with lighten(). The pressed
  // colour comes from bg even when a hover colour is given: the second row expects darken(blue),
  // not a darker #1D4ED8.
  const Case cases[] = {
      {"hover worked out from the background", blue, "", lighten(blue), darken(blue)},
      {"hover given", blue, "#1D4ED8", "#1D4ED8", darken(blue)},
      {"lower-case hex", "#abcdef", "", lighten("#abcdef"), darken("#abcdef")},
      {"named colour: no arithmetic, no change", "white", "", "white", "white"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoverButtonOptions o;
    o.bg = q(c.bg);
    o.hover_bg = q(c.hover_bg);
    HoverButton b("测试", nullptr, o);
    // Hover is expected twice because releasing the mouse leaves the pointer over the button; only
    // the leave event brings back the resting colour.
    EXPECT_EQ(walk(b), (std::vector<std::string>{c.bg, c.hover, c.pressed, c.hover, c.bg}));
  }
  // Hex colours give feedback the eye can see: lighter under the pointer, darker pressed.
  HoverButtonOptions o;
  o.bg = q(blue);
  HoverButton b("测试", nullptr, o);
  // The table takes its expected values from lighten() and darken() themselves, so it would still
  // pass if both returned their input. Comparing lightness catches that.
  EXPECT_GT(QColor(b.hover_colour()).lightness(), QColor(b.base_colour()).lightness());
  EXPECT_LT(QColor(b.pressed_colour()).lightness(), QColor(b.base_colour()).lightness());
  // Only the left button presses.
  QTest::mousePress(&b, Qt::RightButton);
  // This button never got an enter event, so an ignored right press must leave it at its resting
  // colour.
  EXPECT_EQ(b.current_colour().toStdString(), blue);
}

TEST(HoverButtonTest, DefaultColoursFollowTheThemeInEffect) {
  std::string accent[2];
  int i = 0;
  for (const char* theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    // The theme has to be applied before the button is built, and C_ACCENT is read while that
    // theme is still in effect.
    apply_theme(theme);
    HoverButton d("默认");
    EXPECT_EQ(d.base_colour().toStdString(), C_ACCENT);
    EXPECT_EQ(d.hover_colour().toStdString(), lighten(C_ACCENT));
    EXPECT_EQ(d.pressed_colour().toStdString(), darken(C_ACCENT));
    accent[i++] = d.base_colour().toStdString();
  }
  // If both themes shared one accent, the loop could not tell a button that follows the theme from
  // one with a fixed colour.
  EXPECT_NE(accent[0], accent[1]);
  apply_theme("light");
}

TEST(CenterWin, CentresAndClampsAtZero) {
  // Half the spare space goes on each side: (1920-1280)/2 = 320 and (1080-800)/2 = 140.
  EXPECT_EQ(centred_rect(QRect(0, 0, 1920, 1080), 1280, 800), QRect(320, 140, 1280, 800));
  // Odd spare space rounds down: 639/2 gives 319 and 279/2 gives 139.
  EXPECT_EQ(centred_rect(QRect(0, 0, 1919, 1080), 1280, 801), QRect(319, 139, 1280, 801));
  // The window is larger than the area, so plain centring would give -240 and -100. Both clamp to
  // 0, which keeps the top left corner on screen, and the size is not reduced.
  EXPECT_EQ(centred_rect(QRect(0, 0, 800, 600), 1280, 800), QRect(0, 0, 1280, 800));
  QWidget w;
  center_win(&w, 640, 480);
  EXPECT_EQ(w.size(), QSize(640, 480));
  EXPECT_TRUE(w.isVisible());
}

TEST(HelpWinTest, ManualUnlessOverridden) {
  // Clears overrides that would otherwise replace the built-in manual.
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

TEST(HelpWinTest, ShowsNoTextKeyInPlaceOfItsText) {
  UITextManager::instance().set_custom({});
  HelpWin w(nullptr);
  // Joining the keys found and comparing with an empty string makes a failure print the offending
  // keys.
  EXPECT_EQ(test::raw_text_keys(&w).join("\n").toStdString(), "");
}

// The check above can fail: a key the catalogue lacks is shown as itself.
TEST(RawTextKeys, FindsAKeyShownAsItself) {
  QWidget w;
  w.setWindowTitle("主窗口");
  auto* l = new QLabel(QString::fromStdString("📂 " + T("btn_open_dri")), &w);
  // Text with a dot, a slash or mixed case must not be reported as a key; the exact comparison
  // below allows one finding only.
  new QLabel("MonItems · settings.json · 1/100", &w);
  EXPECT_EQ(l->text().toStdString(), "📂 btn_open_dri");
  EXPECT_EQ(test::raw_text_keys(&w).join("\n").toStdString(), "btn_open_dri in \"📂 btn_open_dri\"");
}

// White is kept where it reads and replaced by a shade that does where it
// does not, at rest and under the pointer.
TEST(HoverButtonTest, TextReadsOnEveryBackgroundItShows) {
  struct Case {
    const char* bg;
    const char* hover;
    bool white_kept;  // at rest
  };
  const Case cases[] = {{"#7C3AED", "#6D28D9", true},  {"#FCD34D", "#3B82F6", false}, {"#06B6D4", "#22D3EE", false},
                        {"#10B981", "#059669", false}, {"#DC2626", "#B91C1C", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bg);
    HoverButtonOptions o;
    o.bg = c.bg;
    o.hover_bg = c.hover;
    HoverButton b("按字符调", nullptr, o);
    EXPECT_EQ(b.text_colour() == "#FFFFFF", c.white_kept) << b.text_colour().toStdString();
    // The first pass measures the resting colours, then the enter event at its end puts the button
    // into hover for the second. The text colour is read afresh in both, so it may change with the
    // background.
    for (int state = 0; state < 2; ++state) {
      EXPECT_GE(contrast_ratio(b.text_colour().toStdString(), b.current_colour().toStdString()), 4.5)
          << b.text_colour().toStdString() << " on " << b.current_colour().toStdString();
      QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QApplication::sendEvent(&b, &enter);
    }
    // What the style sheet paints is that colour.
    EXPECT_TRUE(b.styleSheet().contains("color: " + b.text_colour() + ";")) << b.styleSheet().toStdString();
  }
}

// With Qt's Chinese translation installed, its standard buttons and the file
// chooser speak Chinese like the rest of the program.
TEST(QtTexts, StandardButtonsAndChooserSpeakChinese) {
  const QString qm = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_zh_CN.qm");
  if (!QFileInfo::exists(qm)) GTEST_SKIP() << "no Chinese Qt translation at " << qm.toStdString();
  // Must run before the dialogs below are built, since they pick up their texts from the
  // translators installed by then.
  EXPECT_EQ(install_qt_chinese(), qm);
  EXPECT_EQ(install_qt_chinese(), qm);  // once is enough; a second call changes nothing
  QMessageBox box(QMessageBox::Question, "确认", "继续？", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "确定");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "取消");
  QFileDialog chooser(nullptr, "选择爆率文件");
  // A native dialog has no Qt child widgets to search, so findChild() would return null for the
  // label.
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  auto* look_in = chooser.findChild<QLabel*>("lookInLabel");
  ASSERT_TRUE(look_in);
  EXPECT_NE(look_in->text(), "Look in:");
  // One character in the CJK ideograph range is enough, so the test does not depend on the exact
  // wording of Qt's translation.
  EXPECT_TRUE(look_in->text().contains(QRegularExpression("[\\x{4E00}-\\x{9FFF}]"))) << look_in->text().toStdString();
}

}  // namespace
}  // namespace lzk
