/*
 * Implements the small windows that feed text into the script editor or point back into it. The
 * description dialog replaces the whole script, while the map and NPC dialogs share a base class
 * that holds the fields, the buttons and the reporting of results. Those two either insert a
 * generated block at the cursor or write into the version that was current when the dialog opened.
 * The syntax window keeps its own copy of the findings and selects the matching line on a click.
 * Input errors leave a dialog open so that the entries can be corrected.
 */
#include "desktop/scripts/script_editor_dialogs.h"

#include <QComboBox>
#include <filesystem>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "base/platform.h"
#include "ui/dialogs.h"
#include "base/unicode_text.h"
#include "desktop/scripts/code_editor.h"
#include "desktop/scripts/script_editor_win.h"
#include "scripts/script_matcher.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::q;

namespace {

std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }

HoverButton* plain_button(QWidget* parent, const QString& text) {
  return parts::button(parent, text, q(C_PANEL2), q(C_BORDER), q(C_TEXT));
}

}  // namespace

// ---------------------------------------------------------------- 智能写脚本

SmartScriptDialog::SmartScriptDialog(ScriptEditorWin& editor) : QDialog(&editor), editor_(editor) {
  parts::prepare(this, "智能写脚本", 520, 280);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 16, 20, 16);
  root->setSpacing(10);
  root->addWidget(make_label("描述你想要的脚本功能，我来帮你生成", this, 12, true, text_on(C_ACCENT, C_BG, 3.0)));
  auto* hint = make_label("例如：传送NPC到盟重省需要1000金币 / 每日签到奖励 / 抽奖NPC", this, 9, false,
                          q(ui_colours().muted));
  hint->setWordWrap(true);
  root->addWidget(hint);
  entry_ = parts::entry(this, "", 0, 11);
  root->addWidget(entry_);
  connect(entry_, &QLineEdit::returnPressed, this, &SmartScriptDialog::generate);
  root->addStretch();
  auto* row = new QHBoxLayout();
  row->addStretch();
  auto* go = parts::button(this, "生成脚本", q(C_ACCENT), q(C_ACCENT_H));
  connect(go, &QPushButton::clicked, this, &SmartScriptDialog::generate);
  auto* cancel = plain_button(this, "取消");
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(go);
  row->addWidget(cancel);
  root->addLayout(row);
  entry_->setFocus();
}

void SmartScriptDialog::generate() {
  Dialogs& d = editor_.dialogs();
  // Trimmed first, so a description of nothing but white space counts as empty and the dialog
  // stays open for another try.
  const std::string desc(trim(text_of(entry_)));
  if (desc.empty()) {
    d.warn(this, "提示", "请输入脚本描述");
    return;
  }
  DescScript result = generate_script_from_desc(desc);
  if (result.script) {
    // The question appears only when the editor holds more than white space. Refusing it closes
    // this dialog and leaves the script untouched.
    if (editor_.has_text() && !d.ask(this, "确认", "当前编辑器有内容，是否覆盖？")) {
      close();
      return;
    }
    // replace_text goes through a cursor, so the user can undo back to the script that was
    // overwritten.
    editor_.replace_text(q(*result.script));
    editor_.highlight_all();
    editor_.set_status(q(result.note));
    d.info(this, "生成成功", q(result.note + "\n\n请在编辑器中调整参数后保存。"));
  }
  close();
}

// ---------------------------------------------------------------- 地图 / NPC

ConfigDialogBase::ConfigDialogBase(ScriptEditorWin& editor, const QString& title, const QString& heading, int w,
                                   int h)
    : QDialog(&editor), editor_(editor) {
  // Sets up only the heading and an empty form. The derived constructor then adds its version note
  // to root_, adds its fields, and calls add_buttons last; that order fixes what appears from top
  // to bottom. version_ stays empty when the editor has no registry, and derived dialogs test it
  // before reading the name.
  parts::prepare(this, title, w, h, true);
  setMinimumSize(w, h);
  // The registry is read afresh each time a dialog opens.
  if (editor.versions()) version_ = editor.versions()->current();
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(20, 14, 20, 14);
  root_->setSpacing(8);
  root_->addWidget(make_label(heading, this, 12, true, text_on(C_ACCENT, C_BG, 3.0)));
  form_ = new QFormLayout();
  form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form_->setVerticalSpacing(6);
}

void ConfigDialogBase::add_field(const std::string& key, const QString& label, const QString& value) {
  // The dialog is the parent of the entry, so fields_ holds plain pointers that it must not
  // delete. Adding the same key twice would leave the first entry visible but no longer reachable
  // through field().
  auto* e = parts::entry(this, value, 22);
  form_->addRow(make_label(label + "：", this, 9, false, q(C_TEXT)), e);
  fields_[key] = e;
}

QLineEdit* ConfigDialogBase::field(const std::string& key) const {
  // An unknown key gives null, and text_of dereferences its argument unchecked. The keys read in
  // form() therefore have to match those passed to add_field exactly.
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second;
}

