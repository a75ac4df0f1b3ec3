/*
 * Runs the script editor window: it builds the bars around the text area, loads and saves files,
 * searches, and opens the helper dialogs that put text into the script. The document's modified
 * flag decides whether opening another file or closing the window must ask first. Loading records
 * the path, the codec and the line-ending flag, and saving hands the last two back so that the
 * bytes can be written in the matching form. Formatting and generated scripts replace text through
 * a cursor and so remain undoable, while loading and clearing start afresh.
 */
#include "desktop/scripts/script_editor_win.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

#include "ui/dialogs.h"
#include "base/unicode_text.h"
#include "desktop/items/equipment_system_win.h"
#include "desktop/scripts/code_editor.h"
#include "desktop/scripts/script_editor_dialogs.h"
#include "scripts/script_file.h"
#include "desktop/scripts/script_generator_win.h"
#include "scripts/script_lang.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::q;

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

const QStringList kScriptFilters = {"脚本文件 (*.txt)", "所有文件 (*)"};

template <typename Win>
Win* open_win(Win* w, int width, int height) {
  // QDialog::open() shows the dialog as window-modal and returns at once, so the caller receives
  // the pointer while the dialog is still on screen. Code after open_win must not assume that the
  // user has finished.
  center_win(w, width, height);
  w->open();
  return w;
}

}  // namespace

ScriptEditorWin::ScriptEditorWin(QWidget* parent, Dialogs& dialogs, std::string operator_name,
                                 VersionWriter* versions)
    : QDialog(parent), dialogs_(dialogs), operator_(std::move(operator_name)), versions_(versions) {
  parts::prepare(this, "脚本智能编辑器", 900, 680, true);
  setMinimumSize(700, 500);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(build_top(this));
  // The toolbar creates status_, which set_status uses without a check, so it has to be built
  // before any action can report.
  root->addWidget(build_toolbar(this));

  editor_ = new CodeEditor(this);
  auto* body = new QWidget(this);
  auto* bl = new QHBoxLayout(body);
  bl->setContentsMargins(8, 6, 8, 6);
  bl->addWidget(editor_);
  root->addWidget(body, 1);
  root->addWidget(build_find_bar(this));

  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(28);
  paint_panel(bottom, q(C_PANEL));
  auto* bo = new QHBoxLayout(bottom);
  bo->setContentsMargins(12, 0, 12, 0);
  position_ = make_label("行:1 列:1", bottom, 9, false, text_on(C_TEXT2, C_PANEL));
  // A new document has an empty codec_, yet the label reads GBK; clear() returns to this same
  // pair.
  encoding_ = make_label("GBK", bottom, 9, false, text_on(C_TEXT2, C_PANEL));
  bo->addWidget(position_);
  bo->addStretch();
  bo->addWidget(encoding_);
  root->addWidget(bottom);

  // Key releases refresh the numbers and the position even when the cursor did not move;
  // cursorPositionChanged below covers mouse clicks and moves made by code.
  connect(editor_, &CodeEditor::key_released, this, [this] {
    editor_->refresh_line_numbers();
    update_position();
  });
  connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, [this] { update_position(); });
  // The usual keys of an editor.
  auto key = [this](const QKeySequence& k, auto run) {
    auto* s = new QShortcut(k, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, run);
  };
  key(QKeySequence::Save, [this] { save(); });
  key(QKeySequence::Open, [this] { open_file(); });
  key(QKeySequence::Find, [this] { show_find(); });
  key(QKeySequence(Qt::Key_F3), [this] { find_next(); });
  editor_->setFocus();
}

QWidget* ScriptEditorWin::build_find_bar(QWidget* parent) {
  find_bar_ = new QWidget(parent);
  paint_panel(find_bar_, q(C_PANEL));
  auto* l = new QHBoxLayout(find_bar_);
  l->setContentsMargins(12, 4, 12, 4);
  l->addWidget(make_label("查找：", find_bar_, 9, false, text_on(C_TEXT2, C_PANEL)));
  find_entry_ = new QLineEdit(find_bar_);
  find_entry_->setFont(ui_font(9));
  find_entry_->setPlaceholderText("输入要查找的文字，回车查找下一个（F3），Esc 关闭");
  l->addWidget(find_entry_, 1);
  connect(find_entry_, &QLineEdit::returnPressed, this, [this] { find_next(); });
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), find_entry_);
  // Limited to the entry itself, so Esc hides the bar only while the entry has the focus.
  // Elsewhere in the window Esc still goes to reject().
  esc->setContext(Qt::WidgetShortcut);
  connect(esc, &QShortcut::activated, this, [this] {
    find_bar_->hide();
    editor_->setFocus();
  });
  find_bar_->hide();
  return find_bar_;
}

