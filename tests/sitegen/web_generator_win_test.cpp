// The site generator's window driven with canned dialog answers, and the
// generated page opened in a real headless Chromium.
#include "desktop/sitegen/web_generator_win.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include "shell/theme.h"
#include "ui/window_util.h"
#include "sitegen/site_generate.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::names_in;
using test::TempDir;
using Picker = WebGeneratorWin::Picker;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A picture: a solid colour with a caption, so it can be found again in a
// screenshot of the page.
std::string make_picture(const fs::path& path, int w, int h, const QColor& colour, const QString& caption,
                         const char* format = "PNG") {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  QPainter p(&img);
  p.setPen(Qt::white);
  // The font is a twelfth of the height but at least 8: a height of 400 gives 33, and a height of
  // 40 would give 3 and is raised. The caption stays in the bottom fifth, so the rest keeps the
  // pure colour.
  p.setFont(ui_font(std::max(8, h / 12), true));
  p.drawText(QRect(0, h - h / 5, w, h / 5), Qt::AlignCenter, caption);
  // Painting must be finished before the image is saved, since the painter still holds it until
  // then.
  p.end();
  // The format is passed explicitly because Qt would otherwise derive it from the file's suffix,
  // which fails for a name such as "第二张.p n g". ASSERT cannot be used here, as the function
  // returns a value.
  EXPECT_TRUE(img.save(q(path.string()), format));
  return path.string();
}

// A wide banner picture: a dark sky over a sandy ground.
std::string make_banner(const fs::path& path) {
  QImage img(1920, 500, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient sky(0, 0, 0, 500);
  sky.setColorAt(0, QColor("#1B2845"));
  sky.setColorAt(0.7, QColor("#6B3E26"));
  sky.setColorAt(1, QColor("#C58940"));
  p.fillRect(img.rect(), sky);
  p.setBrush(QColor("#2B1B12"));
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygon({QPoint(0, 500), QPoint(400, 260), QPoint(800, 420), QPoint(1300, 230), QPoint(1920, 500)}));
  p.end();
  EXPECT_TRUE(img.save(q(path.string()), "JPG"));
  return path.string();
}

class WebGen : public testing::Test {
 protected:
  void SetUp() override {
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
  }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  // The caller owns the window and ends it with delete or close(). Tests keep it in a QPointer,
  // which turns null when the window is destroyed, so they can check that it is still alive.
  WebGeneratorWin* open() {
    auto* w = new WebGeneratorWin(nullptr, dlg, default_site_form("800123", {{"客户端下载", "https://dl.example.com"}}));
    w->show();
    return w;
  }
  TempDir home_, pics_, out_;
  test::ScriptedDialogs dlg;
};

TEST_F(WebGen, OpensWithTheDefaults) {
  QPointer<WebGeneratorWin> w = open();
  EXPECT_EQ(w->windowTitle(), "一键生成传奇主页 - 专业美观版");
  EXPECT_TRUE(w->template_radio(0)->isChecked());
  EXPECT_EQ(w->template_radio(2)->text(), "热血战斗版");
  EXPECT_TRUE(w->background_radio(0)->isChecked());
  EXPECT_EQ(w->background_radio(4)->text(), "🖼️ 自定义上传");
  EXPECT_EQ(w->field_text("qq"), "800123");
  EXPECT_EQ(w->field_text("download_url"), "https://dl.example.com/download.zip");
  EXPECT_EQ(w->field_text("recharge_url"), "");
  EXPECT_TRUE(w->field_text("features").startsWith("纯金币消费，无VIP无会员\n装备全靠打"));
  // The kind of widget matters here: notices take several lines and need the plain text editor,
  // while a single-line field such as wechat gets a line edit.
  EXPECT_NE(qobject_cast<QPlainTextEdit*>(w->field_widget("notice")), nullptr);
  EXPECT_NE(qobject_cast<QLineEdit*>(w->field_widget("wechat")), nullptr);
  EXPECT_EQ(w->picker_label(Picker::Screenshots)->text(), "未选择（可多选，建议3-6张）");
  // The form reads trimmed fields and the chosen radios.
  w->set_field("game_name", "  龙城  ");
  w->set_field("notice", "\n  一条公告\n\n");
  w->template_radio(1)->setChecked(true);
  w->background_radio(3)->setChecked(true);
  const SiteForm f = w->form();
  EXPECT_EQ(f.fields.at("game_name"), "龙城");
  EXPECT_EQ(f.fields.at("notice"), "一条公告");
  EXPECT_EQ(f.template_key, "blue");
  EXPECT_EQ(f.background, "mfa");
  delete w;
}