void ConfigDialogBase::add_buttons(const QString& generate_text, bool offer_write) {
  // form_ joins the window only here, below whatever the derived constructor has already put into
  // root_. Without this call the fields would have no place in the layout.
  root_->addLayout(form_);
  root_->addStretch();
  auto* row = new QHBoxLayout();
  auto* gen = parts::button(this, generate_text, q(C_ACCENT), q(C_ACCENT_H));
  // The lambda makes the virtual call at click time, when the derived object is complete, so the
  // override of the map or NPC dialog runs.
  connect(gen, &QPushButton::clicked, this, [this] { generate(); });
  row->addWidget(gen);
  // When writing is not offered, write_ keeps its null value, and callers of write_button() have
  // to expect that.
  if (offer_write) {
    write_ = parts::button(this, "写入版本配置", q(C_SUCCESS), q(C_SUCCESS_H));
    connect(write_, &QPushButton::clicked, this, [this] { write_version(); });
    row->addWidget(write_);
  }
  row->addStretch();
  auto* cancel = plain_button(this, "取消");
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(cancel);
  root_->addLayout(row);
}

bool ConfigDialogBase::show_write(const VersionWrite& w) {
  Dialogs& d = editor_.dialogs();
  // Each step other than written reports its message and returns false, which keeps the dialog and
  // its entries on screen. Only the written case goes on to read version_->name, so a caller must
  // not pass that step while version_ is empty.
  switch (w.step) {
    case WriteStep::invalid:
    case WriteStep::no_file:
      d.error(this, "错误", q(w.msg));
      return false;
    case WriteStep::no_version:
      d.warn(this, "提示", q(w.msg));
      return false;
    case WriteStep::failed:
      d.error(this, "写入失败", q(w.msg));
      return false;
    case WriteStep::written:
      break;
  }
  editor_.set_status(q("版本写入成功：" + w.msg));
  d.info(this, "写入成功", q(w.msg + "\n\n已写入版本【" + version_->name + "】"));
  return true;
}

namespace {

QString base_name(const std::string& path) {
  // The conversion goes through the platform helpers because the narrow encoding of
  // std::filesystem::path differs between systems, and file names here may be Chinese.
  return q(platform::path_to_utf8(platform::path_from_utf8(path).filename()));
}

}  // namespace

MapConfigDialog::MapConfigDialog(ScriptEditorWin& editor)
    : ConfigDialogBase(editor, "一键增加地图", "◆ 地图配置", 400, 340) {
  if (version_) {
    // A version may be selected although its mapinfo path is empty; the note then says so instead
    // of showing a file name.
    const QString where = version_->mapinfo.empty() ? QString("未找到MapInfo.txt") : base_name(version_->mapinfo);
    root_->addWidget(make_label(q("当前版本：【" + version_->name + "】写入 ") + where, this, 9, false,
                                text_on(C_SUCCESS, C_BG)));
  } else {
    auto* none = make_label("未选择版本：只生成脚本块；写入版本配置请先在版本工具中导入并选中版本", this, 9, false,
                            q(ui_colours().muted));
    none->setWordWrap(true);
    root_->addWidget(none);
  }
  // A default-constructed form supplies the starting values, so the defaults are kept in MapForm
  // and not repeated here.
  const MapForm d;
  add_field("map_id", "地图编号", q(d.map_id));
  add_field("map_name", "地图名称", q(d.map_name));
  add_field("map_params", "地图参数(可空)", q(d.map_params));
  add_field("map_width", "地图宽度(格,脚本用)", q(d.map_width));
  add_field("map_height", "地图高度(格,脚本用)", q(d.map_height));
  add_field("monster_count", "怪物种类数(脚本用)", q(d.monster_count));
  add_field("reborn_time", "怪物刷新(秒,脚本用)", q(d.reborn_time));
  add_buttons("生成地图脚本", can_write_map(version_));
}

MapForm MapConfigDialog::form() const {
  MapForm f;
  f.map_id = text_of(field("map_id"));
  f.map_name = text_of(field("map_name"));
  f.map_params = text_of(field("map_params"));
  f.map_width = text_of(field("map_width"));
  f.map_height = text_of(field("map_height"));
  f.monster_count = text_of(field("monster_count"));
  f.reborn_time = text_of(field("reborn_time"));
  return f;
}

void MapConfigDialog::generate() {
  // map_block checks the entries as well as building the text. On failure nothing is inserted and
  // the dialog stays open; on success the block goes in at the cursor, followed by a line break
  // and one empty line.
  ConfigBlock b = map_block(form());
  if (!b.ok) {
    editor_.dialogs().error(this, "错误", q(b.msg));
    return;
  }
  editor_.insert_at_cursor(q(b.text + "\n\n"));
  editor_.set_status(q(b.status));
  close();
}

void MapConfigDialog::write_version() {
  // form() is read again at each click, so a second try after an error uses the corrected entries.
  if (show_write(write_map(editor_.versions(), version_, form()))) close();
}