void ScriptEditorWin::show_find() {
  find_bar_->show();
  const QString picked = editor_->textCursor().selectedText();
  // selectedText() marks line breaks with ParagraphSeparator. A selection across lines cannot
  // serve in a one-line entry, so the previous search word is kept.
  if (!picked.isEmpty() && !picked.contains(QChar::ParagraphSeparator)) find_entry_->setText(picked);
  find_entry_->setFocus(Qt::ShortcutFocusReason);
  find_entry_->selectAll();
}

bool ScriptEditorWin::find_next() {
  const QString word = find_entry_->text();
  // F3 with no word yet opens the bar instead of searching.
  if (word.isEmpty()) {
    show_find();
    return false;
  }
  // find() starts at the cursor and selects the hit, so repeated calls step from one match to the
  // next. With no flags given it ignores case.
  if (editor_->find(word)) return true;
  // From the top once more before saying it is not there.
  QTextCursor keep = editor_->textCursor();
  editor_->moveCursor(QTextCursor::Start);
  if (editor_->find(word)) return true;
  // moveCursor has already dropped the user's position and selection, so a failed search puts both
  // back.
  editor_->setTextCursor(keep);
  set_status("未找到「" + word + "」");
  return false;
}

QWidget* ScriptEditorWin::build_top(QWidget* parent) {
  auto* top = new QWidget(parent);
  top->setFixedHeight(44);
  paint_panel(top, q(C_PANEL));
  auto* l = new QHBoxLayout(top);
  l->setContentsMargins(14, 0, 10, 0);
  l->addWidget(make_label("◆ 脚本智能编辑器", top, 13, true, text_on(C_ACCENT, C_PANEL, 3.0)));
  l->addSpacing(16);
  file_label_ = make_label("未打开文件", top, 9, false, text_on(C_TEXT2, C_PANEL));
  l->addWidget(file_label_);
  l->addStretch();
  // The helper captures locals by reference, which holds because it runs only inside this
  // function. The connected action is passed by value and captures just the window.
  auto add = [&](const QString& text, const std::string& bg, const std::string& hover, auto action) {
    auto* b = parts::button(top, text, q(bg), q(hover));
    connect(b, &QPushButton::clicked, this, action);
    l->addWidget(b);
  };
  add("另存为", C_PURPLE, C_PURPLE_H, [this] { save_as(); });
  add("保存", C_SUCCESS, C_SUCCESS_H, [this] { save(); });
  add("打开", C_INFO, C_INFO_H, [this] { open_file(); });
  return top;
}

QWidget* ScriptEditorWin::build_toolbar(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setFixedHeight(40);
  paint_panel(bar, q(C_PANEL2));
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(8, 4, 12, 4);
  l->setSpacing(6);
  auto add = [&](const QString& text, const std::string& bg, const std::string& hover, auto action) {
    auto* b = parts::button(bar, text, q(bg), q(hover));
    connect(b, &QPushButton::clicked, this, action);
    l->addWidget(b);
  };
  add("模板生成", C_PURPLE, C_PURPLE_H, [this] { open_templates(); });
  add("智能写脚本", C_PINK, C_PINK_H, [this] { smart_generate(); });
  add("装备系统", C_ACCENT, C_ACCENT_H, [this] { open_equipment(); });
  add("一键加地图", C_TEAL, C_TEAL_H, [this] { add_map(); });
  add("一键加NPC", C_TEAL, C_TEAL_H, [this] { add_npc(); });
  add("自动排版", C_INFO, C_INFO_H, [this] { format(); });
  add("语法检查", C_SUCCESS, C_SUCCESS_H, [this] { check(); });
  add("清空", C_DANGER, C_DANGER_H, [this] { clear(); });
  l->addStretch();
  status_ = make_label("就绪", bar, 9, false, text_on(C_TEXT2, C_PANEL2));
  l->addWidget(status_);
  return bar;
}