TEST_F(WebGen, PickersShowTheChoiceAndKeepItOnCancel) {
  QPointer<WebGeneratorWin> w = open();
  dlg.next_file = q((pics_.path() / "壁纸.JPG").string());
  w->choose(Picker::Wallpaper);
  EXPECT_EQ(dlg.last()->title, "选择页面背景壁纸");
  EXPECT_EQ(dlg.last()->text, "图片文件 (*.png *.jpg *.jpeg *.gif *.bmp);;所有文件 (*)");
  EXPECT_EQ(w->picker_label(Picker::Wallpaper)->text(), "壁纸.JPG");
  // An empty answer stands for a cancelled dialog. The label and the stored path must then both
  // stay as they were.
  dlg.next_file.clear();
  w->choose(Picker::Wallpaper);
  EXPECT_EQ(w->picker_label(Picker::Wallpaper)->text(), "壁纸.JPG");
  // The label shows just the file name, but the form carries the full path, which generating needs
  // to find the source.
  EXPECT_EQ(w->form().wallpaper, (pics_.path() / "壁纸.JPG").string());

  // These files do not exist, and that is fine: choosing only stores the paths and counts them for
  // the label.
  dlg.next_files = {"/p/1.png", "/p/2.png", "/p/3.png"};
  w->choose(Picker::Screenshots);
  EXPECT_EQ(dlg.last()->title, "选择游戏截图（可多选）");
  EXPECT_EQ(w->picker_label(Picker::Screenshots)->text(), "已选择 3 张截图");
  // A second choice replaces the first list instead of adding to it, so the count drops from 3 to
  // 1.
  dlg.next_files = {"/p/4.png"};
  w->choose(Picker::Screenshots);
  EXPECT_EQ(w->picker_label(Picker::Screenshots)->text(), "已选择 1 张截图");
  EXPECT_EQ(w->form().screenshots, std::vector<std::string>{"/p/4.png"});
  dlg.next_files.clear();
  w->choose(Picker::Screenshots);
  EXPECT_EQ(w->form().screenshots, std::vector<std::string>{"/p/4.png"});
  dlg.next_files = {"/p/e1.png", "/p/e2.png"};
  w->choose(Picker::Equipment);
  EXPECT_EQ(w->picker_label(Picker::Equipment)->text(), "已选择 2 张装备图");
  delete w;
}

TEST_F(WebGen, GenerateWritesThePageAndOffersThePreview) {
  QPointer<WebGeneratorWin> w = open();
  dlg.next_files = {q(make_picture(pics_.path() / "a.png", 64, 40, Qt::green, "A"))};
  w->choose(Picker::Screenshots);
  // An empty name reaches two places: the save dialog falls back to offering 传奇官网.html, while the
  // page's title is left with nothing in front of its dash.
  w->set_field("game_name", "");
  // Cancelling the save dialog writes nothing.
  w->generate();
  EXPECT_EQ(dlg.last()->title, "保存网页");
  EXPECT_EQ(dlg.last()->text, "HTML文件 (*.html);;所有文件 (*)|html");
  EXPECT_EQ(dlg.offered_name, "传奇官网.html");
  EXPECT_TRUE(names_in(out_.path()).empty());

  const fs::path page = out_.path() / "传奇官网.html";
  dlg.next_save = q(page.string());
  // One canned yes for the single question asked after a successful run; it is what makes the page
  // appear in dlg.opened.
  dlg.answers = {true};
  w->generate();
  // One yes/no question, no box that asks with only an OK button.
  EXPECT_EQ(dlg.count("info"), 0);
  ASSERT_EQ(dlg.count("ask"), 1) << dlg.last()->text;
  // The assertion on the count above guarantees a match, so the iterator can be dereferenced.
  const auto& info = *std::find_if(dlg.shown.begin(), dlg.shown.end(), [](const auto& s) { return s.kind == "ask"; });
  EXPECT_EQ(info.title, "生成成功");
  EXPECT_EQ(info.text, "专业网页已生成：\n" + page.string() + "\n\n图片已保存到 images 文件夹\n\n是否立即打开预览？");
  ASSERT_EQ(dlg.opened.size(), 1u);
  EXPECT_EQ(dlg.opened[0].toStdString(), page.string());
  EXPECT_EQ(names_in(out_.path() / "images"), std::set<std::string>{"shot_1.png"});
  EXPECT_NE(file_bytes(page.string()).find("<title> - 官方网站</title>"), std::string::npos);
  // The window stays with its form after generating.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A window closed by deleteLater() would go away only once deferred deletions are delivered.
  // They are flushed by hand above, so a pointer that is still set proves the window was not
  // scheduled for deletion.
  ASSERT_FALSE(w.isNull());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->form().screenshots.size(), 1u);
  w->close();
}

