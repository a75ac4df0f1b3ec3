// The main window on a large folder, offscreen: time from opening the folder
// until the first file's table is shown, and one keystroke of the file filter.
//   window_bench DIR
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

#include "shell/theme.h"
#include "ui/dialogs.h"
#include "desktop/workbench/workbench.h"
#include "desktop/workbench/workbench_models.h"

namespace {

// Answers nothing: a benchmark never shows a box.
class SilentDialogs : public lzk::Dialogs {
 public:
  void info(QWidget*, const QString&, const QString&) override {}
  void warn(QWidget*, const QString&, const QString&) override {}
  void error(QWidget*, const QString&, const QString&) override {}
  bool ask(QWidget*, const QString&, const QString&) override { return false; }
  SaveChoice ask_save(QWidget*, const QString&, const QString&) override { return SaveChoice::Discard; }
  QString choose_dir(QWidget*, const QString&, const QString&) override { return {}; }
  QString choose_file(QWidget*, const QString&, const QStringList&) override { return {}; }
  QString choose_save_file(QWidget*, const QString&, const QStringList&, const QString&) override { return {}; }
  std::optional<QString> ask_text(QWidget*, const QString&, const QString&) override { return std::nullopt; }
  QStringList choose_files(QWidget*, const QString&, const QStringList&) override { return {}; }
  QString choose_save(QWidget*, const QString&, const QStringList&, const QString&, const QString&) override {
    return {};
  }
  bool open_file(const QString&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_bench DIR\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  lzk::apply_theme("light");
  SilentDialogs dialogs;
  lzk::Workbench wb(dialogs);
  wb.show();
  QApplication::processEvents();

  QElapsedTimer t;
  t.start();
  wb.load_dir(QString::fromLocal8Bit(argv[1]), true);
  wb.table()->viewport()->repaint();  // the first table painted
  double first_table = t.nsecsElapsed() / 1e9;

  // One keystroke: a filter that keeps about a tenth, then one more letter.
  const char* keys[] = {"祖", "玛"};
  double worst = 0;
  QString text;
  for (int round = 0; round < 5; ++round) {
    for (const char* k : keys) {
      text += QString::fromUtf8(k);
      t.restart();
      wb.file_filter()->setText(text);
      wb.file_list()->viewport()->repaint();
      worst = std::max(worst, t.nsecsElapsed() / 1e6);
    }
    t.restart();
    text.clear();
    wb.file_filter()->clear();
    wb.file_list()->viewport()->repaint();
    worst = std::max(worst, t.nsecsElapsed() / 1e6);
  }
  std::printf("files=%zu first_table_s=%.3f filter_keystroke_worst_ms=%.1f rows_after_filter_cleared=%d\n",
              wb.state().files().size(), first_table, worst, wb.file_model()->rowCount());
  return 0;
}
