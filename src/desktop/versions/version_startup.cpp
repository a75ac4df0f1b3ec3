/*
 * Runs two checks against the version registry when the desktop starts. Both build their own
 * VersionManager and work on the host: one hands the current version's drop folder to the host,
 * the other opens the welcome dialog if the registry is empty. Neither lets a std::exception out;
 * such a failure ends in false or nullptr. The dialog owns its widgets through Qt parents, deletes
 * itself when closed, and reaches the version tools through the VersionHost reference it keeps, so
 * the host must outlive it.
 */
#include "desktop/versions/version_startup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <iostream>

#include "ui/dialogs.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "desktop/versions/version_host.h"
#include "versions/version_manager.h"
#include "ui/qstr.h"

namespace lzk {

namespace {


// The program's badge: a blue disc with a white hexagon, two crossed blue
// strokes and a small gold circle.
class Badge : public QWidget {
 public:
  explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#2563EB"));
    p.drawEllipse(QRectF(4, 4, 56, 56));
    // Corners run clockwise from the top one at (32, 14); drawPolygon joins the last to the first,
    // so six points close the shape.
    const QPointF hexagon[] = {{32, 14}, {48, 22}, {48, 40}, {32, 54}, {16, 40}, {16, 22}};
    p.setBrush(Qt::white);
    p.drawPolygon(hexagon, 6);
    p.setPen(QPen(QColor("#2563EB"), 3));
    p.drawLine(QPointF(22, 24), QPointF(42, 44));
    p.drawLine(QPointF(42, 24), QPointF(22, 44));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FBBF24"));
    p.drawEllipse(QRectF(28, 31, 8, 8));
  }
};

QLabel* label(QWidget* parent, const QString& text, int size, bool bold, const char* colour) {
  auto* l = make_label(text, parent, size, bold, colour);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

WelcomeDialog::WelcomeDialog(QWidget* parent, VersionHost& host) : QDialog(parent), host_(host) {
  setWindowTitle("欢迎使用岚舟引擎");
  setModal(true);
  // Closing schedules the deletion, so a pointer to the dialog, such as the one
  // startup_first_run_guide returns, must not be used after it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(480, 360);
  // The welcome card keeps its own light look in either theme.
  setStyleSheet("QDialog { background-color: #F8FAFC; }");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 16);
  root->setSpacing(6);
  auto* strip = new QWidget(this);
  strip->setFixedHeight(6);
  paint_panel(strip, "#2563EB");
  root->addWidget(strip);
  root->addSpacing(8);
  auto* badge = new Badge(this);
  root->addWidget(badge, 0, Qt::AlignHCenter);
  root->addWidget(label(this, "欢迎使用岚舟引擎", 18, true, "#0F172A"));
  root->addWidget(label(this, "检测到您还没有导入传奇版本。", 11, false, "#334155"));
  root->addWidget(label(this, "导入版本后才能使用以下功能：", 11, false, "#334155"));
  auto* grid = new QGridLayout();
  grid->setContentsMargins(60, 4, 60, 4);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(4);
  const char* const features[] = {"📊 爆率查看与智能调整", "📝 脚本编辑与一键生成", "⚔️ 装备回收与合成系统",
                                  "🗺️ 一键生成地图与NPC",  "🔍 版本漏洞扫描与修复", "🤖 假人系统一键部署"};
  // Fills the grid row by row in two columns: i = 3 gives row 3 / 2 = 1 and column 3 % 2 = 1. The
  // bound 6 must match the length of features.
  for (int i = 0; i < 6; ++i) {
    // #64748B on the card reads at 4.6:1.
    grid->addWidget(make_label(features[i], this, 9, false, "#64748B"), i / 2, i % 2);
  }
  root->addLayout(grid);
  root->addStretch();
  auto* row = new QHBoxLayout();
  row->addStretch();
  HoverButtonOptions go;
  go.bg = "#2563EB";
  go.hover_bg = "#1D4ED8";
  go.font_size = 12;
  go.padx = 18;
  go.pady = 6;
  import_ = new HoverButton("立即导入版本", this, go);
  HoverButtonOptions no;
  no.bg = "#E2E8F0";
  no.hover_bg = "#CBD5E1";
  no.fg = "#475569";
  no.font_size = 11;
  no.bold = false;
  no.padx = 18;
  no.pady = 6;
  later_ = new HoverButton("稍后再说", this, no);
  connect(import_, &QPushButton::clicked, this, &WelcomeDialog::import_now);
  connect(later_, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(import_);
  row->addSpacing(12);
  row->addWidget(later_);
  row->addStretch();
  root->addLayout(row);
}

void WelcomeDialog::import_now() {
  // The dialog closes first, so it is not left over the version window. WA_DeleteOnClose deletes
  // through the event loop, not inside close(), which keeps host_ usable in the lines below.
  close();
  try {
    host_.open_version_mgr();
  } catch (const std::exception&) {
    host_.dialogs().info(host_.host_widget(), "提示", "请点击顶部「版本工具」按钮导入版本");
  }
}

bool startup_load_version_drops(VersionHost& host) {
  try {
    VersionManager reg;
    const VersionRecord* rec = reg.get_current();
    if (!rec || !rec->monitems) return false;
    // With an error_code, is_directory reports a missing or unreadable path as false instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(*rec->monitems, ec)) return false;
    host.load_version_drops(q(*rec->monitems));
    host.show_status(q("已自动加载版本「" + rec->name + "」的爆率文件 " + std::to_string(rec->drop_count) + " 个"));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

WelcomeDialog* startup_first_run_guide(VersionHost& host) {
  try {
    VersionManager reg;
    // Any imported version is enough to skip the guide, even when none of them is current.
    if (!reg.versions().empty()) return nullptr;
    auto* d = new WelcomeDialog(host.host_widget(), host);
    center_win(d, 480, 360);
    d->open();
    return d;
  } catch (const std::exception& e) {
    std::cerr << "版本检查出错: " << e.what() << "\n";
    return nullptr;
  }
}

}  // namespace lzk
