/*
 * Builds the port, map and NPC forms, reads the typed text back out of their line edits and hands
 * it to VersionManager as strings. Every write follows the same path: trim, check, one call to the
 * registry, then a message box. A refused value leaves its dialog open with the text in place, and
 * success closes it. The port form can save several times before it closes, so it also keeps what
 * the file is known to hold and the messages gathered so far. The port and map forms tell their
 * owner about a write through a callback.
 */
#include "desktop/versions/version_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>
#include <set>

#include "base/platform.h"
#include "ui/dialogs.h"
#include "base/number_text.h"
#include "versions/version_info.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::button;
using parts::entry;
using parts::prepare;
using parts::q;

namespace {

// Spaces around a value are dropped before checks and writes, so a field holding only blanks
// counts as empty.
QString trimmed(const QLineEdit* e) { return e->text().trimmed(); }

// The empty string is refused explicitly, since the loop alone would accept it. A sign or a
// decimal point fails too: "7000" passes, "-1" and "70.5" do not.
bool all_digits(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s) {
    if (!c.isDigit()) return false;
  }
  return true;
}

QLabel* heading(QWidget* parent, const QString& text) { return make_label(text, parent, 12, true, text_on(C_ACCENT, C_BG)); }
QLabel* plain(QWidget* parent, const QString& text, int size = 9, const std::string& colour = C_TEXT) {
  auto* l = make_label(text, parent, size, false, text_on(colour, C_BG));
  l->setWordWrap(true);
  return l;
}

// "写入…" and "取消" at the bottom right.
QHBoxLayout* button_row(QDialog* d, const QString& ok_text, const std::function<void()>& ok) {
  // The leading stretch pushes both buttons to the right. The dialog is the context of both
  // connections, so they end with it. Cancel goes straight to close() and does not run ok.
  auto* row = new QHBoxLayout();
  row->addStretch();
  auto* go = button(d, ok_text, q(C_SUCCESS), q(C_SUCCESS_H), "#FFFFFF", 10);
  QObject::connect(go, &QPushButton::clicked, d, ok);
  auto* cancel = button(d, "取消", q(C_PANEL2), q(C_BORDER), q(C_TEXT), 10);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::close);
  row->addWidget(go);
  row->addWidget(cancel);
  return row;
}

}  // namespace

// ---------------------------------------------------------------- ports

PortDialog::PortDialog(QWidget* parent, Dialogs& dialogs, VersionRecord rec, const std::vector<PortEntry>& ports,
                       std::function<void()> on_written)
    : QDialog(parent), dialogs_(dialogs), rec_(std::move(rec)), on_written_(std::move(on_written)), ports_(ports) {
  prepare(this, "一键设置游戏端口 - " + q(rec_.name), 520, 420);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 12);
  root->setSpacing(6);
  root->addWidget(heading(this, "◆ 一键设置端口（开新区）"));
  // The heading shows the bare file name. The record holds the path as UTF-8 text, so it passes
  // through the platform helpers both ways, which keeps Chinese folder names intact.
  const std::string config = rec_.config ? platform::path_to_utf8(platform::path_from_utf8(*rec_.config).filename()) : "";
  root->addWidget(plain(this, q("版本：【" + rec_.name + "】  配置文件：" + config), 9, C_TEXT2));

  // A configuration file can hold dozens of ports: the rows scroll.
  auto* area = new QScrollArea(this);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* rows = new QWidget(area);
  rows->setObjectName("port_rows");
  // The selector names this one widget, so the background rule is not applied to the labels and
  // line edits inside it.
  rows->setStyleSheet(QString("QWidget#port_rows { background-color: %1; }").arg(q(C_BG)));
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(0, 4, 0, 4);
  grid->setHorizontalSpacing(8);
  int r = 0;
  for (const auto& p : ports_) {
    // The section tells apart the servers that share a key name.
    auto* section = plain(rows, p.section.empty() ? QString() : q("[" + p.section + "]"), 10, C_TEXT2);
    // plain() turns wrapping on. Here it is switched off again so that a section or key name stays
    // on one line beside its entry.
    section->setWordWrap(false);
    grid->addWidget(section, r, 0, Qt::AlignLeft);
    auto* label = plain(rows, q(p.key) + "：", 10);
    label->setWordWrap(false);
    grid->addWidget(label, r, 1, Qt::AlignRight);
    // The qualifier is needed: inside this class the plain name entry finds the member function
    // entry(row), not the helper brought in by the using line.
    auto* e = parts::entry(rows, q(p.value), 18, 10);
    // Pushed in the order of ports_, so index i means the same row in both vectors. save() and
    // entry() depend on that.
    entries_.push_back(e);
    grid->addWidget(e, r, 2, Qt::AlignLeft);
    ++r;
  }
  // Column 3 and the row after the last port are empty and take all the spare space, which keeps
  // the rows packed at the top left. With three ports, r is 3 here and row 3 does the stretching.
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(r, 1);
  area->setWidget(rows);
  area->viewport()->setStyleSheet(QString("background-color: %1;").arg(q(C_BG)));
  root->addWidget(area, 1);
  root->addWidget(plain(this, "提示：修改后直接写入版本配置文件，重启引擎服务即生效。开新区请使用未被占用的端口。", 9,
                        C_TEXT3));
  root->addLayout(button_row(this, "保存到版本配置", [this] { save(); }));
}

