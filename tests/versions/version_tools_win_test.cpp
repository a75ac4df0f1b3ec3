// The scanner, optimizer and multi-zone windows driven through their widgets,
// opened from the version tools window, and their pictures in both themes.
#include <gtest/gtest.h>
#include <set>
#include <QScrollBar>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "support/temp_dir.h"
#include "versions/server_tree.h"
#include "desktop/versions/version_manager_win.h"
#include "desktop/versions/version_optimizer_win.h"
#include "desktop/versions/version_scanner_win.h"
#include "workbench/scripted_dialogs.h"
#include "desktop/zones/multi_zone_win.h"

namespace lzk {
namespace {
namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// Creates the parent folders first, because the bare tree has no Mir200 folder until the first
// file below it is planted.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  write_bytes(p.string(), bytes);
}

// A copy of the real tree (or a bare one) with planted faults.
fs::path planted_tree(const fs::path& root) {
  if (test::have_real_tree()) {
    test::copy_real_tree(root, false);
  } else {
    put(root / "Config.ini", "[GameConf]\ndwStopTimeOut=10000\n");
  }
  // Two faults in one file: a port above 65535 and a password that the tests put on the list of
  // known defaults.
  put(root / "Mir200/GameGate.ini", "[Gate]\r\nServerPort=99999\r\nAdminPassword=secret1\r\n");
  // #IF and #ACT are balanced, so the one fault is the empty #ACT block.
  put(root / "Mir200/Envir/QuestDiary/q.txt", "[@main]\r\n#IF\r\n#ACT\r\n\r\n");
  put(root / "Mir200/old.bak", "x");
  return root;
}

TEST(ScannerWin, ScanRepairRescanAndQuarantine) {
  TempDir t;
  const fs::path root = planted_tree(t.path() / "ver");
  // Stands in for the message boxes: it records each box shown and takes its replies from queues
  // filled beforehand, so no test waits for a click.
  test::ScriptedDialogs dlg;
  ScanSettings s{{"secret1"}, {}, {}, "N3wPassw0rd"};
  // The quarantine folder is a neighbour of the version folder; one inside it would be refused.
  VersionScannerWin win(nullptr, dlg, QString::fromStdString(root.string()), s, (t.path() / "q").string());
  win.scan();
  EXPECT_EQ(dlg.last()->title, "扫描完成");
  const size_t first = win.findings().size();
  // The four planted faults are the minimum. A copied real tree may add findings of its own, hence
  // no exact count.
  ASSERT_GE(first, 4u);
  EXPECT_TRUE(win.status()->text().startsWith("扫描完成！共发现"));
  // The password never shows; every coloured row reads (4.5:1), and the
  // whole detail fits its box without a scroll bar.
  std::set<std::string> severities;
  for (int i = 0; i < win.table()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = win.table()->topLevelItem(i);
    EXPECT_FALSE(it->text(4).contains("secret1"));
    win.show_details(i);
    EXPECT_FALSE(win.detail()->toPlainText().contains("secret1"));
    const QBrush bg = it->background(0);
    // Rows without a background colour use the normal palette and have no pair of colours to
    // compare.
    if (bg.style() == Qt::NoBrush) continue;
    severities.insert(it->text(0).toStdString());
    EXPECT_GE(contrast_ratio(it->foreground(0).color().name().toStdString(), bg.color().name().toStdString()), 4.5)
        << it->text(0).toStdString();
  }
  // Guards the loop above: if no row were coloured, its contrast checks would all be skipped and
  // pass unnoticed.
  EXPECT_TRUE(severities.count("中危") || severities.count("高危") || severities.count("严重"));
  win.resize(1100, 750);
  // The window must really be shown, because a scroll bar in a hidden window is never visible and
  // the check below would pass for nothing. Processing events lets the layout settle first.
  win.show();
  QApplication::processEvents();
  win.show_details(0);
  QApplication::processEvents();
  EXPECT_FALSE(win.detail()->verticalScrollBar()->isVisible()) << win.detail()->toPlainText().toStdString();
  const std::string gate_before = file_bytes((root / "Mir200/GameGate.ini").string());
  // Queued before the call, since repair_all asks for confirmation while it runs.
  dlg.answers.push_back(true);
  win.repair_all();
  EXPECT_EQ(dlg.last()->title, "修复完成");
  // Both planted faults of the file are gone in one pass: 99999 became 7000 and the listed
  // password became the replacement, with the CRLF line ends kept.
  EXPECT_EQ(file_bytes((root / "Mir200/GameGate.ini").string()),
            "[Gate]\r\nServerPort=7000\r\nAdminPassword=N3wPassw0rd\r\n");
  EXPECT_EQ(file_bytes((root / "Mir200/GameGate.ini.bak").string()), gate_before);
  EXPECT_TRUE(fs::exists(root / "Mir200/old.bak"));  // not part of repair-all
  // Rescan: the repaired findings are gone.
  win.scan();
  // Fewer, not zero: old.bak is still there, and a backup made by the repair is itself a leftover
  // file to the scanner.
  EXPECT_LT(win.findings().size(), first);
  dlg.answers.push_back(true);
  win.quarantine();
  EXPECT_FALSE(fs::exists(root / "Mir200/old.bak"));
  // The backup written by the repair was picked up by the rescan and moved away along with
  // old.bak.
  EXPECT_TRUE(fs::exists(root / "Mir200/GameGate.ini.bak") == false);
  // Double-click on a file that is gone.
  win.open_row(0);
  EXPECT_EQ(dlg.last()->kind, "warn");
}

TEST(ScannerWin, EmptyDirectoryAndNoSelection) {
  test::ScriptedDialogs dlg;
  // An empty folder and default settings. The three calls below must each stop at their own
  // message before doing any work.
  VersionScannerWin win(nullptr, dlg, "", {}, "/tmp/none");
  win.scan();
  EXPECT_EQ(dlg.last()->text, "请选择有效的版本目录！");
  win.repair_selected();
  EXPECT_EQ(dlg.last()->text, "请先选择要修复的问题！");
  win.export_report();
  EXPECT_EQ(dlg.last()->text, "没有扫描结果可导出！");
}

TEST(OptimizerWin, ConfirmThenWriteAndReport) {
  TempDir t;
  const fs::path root = t.path() / "ver";
  // One key that is to be changed and one that merely resembles a timeout key.
  put(root / "server.ini", "MaxConnect=500\r\nrunTimeoutMs=3\r\n");
  // Filled in by hand: the optimizer works from the record it is given, so no version has to be
  // registered.
  VersionRecord rec;
  rec.name = "ver";
  rec.path = root.string();
  test::ScriptedDialogs dlg;
  VersionOptimizerWin win(nullptr, dlg, "ver", rec);
  win.scan();
  EXPECT_EQ(win.issue_label()->text().isEmpty(), false);
  // Nothing is written yet. The dialog lists the proposed changes, and the file changes when it is
  // accepted.
  OptConfirmDialog* d = win.start_optimization();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->table()->topLevelItemCount(), 2);
  EXPECT_EQ(d->table()->topLevelItem(1)->checkState(0), Qt::Unchecked);  // runTimeoutMs only contains Timeout
  d->accept();
  // Accepting applies the ticked rows: MaxConnect goes from 500 to 2000, while the unticked
  // runTimeoutMs keeps its 3.
  EXPECT_EQ(file_bytes((root / "server.ini").string()), "MaxConnect=2000\r\nrunTimeoutMs=3\r\n");
  EXPECT_NE(win.result_text().find("✅ 已修改：server.ini 第1行 → 2000"), std::string::npos);
  win.export_report();
  EXPECT_EQ(dlg.last()->title, "成功");
}

