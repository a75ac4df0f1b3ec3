// How the main window and the standard boxes look in both themes: text
// contrast measured on what is really drawn, the toolbar at the usual width,
// and pictures for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <cmath>
#include <map>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "ui/translation.h"
#include "ui/window_util.h"
#include "core/monitems_fixture.h"
#include "core/test_util.h"
#include "desktop/workbench/drop_dialogs.h"
#include "desktop/workbench/factor_spin_box.h"
#include "workbench/scripted_dialogs.h"
#include "desktop/workbench/workbench.h"
#include "desktop/workbench/workbench_models.h"

namespace lzk {
namespace {

using test::TempDir;

// WCAG 2 arithmetic, written here so the checks do not lean on theme.cpp.
double luminance(const QColor& c) {
  auto lin = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the area have: the background of a label or a row.
QColor dominant(const QImage& img, QRect area = QRect()) {
  if (area.isNull()) area = img.rect();
  std::map<QRgb, int> seen;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ++seen[img.pixel(x, y) | 0xFF000000u];
  }
  QRgb best = 0;
  int most = -1;
  for (const auto& [rgb, n] : seen) {
    if (n > most) best = rgb, most = n;
  }
  return QColor(best);
}

// The strongest contrast any drawn pixel of the area makes with `bg`: text
// that is there at all reaches its own colour in the middle of its strokes.
double strongest(const QImage& img, const QColor& bg, QRect area = QRect()) {
  if (area.isNull()) area = img.rect();
  double best = 1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, contrast(QColor(img.pixel(x, y)), bg));
  }
  return best;
}

// The text colour a widget asks for: its own style sheet's, else its palette's.
QColor text_colour(const QWidget* w) {
  static const QRegularExpression re("(?:^|[;{\\s])color:\\s*(#[0-9A-Fa-f]{6})");
  auto m = re.match(w->styleSheet());
  if (m.hasMatch()) return QColor(m.captured(1));
  return w->palette().color(w->foregroundRole());
}

// A widget as it appears in its window, whatever is painted behind it.
QImage picture(QWidget* w) {
  QWidget* win = w->window();
  const QImage whole = win->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal dpr = whole.devicePixelRatio();
  const QRect at(w->mapTo(win, QPoint(0, 0)) * dpr, w->size() * dpr);
  return whole.copy(at);
}

void settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every visible label with text under `root`: its colour on what is drawn
// behind it, and the strongest pixel of the drawn text.
void expect_labels_legible(QWidget* root, const std::string& where) {
  int checked = 0;
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().trimmed().isEmpty() || l->width() < 4) continue;
    const QImage img = picture(l);
    const QColor bg = dominant(img);
    const double need = (l->font().bold() && l->font().pointSizeF() >= 14) ? 3.0 : 4.5;
    SCOPED_TRACE(where + ": 「" + l->text().toStdString() + "」 " + text_colour(l).name().toStdString() + " on " +
                 bg.name().toStdString());
    EXPECT_GE(contrast(text_colour(l), bg), need);
    EXPECT_GE(strongest(img, bg), need) << "the drawn text does not reach its colour";
    ++checked;
  }
  EXPECT_GT(checked, 0) << where << ": no label to check";
}

class LookTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    test::make_monitems(dir_);
  }
  void TearDown() override {
    apply_theme("light");
    apply_app_style();
    unsetenv("LANZHOU_HOME");
  }
  QString dir() const { return QString::fromStdString(dir_.path().string()); }
  TempDir home_, dir_;
  test::ScriptedDialogs dlg_;
};

// The application palette that every standard box draws with: each text role
// reads on its background in both themes, active and inactive alike, and a
// selected row stands out from the others.
TEST_F(LookTest, ApplicationPaletteReadsInBothThemes) {
  struct Pair {
    QPalette::ColorRole text, bg;
    double min;
  };
  const Pair pairs[] = {
      {QPalette::WindowText, QPalette::Window, 4.5},      {QPalette::Text, QPalette::Base, 4.5},
      {QPalette::Text, QPalette::AlternateBase, 4.5},     {QPalette::ButtonText, QPalette::Button, 4.5},
      {QPalette::HighlightedText, QPalette::Highlight, 4.5}, {QPalette::ToolTipText, QPalette::ToolTipBase, 4.5},
      {QPalette::PlaceholderText, QPalette::Base, 4.5},   {QPalette::Link, QPalette::Base, 4.5},
      {QPalette::Highlight, QPalette::Base, 2.0},         {QPalette::Highlight, QPalette::Window, 2.0},
  };
  for (const char* theme : {"dark", "light"}) {
    apply_theme(theme);
    apply_app_style();
    const QPalette p = QApplication::palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
      for (const Pair& c : pairs) {
        EXPECT_GE(contrast(p.color(g, c.text), p.color(g, c.bg)), c.min)
            << theme << " group " << g << ": role " << c.text << " " << p.color(g, c.text).name().toStdString()
            << " on role " << c.bg << " " << p.color(g, c.bg).name().toStdString();
      }
    }
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight))
        << "a selection must not fade when another window has focus";
    // Disabled text is dimmer but still there.
    EXPECT_GE(contrast(p.color(QPalette::Disabled, QPalette::WindowText), p.color(QPalette::Disabled, QPalette::Window)),
              3.0);
    // The palette is the theme's: a dark window in the dark theme, a light one in the light theme.
    EXPECT_EQ(luminance(p.color(QPalette::Window)) < 0.2, std::string(theme) == "dark") << theme;
  }
}

