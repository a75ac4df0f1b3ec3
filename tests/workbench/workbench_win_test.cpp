/*
 * Drives the Workbench window through its widgets, menu actions and methods, and checks what an
 * operator would see: texts, list and table rows, the status line, dialogs and the bytes on disk.
 * Questions and choosers go to a ScriptedDialogs object, which gives the replies a test has set
 * and records what was shown. Most tests load the same folder of four drop files under a home
 * folder of their own. The theme, LANZHOU_HOME and the UITextManager texts belong to the whole
 * process, so a test that changes them has to put them back. A theme switch or text reload
 * rebuilds the buttons, so tests fetch them again and let pending events run first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <algorithm>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QDir>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include "shell/settings.h"
#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "core/test_util.h"
#include "core/monitems_fixture.h"
#include "workbench/scripted_dialogs.h"
#include "support/raw_text_keys.h"
#include "base/json_io.h"
#include "desktop/workbench/factor_spin_box.h"
#include "desktop/workbench/workbench.h"
#include "desktop/workbench/workbench_models.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::TempDir;

QString cell(Workbench& wb, int row, int col) {
  return wb.table_model()->index(row, col).data().toString();
}

// Reads the rows of the list's model, so the result is what the file filter leaves, with the drop
// count and any "● " mark for unsaved changes as part of the text.
QStringList list_rows(Workbench& wb) {
  QStringList out;
  for (int r = 0; r < wb.file_model()->rowCount(); ++r) out << wb.file_model()->index(r).data().toString();
  return out;
}

// The windows are locals of the test bodies while dlg is a member, so dlg outlives each Workbench
// that was built on it.
class WindowTest : public testing::Test {
 protected:
  // A home of its own keeps a saved theme, last_dir or deploy.json from reaching the next test.
  // The theme is set here as well because it is process-wide and an earlier test may have stopped
  // while the dark one was active.
  void SetUp() override {
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
    test::make_monitems(dir_);
  }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  QString dir() const { return QString::fromStdString(dir_.path().string()); }
  TempDir home_, dir_;
  test::ScriptedDialogs dlg;
};

TEST_F(WindowTest, StartsEmptyWithTheDefaultTexts) {
  Workbench wb(dlg);
  EXPECT_EQ(wb.status_label()->text(), "就绪");
  // Before a folder is loaded the label has one number; after a load it reads "shown / loaded", as
  // in "共 4 / 4 个爆率文件".
  EXPECT_EQ(wb.count_label()->text(), "共 0 个爆率文件");
  EXPECT_EQ(wb.card("files")->text(), "0");
  EXPECT_TRUE(wb.tip_label()->text().startsWith("欢迎使用传奇控制台！"));
  EXPECT_EQ(wb.mult_spin()->text(), "2");
  EXPECT_EQ(wb.mult_text(), "2");
  EXPECT_GE(wb.width(), 1100);
}

// What the operator can see change after a click.
struct Observed {
  // The number of dialogs recorded so far. It grows even when the same message is shown twice, so
  // a button that repeats an earlier text still counts as answering.
  size_t messages = 0;
  QString status;
  int open_dialogs = 0;
  std::string theme;
  // Compares all four fields, so a change in any one of them makes two observations differ.
  bool operator==(const Observed&) const = default;
};

// Counts visible dialogs only: a closed one can remain a child of the window until its deferred
// deletion runs, and would otherwise still count as open.
Observed observe(const Workbench& wb, const test::ScriptedDialogs& dlg) {
  Observed o{dlg.shown.size(), wb.status_label()->text(), 0, get_theme()};
  for (const auto* d : wb.findChildren<QDialog*>()) o.open_dialogs += d->isVisible();
  return o;
}

// Qt leaves DeferredDelete events pending when processEvents() is called outside a running event
// loop, so they are sent explicitly. The null receiver means all objects that have one waiting.
// Without the second call, closed dialogs and replaced widgets would still turn up in
// findChildren().
void settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Searches below the central widget, so buttons inside dialogs are not included. The pointers are
// good only until the next rebuild of the window.
std::vector<HoverButton*> window_buttons(const Workbench& wb) {
  auto list = wb.centralWidget()->findChildren<HoverButton*>();
  return {list.begin(), list.end()};
}

// Every button of the main window, clicked where the operator would click it:
// an enabled one answers (a message, a dialog, a new status or theme), a
// disabled one says it comes later.
TEST_F(WindowTest, EveryEnabledButtonDoesSomethingAndTheOthersSayWhy) {
  const std::string later = "此功能将在后续版本提供";
  Workbench wb(dlg);
  wb.show();
  wb.load_dir(dir());
  settle();
  ASSERT_FALSE(wb.toolbar_buttons().empty());
  // The loop goes by position, not by pointer: clicking the theme button replaces the button
  // objects, so each round fetches the list again and relies on the same number of buttons in the
  // same order.
  const size_t count = window_buttons(wb).size();
  int clicked = 0;
  for (size_t i = 0; i < count; ++i) {
    auto buttons = window_buttons(wb);
    ASSERT_EQ(buttons.size(), count) << "the theme button rebuilt a different window";
    HoverButton* b = buttons[i];
    SCOPED_TRACE(b->text().toStdString());
    if (!b->isEnabled()) {
      EXPECT_EQ(b->toolTip().toStdString(), later);
      continue;
    }
    EXPECT_NE(b->toolTip().toStdString(), later);
    // Reachable: scrolled into the toolbar's view, or inside the window.
    QWidget* frame = &wb;
    if (wb.toolbar_area()->isAncestorOf(b)) {
      // A toolbar button may be scrolled out of sight, where a click would not reach what the
      // operator sees. It is brought into view first and then measured against the viewport
      // instead of the whole window.
      wb.toolbar_area()->ensureWidgetVisible(b, 0, 0);
      frame = wb.toolbar_area()->viewport();
    }
    settle();
    ASSERT_TRUE(b->isVisible());
    EXPECT_TRUE(frame->rect().contains(QRect(b->mapTo(frame, QPoint(0, 0)), b->size())));
    // Taken after the scrolling has settled, so that only the click itself can account for a
    // difference.
    const Observed before = observe(wb, dlg);
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
    EXPECT_NE(observe(wb, dlg), before) << "a click changed nothing";
    ++clicked;
    // Dialogs opened by this click are closed and deleted before the next round, so they neither
    // cover the next button nor add to its count of open dialogs.
    for (auto* d : wb.findChildren<QDialog*>()) d->close();
    settle();
  }
  EXPECT_GT(clicked, 0);
  apply_theme("light");
}

TEST_F(WindowTest, HoveringShowsTheHoverColourAndLeavingRestoresIt) {
  Workbench wb(dlg);
  // The first pass checks the light theme and the second the dark one. The toggle at the end of
  // each pass also means that the test finishes in light again.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(get_theme());
    for (HoverButton* b : window_buttons(wb)) {
      if (!b->isEnabled()) continue;
      SCOPED_TRACE(b->text().toStdString());
      EXPECT_TRUE(QColor(b->hover_colour()).isValid());
      // Compared as QColor, so two spellings of the same colour, such as different letter case, do
      // not pass for a visible difference.
      EXPECT_NE(QColor(b->hover_colour()), QColor(b->base_colour())) << "no visible hover: " << b->base_colour().toStdString();
      EXPECT_EQ(b->current_colour().toStdString(), b->base_colour().toStdString());
      // The enter and leave events are made by hand and sent straight to the button, so the result
      // does not depend on where the real mouse pointer is or on the window being shown.
      QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QApplication::sendEvent(b, &enter);
      EXPECT_EQ(b->current_colour().toStdString(), b->hover_colour().toStdString());
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(b, &leave);
      EXPECT_EQ(b->current_colour().toStdString(), b->base_colour().toStdString());
    }
    wb.toggle_theme();  // the rebuilt buttons of the other theme
    settle();
  }
}

// Every text of the window comes from the catalogue (a key it lacks would show
// as the key itself), and an operator's override reaches the window.
TEST_F(WindowTest, TextsComeFromTheCatalogue) {
  // The text manager is one shared object, so overrides are cleared before the test and again at
  // its end. The checks between are all EXPECT, which carry on after a failure, so the final
  // clearing is still reached.
  UITextManager::instance().set_custom({});
  Workbench wb(dlg);
  wb.load_dir(dir());
  // Joining the keys and comparing with an empty string makes a failure print the keys themselves,
  // not just their number.
  EXPECT_EQ(test::raw_text_keys(&wb).join("\n").toStdString(), "");
  UITextManager::instance().set_custom({{"btn_open_dir", "打开服务端目录"}, {"search_item", "找物品："}});
  wb.reload_ui();
  settle();
  bool button = false, label = false;
  // The end of the text is compared because a toolbar label may have a picture in front of its
  // name.
  for (auto* b : wb.toolbar_buttons()) button = button || b->text().endsWith("打开服务端目录");
  for (auto* l : wb.centralWidget()->findChildren<QLabel*>()) label = label || l->text() == "找物品：";
  EXPECT_TRUE(button);
  EXPECT_TRUE(label);
  EXPECT_EQ(wb.state().files().size(), 4u);  // the folder is still there
  UITextManager::instance().set_custom({});
}

// A store that answers only when the test lets it: the window does not wait
// for it, and takes its texts when they come.
class HeldTextStore : public TextStore {
 public:
  // Blocks the calling thread until open() has been called, then gives the same single override
  // whatever name is asked for. The flag is tested by the wait itself, so a read that starts after
  // open() returns at once.
  std::optional<Json> read(const std::string&) override {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return open_; });
    return Json({{"btn_open_dir", "打开服务端目录"}});
  }
  void write(const std::string&, const Json&) override {}
  void open() {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under the same mutex that the waiting read holds while it tests the flag; otherwise the
    // notification could fall between that test and the sleep and be lost.
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST_F(WindowTest, TextsThatArriveLateRebuildTheWindowAndKeepTheFolder) {
  UITextManager& texts = UITextManager::instance();
  texts.set_custom({});
  auto has_custom_button = [](const Workbench& wb) {
    for (auto* b : wb.toolbar_buttons()) {
      if (b->text().endsWith("打开服务端目录")) return true;
    }
    return false;
  };
  auto has_custom_menu = [](Workbench& wb) {
    for (QAction* menu : wb.menuBar()->actions()) {
      for (QAction* a : menu->menu()->actions()) {
        if (a->text().startsWith("打开服务端目录")) return true;
      }
    }
    return false;
  };
  {
    auto store = std::make_shared<HeldTextStore>();
    texts.bind(store);
    // reload() has to run on its own thread because the store's read() blocks until the test opens
    // it. From here to the join the checks must stay EXPECT: an ASSERT would return early and
    // destroy a thread that is still joinable, which ends the whole program.
    std::thread reader([&] { texts.reload(); });
    EXPECT_FALSE(texts.wait_loaded(std::chrono::milliseconds(50)));
    Workbench wb(dlg);
    wb.load_dir(dir());
    // Row 1 is chosen because row 0 is what a fresh load selects; only another row can show that
    // the selection came through the rebuild.
    wb.file_list()->setCurrentIndex(wb.file_model()->index(1));
    EXPECT_FALSE(has_custom_button(wb));
    store->open();
    reader.join();
    EXPECT_TRUE(texts.wait_loaded(std::chrono::milliseconds(0)));
    // The texts are loaded once the reader is joined, but the window takes them up while its
    // events are processed. The loop polls up to 200 times with 10 ms between, so it gives up
    // after about two seconds.
    for (int i = 0; i < 200 && !has_custom_button(wb); ++i) {
      settle();
      QTest::qWait(10);
    }
    EXPECT_TRUE(has_custom_button(wb));
    EXPECT_TRUE(has_custom_menu(wb));
    EXPECT_EQ(wb.state().files().size(), 4u);
    EXPECT_EQ(wb.file_list()->currentIndex().row(), 1);
    EXPECT_EQ(wb.status_label()->text(), "已读取远程存储中的界面文字");
  }
  // A window closed before the texts come is not called.
  texts.set_custom({});
  {
    auto store = std::make_shared<HeldTextStore>();
    texts.bind(store);
    std::thread reader([&] { texts.reload(); });
    { Workbench gone(dlg); }
    settle();
    store->open();
    reader.join();
    settle();
    EXPECT_EQ(texts.get("btn_open_dir"), "打开服务端目录");
  }
  // The manager outlives this test, so it must let go of the held store as well as the texts that
  // came from it.
  texts.bind(nullptr);
  texts.set_custom({});
}

TEST_F(WindowTest, OpenFolderFillsListTableAndDashboard) {
  Workbench wb(dlg);
  // The scripted chooser returns this folder. The chooser call is itself recorded, which is why
  // its title is the first entry in shown.
  dlg.next_dir = dir();
  wb.open_dir();
  EXPECT_EQ(dlg.shown.front().title, "选择服务端 MonItems 目录（Mir200\\Envir\\MonItems）");
  // Names appear without their extension, and a file with no drops is still listed. The
  // dashboard's 7 drops are the sum of these counts: 3 + 3 + 0 + 1.
  EXPECT_EQ(list_rows(wb), QStringList({"a祖玛教主  (3)", "b  (3)", "c  (0)", "白野猪  (1)"}));
  EXPECT_EQ(wb.count_label()->text(), "共 4 / 4 个爆率文件");
  EXPECT_EQ(wb.card("files")->text(), "4");
  EXPECT_EQ(wb.card("drops")->text(), "7");
  EXPECT_EQ(wb.card("versions")->text(), "0");
  EXPECT_TRUE(wb.tip_label()->text().contains("发现 1 处重复掉落"));
  EXPECT_EQ(wb.status_label()->text(), "已载入 4 个爆率文件");
  ASSERT_EQ(wb.table_model()->rowCount(), 3);
  EXPECT_EQ(cell(wb, 0, 0), "a祖玛教主");
  EXPECT_EQ(cell(wb, 0, 1), "金币");
  EXPECT_EQ(cell(wb, 0, 2), "1.0000%");
  EXPECT_EQ(cell(wb, 0, 3), "1/100");
  EXPECT_EQ(cell(wb, 0, 4), "2");
  EXPECT_EQ(cell(wb, 0, 5), "中");
  EXPECT_EQ(cell(wb, 2, 5), "低");  // 1/1000 is exactly 0.1%
  EXPECT_EQ(cell(wb, 1, 4), "1");
  EXPECT_EQ(wb.table_model()->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), "原始行");
  EXPECT_EQ(wb.table()->header()->sectionSize(0), 110);
  EXPECT_EQ(wb.file_list()->currentIndex().row(), 0);

  // Selecting another file shows it; the den-0 line reads "--", "1/0", "特殊".
  wb.file_list()->setCurrentIndex(wb.file_model()->index(1));
  EXPECT_EQ(cell(wb, 0, 2), "--");
  EXPECT_EQ(cell(wb, 0, 3), "1/0");
  EXPECT_EQ(cell(wb, 0, 5), "特殊");
  EXPECT_EQ(wb.status_label()->text(), "当前：b  ·  掉落 3 条  ·  显示 3 条");
}

TEST_F(WindowTest, FiltersRefilterAtOnce) {
  Workbench wb(dlg);
  wb.load_dir(dir());
  // No events are processed between setting the text and reading the rows, so the refilter must
  // happen within setText() itself.
  wb.file_filter()->setText("白");
  EXPECT_EQ(list_rows(wb), QStringList({"白野猪  (1)"}));
  EXPECT_EQ(wb.count_label()->text(), "共 1 / 4 个爆率文件");
  wb.file_filter()->clear();
  // The item filter matches section names too, case-insensitively.
  wb.item_filter()->setText("boss掉落");
  EXPECT_EQ(wb.table_model()->rowCount(), 2);
  EXPECT_EQ(wb.status_label()->text(), "当前：a祖玛教主  ·  掉落 3 条  ·  显示 2 条");
  wb.item_filter()->setText("屠龙");
  ASSERT_EQ(wb.table_model()->rowCount(), 1);
  EXPECT_EQ(cell(wb, 0, 1), "屠龙");
  EXPECT_EQ(wb._visible_drops().size(), 1u);
}

TEST_F(WindowTest, ActiveFilterDuringLoadShowsFirstLoadedFile) {
  Workbench wb(dlg);
  wb.file_filter()->setText("白");
  wb.load_dir(dir());
  EXPECT_EQ(list_rows(wb), QStringList({"白野猪  (1)"}));
  // The current file is one of the loaded files, not a row of the filtered list, so it can be a
  // file that the list is hiding at the moment.
  EXPECT_EQ(wb.state().current_file()->name(), "a祖玛教主");
}

TEST_F(WindowTest, SaveAllWritesGbkCrlfAndBackups) {
  Workbench wb(dlg);
  wb.load_dir(dir());
  // Nothing changed yet: nothing is written.
  wb.save_all();
  EXPECT_EQ(wb.status_label()->text(), "没有需要保存的修改");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("b.db.bak")));
  // Two files changed: only those two are written, each after its backup.
  DropFile& b = wb.state().edit_file(1);
  // The index counts all lines of the file, including those that are not drops: in b.db the second
  // line is plain text, so index 3 is the fourth line, 1/5, which becomes 1/6.
  b.lines[3].set_odds(1, 6);
  wb.mark_changed(&b);
  DropFile& pig = wb.state().edit_file(3);
  pig.lines[0].set_odds(1, 11);
  wb.mark_changed(&pig);
  // Read before saving, to compare the bytes of an unchanged file with what is on disk afterwards.
  const std::string a_before = file_bytes(dir_.file("a祖玛教主.txt"));
  wb.save_all();
  ASSERT_EQ(dlg.last()->kind, "info");
  EXPECT_EQ(dlg.last()->title, "完成");
  EXPECT_EQ(dlg.last()->text, "已保存 2 个文件，每个原文件均已备份为 .bak");
  EXPECT_EQ(wb.status_label()->text(), "已全部保存 2 个文件（均已备份 .bak）");
  for (const char* n : {"b.db", "白野猪.TXT"}) EXPECT_TRUE(std::filesystem::exists(dir_.file(std::string(n) + ".bak"))) << n;
  for (const char* n : {"a祖玛教主.txt", "c.ini"}) EXPECT_FALSE(std::filesystem::exists(dir_.file(std::string(n) + ".bak"))) << n;
  EXPECT_EQ(file_bytes(dir_.file("a祖玛教主.txt")), a_before);
  // UTF-8 in, GBK with CRLF out; the emoji becomes "?".
  EXPECT_EQ(file_bytes(dir_.file("b.db")),
            "1/0 \xCC\xFA\xBD\xA3\r\n\xC2\xD2\xC2\xEB\xD0\xD0\r\n2/1 \xCC\xAB\xD1\xF4\xCB\xAE 3\r\n1/6 \xCD\xC0\xC1\xFA?\r\n");
  EXPECT_EQ(file_bytes(dir_.file("b.db.bak")), "1/0 铁剑\n乱码行\n2/1 太阳水 3\n1/5 屠龙😀\n");
  // This file had no line break at its end when it was loaded; the saved one ends in CRLF.
  EXPECT_EQ(file_bytes(dir_.file("白野猪.TXT")), "1/11 \xC8\xE2\r\n");
}

TEST_F(WindowTest, WriteFailureIsReportedWithCount) {
  Workbench wb(dlg);
  wb.load_dir(dir());
  // Every file has an unsaved change.
  for (size_t i = 0; i < wb.state().files().size(); ++i) {
    // add_drop() works on the current file, so each file is selected in turn. After the loop the
    // last one is current, which is why row 2 is chosen explicitly before save_current() below.
    wb.state().select(i);
    ASSERT_TRUE(wb.state().add_drop("测试物品", "99", "1").ok);
  }
  // The third file turns into a folder on disk: renaming over it fails.
  std::filesystem::remove(dir_.file("c.ini"));
  std::filesystem::create_directory(dir_.file("c.ini"));
  // Changed on disk since the load: asked first; no writes the first time.
  wb.save_all();
  ASSERT_EQ(dlg.last()->kind, "ask");
  EXPECT_NE(dlg.last()->text.find(dir_.file("c.ini")), std::string::npos) << dlg.last()->text;
  EXPECT_FALSE(std::filesystem::exists(dir_.file("b.db.bak")));
  dlg.answers = {true};
  wb.save_all();
  ASSERT_EQ(dlg.last()->kind, "error");
  EXPECT_EQ(dlg.last()->title, "错误");
  EXPECT_NE(dlg.last()->text.find(dir_.file("c.ini")), std::string::npos) << dlg.last()->text;
  // Files are written in list order: a祖玛教主.txt and b.db succeed, c.ini fails as the third, and the
  // run stops there. Hence the count of 2 and the untouched 白野猪.TXT.
  EXPECT_NE(dlg.last()->text.find("此前已写入 2 个文件"), std::string::npos) << dlg.last()->text;
  EXPECT_NE(dlg.last()->text.find("原因："), std::string::npos);
  // The file after the failure is not written.
  EXPECT_EQ(file_bytes(dir_.file("白野猪.TXT")), "1/10 \xC8\xE2");
  EXPECT_TRUE(std::filesystem::exists(dir_.file("b.db.bak")));
  // Saving the current file into the same trouble also says so.
  wb.file_list()->setCurrentIndex(wb.file_model()->index(2));
  dlg.answers = {true};
  wb.save_current();
  EXPECT_EQ(dlg.last()->kind, "error");
}

TEST_F(WindowTest, UnsavedChangesAreNotLostSilently) {
  Workbench wb(dlg);
  wb.load_dir(dir());
  DropFile& f = wb.state().edit_file(0);
  f.lines[2].set_odds(1, 7);
  wb.mark_changed(&f);
  EXPECT_EQ(list_rows(wb).first(), "● a祖玛教主  (3)");

  // Cancel: nothing happens.
  TempDir other;
  test::write_bytes(other.file("x.txt"), "1/2 y\n");
  dlg.next_dir = QString::fromStdString(other.path().string());
  // Each save answer serves the next question only, so it is set again before each step that
  // should ask.
  dlg.save_answers = {Dialogs::SaveChoice::Cancel};
  wb.open_dir();
  EXPECT_EQ(dlg.last()->kind, "ask_save");
  EXPECT_EQ(dlg.last()->title, "确认");
  EXPECT_EQ(wb.state().files().size(), 4u);
  // Reload of the changed current file asks too; cancel keeps the edit.
  dlg.save_answers = {Dialogs::SaveChoice::Cancel};
  wb.reload_current();
  EXPECT_EQ(wb.state().files()[0].lines[2].den(), 7);
  // Closing asks; cancel keeps the window.
  dlg.save_answers = {Dialogs::SaveChoice::Cancel};
  QCloseEvent close;
  // The event is sent directly, not through close(), so the test can read whether the window
  // accepted it and go on using the same window after a refusal.
  QApplication::sendEvent(&wb, &close);
  EXPECT_FALSE(close.isAccepted());
  // Save: the changed file is written (with its backup), then the other folder loads.
  dlg.save_answers = {Dialogs::SaveChoice::Save};
  wb.open_dir();
  // The position is counted in bytes of the saved file, so it depends on the GBK encoding and the
  // CRLF breaks of the text before it.
  EXPECT_EQ(file_bytes(dir_.file("a祖玛教主.txt")).find("1/7 "), 24u);
  EXPECT_EQ(wb.state().files().size(), 1u);
  // Discard: no write.
  wb.state().edit_file(0).lines[0].set_odds(1, 3);
  wb.mark_changed(&wb.state().files()[0]);
  dlg.next_dir = dir();
  dlg.save_answers = {Dialogs::SaveChoice::Discard};
  wb.open_dir();
  EXPECT_EQ(file_bytes(other.file("x.txt")), "1/2 y\n");
  EXPECT_EQ(wb.state().files().size(), 4u);
  // Nothing changed: no question at all.
  size_t asked = dlg.count("ask_save");
  QCloseEvent close2;
  QApplication::sendEvent(&wb, &close2);
  EXPECT_TRUE(close2.isAccepted());
  EXPECT_EQ(static_cast<size_t>(dlg.count("ask_save")), asked);
}

TEST_F(WindowTest, ThemeToggledTwiceKeepsFilesAndCurrent) {
  Workbench wb(dlg);
  wb.load_dir(dir());
  wb.file_list()->setCurrentIndex(wb.file_model()->index(3));
  // Leaves one step in the undo history, so the last check can tell that the history also survives
  // two rebuilds of the window.
  ASSERT_TRUE(wb.state().quick_scale(0.5).ok);
  wb.toggle_theme();
  EXPECT_EQ(get_theme(), "dark");
  EXPECT_EQ(load_theme_pref(), "dark");
  EXPECT_EQ(dlg.last()->title, "主题已切换");
  EXPECT_EQ(dlg.last()->text, "已切换为深色模式\n\n当前文件状态已保留");
  EXPECT_EQ(wb.status_label()->text(), "已切换为深色模式");
  wb.toggle_theme();
  EXPECT_EQ(get_theme(), "light");
  EXPECT_EQ(wb.state().files().size(), 4u);
  EXPECT_EQ(wb.state().current_file()->name(), "白野猪");
  EXPECT_EQ(cell(wb, 0, 1), "肉");
  EXPECT_EQ(wb.count_label()->text(), "共 4 / 4 个爆率文件");
  EXPECT_TRUE(wb.state().undo().can_undo());
}

TEST_F(WindowTest, RestoresLastDirQuietly) {
  write_setting("last_dir", dir_.path().string());
  Workbench wb(dlg);
  wb.restore_last_dir();
  EXPECT_EQ(wb.state().files().size(), 4u);
  EXPECT_TRUE(dlg.shown.empty());
  // A remembered folder that is gone is passed over without a message, unlike a file the operator
  // picks, whose failed read is reported.
  write_setting("last_dir", dir_.file("gone"));
  Workbench wb2(dlg);
  wb2.restore_last_dir();
  EXPECT_TRUE(wb2.state().files().empty());
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(WindowTest, OpenSingleFileAndErrors) {
  Workbench wb(dlg);
  dlg.next_file = QString::fromStdString(dir_.file("nope.txt"));
  wb.open_file();
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_EQ(dlg.last()->text, "读取失败：" + dir_.file("nope.txt") + "\n原因：文件或目录不存在");
  dlg.next_file = QString::fromStdString(dir_.file("b.db"));
  wb.open_file();
  EXPECT_EQ(list_rows(wb), QStringList({"b  (3)"}));
  EXPECT_EQ(wb.status_label()->text(), "已载入单个文件：b.db（3 条掉落）");
  // Empties the set of loaded files directly, so that save_current() meets the case of no current
  // file.
  wb.state().replace_files({});
  wb.save_current();
  EXPECT_EQ(dlg.last()->kind, "warn");
  EXPECT_EQ(dlg.last()->text, "没有已打开的文件");
  TempDir none;
  wb.load_dir(QString::fromStdString(none.path().string()));
  EXPECT_EQ(dlg.last()->text, "目录中没有发现 .txt 爆率文件：" + none.path().string());
}

// 帮助 → 检查更新 says what is missing without the two deploy.json keys, and
// why the check failed when nobody answers at the address.
TEST_F(WindowTest, CheckForUpdatesSaysWhatStopsIt) {
  Workbench wb(dlg);
  QAction* check = wb.menu_action("检查更新…");
  ASSERT_NE(check, nullptr);
  // The home folder is still empty here, so there is no deploy.json and both keys are missing.
  check->trigger();
  ASSERT_NE(dlg.last(), nullptr);
  EXPECT_EQ(dlg.last()->kind, "warn");
  EXPECT_EQ(dlg.last()->text, "未配置自动更新：deploy.json 缺少 update_url 或 update_public_key");
  // A key of 32 bytes and a port nobody listens on.
  test::write_bytes((home_.path() / "deploy.json").string(),
                    R"({"update_url": "http://127.0.0.1:9/manifest.json", "update_public_key": ")" +
                        std::string(43, 'A') + R"(="})");
  // deploy.json was written after the window was built, so the command has to read it when it is
  // triggered. Its key is 43 characters plus one "=", and 44 base64 characters with one pad give
  // 33 - 1 = 32 bytes. The result is checked with no wait, so the error must be shown before
  // trigger() returns.
  check->trigger();
  ASSERT_NE(dlg.last(), nullptr);
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_NE(dlg.last()->text.find("无法获取更新清单"), std::string::npos) << dlg.last()->text;
}

// Every command of the toolbar is also in the menu bar, which a person finds
// without scrolling; its entries run the same commands.
TEST_F(WindowTest, MenuBarHoldsEveryToolbarCommand) {
  Workbench wb(dlg);
  wb.show();
  settle();
  std::vector<QString> labels;
  for (QAction* top : wb.menuBar()->actions()) {
    ASSERT_TRUE(top->menu());
    for (QAction* a : top->menu()->actions()) {
      // The name is taken from the action's data because its visible text may carry more, such as
      // the "Ctrl+Z" at the end of the undo entry.
      if (!a->isSeparator()) labels.push_back(a->data().toString());
    }
  }
  auto core = [](const QString& text) {
    // "📊 智能分析" → "智能分析": the picture in front is not part of the name.
    const int space = text.indexOf(' ');
    // In "📊 智能分析" the picture takes two UTF-16 units, so the space is at index 2 and mid(3) gives
    // the name. A text that starts with a letter, a digit or "×" is kept whole, since there the
    // first word belongs to the name.
    return space > 0 && !text.at(0).isLetterOrNumber() && text.at(0) != QChar(0x00D7) ? text.mid(space + 1) : text;
  };
  std::vector<HoverButton*> buttons = wb.toolbar_buttons();
  // These two buttons are not among toolbar_buttons(), but their commands must be in the menus
  // too.
  buttons.push_back(wb.apply_sel_button());
  buttons.push_back(wb.report_button());
  for (HoverButton* b : buttons) {
    const QString name = core(b->text());
    const bool found =
        std::any_of(labels.begin(), labels.end(), [&](const QString& l) { return l.contains(name); });
    EXPECT_TRUE(found) << b->text().toStdString() << " is not in the menu bar";
  }
  EXPECT_NE(wb.menu_action("使用帮助"), nullptr);

  // The entries do what the buttons do.
  QAction* undo = wb.menu_action("撤销");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(undo->text().endsWith("Ctrl+Z"));
  undo->trigger();
  EXPECT_EQ(dlg.last()->text, "没有可撤销的操作");
  const std::string before = get_theme();
  wb.menu_action("换色（切换深色/浅色主题）")->trigger();
  EXPECT_NE(get_theme(), before);
  // The menu survives the rebuild a theme switch makes.
  EXPECT_NE(wb.menu_action("智能分析"), nullptr);
  // The action is looked up again by name, since the rebuild after the first switch may have
  // replaced the one used before.
  wb.menu_action("换色（切换深色/浅色主题）")->trigger();
  EXPECT_EQ(get_theme(), before);
}

// On a 1280×800 screen the window with its frame fits the free area (its
// title bar is in view) and every toolbar button is in view without scrolling.
TEST_F(WindowTest, FitsA1280By800ScreenWithEveryButtonInView) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    apply_theme(theme);
    Workbench wb(dlg);
    settle();
    const QRect free = wb.screen()->availableGeometry();
    // The limits below only mean something on a screen of exactly this size, so the test stops
    // here on any other.
    ASSERT_EQ(free.size(), QSize(1280, 800));
    const QRect g = wb.geometry();
    // geometry() leaves out the frame, so it is added by hand: half of kFrameWidth at the left,
    // right and bottom, and the rest of kFrameHeight above, where the title bar is. QRect's
    // right() and bottom() are inclusive, so a free area 800 high from 0 ends at 799.
    EXPECT_GE(g.top() - (kFrameHeight - kFrameWidth / 2), free.top());
    EXPECT_LE(g.bottom() + kFrameWidth / 2, free.bottom());
    EXPECT_GE(g.left() - kFrameWidth / 2, free.left());
    EXPECT_LE(g.right() + kFrameWidth / 2, free.right());
    EXPECT_FALSE(wb.toolbar_area()->horizontalScrollBar()->isVisible());
    QWidget* port = wb.toolbar_area()->viewport();
    for (HoverButton* b : wb.toolbar_buttons()) {
      const QRect r(b->mapTo(port, QPoint(0, 0)), b->size());
      EXPECT_TRUE(port->rect().contains(r)) << b->text().toStdString() << " at " << r.x() << ".." << r.right()
                                            << " of " << port->width();
    }
  }
  apply_theme("light");
}

TEST_F(WindowTest, ToolbarScrollsSidewaysWithTheWheel) {
  Workbench wb(dlg);
  wb.resize(1100, 700);
  wb.show();
  QScrollBar* bar = wb.toolbar_area()->horizontalScrollBar();
  // Checks that the toolbar overflows at this width; with nothing to scroll, the wheel checks
  // below would have no meaning.
  ASSERT_GT(bar->maximum(), 0);
  int before = bar->value();
  // A wheel notch is 120 units, so 240 is two notches and moves the bar by two single steps. A
  // positive delta raises the bar's value, which scrolls to the right.
  QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(wb.toolbar_area()->viewport(), &down);
  EXPECT_EQ(bar->value(), before + 2 * bar->singleStep());
  QWheelEvent small(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -100), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(wb.toolbar_area()->viewport(), &small);  // -100/120 truncates to 0
  EXPECT_EQ(bar->value(), before + 2 * bar->singleStep());
}

// Renders the main window in both themes with a loaded folder, for a person to look at.
TEST(Screens, MainWindowBothThemes) {
  // This test does not use the fixture, so it sets up its own folders and home variable and
  // restores the theme and the variable at the end.
  TempDir home, dir;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  test::make_monitems(dir);
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    test::ScriptedDialogs dlg;
    Workbench wb(dlg);
    wb.resize(1280, 800);
    wb.show();
    wb.load_dir(QString::fromStdString(dir.path().string()));
    // Lets layout and painting catch up with the resize and the load before the picture is taken.
    QApplication::processEvents();
    QString path = QString("%1/main_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(wb.grab().save(path));
    // A rough lower limit in bytes, to notice a picture with almost nothing drawn in it; whether
    // it looks right is left to the person.
    EXPECT_GT(QFileInfo(path).size(), 10000);
  }
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