TEST(MultiZoneWin, AddRefuseSaveGenerate) {
  TempDir t;
  test::ScriptedDialogs dlg;
  MultiZoneWin win(nullptr, dlg, QString::fromStdString(t.path().string()));
  ZoneDialog* d = win.add_zone();
  EXPECT_EQ(d->entry(1)->text(), "7000");
  // The ampersand makes the name unacceptable. The refused dialog keeps working, so the same
  // pointer is used for the corrected name.
  d->entry(0)->setText("a&calc");
  d->save();
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_TRUE(win.zones().empty());
  d->entry(0)->setText("一区");
  d->save();
  ASSERT_EQ(win.zones().size(), 1u);
  d = win.add_zone();
  // The suggested port moves on with the list: 7000 is taken by the first zone, so the second is
  // offered 7001.
  EXPECT_EQ(d->entry(1)->text(), "7001");
  d->entry(0)->setText("二区");
  // Above 65535, so saving must leave the list at one zone until the value is corrected to 6001.
  d->entry(2)->setText("99999");
  d->save();
  EXPECT_EQ(win.zones().size(), 1u);
  d->entry(2)->setText("6001");
  d->save();
  ASSERT_EQ(win.zones().size(), 2u);
  win.save();
  EXPECT_EQ(dlg.last()->title, "保存成功");
  win.generate();
  EXPECT_EQ(dlg.last()->title, "生成成功");
  // The folder name is built from the zone's number and its name, so the name must be usable in a
  // path.
  EXPECT_TRUE(fs::exists(t.path() / "多区配置/区2_二区/!Setup.ini"));
  // No pretending: start and stop are off here, and nothing shows as running.
  EXPECT_FALSE(win.start_button()->isEnabled());
  EXPECT_FALSE(win.start_button()->toolTip().isEmpty());
  EXPECT_EQ(win.table()->topLevelItem(0)->text(6), "未启动");
  // A second window on the same folder reads the list back from disk, which proves the save and
  // not just the memory of the first window.
  MultiZoneWin again(nullptr, dlg, QString::fromStdString(t.path().string()));
  EXPECT_EQ(again.zones().size(), 2u);
}