// Questions, errors and the file chooser in the dark theme, drawn for real.
TEST_F(LookTest, StandardBoxesAreLegibleInTheDarkTheme) {
  apply_theme("dark");
  apply_app_style();
  QMessageBox question(QMessageBox::Question, "确认", "确定删除选中的 2 条掉落？", QMessageBox::Yes | QMessageBox::No);
  QMessageBox error(QMessageBox::Critical, "错误", "读取失败：/srv/Mir200/Envir/MonItems/祖玛卫士.txt\n原因：文件或目录不存在",
                    QMessageBox::Ok);
  for (QMessageBox* box : {&question, &error}) {
    box->show();
    settle();
    const std::string where = box->windowTitle().toStdString();
    EXPECT_LT(luminance(dominant(picture(box))), 0.1) << where << ": the box does not follow the dark theme";
    expect_labels_legible(box, where);
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
      const QImage img = picture(b);
      EXPECT_GE(strongest(img, dominant(img)), 4.5) << where << " button " << b->text().toStdString();
    }
  }

  TempDir files;
  for (const char* n : {"祖玛卫士.txt", "白野猪.txt", "沃玛教主.txt"}) test::write_bytes(files.file(n), "1/10 金币\n");
  QFileDialog chooser(nullptr, "选择爆率文件", QString::fromStdString(files.path().string()), "爆率文件 (*.txt)");
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.resize(760, 480);
  chooser.show();
  chooser.selectFile(QString::fromStdString(files.file("白野猪.txt")));
  // The chooser lists the folder on a thread of its own, in a list or in details.
  QAbstractItemView* list = chooser.findChild<QListView*>("listView");
  ASSERT_TRUE(list);
  if (!list->isVisible()) list = chooser.findChild<QTreeView*>("treeView");
  ASSERT_TRUE(list && list->isVisible());
  QElapsedTimer waited;
  waited.start();
  while ((list->model()->rowCount(list->rootIndex()) < 3 || list->selectionModel()->selectedRows().isEmpty()) &&
         waited.elapsed() < 5000) {
    settle();
    QThread::msleep(10);
  }
  settle();
  ASSERT_FALSE(list->selectionModel()->selectedRows().isEmpty()) << "the chooser did not list the folder";
  expect_labels_legible(&chooser, "file chooser");
  // The selected file stands out from the other rows and its name reads on it.
  const QModelIndex chosen = list->selectionModel()->selectedRows().front();
  QModelIndex other;
  for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
    QModelIndex i = list->model()->index(r, 0, list->rootIndex());
    if (i != chosen) other = i;
  }
  ASSERT_TRUE(other.isValid());
  const QImage shot = picture(list->viewport());
  auto row_rect = [&](const QModelIndex& i) {
    QRect r = list->visualRect(i);
    if (qobject_cast<QTreeView*>(list)) r.setRight(list->viewport()->width() - 1);  // the whole row
    return r.intersected(shot.rect());
  };
  const QRect sel_rect = row_rect(chosen);
  ASSERT_FALSE(sel_rect.isEmpty());
  const QColor sel_bg = dominant(shot, sel_rect);
  const QColor row_bg = dominant(shot, row_rect(other));
  EXPECT_GE(contrast(sel_bg, row_bg), 2.0) << sel_bg.name().toStdString() << " vs " << row_bg.name().toStdString();
  EXPECT_GE(strongest(shot, sel_bg, sel_rect), 4.5);
}