// A row past the end gives a null pointer instead of reading outside the vector.
QLineEdit* PortDialog::entry(size_t row) const { return row < entries_.size() ? entries_[row] : nullptr; }

// Collects the edits first, writes them in one call, then reports. Edits found before a bad value
// are still written: with row 0 changed to 7001, row 1 to "abc" and row 2 to 7200, row 0 goes to
// the file, the error names row 1, and row 2 is not looked at until the next save.
void PortDialog::save() {
  // Only the lines the operator changed: the others keep their own values.
  std::vector<PortEdit> edits;
  std::vector<size_t> rows;  // the row of each edit
  std::string bad;
  for (size_t i = 0; i < ports_.size(); ++i) {
    const QString text = trimmed(entries_[i]);
    // The comparison is on text, so "07000" counts as a change from "7000". Unchanged rows skip
    // the digit check, which means an odd value already in the file does not block the other
    // edits.
    if (text.toStdString() == ports_[i].value) continue;
    if (!all_digits(text)) {
      bad = ports_[i].key;
      break;
    }
    edits.push_back({ports_[i].line, ports_[i].key, text.toStdString()});
    rows.push_back(i);
  }
  bool wrote = false;
  bool failed = false;
  if (!edits.empty()) {
    // results[i] is taken as the answer to edits[i], and rows[i] leads back to the form. If rows 0
    // and 4 were changed, rows is {0, 4} and results[1] concerns ports_[4].
    std::vector<Result> results = VersionManager::write_ports(rec_, edits);
    for (size_t i = 0; i < results.size(); ++i) {
      messages_.push_back(results[i].message);
      if (results[i].ok) {
        // The written value becomes the new baseline, so the next save skips this line. A refused
        // row keeps its old baseline and is tried again.
        ports_[rows[i]].value = edits[i].value;
        wrote = true;
      } else {
        failed = true;
      }
    }
  }
  // Runs before the error returns below, so the owner also hears of a save that succeeded in part.
  if (wrote && on_written_) on_written_();
  // The bad value is reported ahead of the write results. Those stay in messages_ and appear in
  // the report of a later save.
  if (!bad.empty()) {
    dialogs_.error(this, "错误", q(bad + " 的值必须是数字"));
    return;
  }
  // Both tests matter. If an earlier save wrote one port and the bad entry has since been put back
  // to its old text, edits is empty but messages_ is not, and the closing report must still show
  // that earlier write.
  if (edits.empty() && messages_.empty()) {
    dialogs_.info(this, "完成", "端口没有改动，未写入配置文件");
    close();
    return;
  }
  if (failed) {
    // The refused key stays in front of the operator to be corrected.
    dialogs_.error(this, "失败", q(join_lines(messages_)));
    return;
  }
  dialogs_.info(this, "完成", q(join_lines(messages_)));
  close();
}

// ---------------------------------------------------------------- maps

AddMapDialog::AddMapDialog(QWidget* parent, Dialogs& dialogs, VersionRecord rec, std::function<void()> on_written)
    : QDialog(parent), dialogs_(dialogs), rec_(std::move(rec)), on_written_(std::move(on_written)) {
  prepare(this, "一键增加地图 - " + q(rec_.name), 420, 300);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 12);
  root->setSpacing(6);
  root->addWidget(heading(this, "◆ 一键增加地图（写入版本 MapInfo.txt）"));
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(8);
  auto add = [&](int row, const QString& label, const QString& initial) {
    grid->addWidget(plain(this, label + "：", 10), row, 0, Qt::AlignRight);
    auto* e = entry(this, initial, 22, 10);
    grid->addWidget(e, row, 1, Qt::AlignLeft);
    return e;
  };
  // These starting values are real text, not placeholders: confirming the form untouched submits
  // map 100 with the name shown.
  id_ = add(0, "地图编号", "100");
  name_ = add(1, "地图名称", "新地图");
  params_ = add(2, "地图参数(可空)", "");
  grid->setColumnStretch(2, 1);
  root->addLayout(grid);
  root->addWidget(plain(this, "写入格式：地图编号 地图名称 [地图参数]\n示例：100 新地图 [安全区]", 9, C_TEXT3));
  root->addStretch();
  root->addLayout(button_row(this, "写入版本配置", [this] { write(); }));
}