TEST_F(WebGen, NoPreviewWhenDeclinedAndFailuresKeepTheWindow) {
  QPointer<WebGeneratorWin> w = open();
  // The parent folder is never created, so the generator itself fails and the window has to pass
  // its message on as an error.
  dlg.next_save = q((out_.path() / "missing" / "site.html").string());
  w->generate();
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_EQ(dlg.last()->title, "生成失败");
  EXPECT_TRUE(dlg.last()->text.starts_with("生成网页时出错：\n")) << dlg.last()->text;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(w.isNull());
  EXPECT_TRUE(w->isVisible());

  // The same window is used again after the failure, which shows that its form still works without
  // being reopened.
  dlg.next_save = q((out_.path() / "site.html").string());
  dlg.answers = {false};
  w->generate();
  EXPECT_TRUE(dlg.opened.empty());
  EXPECT_TRUE(fs::exists(out_.path() / "site.html"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(w.isNull());
  w->close();
}

// The window in both themes, top and bottom of its form.
TEST(Screens, WebGeneratorBothThemes) {
  TempDir home;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    apply_app_style();
    // Declared before the window so that it is destroyed after it: the window works with these
    // dialogs for as long as it lives.
    test::ScriptedDialogs dlg;
    WebGeneratorWin w(nullptr, dlg, default_site_form("800123", {}));
    // The window is a local variable here. Deleting itself on close would free memory that did not
    // come from new.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    dlg.next_file = "/图片/banner.jpg";
    w.choose(Picker::Banner);
    dlg.next_files = {"/图片/1.png", "/图片/2.png", "/图片/3.png"};
    w.choose(Picker::Screenshots);
    w.resize(820, 820);
    w.show();
    // Layout and pending events must be handled before the grab; the scroll bar's maximum used
    // further down also depends on the finished layout.
    QApplication::processEvents();
    const QString top = QString("%1/webgen_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(w.grab().save(top));
    // A size floor in bytes catches an empty or nearly blank picture, which PNG would compress to
    // far less.
    EXPECT_GT(QFileInfo(top).size(), 20000);
    w.form_area()->verticalScrollBar()->setValue(w.form_area()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_TRUE(w.grab().save(QString("%1/webgen_bottom_%2.png").arg(LZK_SCREEN_DIR, theme)));
  }
  // Theme and environment belong to the whole process, so both are put back for the tests that run
  // afterwards.
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

// Debian's Chromium, or "" when it is not installed.
QString chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"}) {
    if (QFileInfo(p).isExecutable()) return p;
  }
  return {};
}

// Pixels of the image within `tol` of `c` in every channel.
int pixels_like(const QImage& img, const QColor& c, int tol = 12) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    // Reading a row as QRgb values is valid only for 32-bit images, so the caller converts first.
    // With the tolerance of 12, the colour #00C853 accepts green from 188 to 212 and blue from 71
    // to 95.
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = line[x];
      n += std::abs(qRed(p) - c.red()) <= tol && std::abs(qGreen(p) - c.green()) <= tol &&
           std::abs(qBlue(p) - c.blue()) <= tol;
    }
  }
  return n;
}