// Closing the window with an unsaved list asks first: cancel keeps it open,
// save writes the list, discard closes. A saved list closes without a question.
TEST(MultiZoneWin, ClosingAnUnsavedListAsks) {
  TempDir t;
  test::ScriptedDialogs dlg;
  auto* win = new MultiZoneWin(nullptr, dlg, QString::fromStdString(t.path().string()));
  // Without this, closing would destroy the window and the visibility checks after each close
  // would touch freed memory. The test therefore deletes it itself at the end.
  win->setAttribute(Qt::WA_DeleteOnClose, false);
  win->show();
  ZoneDialog* d = win->add_zone();
  d->entry(0)->setText("一区");
  // Saving the zone dialog adds the zone to the window's list in memory; the file is written by
  // the window's own save.
  d->save();
  ASSERT_TRUE(win->unsaved());
  dlg.save_answers = {Dialogs::SaveChoice::Cancel};
  win->close();
  EXPECT_EQ(dlg.last()->kind, "ask_save");
  EXPECT_TRUE(win->isVisible());
  dlg.save_answers = {Dialogs::SaveChoice::Save};
  win->close();
  EXPECT_FALSE(win->isVisible());
  EXPECT_TRUE(fs::exists(t.path() / ZONE_FILE));
  EXPECT_FALSE(win->unsaved());
  // Saved: no question.
  win->show();
  // Comparing the number of recorded boxes before and after is how the test shows that no question
  // was asked.
  const size_t shown = dlg.shown.size();
  win->close();
  EXPECT_EQ(dlg.shown.size(), shown);
  EXPECT_FALSE(win->isVisible());
  // Changed again and discarded: closes, the file keeps the saved list.
  win->show();
  d = win->add_zone();
  d->entry(0)->setText("二区");
  d->save();
  dlg.save_answers = {Dialogs::SaveChoice::Discard};
  win->close();
  EXPECT_FALSE(win->isVisible());
  MultiZoneWin again(nullptr, dlg, QString::fromStdString(t.path().string()));
  // One zone, not two: the discarded second zone never reached the file.
  EXPECT_EQ(again.zones().size(), 1u);
  delete win;
}

TEST(VersionToolLaunchers, SelectedRowDecides) {
  TempDir home;
  // Points the program's home at an empty folder, so the version list starts empty and the user's
  // own list stays untouched.
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  test::ScriptedDialogs dlg;
  VersionManagerWin win(nullptr, dlg);
  EXPECT_EQ(win.open_optimizer(), nullptr);
  EXPECT_EQ(dlg.last()->text, "请先导入并选择一个版本");
  auto* s = win.open_scanner();
  ASSERT_NE(s, nullptr);
  // Unlike the optimizer, the scanner opens without a version and leaves the folder for the user
  // to choose.
  EXPECT_EQ(s->dir_entry()->text(), "");
  s->close();
  auto* m = win.open_multi_zone();
  ASSERT_NE(m, nullptr);
  m->close();
  for (const char* text : {"🔍 漏洞扫描修复", "🚀 版本优化", "⚡ 多线程负载"}) EXPECT_TRUE(win.button(text)->isEnabled());
  unsetenv("LANZHOU_HOME");
}

TEST(Screens, VersionToolWindowsBothThemes) {
  TempDir t;
  const fs::path root = planted_tree(t.path() / "ver");
  VersionRecord rec;
  rec.name = "randall-gee";
  rec.path = root.string();
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    // Theme and style are set before the windows are built, so each picture shows windows created
    // under that theme.
    apply_theme(theme);
    apply_app_style();
    test::ScriptedDialogs dlg;
    auto* scanner = new VersionScannerWin(nullptr, dlg, QString::fromStdString(root.string()),
                                          {{"secret1"}, {}, {}, "x"}, (t.path() / "q").string());
    scanner->scan();
    // Selects the first finding so that the picture shows a chosen row.
    scanner->table()->setCurrentItem(scanner->table()->topLevelItem(0));
    auto* opt = new VersionOptimizerWin(nullptr, dlg, rec.name, rec);
    opt->scan();
    auto* zones = new MultiZoneWin(nullptr, dlg, QString::fromStdString(root.string()));
    ZoneDialog* zd = zones->add_zone();
    zd->entry(0)->setText("一区");
    zd->save();
    OptConfirmDialog* confirm = opt->start_optimization();
    QWidget* const wins[] = {scanner, opt, zones, confirm};
    const QSize sizes[] = {{1100, 750}, {1000, 750}, {1050, 700}, {860, 460}};
    const char* const names[] = {"version_scanner", "version_optimizer", "multi_zone", "optimizer_confirm"};
    for (int i = 0; i < 4; ++i) {
      // The confirm dialog can be null when there is nothing to optimize, so an absent window is
      // skipped here and in the closing loop.
      if (!wins[i]) continue;
      wins[i]->resize(sizes[i]);
      wins[i]->show();
      QApplication::processEvents();
      const QString path = QString("%1/%2_%3.png").arg(LZK_SCREEN_DIR, names[i], theme);
      ASSERT_TRUE(wins[i]->grab().save(path));
      // A rough guard against a blank or truncated picture; it says nothing about the layout,
      // which has to be judged by eye.
      EXPECT_GT(QFileInfo(path).size(), 5000);
    }
    for (auto* w : wins) {
      if (w) w->close();
    }
  }
  // The theme is shared by the whole process, so it is put back for tests that run later.
  apply_theme("light");
}

}  // namespace
}  // namespace lzk