// The number is checked before the name, and each failure stops before the registry is called. The
// parameters are optional, so an empty string is passed on as it is.
void AddMapDialog::write() {
  const QString id = trimmed(id_), name = trimmed(name_), params = trimmed(params_);
  if (!all_digits(id)) {
    dialogs_.error(this, "错误", "地图编号必须是数字");
    return;
  }
  if (name.isEmpty()) {
    dialogs_.error(this, "错误", "请输入地图名称");
    return;
  }
  Result r = VersionManager::add_map(rec_, id.toStdString(), name.toStdString(), params.toStdString());
  if (!r.ok) {
    dialogs_.error(this, "失败", q(r.message));
    return;
  }
  dialogs_.info(this, "成功", q(r.message));
  if (on_written_) on_written_();
  close();
}

// ---------------------------------------------------------------- NPCs

AddNpcDialog::AddNpcDialog(QWidget* parent, Dialogs& dialogs, VersionRecord rec)
    : QDialog(parent), dialogs_(dialogs), rec_(std::move(rec)) {
  prepare(this, "一键增加NPC - " + q(rec_.name), 440, 420);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 12);
  root->setSpacing(6);
  root->addWidget(heading(this, "◆ 一键增加NPC（写入版本配置文件）"));
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // Each label is also the key that write() uses to find its entry through field(). Renaming one
  // here without changing write() makes field() return null, which trimmed() would then
  // dereference.
  const std::pair<const char*, const char*> initial_texts[] = {{"NPC名称", "新NPC"}, {"地图编号", "0"}, {"X坐标", "330"},
                                                       {"Y坐标", "270"},   {"脚本文件名(可空)", ""}, {"范围", "0"},
                                                       {"朝向(0-7)", "0"}};
  int row = 0;
  for (const auto& [label, initial] : initial_texts) {
    grid->addWidget(plain(this, QString(label) + "：", 10), row, 0, Qt::AlignRight);
    auto* e = entry(this, initial, 22, 10);
    grid->addWidget(e, row, 1, Qt::AlignLeft);
    fields_.emplace_back(label, e);
    ++row;
  }
  grid->addWidget(plain(this, "NPC类型：", 10), row, 0, Qt::AlignRight);
  type_ = new QComboBox(this);
  type_->addItems({"普通NPC", "商人NPC"});
  type_->setEditable(false);
  type_->setFont(ui_font(10));
  grid->addWidget(type_, row, 1, Qt::AlignLeft);
  grid->setColumnStretch(2, 1);
  root->addLayout(grid);
  root->addWidget(plain(this, "普通NPC → Npcs.txt    商人NPC → Merchant.txt", 9, C_TEXT3));
  root->addStretch();
  root->addLayout(button_row(this, "写入版本配置", [this] { write(); }));
}

// The label must match exactly, including the bracketed part, such as "朝向(0-7)".
QLineEdit* AddNpcDialog::field(const QString& label) const {
  for (const auto& [l, e] : fields_) {
    if (l == label) return e;
  }
  return nullptr;
}

void AddNpcDialog::write() {
  auto text = [&](const char* label) { return trimmed(field(label)).toStdString(); };
  const std::string name = text("NPC名称");
  if (name.empty()) {
    dialogs_.error(this, "错误", "请输入NPC名称");
    return;
  }
  // Whole numbers with an optional sign; the registry writes them in plain decimal.
  for (const char* label : {"地图编号", "X坐标", "Y坐标", "范围", "朝向(0-7)"}) {
    // read_whole() serves purely as a test here; the text as typed is what goes into the entry
    // below. The script name is left out of the list because it may be empty.
    if (!read_whole(text(label))) {
      dialogs_.error(this, "错误", "地图、坐标、范围、朝向必须是数字");
      return;
    }
  }
  // The values are positional and must follow the order of NpcEntry. The last one is true for the
  // merchant type and compares against the combo box text, so that string must stay the same as
  // the one in addItems.
  NpcEntry npc{name, text("地图编号"), text("X坐标"), text("Y坐标"), text("脚本文件名(可空)"), text("范围"),
               text("朝向(0-7)"), type_->currentText() == "商人NPC"};
  Result r = VersionManager::add_npc(rec_, npc);
  if (!r.ok) {
    dialogs_.error(this, "失败", q(r.message));
    return;
  }
  dialogs_.info(this, "成功", q(r.message));
  close();
}

}  // namespace lzk