// The generated site in a real browser: every copied picture shows (one
// through a file name that needs encoding), the script runs without errors,
// and the page is saved as a PNG to look at.
TEST(Screens, GeneratedSiteInChromium) {
  const QString browser = chromium();
  if (browser.isEmpty()) GTEST_SKIP() << "chromium is not installed";
  // The browser gets a profile folder of its own, so it neither reads nor changes the settings of
  // a Chromium the user has running.
  TempDir pics, out, profile;
  SiteForm f = default_site_form("800123456", {{"客户端下载", "https://game.example.com"},
                                               {"充值入口", "https://pay.example.com"}});
  f.banner = make_banner(pics.path() / "banner.jpg");
  f.logo = make_picture(pics.path() / "logo.png", 200, 200, QColor("#7F1D1D"), "岚舟");
  // The fill colours are searched for in the screenshot later. The second file's extension has
  // blanks, so it is copied as "shot_2.p n g" and shows only if the page encodes that name.
  f.screenshots = {make_picture(pics.path() / "城.png", 640, 400, QColor("#00C853"), "比奇城"),
                   make_picture(pics.path() / "第二张.p n g", 640, 400, QColor("#2962FF"), "沙巴克", "PNG"),
                   make_picture(pics.path() / "3.png", 640, 400, QColor("#6D4C41"), "盟重")};
  // Steps of 55 give hues from 0 to 275, inside the range below 360 that QColor accepts, so the
  // six pictures differ clearly.
  for (int i = 0; i < 6; ++i) {
    f.equipment.push_back(make_picture(pics.path() / ("e" + std::to_string(i) + ".png"), 96, 96,
                                       QColor::fromHsv(i * 55, 200, 230), QString::number(i + 1)));
  }
  const fs::path page = out.path() / default_page_name(f.fields.at("game_name"));
  const SiteOutcome r = generate_site(f, page);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.pictures.screenshots[1], "images/shot_2.p n g");

  QDir().mkpath(LZK_SCREEN_DIR);
  const QString png = QString("%1/site_gold.png").arg(LZK_SCREEN_DIR);
  // A screenshot left by an earlier run must go first, or it would pass for this one if the
  // browser wrote nothing.
  QFile::remove(png);
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  // Logging to stderr brings the page's console messages into the output, which is where an
  // uncaught script error is looked for. The page's address is fully encoded because its file name
  // is Chinese.
  p.start(browser, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--enable-logging=stderr",
                    "--v=0", "--user-data-dir=" + q(profile.path().string()), "--window-size=1280,4200",
                    "--screenshot=" + png, QUrl::fromLocalFile(q(page.string())).toString(QUrl::FullyEncoded)});
  // Waits up to three minutes. If the assertion ends the test early, the QProcess destructor kills
  // the browser.
  ASSERT_TRUE(p.waitForFinished(180000)) << "chromium did not finish";
  const QString log = QString::fromUtf8(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 0) << log.toStdString();
  EXPECT_FALSE(log.contains("Uncaught")) << log.toStdString();
  QImage shot(png);
  ASSERT_FALSE(shot.isNull()) << log.toStdString();
  EXPECT_EQ(shot.size(), QSize(1280, 4200));
  shot = shot.convertToFormat(QImage::Format_RGB32);
  // The screenshots are at least 350 × 220 on the page; the one with the
  // awkward name shows as well as the others.
  EXPECT_GT(pixels_like(shot, QColor("#00C853")), 40000);
  // 350 × 220 is 77000 pixels, and about 61600 remain without the caption's fifth. The limit of
  // 40000 leaves room for rounded corners and overlays.
  EXPECT_GT(pixels_like(shot, QColor("#2962FF")), 40000);
  EXPECT_GT(pixels_like(shot, QColor("#7F1D1D")), 5000);  // the round logo
  // Near the bottom: the dark page background, not white.
  const QColor low = shot.pixelColor(20, 4150);
  // Lightness runs from 0 to 255 and white is 255, so a page that ended early or lost its
  // background would fail here.
  EXPECT_LT(low.lightness(), 60) << low.name().toStdString();
}

}  // namespace
}  // namespace lzk