HoverButton* ScriptEditorWin::button(const QString& text) const {
  // Compares the exact caption and returns the first match, or null. The search is recursive and
  // the helper dialogs are children of this window, so their buttons can match too.
  for (auto* b : findChildren<HoverButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

QString ScriptEditorWin::text() const { return editor_->toPlainText(); }

// A script of nothing but white space counts as empty, so formatting and checking refuse it, and
// clearing or generating goes ahead without a question.
bool ScriptEditorWin::has_text() const { return !trim(utf8(text())).empty(); }

bool ScriptEditorWin::modified() const { return editor_->document()->isModified(); }

void ScriptEditorWin::replace_text(const QString& text) {
  // Through a cursor, so the replacement can be undone like typing.
  QTextCursor c(editor_->document());
  // With the whole document selected, insertText replaces it. setPlainText would discard the undo
  // history instead.
  c.select(QTextCursor::Document);
  c.insertText(text);
  editor_->moveCursor(QTextCursor::Start);
  refresh_line_numbers();
}

void ScriptEditorWin::insert_at_cursor(const QString& text) {
  // Text that is selected in the editor is replaced by the inserted text.
  editor_->textCursor().insertText(text);
  refresh_line_numbers();
}

void ScriptEditorWin::highlight_all() { editor_->highlighter()->rehighlight(); }

void ScriptEditorWin::set_status(const QString& text) { status_->setText(text); }

void ScriptEditorWin::append_script(const std::string& text) {
  // At the end, never at the cursor; on a line of its own.
  QTextCursor c(editor_->document());
  c.movePosition(QTextCursor::End);
  const QString before = editor_->toPlainText();
  // A line break is added only when the last line has content: "a" gets one before the new text,
  // while "a\n" and an empty document do not.
  c.insertText((before.isEmpty() || before.endsWith('\n') ? QString() : QString("\n")) + q(text));
}

void ScriptEditorWin::refresh_line_numbers() { editor_->refresh_line_numbers(); }

void ScriptEditorWin::set_script_status(const std::string& text) { set_status(q(text)); }

void ScriptEditorWin::update_position() {
  const QTextCursor c = editor_->textCursor();
  // Both values count from 0, so the start of the document shows as 1 and 1. The column counts
  // UTF-16 units and so treats a Chinese character as one.
  position_->setText(QString("行:%1 列:%2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
}

bool ScriptEditorWin::confirm_discard() {
  // Returns true when the caller may drop the document. Choosing to save passes on the result of
  // save(), so a cancelled file dialog or a failed write also stops the caller and the edits
  // remain.
  if (!modified()) return true;
  const QString what = current_.isEmpty() ? QString("脚本") : QString("「%1」").arg(QFileInfo(current_).fileName());
  switch (dialogs_.ask_save(this, "确认", what + "有尚未保存的修改，是否保存？")) {
    case Dialogs::SaveChoice::Save:
      return save();
    case Dialogs::SaveChoice::Discard:
      return true;
    case Dialogs::SaveChoice::Cancel:
      break;
  }
  return false;
}

void ScriptEditorWin::reject() {
  // Esc and the window's close button both come here.
  if (!confirm_discard()) return;
  QDialog::reject();
}

void ScriptEditorWin::open_file() {
  // Asked before the file dialog appears; a cancelled choice afterwards leaves the document as it
  // was.
  if (!confirm_discard()) return;
  const QString path = dialogs_.choose_file(this, "打开脚本文件", kScriptFilters);
  if (path.isEmpty()) return;
  load_path(path);
}

bool ScriptEditorWin::open_path(const QString& path) {
  if (!confirm_discard()) return false;
  return load_path(path);
}

bool ScriptEditorWin::load_path(const QString& path) {
  EditorScript s = read_editor_script(utf8(path));
  // A failed read returns before anything is changed, so the open document, its path and its codec
  // stay valid together.
  if (!s.ok) {
    dialogs_.error(this, "错误", q("打开失败：" + s.msg));
    return false;
  }
  // setPlainText starts a new undo history, so undo cannot bring the previous file's text into
  // this one.
  editor_->setPlainText(q(s.text));
  editor_->document()->setModified(false);
  current_ = path;
  // write_to passes codec_ and lf_only_ on to editor_save_bytes, so they must be replaced together
  // with the text and the path.
  codec_ = s.codec;
  lf_only_ = s.lf_only;
  const QString name = QFileInfo(path).fileName();
  file_label_->setText(name);
  encoding_->setText(q(s.codec));
  refresh_line_numbers();
  highlight_all();
  update_position();
  if (s.codec == "latin-1") {
    set_status("已打开：" + name + "（含 GBK/UTF-8 都无法识别的字节，已按原始字节打开；保存时这些字节原样写回）");
  } else {
    set_status("已打开：" + name);
  }
  return true;
}

bool ScriptEditorWin::write_to(const QString& path) {
  EditorSaveBytes b = editor_save_bytes(codec_, lf_only_, utf8(text()));
  // Encoding comes before any writing, so refusing the question about lost characters leaves the
  // file on disk untouched.
  if (!b.unencodable.empty()) {
    std::string chars;
    // At most 12 characters are listed: 15 of them show the first 12 followed by " 等", while
    // exactly 12 appear without that ending.
    for (size_t i = 0; i < b.unencodable.size() && i < 12; ++i) chars += (i ? "、" : "") + b.unencodable[i];
    if (b.unencodable.size() > 12) chars += " 等";
    const std::string codec = b.codec == "latin-1" ? "原始字节或 GBK" : "GBK";
    if (!dialogs_.ask(this, "确认",
                      q("以下字符无法用 " + codec + " 保存：" + chars +
                        "\n继续保存会把它们写成“?”。\n\n是否继续保存？"))) {
      set_status("未保存");
      return false;
    }
  }
  // A backup is requested until one has been recorded for this path in this window. The path text
  // is the key, so two spellings of the same file count as two.
  const bool backup = !backed_up_.count(path);
  Result r = write_editor_script(utf8(path), b.bytes, backup);
  if (!r.ok) {
    dialogs_.error(this, "错误", q(r.message));
    return false;
  }
  // Only a save that really kept the earlier bytes counts: after a save that
  // changed nothing, the next one that does must still make the backup.
  if (backup && r.count > 0) backed_up_.insert(path);
  // Reached only after a successful write; on the earlier returns the document stays modified and
  // confirm_discard will ask again.
  editor_->document()->setModified(false);
  QString msg = "文件已保存：" + path;
  if (!r.message.empty()) msg += "\n\n" + q(r.message);
  dialogs_.info(this, "成功", msg);
  return true;
}

bool ScriptEditorWin::save() {
  // Without a path, save() becomes save_as(). save_as() writes directly through write_to(), so the
  // two do not call each other in a loop.
  if (current_.isEmpty()) return save_as();
  if (!write_to(current_)) return false;
  set_status("已保存：" + QFileInfo(current_).fileName());
  return true;
}

bool ScriptEditorWin::save_as() {
  QString path = dialogs_.choose_save_file(this, "另存为", kScriptFilters, ".txt");
  if (path.isEmpty()) return false;
  if (!write_to(path)) return false;
  // The new path is adopted only after the write has succeeded. After a failure, save() still goes
  // to the earlier file, or asks again if there was none.
  current_ = path;
  file_label_->setText(QFileInfo(path).fileName());
  set_status("已另存为：" + QFileInfo(path).fileName());
  return true;
}

void ScriptEditorWin::format() {
  if (!has_text()) {
    dialogs_.warn(this, "提示", "没有内容可排版");
    return;
  }
  // A file of unknown bytes keeps every byte but ASCII white space.
  const ScriptSpace space = codec_ == "latin-1" ? ScriptSpace::ascii : ScriptSpace::unicode;
  // The result goes in through replace_text, so the layout can be undone, but the cursor moves to
  // the start of the script.
  replace_text(q(format_script(utf8(text()), space)));
  highlight_all();
  set_status("自动排版完成");
}

SyntaxResultWin* ScriptEditorWin::check() {
  if (!has_text()) {
    // Null is returned both for an empty script and for one without findings; a window comes back
    // only when there is something to list.
    dialogs_.warn(this, "提示", "没有内容可检查");
    return nullptr;
  }
  std::vector<ScriptIssue> issues = check_script_syntax(utf8(text()));
  if (issues.empty()) {
    dialogs_.info(this, "语法检查", "未发现语法问题，脚本结构正常！");
    set_status("语法检查通过");
    return nullptr;
  }
  set_status(QString("语法检查：发现%1个问题").arg(issues.size()));
  return open_win(new SyntaxResultWin(*this, issues), 600, 400);
}

void ScriptEditorWin::clear() {
  // An empty editor is reset without a question; otherwise a refusal leaves text, path and codec
  // untouched.
  if (has_text() && !dialogs_.ask(this, "确认", "确定清空所有内容？")) return;
  editor_->clear();
  editor_->document()->setModified(false);
  refresh_line_numbers();
  // With the path gone, the next save asks for a name and cannot overwrite the file that was open
  // before. The codec and line-ending flag are reset as well, so nothing of that file shapes the
  // next script.
  current_.clear();
  codec_.clear();
  lf_only_ = false;
  file_label_->setText("未打开文件");
  encoding_->setText("GBK");
  set_status("已清空");
}

ScriptGeneratorWin* ScriptEditorWin::open_templates() {
  return open_win(new ScriptGeneratorWin(this, *this), 640, 620);
}

SmartScriptDialog* ScriptEditorWin::smart_generate() { return open_win(new SmartScriptDialog(*this), 520, 280); }

EquipmentSystemWin* ScriptEditorWin::open_equipment() {
  // The editor is passed twice, first as the parent and last as an argument of its own, along with
  // the dialogs_ and operator_ it was created with.
  auto* w = new EquipmentSystemWin(this, dialogs_, operator_, this);
  return open_win(w, 960, 720);
}

MapConfigDialog* ScriptEditorWin::add_map() { return open_win(new MapConfigDialog(*this), 400, 340); }

NpcConfigDialog* ScriptEditorWin::add_npc() { return open_win(new NpcConfigDialog(*this), 400, 380); }

}  // namespace lzk