// In the dark theme a checked radio button is told from an unchecked one.
TEST_F(LookTest, CheckedRadioButtonsShowInTheDarkTheme) {
  apply_theme("dark");
  Workbench wb(dlg_);
  wb.load_dir(dir());
  wb.open_scheme();
  auto* d = wb.findChild<SchemeDialog*>();
  ASSERT_TRUE(d);
  settle();
  auto indicator = [](QRadioButton* r) {
    QStyleOptionButton opt;
    opt.initFrom(r);
    const QRect area = r->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, r);
    return picture(r).copy(area);
  };
  const QImage on = indicator(d->scheme_radios()[0]), off = indicator(d->scheme_radios()[1]);
  ASSERT_EQ(on.size(), off.size());
  ASSERT_FALSE(on.isNull());
  int differing = 0;
  for (int y = 0; y < on.height(); ++y) {
    for (int x = 0; x < on.width(); ++x) differing += contrast(QColor(on.pixel(x, y)), QColor(off.pixel(x, y))) >= 3.0;
  }
  EXPECT_GE(differing, 6) << "the checked mark hardly differs from an empty circle";
  EXPECT_GE(strongest(on, dominant(on)), 3.0) << "the checked mark does not stand out from its circle";
  expect_labels_legible(d, "scheme dialog");
}

// Every label, button, heading and selection of the main window reads in both themes.
TEST_F(LookTest, MainWindowTextReadsInBothThemes) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    apply_theme(theme);
    Workbench wb(dlg_);
    wb.resize(1280, 800);
    wb.show();
    wb.load_dir(dir());
    wb.select_rows({1});
    settle();
    expect_labels_legible(wb.centralWidget(), theme);
    for (HoverButton* b : wb.centralWidget()->findChildren<HoverButton*>()) {
      if (!b->isEnabled()) continue;
      SCOPED_TRACE(b->text().toStdString());
      EXPECT_GE(contrast(QColor(b->text_colour()), QColor(b->current_colour())), 4.5)
          << b->text_colour().toStdString() << " on " << b->current_colour().toStdString();
      QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QApplication::sendEvent(b, &enter);
      EXPECT_GE(contrast(QColor(b->text_colour()), QColor(b->current_colour())), 4.5)
          << "hovered: " << b->text_colour().toStdString() << " on " << b->current_colour().toStdString();
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(b, &leave);
    }
    // Table headings (bold 9 pt) on their strip.
    QHeaderView* h = wb.table()->header();
    const QImage head = picture(h);
    EXPECT_GE(strongest(head, dominant(head)), 4.5);
    // The selected table row and the highlighted file stand out and read.
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{wb.table(), wb.file_list()}) {
      const QModelIndex sel = view->selectionModel()->selectedRows().value(0);
      ASSERT_TRUE(sel.isValid());
      const QModelIndex plain = view->model()->index(sel.row() == 0 ? 1 : 0, 0);
      const QImage shot = picture(view->viewport());
      QRect sel_rect = view->visualRect(sel), plain_rect = view->visualRect(plain);
      sel_rect.setRight(std::min(sel_rect.right(), shot.width() - 1));
      plain_rect.setRight(std::min(plain_rect.right(), shot.width() - 1));
      if (view == wb.table()) {  // the whole row, not just its first cell
        sel_rect.setLeft(0);
        sel_rect.setRight(shot.width() - 1);
        plain_rect.setLeft(0);
        plain_rect.setRight(shot.width() - 1);
      }
      const QColor sel_bg = dominant(shot, sel_rect);
      EXPECT_GE(contrast(sel_bg, dominant(shot, plain_rect)), 2.0) << "selection hardly visible";
      EXPECT_GE(strongest(shot, sel_bg, sel_rect), 4.5);
    }
  }
}