NpcConfigDialog::NpcConfigDialog(ScriptEditorWin& editor)
    : ConfigDialogBase(editor, "一键增加NPC", "◆ NPC配置", 400, 380) {
  if (version_) {
    root_->addWidget(make_label(q("当前版本：【" + version_->name + "】"), this, 9, false, text_on(C_SUCCESS, C_BG)));
  } else {
    auto* none = make_label("未选择版本：只生成脚本块；写入版本配置请先在版本工具中导入并选中版本", this, 9, false,
                            q(ui_colours().muted));
    none->setWordWrap(true);
    root_->addWidget(none);
  }
  const NpcForm d;
  add_field("npc_name", "NPC名称", q(d.npc_name));
  add_field("map_id", "所在地图编号", q(d.map_id));
  add_field("map_x", "X坐标", q(d.map_x));
  add_field("map_y", "Y坐标", q(d.map_y));
  add_field("script", "脚本文件名(可空)", q(d.script));
  // The key is "range_" with an underscore although the struct member is range; form() looks it up
  // under the same spelling.
  add_field("range_", "范围", q(d.range));
  add_field("direction", "朝向(0-7)", q(d.direction));
  type_ = new QComboBox(this);
  // The plain type comes first and is therefore the initial choice. The box is not editable, so
  // its text is one of these two constants, which lets form() recognise a merchant by comparing
  // text.
  type_->addItems({q(std::string(NPC_PLAIN)), q(std::string(NPC_MERCHANT))});
  type_->setEditable(false);
  type_->setFont(ui_font(9));
  form_->addRow(make_label("NPC类型：", this, 9, false, q(C_TEXT)), type_);
  add_buttons("生成NPC脚本", can_write_npc(version_));
}

NpcForm NpcConfigDialog::form() const {
  NpcForm f;
  f.npc_name = text_of(field("npc_name"));
  f.map_id = text_of(field("map_id"));
  f.map_x = text_of(field("map_x"));
  f.map_y = text_of(field("map_y"));
  f.script = text_of(field("script"));
  f.range = text_of(field("range_"));
  f.direction = text_of(field("direction"));
  f.merchant = type_->currentText() == q(std::string(NPC_MERCHANT));
  return f;
}

void NpcConfigDialog::generate() {
  // Works like the map dialog: a rejected block changes nothing in the editor, and an accepted one
  // is inserted and closes the dialog.
  ConfigBlock b = npc_block(form());
  if (!b.ok) {
    editor_.dialogs().error(this, "错误", q(b.msg));
    return;
  }
  editor_.insert_at_cursor(q(b.text + "\n\n"));
  editor_.set_status(q(b.status));
  close();
}

void NpcConfigDialog::write_version() {
  if (show_write(write_npc(editor_.versions(), version_, form()))) close();
}

// ---------------------------------------------------------------- 语法检查结果

SyntaxResultWin::SyntaxResultWin(ScriptEditorWin& editor, const std::vector<ScriptIssue>& issues)
    : QDialog(&editor), editor_(editor), issues_(issues) {
  parts::prepare(this, "语法检查结果", 600, 400, true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 12, 14, 12);
  root->addWidget(make_label(QString("发现 %1 个问题：").arg(issues.size()), this, 11, true,
                             text_on(C_DANGER, C_BG)));
  list_ = new QListWidget(this);
  list_->setFont(code_font(10));
  // Items are added in the order of issues_ and the list is not sorted, so a row number is also
  // the index of its finding; go_to relies on this. A line of 0 or less marks a finding without a
  // position and gets neither a line number nor a tooltip.
  for (const auto& i : issues_) {
    const std::string line = i.line > 0 ? "[" + i.kind + "] 第" + std::to_string(i.line) + "行：" + i.description
                                        : "[" + i.kind + "] " + i.description;
    auto* item = new QListWidgetItem(q(line), list_);
    if (i.line > 0) item->setToolTip("单击跳到该行");
  }
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { go_to(list_->row(it)); });
  root->addWidget(list_, 1);
  auto* row = new QHBoxLayout();
  row->addWidget(make_label("单击一行可跳到脚本中的对应位置", this, 9, false, q(ui_colours().muted)));
  row->addStretch();
  auto* close_btn = plain_button(this, "关闭");
  connect(close_btn, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(close_btn);
  root->addLayout(row);
}

void SyntaxResultWin::go_to(int row) {
  if (row < 0 || row >= static_cast<int>(issues_.size()) || issues_[static_cast<size_t>(row)].line <= 0) return;
  CodeEditor* ed = editor_.editor();
  QTextBlock block = ed->document()->findBlockByNumber(issues_[static_cast<size_t>(row)].line - 1);
  if (!block.isValid()) return;
  QTextCursor c(block);
  // Keeping the anchor at the block's start selects the whole line, which makes it stand out after
  // centerCursor() has scrolled to it.
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  ed->setTextCursor(c);
  ed->centerCursor();
  editor_.set_status(QString("第%1行").arg(issues_[static_cast<size_t>(row)].line));
}

}  // namespace lzk