// At the usual 1280×800 the drop-editing controls are in view without
// scrolling; the buttons of windows still to come follow, and the
// multiplier shows its arrows.
TEST_F(LookTest, DropEditingControlsFitTheUsualWidth) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    apply_theme(theme);
    Workbench wb(dlg_);
    wb.resize(1280, 800);
    wb.show();
    settle();
    QWidget* port = wb.toolbar_area()->viewport();
    ASSERT_EQ(wb.toolbar_area()->horizontalScrollBar()->value(), 0);
    ASSERT_LE(port->width(), 1280);
    std::vector<QWidget*> editing;
    for (const char* label : {"📂 打开 MonItems 目录", "📄 打开单个文件", "🔄 重新载入", "🎯 智能方案", "↩️ 撤销",
                              "💾 保存当前", "📦 全部保存", "应用全部", "×0.5", "×0.25", "×0.1", "按字符调", "换色"}) {
      HoverButton* b = wb.toolbar_button(QString::fromUtf8(label));
      ASSERT_TRUE(b) << label;
      EXPECT_TRUE(b->isEnabled()) << label;
      editing.push_back(b);
    }
    editing.push_back(wb.mult_spin());
    for (QWidget* w : editing) {
      const QRect r(w->mapTo(port, QPoint(0, 0)), w->size());
      EXPECT_TRUE(port->rect().contains(r)) << w->objectName().toStdString() << " "
                                            << (qobject_cast<QPushButton*>(w) ? qobject_cast<QPushButton*>(w)->text().toStdString() : "倍率")
                                            << " at " << r.x() << ".." << r.right() << " of " << port->width();
    }
    // The tool windows have the second row, in this order.
    const int first_row = wb.toolbar_button("按字符调")->y();
    int x = -1;
    for (HoverButton* b : {wb.analysis_button(), wb.advanced_button(), wb.scheme_mgr_button(), wb.diagnose_button(),
                           wb.backup_button()}) {
      ASSERT_TRUE(b);
      EXPECT_GT(b->y(), first_row) << b->text().toStdString() << " not on the second row";
      EXPECT_GT(b->x(), x) << b->text().toStdString() << " out of order";
      x = b->x();
      EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    }
    // Then the other windows, all of them open.
    for (const char* text : {"🖥️ 服务器管理", "🛠️ 版本工具", "🌐 网页生成", "🎨 界面管理", "📚 脚本大全", "🔄 开区合区"}) {
      HoverButton* b = wb.toolbar_button(text);
      ASSERT_TRUE(b) << text;
      EXPECT_GT(b->y(), first_row) << text << " not on the second row";
      EXPECT_GT(b->x(), x) << text << " out of order";
      x = b->x();
      EXPECT_TRUE(b->isEnabled()) << text;
    }
    ASSERT_TRUE(wb.report_button());
    EXPECT_TRUE(wb.report_button()->isEnabled());
    // The multiplier's arrows are drawn inside the field.
    FactorSpinBox* spin = wb.mult_spin();
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.rect = spin->rect();
    opt.subControls = QStyle::SC_All;
    opt.buttonSymbols = spin->buttonSymbols();
    opt.frame = true;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QImage field = picture(spin);
    for (QStyle::SubControl sc : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
      const QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, sc, spin);
      ASSERT_GE(r.width(), 8);
      ASSERT_GE(r.height(), 4);
      EXPECT_TRUE(spin->rect().contains(r));
      EXPECT_GE(strongest(field, dominant(field, r), r), 3.0) << "no arrow drawn";
    }
  }
}

// Pictures for a person to look at: the boxes and chooser in the dark theme,
// the toolbar of both themes at twice the size.
TEST(Screens, BoxesAndToolbar) {
  TempDir home, dir;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  test::make_monitems(dir);
  QDir().mkpath(LZK_SCREEN_DIR);
  auto save = [](QWidget* w, const char* name, int scale = 1) {
    QImage img = w->grab().toImage();
    if (scale > 1) img = img.scaled(img.size() * scale);
    ASSERT_TRUE(img.save(QString("%1/%2.png").arg(LZK_SCREEN_DIR, name)));
  };
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    test::ScriptedDialogs dlg;
    Workbench wb(dlg);
    wb.resize(1280, 800);
    wb.show();
    wb.load_dir(QString::fromStdString(dir.path().string()));
    settle();
    save(wb.toolbar_area(), theme == std::string("dark") ? "toolbar_dark" : "toolbar_light", 2);
  }
  apply_theme("dark");
  apply_app_style();
  install_qt_chinese();  // as the desktop does at start
  QMessageBox question(QMessageBox::Question, "确认", "确定删除选中的 2 条掉落？", QMessageBox::Yes | QMessageBox::No);
  question.show();
  settle();
  save(&question, "dark_question");
  QMessageBox error(QMessageBox::Critical, "错误", "读取失败：/srv/MonItems/祖玛卫士.txt\n原因：文件或目录不存在",
                    QMessageBox::Ok);
  error.show();
  settle();
  save(&error, "dark_error");
  QFileDialog chooser(nullptr, "选择爆率文件", QString::fromStdString(dir.path().string()), "爆率文件 (*.txt)");
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.resize(760, 480);
  chooser.show();
  chooser.selectFile(QString::fromStdString(dir.file("a祖玛教主.txt")));
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 300) {
    settle();
    QThread::msleep(10);
  }
  save(&chooser, "dark_file_chooser");
  apply_theme("light");
  apply_app_style();
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
