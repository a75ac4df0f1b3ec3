// The script editor driven like an operator: opening and saving in each codec,
// unsaved changes, keys, highlighting, check and format, the dialogs, the
// template window, and every real script opened, checked, formatted and saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "base/text_codec.h"
#include "base/text_io.h"
#include "base/unicode_text.h"
#include "scripts/script_highlight.h"
#include "items/equipment_defaults.h"
#include "items/equipment_scripts.h"
#include "desktop/items/equipment_system_win.h"
#include "desktop/items/equipment_tabs.h"
#include "desktop/scripts/code_editor.h"
#include "desktop/scripts/script_editor_dialogs.h"
#include "desktop/scripts/script_editor_win.h"
#include "desktop/scripts/script_generator_win.h"
#include "scripts/script_lang.h"
#include "scripts/script_templates.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Expects bare LF: "a\nb" becomes "a\r\nb", but text that already has CRLF would come out as
// "\r\r\n". Callers holding raw file bytes must pass them through normalize_newlines first.
std::string crlf(const std::string& lf) {
  std::string out;
  for (char ch : lf) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// Gives each test its own editor window, with scripted answers in place of real dialogs. The
// scripts under test live in dir_, apart from home_, which stands in for the program's home
// directory through LANZHOU_HOME.
class EditorTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the window is built, so that its constructor already sees the temporary home.
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
    win_ = new ScriptEditorWin(nullptr, dlg_, "tester");
    win_->show();
  }
  void TearDown() override {
    if (win_) {
      // A modified document makes close() ask whether to save, as the unsaved-changes test shows.
      // Dropping the flag lets the window go without needing a scripted answer.
      win_->editor()->document()->setModified(false);
      win_->close();
    }
    // Events left over from closing run here, while the dialogs, the directories and LANZHOU_HOME
    // are still in place.
    QApplication::processEvents();
    unsetenv("LANZHOU_HOME");
  }
  std::string path(const std::string& name) const { return dir_.file(name); }
  QString text() const { return win_->text(); }
  // Goes in at the cursor as one edit and bypasses the key handling, so the indentation added by
  // Return and Tab plays no part. Tests of the keys send QTest events instead.
  void type_text(const QString& t) { win_->editor()->insertPlainText(t); }

  TempDir home_, dir_;
  test::ScriptedDialogs dlg_;
  // Does not own the window. It turns null by itself when the window is deleted, which is why
  // TearDown and the closing tests may look at it after close().
  QPointer<ScriptEditorWin> win_;
};

TEST_F(EditorTest, Utf8FileShowsItsCodecAndSavesAsGbk) {
  const std::string body = "[@main]\n#IF\n#SAY\n欢迎光临，勇士！\\\n<离开/@exit>\n";
  write_bytes(path("npc.txt"), "\xEF\xBB\xBF" + body);
  // Pins down the decoder by itself first, so that a wrong codec here is not mistaken for a fault
  // of the window.
  ASSERT_EQ(decode_text("\xEF\xBB\xBF" + body).codec, "utf-8");
  ASSERT_TRUE(win_->open_path(q(path("npc.txt"))));
  EXPECT_EQ(win_->encoding_label()->text(), "utf-8");
  EXPECT_EQ(win_->file_label()->text(), "npc.txt");
  EXPECT_EQ(win_->status_label()->text(), "已打开：npc.txt");
  EXPECT_EQ(text().toStdString(), body);  // the byte-order mark is gone
  ASSERT_TRUE(win_->save());
  // Nothing was typed, yet saving rewrites the file: the UTF-8 mark is dropped, the characters
  // become GBK and each LF becomes CRLF.
  EXPECT_EQ(file_bytes(path("npc.txt")), encode_gbk("[@main]\r\n#IF\r\n#SAY\r\n欢迎光临，勇士！\\\r\n<离开/@exit>\r\n"));
  // The backup holds the bytes exactly as they were found, mark and bare LFs included, not a
  // re-encoded copy of the text.
  EXPECT_EQ(file_bytes(path("npc.txt.bak")), "\xEF\xBB\xBF" + body);
  EXPECT_EQ(dlg_.last()->title, "成功");
  EXPECT_EQ(dlg_.last()->text, "文件已保存：" + path("npc.txt"));
  EXPECT_EQ(win_->status_label()->text(), "已保存：npc.txt");
  EXPECT_FALSE(win_->modified());
}

// 0x81 starts a two-byte GBK character, but the space after it (0x20) lies below 0x40, the lowest
// possible second byte, so decoding fails there. Latin-1 maps each byte to one character and back,
// which makes it the fallback that loses nothing.
TEST_F(EditorTest, AFileReadAsLatin1KeepsItsBytes) {
  // GBK with a stray lead byte: no Chinese codec takes it.
  const std::string bytes = encode_gbk("[@main]\n#SAY\n欢迎") + "\x81 " + encode_gbk("光临\\\n<离开/@exit>\n");
  write_bytes(path("stray.txt"), bytes);
  ASSERT_TRUE(win_->open_path(q(path("stray.txt"))));
  EXPECT_EQ(win_->encoding_label()->text(), "latin-1");
  EXPECT_TRUE(win_->status_label()->text().contains("原始字节")) << win_->status_label()->text().toStdString();
  ASSERT_TRUE(win_->save());
  // Even the line ends stay bare LF here. The change to CRLF seen with the other codecs would
  // break the promise of unchanged bytes.
  EXPECT_EQ(file_bytes(path("stray.txt")), bytes);
  // What the operator types into it is written as GBK; the rest stays.
  win_->editor()->moveCursor(QTextCursor::End);
  // Both characters lie above U+00FF, beyond anything Latin-1 decoding can produce, so they can be
  // told apart from the characters that stand for raw bytes.
  type_text("新行");
  ASSERT_TRUE(win_->save());
  EXPECT_EQ(file_bytes(path("stray.txt")), bytes + encode_gbk("新行"));
}

TEST_F(EditorTest, CharactersGbkLacksAreAskedAbout) {
  write_bytes(path("emoji.txt"), "\xEF\xBB\xBF[@main]\n#SAY\n奖励😀来了\\\n");
  ASSERT_TRUE(win_->open_path(q(path("emoji.txt"))));
  ASSERT_EQ(win_->encoding_label()->text(), "utf-8");
  const std::string before = file_bytes(path("emoji.txt"));
  // The scripted reply to the next yes/no question. Here it refuses the loss of the character.
  dlg_.answers = {false};
  EXPECT_FALSE(win_->save());
  EXPECT_EQ(dlg_.last()->kind, "ask");
  EXPECT_TRUE(dlg_.last()->text.find("😀") != std::string::npos) << dlg_.last()->text;
  // The question has to come before anything is written: a refusal leaves the file byte for byte
  // as it was, UTF-8 mark included.
  EXPECT_EQ(file_bytes(path("emoji.txt")), before);
  EXPECT_EQ(win_->status_label()->text(), "未保存");
  dlg_.answers = {true};
  EXPECT_TRUE(win_->save());
  // The emoji is four bytes in UTF-8 and two units in a QString, yet it must become a single
  // question mark.
  EXPECT_EQ(file_bytes(path("emoji.txt")), encode_gbk("[@main]\r\n#SAY\r\n奖励?来了\\\r\n"));
}

TEST_F(EditorTest, UnsavedChangesAreAskedAboutBeforeClosingOrOpening) {
  write_bytes(path("a.txt"), encode_gbk("[@a]\n"));
  write_bytes(path("b.txt"), encode_gbk("[@b]\n"));
  ASSERT_TRUE(win_->open_path(q(path("a.txt"))));
  win_->editor()->moveCursor(QTextCursor::End);
  type_text("#ACT");
  ASSERT_TRUE(win_->modified());

  // Cancel must stop the opening altogether: open_path returns false and the typed text is still
  // there.
  dlg_.save_answers = {Dialogs::SaveChoice::Cancel};
  EXPECT_FALSE(win_->open_path(q(path("b.txt"))));
  EXPECT_EQ(dlg_.last()->kind, "ask_save");
  EXPECT_EQ(dlg_.last()->title, "确认");
  EXPECT_EQ(text(), "[@a]\n#ACT");

  dlg_.save_answers = {Dialogs::SaveChoice::Cancel};
  win_->close();
  // Runs whatever close() may have posted, so that a window that goes away late is noticed by the
  // checks below.
  QApplication::processEvents();
  ASSERT_TRUE(win_);
  EXPECT_TRUE(win_->isVisible());

  // Esc goes the same way.
  dlg_.save_answers = {Dialogs::SaveChoice::Cancel};
  QTest::keyClick(win_->editor(), Qt::Key_Escape);
  ASSERT_TRUE(win_);
  EXPECT_TRUE(win_->isVisible());

  dlg_.save_answers = {Dialogs::SaveChoice::Save};
  EXPECT_TRUE(win_->open_path(q(path("b.txt"))));
  // Choosing Save writes the old file before the new one is loaded. The existing line end becomes
  // CRLF, and the last line, typed without one, gets none added.
  EXPECT_EQ(file_bytes(path("a.txt")), encode_gbk("[@a]\r\n#ACT"));
  EXPECT_EQ(text(), "[@b]\n");

  type_text("x");
  dlg_.save_answers = {Dialogs::SaveChoice::Discard};
  win_->close();
  QApplication::processEvents();
  // A closed window may be deleted already or merely hidden; either counts as closed.
  EXPECT_TRUE(!win_ || !win_->isVisible());
  // The bare LF proves that Discard wrote nothing, since a save would have turned it into CRLF.
  EXPECT_EQ(file_bytes(path("b.txt")), encode_gbk("[@b]\n"));
}

TEST_F(EditorTest, ANewTextIsSavedWhereTheOperatorSays) {
  type_text("[@main]\n#ACT\nCLOSE");
  // The path that the scripted save chooser hands back.
  dlg_.next_save_file = q(path("new.txt"));
  ASSERT_TRUE(win_->save());  // no file yet: save as
  // Index 0 matters: the chooser has to be the very first dialog, ahead of the message that
  // reports success.
  EXPECT_EQ(dlg_.shown[0].kind, "choose_save_file");
  EXPECT_EQ(dlg_.shown[0].title, "另存为");
  // The text is pure ASCII, which has the same bytes in GBK, so no encode_gbk is needed for the
  // comparison.
  EXPECT_EQ(file_bytes(path("new.txt")), "[@main]\r\n#ACT\r\nCLOSE");
  EXPECT_EQ(win_->current_file(), q(path("new.txt")));
  EXPECT_EQ(win_->status_label()->text(), "已另存为：new.txt");
  // Opening a file that is not there leaves the editor as it was.
  EXPECT_FALSE(win_->open_path(q(path("missing.txt"))));
  EXPECT_EQ(dlg_.last()->title, "错误");
  EXPECT_TRUE(dlg_.last()->text.starts_with("打开失败："));
  // The failed opening must not clear or replace the text before it knows that the file can be
  // read.
  EXPECT_EQ(text(), "[@main]\n#ACT\nCLOSE");
}

// The editor's keys: Ctrl+S saves, Ctrl+O opens, Ctrl+F finds (Enter and F3
// go on, round to the top once; a missing word is said in the status).
TEST_F(EditorTest, SaveOpenAndFindKeys) {
  write_bytes(path("a.txt"), encode_gbk("[@main]\r\n#SAY\r\n金币\r\n#ACT\r\nTAKE 金币 10\r\n"));
  dlg_.next_file = q(path("a.txt"));
  // Qt delivers window shortcuts and reports hasFocus() only for the active window, so the key and
  // focus checks below depend on this.
  QApplication::setActiveWindow(win_);
  QTest::keyClick(win_->editor(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(win_->current_file(), q(path("a.txt")));
  type_text("; 注");
  QTest::keyClick(win_->editor(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(win_->modified());
  // rfind with position 0 can match only at the very start, so this reads as "starts with".
  // Opening leaves the cursor at the top, and the typed text therefore lands before [@main].
  EXPECT_EQ(file_bytes(path("a.txt")).rfind(encode_gbk("; 注"), 0), 0u);

  QTest::keyClick(win_->editor(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(win_->find_entry()->isVisible());
  EXPECT_TRUE(win_->find_entry()->hasFocus());
  // The Chinese word has no key code of its own, so the event carries it as text under
  // Key_unknown.
  QTest::sendKeyEvent(QTest::Click, win_->find_entry(), Qt::Key_unknown, QString("金币"), Qt::NoModifier);
  QTest::keyClick(win_->find_entry(), Qt::Key_Return);
  // Blocks count from 0. The word stands on the third and fifth lines, blocks 2 and 4, so the
  // searches below must go 2, 4 and, after wrapping, 2 again.
  EXPECT_EQ(win_->editor()->textCursor().blockNumber(), 2);
  QTest::keyClick(win_->find_entry(), Qt::Key_F3);
  EXPECT_EQ(win_->editor()->textCursor().blockNumber(), 4);
  QTest::keyClick(win_->find_entry(), Qt::Key_Return);  // round to the top
  EXPECT_EQ(win_->editor()->textCursor().blockNumber(), 2);
  win_->find_entry()->setText("没有的词");
  EXPECT_FALSE(win_->find_next());
  EXPECT_EQ(win_->status_label()->text(), "未找到「没有的词」");
  EXPECT_EQ(win_->editor()->textCursor().blockNumber(), 2);  // the cursor stays
  QTest::keyClick(win_->find_entry(), Qt::Key_Escape);
  EXPECT_FALSE(win_->find_entry()->isVisible());
}

TEST_F(EditorTest, TabReturnAndThePositionText) {
  CodeEditor* ed = win_->editor();
  type_text("      #IF");
  QTest::keyClick(ed, Qt::Key_Return);
  QTest::keyClick(ed, Qt::Key_Tab);
  QTest::keyClicks(ed, "GIVE");
  // The second line has ten leading spaces: Return repeats the six of the line above and Tab adds
  // four.
  EXPECT_EQ(text(), "      #IF\n          GIVE") << text().replace("\n", "|").toStdString();
  // Lines and columns are shown counting from 1: ten spaces and four letters put the cursor after
  // character 14, at column 15.
  EXPECT_EQ(win_->position_label()->text(), "行:2 列:15");
  EXPECT_EQ(ed->numbered_lines(), 2);
  // Return does not replace a selection.
  QTextCursor c = ed->textCursor();
  // Selects the whole second line with the cursor at its end, the state in which a plain text edit
  // would overwrite the line on Return.
  c.movePosition(QTextCursor::StartOfBlock);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  ed->setTextCursor(c);
  ASSERT_EQ(ed->textCursor().selectedText(), "          GIVE");
  QTest::keyClick(ed, Qt::Key_Return);
  // The selected line survives and a new one opens after it, with the same ten spaces of
  // indentation.
  EXPECT_EQ(text(), "      #IF\n          GIVE\n          ");
}

TEST_F(EditorTest, LinesAreHighlightedWithTheTagsColours) {
  type_text("    #IFS\nCHECKGOLD LARGE 5000\n; 注释\n[@main]");
  // QSyntaxHighlighter can put off its first pass to the event loop, so pending events must run
  // before the formats are read.
  QApplication::processEvents();
  ScriptHighlighter* h = win_->editor()->highlighter();
  // The highlighter's colours live in the layout of each block, not in the character formats of
  // the document, so they have to be read from there.
  auto ranges = [&](int line) { return win_->editor()->document()->findBlockByNumber(line).layout()->formats(); };
  auto r0 = ranges(0);
  ASSERT_EQ(r0.size(), 1);
  EXPECT_EQ(r0[0].start, 4);
  // Only the three characters of #IF are coloured, after four spaces; the S that follows stays
  // plain, so the match needs no word boundary.
  EXPECT_EQ(r0[0].length, 3);
  EXPECT_EQ(r0[0].format.foreground(), h->tag_format(static_cast<int>(HighlightTag::keyword)).foreground());
  EXPECT_EQ(r0[0].format.fontWeight(), QFont::Bold);
  auto r1 = ranges(1);
  ASSERT_EQ(r1.size(), 2);
  // LARGE begins at 10, after the nine letters of CHECKGOLD and a space. It is the second range
  // and has the colour of a condition.
  EXPECT_EQ(r1[1].start, 10);
  EXPECT_EQ(r1[1].format.foreground(), h->tag_format(static_cast<int>(HighlightTag::condition)).foreground());
  auto r2 = ranges(2);
  ASSERT_EQ(r2.size(), 1);
  EXPECT_TRUE(r2[0].format.fontItalic());
  // All seven characters of [@main] are coloured, brackets included.
  EXPECT_EQ(ranges(3)[0].length, 7);
}

TEST_F(EditorTest, CheckListsFindingsThatLeadToTheirLines) {
  win_->check();
  EXPECT_EQ(dlg_.last()->text, "没有内容可检查");
  type_text("[@main]\n#IF\n#SAY\n<出发/@go>\n#ACT\nGIVE\n");
  SyntaxResultWin* res = win_->check();
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(win_->status_label()->text(), "语法检查：发现2个问题");
  ASSERT_EQ(res->list()->count(), 2);
  EXPECT_EQ(res->list()->item(0)->text(), "[错误] 第6行：GIVE 命令缺少参数");
  EXPECT_EQ(res->list()->item(1)->text(), "[警告] 第4行：跳转到未定义的标签：@go");
  res->go_to(0);
  EXPECT_EQ(win_->editor()->textCursor().blockNumber(), 5);
  EXPECT_EQ(win_->editor()->textCursor().selectedText(), "GIVE");
  res->close();
  win_->clear();  // asks first
  // With this yes, clear() empties the editor, so the next check sees only the four lines typed
  // below.
  dlg_.answers = {true};
  win_->clear();
  type_text("[@main]\n#IF\n#ACT\nCLOSE");
  // Without findings there is no result window to return; a message box reports the outcome
  // instead. Callers must allow for null.
  EXPECT_EQ(win_->check(), nullptr);
  EXPECT_EQ(dlg_.last()->title, "语法检查");
  EXPECT_EQ(dlg_.last()->text, "未发现语法问题，脚本结构正常！");
  EXPECT_EQ(win_->status_label()->text(), "语法检查通过");
}

TEST_F(EditorTest, FormatAndClear) {
  win_->format();
  EXPECT_EQ(dlg_.last()->text, "没有内容可排版");
  // The number of dialogs shown so far. If it is unchanged after clear(), nothing was asked.
  const size_t boxes = dlg_.shown.size();
  win_->clear();  // an empty editor asks nothing
  EXPECT_EQ(dlg_.shown.size(), boxes);
  type_text("[@main]\n#IF\n#SAY\n  你好\\\n\n\n[@exit]\n#ACT\nCLOSE");
  win_->format();
  // The two-space indent becomes four, CLOSE gains four, the two empty lines before [@exit] shrink
  // to one, and the text gains a final line end.
  EXPECT_EQ(text(), "[@main]\n#IF\n#SAY\n    你好\\\n\n[@exit]\n#ACT\n    CLOSE\n");  // one empty line before a section
  EXPECT_EQ(win_->status_label()->text(), "自动排版完成");
  dlg_.answers = {false};
  win_->clear();
  EXPECT_FALSE(text().isEmpty());
  dlg_.answers = {true};
  win_->clear();
  EXPECT_TRUE(text().isEmpty());
  // Clearing also lets go of the file name, not just the text.
  EXPECT_EQ(win_->file_label()->text(), "未打开文件");
  EXPECT_EQ(win_->status_label()->text(), "已清空");
}

// The registry's side, as the dialogs reach it.
class RecordingWriter : public VersionWriter {
 public:
  std::optional<VersionTarget> version;
  std::vector<std::string> calls;
  // Hands out a copy of the present value, so a test can change version between two dialogs and
  // the later one sees the change.
  std::optional<VersionTarget> current() override { return version; }
  Result add_map(const VersionTarget&, const std::string& id, const std::string& name, const std::string&) override {
    calls.push_back(id + " " + name);
    return Result::done("已添加地图：" + id + " " + name);
  }
  Result add_npc(const VersionTarget&, const NpcEntry& n) override {
    calls.push_back(n.name);
    return Result::done("已添加NPC：" + n.name);
  }
};

TEST_F(EditorTest, MapAndNpcDialogsInsertBlocksOrWriteIntoTheVersion) {
  type_text("开头\n结尾");
  win_->editor()->moveCursor(QTextCursor::Start);
  // Start and then Down put the cursor at the beginning of the second line, so the block must land
  // between the two words.
  win_->editor()->moveCursor(QTextCursor::Down);
  MapConfigDialog* map = win_->add_map();
  EXPECT_EQ(map->write_button(), nullptr);  // no registry: blocks only
  // Not a number, so generate() has to refuse it and leave the dialog open for correction.
  map->field("map_width")->setText("宽");
  map->generate();
  EXPECT_EQ(dlg_.last()->text, "编号、宽高、数量、刷新时间必须是数字！");
  EXPECT_TRUE(map->isVisible());
  map->field("map_width")->setText("150");
  map->field("monster_count")->setText("1");
  map->generate();
  EXPECT_TRUE(text().startsWith("开头\n; ====")) << text().toStdString();
  // Half of the width: 150 / 2 = 75.
  EXPECT_TRUE(text().contains("SafeZoneX=75\n"));
  EXPECT_TRUE(text().endsWith("RebornTime=60\n\n\n结尾"));
  EXPECT_EQ(win_->status_label()->text(), "已生成地图配置：新地图（编号100）");
  // The line numbers must keep up with text inserted by a dialog, not only with typing.
  EXPECT_EQ(win_->editor()->numbered_lines(), win_->editor()->blockCount());

  RecordingWriter writer;
  // The third field, the path of the NPC list, is left empty on purpose. The map list and the
  // merchant list are given, so map writing works and NPC writing only in part.
  writer.version = VersionTarget{"测试服", "/srv/Envir/MapInfo.txt", "", "/srv/Envir/Merchant.txt"};
  ScriptEditorWin* with = new ScriptEditorWin(nullptr, dlg_, "tester", &writer);
  MapConfigDialog* m2 = with->add_map();
  ASSERT_NE(m2->write_button(), nullptr);
  // The space makes the name invalid; the dialog must stop it before the writer is called, which
  // the empty calls list confirms.
  m2->field("map_name")->setText("沙漠 地图");
  m2->write_version();
  EXPECT_EQ(dlg_.last()->title, "错误");
  EXPECT_TRUE(writer.calls.empty());
  m2->field("map_name")->setText("沙漠");
  m2->write_version();
  EXPECT_EQ(writer.calls, std::vector<std::string>{"100 沙漠"});
  EXPECT_EQ(dlg_.last()->title, "写入成功");
  EXPECT_EQ(dlg_.last()->text, "已添加地图：100 沙漠\n\n已写入版本【测试服】");
  EXPECT_EQ(with->status_label()->text(), "版本写入成功：已添加地图：100 沙漠");
  NpcConfigDialog* npc = with->add_npc();
  ASSERT_NE(npc->write_button(), nullptr);  // the merchant list is enough
  npc->write_version();
  // As first opened, the dialog aims at Npcs.txt, which this version lacks. Type 1, chosen next,
  // goes to the merchant list and succeeds.
  EXPECT_EQ(dlg_.last()->text, "当前版本未找到 Npcs.txt，无法写入NPC");
  npc->type_box()->setCurrentIndex(1);
  npc->write_version();
  EXPECT_EQ(writer.calls.back(), "新手指导员");
  writer.version->mapinfo.clear();
  // The target is looked up anew for each dialog: once the map list path is gone, a newly opened
  // map dialog offers no write button.
  EXPECT_EQ(with->add_map()->write_button(), nullptr);
  // This window was given a pointer to writer, a local of the test, so it is closed before the
  // test returns.
  with->close();
  QApplication::processEvents();
}

TEST_F(EditorTest, TemplateWindowFillsTheEditor) {
  ScriptGeneratorWin* gen = win_->open_templates();
  EXPECT_EQ(gen->list()->count(), static_cast<int>(SCRIPT_TEMPLATES.size()));
  EXPECT_EQ(gen->list()->currentRow(), 0);
  // An empty parameter list means the defaults of the template, which is what the window shows at
  // first.
  EXPECT_EQ(gen->preview()->toPlainText(), q(generate_template(0, {}).value()));
  const auto& tpl = SCRIPT_TEMPLATES[0];
  ASSERT_EQ(tpl.params.size(), 5u);
  // The entries fill two columns row by row: entry i sits at row i / 2, column i % 2, so the fifth
  // (i = 4) is alone at (2, 0).
  const std::vector<std::pair<int, int>> cells = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gen->param_cell(i), cells[static_cast<size_t>(i)]) << i;
  // The spaces around the name must be trimmed; both the preview and the generated script below
  // expect the bare name.
  gen->param_entry(0)->setText("  飞行使者 ");
  gen->refresh_preview();
  EXPECT_TRUE(gen->preview()->toPlainText().contains("你好，我是飞行使者。\\"));
  type_text("旧内容");
  // The editor has text, so generating asks before replacing it. A refusal keeps the text and
  // leaves the template window open for another try.
  dlg_.answers = {false};
  gen->generate_to_editor();
  EXPECT_EQ(text(), "旧内容");
  EXPECT_TRUE(gen->isVisible());
  dlg_.answers = {true};
  gen->generate_to_editor();
  // An exact match, so the template takes the place of the old text rather than being inserted
  // into it.
  EXPECT_EQ(text(), q(generate_template(tpl, {{"npc_name", "飞行使者"}})));
  EXPECT_EQ(win_->status_label()->text(), "已生成模板：单传送NPC");
  EXPECT_EQ(dlg_.last()->title, "生成成功");
  EXPECT_EQ(dlg_.last()->text, "模板「单传送NPC」已生成到编辑器！\n\n请调整参数后保存。");
}

TEST_F(EditorTest, SmartGenerationMatchesADescription) {
  SmartScriptDialog* d = win_->smart_generate();
  d->generate();
  EXPECT_EQ(dlg_.last()->text, "请输入脚本描述");
  // The description contains the name of the template, 每日签到, among other words; it need not equal
  // it.
  d->entry()->setText("做一个每日签到NPC");
  d->generate();
  EXPECT_TRUE(text().startsWith("[@main]\n#IF\n#SAY\n欢迎来到每日签到！\\"));
  EXPECT_EQ(dlg_.last()->title, "生成成功");
  EXPECT_EQ(win_->status_label()->text(), "已根据描述匹配模板「每日签到」，请在编辑器中调整参数");
  const QString kept = text();
  SmartScriptDialog* again = win_->smart_generate();
  again->entry()->setText("抽奖");
  // The second description meets an editor already filled by the first, so the replacement is
  // asked about and refused.
  dlg_.answers = {false};
  again->generate();
  EXPECT_EQ(text(), kept);
}

TEST_F(EditorTest, EquipmentOutputIsAppendedAtTheEndNeverAtTheCursor) {
  type_text("[@main]\n#ACT\nCLOSE");
  // The cursor goes as far from the end as it can, so output placed at the cursor would show up
  // before [@main].
  win_->editor()->moveCursor(QTextCursor::Start);
  EquipmentSystemWin* eq = win_->open_equipment();
  eq->recycle_tab()->generate();
  const std::string script = _gen_recycle_script("回收商人", default_recycle_records());
  // The old text has no final line end, so one is put in before the script, and two follow it.
  EXPECT_EQ(text(), q("[@main]\n#ACT\nCLOSE\n" + script + "\n\n"));
  EXPECT_EQ(win_->editor()->textCursor().position(), 0);
  EXPECT_EQ(win_->status_label()->text(), "已生成装备回收脚本：回收商人");
  EXPECT_EQ(eq->status_label()->text(), "已生成装备回收脚本：回收商人");
  EXPECT_EQ(win_->editor()->numbered_lines(), win_->editor()->blockCount());
  eq->compose_tab()->generate();
  // The second script goes after the first, while the check below shows that the original lines
  // still lead the text.
  EXPECT_TRUE(text().endsWith(q(_gen_compose_script("合成大师", default_compose_recipes()) + "\n\n")));
  EXPECT_TRUE(text().startsWith("[@main]\n#ACT\nCLOSE\n; ===="));
  eq->close();
}

// Every real script: opened, checked, saved and formatted without losing a
// character. GBK files change only in their line ends, UTF-8 files become
// GBK with every character kept.
TEST(RealScripts, OpenCheckFormatAndSaveEveryOne) {
  const fs::path real = fs::path(LZK_REALDATA) / "npc_scripts";
  if (!fs::is_directory(real)) GTEST_SKIP() << "no real data";
  TempDir home, dir;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  test::ScriptedDialogs dlg;
  int count = 0, utf8 = 0;
  for (const auto& e : fs::recursive_directory_iterator(real)) {
    if (!e.is_regular_file()) continue;
    const std::string original = file_bytes(e.path().string());
    const DecodedText decoded = decode_text(original);
    // Works on a copy, so the real data is never written. The running number keeps names unique,
    // as scripts in different folders may share one.
    const std::string copy = dir.file("script" + std::to_string(count++) + ".txt");
    write_bytes(copy, original);
    auto* win = new ScriptEditorWin(nullptr, dlg, "tester");
    ASSERT_TRUE(win->open_path(q(copy))) << e.path();
    EXPECT_EQ(win->encoding_label()->text(), q(decoded.codec)) << e.path();
    EXPECT_EQ(win->text().toStdString(), decoded.text) << e.path();
    // check() returns null for a script without findings, so the window is closed only if there is
    // one.
    if (SyntaxResultWin* res = win->check()) res->close();
    ASSERT_TRUE(win->save()) << e.path();
    const std::string saved = file_bytes(copy);
    if (decoded.codec == "gbk") {
      // The original may already have CRLF, and crlf() would double its carriage returns, so the
      // line ends are reduced to LF first.
      EXPECT_EQ(saved, crlf(normalize_newlines(original))) << e.path();
    } else {
      ++utf8;
      // Any third codec, such as the Latin-1 fallback, ends the test here with the path of the
      // script.
      ASSERT_EQ(decoded.codec, "utf-8") << e.path();
      // The marker makes a file that is not valid GBK fail the comparison visibly instead of
      // throwing on an empty result.
      EXPECT_EQ(decode_gbk(saved).value_or("<not GBK>"), crlf(decoded.text)) << e.path();
    }
    // Formatting keeps every character too.
    win->format();
    const std::string formatted = win->text().toStdString();
    EXPECT_EQ(formatted, format_script(decoded.text)) << e.path();
    ASSERT_TRUE(win->save()) << e.path();
    // The file has CRLF and the editor LF, so only the line ends are evened out before comparing.
    EXPECT_EQ(normalize_newlines(decode_gbk(file_bytes(copy)).value_or("<not GBK>")), formatted) << e.path();
    // The first save that changed the file kept the original; a file whose
    // bytes never changed was never written and has no backup.
    if (fs::exists(copy + ".bak")) {
      // By now the file may have been saved twice. The backup must still be the original, so the
      // second save may not replace it with the result of the first.
      EXPECT_EQ(file_bytes(copy + ".bak"), original) << e.path();
    } else {
      EXPECT_EQ(file_bytes(copy), original) << e.path();
    }
    win->close();
    QApplication::processEvents();
  }
  // These lower bounds keep the test from passing quietly when the walk finds few scripts or
  // hardly any in UTF-8.
  EXPECT_GT(count, 200);
  EXPECT_GT(utf8, 30);
  unsetenv("LANZHOU_HOME");
}

// The editor with a real script, and the template window, in both themes.
TEST(Screens, EditorAndTemplatesBothThemes) {
  const fs::path real = fs::path(LZK_REALDATA) / "npc_scripts" / "cjlaaa__Mir2-GeeM2" / "Npc_def" / "远古沃玛传送员-D023.txt";
  if (!fs::exists(real)) GTEST_SKIP() << "no real data";
  TempDir home;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    apply_app_style();
    test::ScriptedDialogs dlg;
    RecordingWriter writer;
    // With the map and NPC lists both set, the two dialogs are pictured with their write buttons.
    writer.version = VersionTarget{"测试服", "/srv/Envir/MapInfo.txt", "/srv/Envir/Npcs.txt", ""};
    auto* win = new ScriptEditorWin(nullptr, dlg, "tester", &writer);
    center_win(win, 900, 680);
    ASSERT_TRUE(win->open_path(q(real.string())));
    QApplication::processEvents();
    std::vector<std::pair<QWidget*, QString>> shots;
    shots.emplace_back(win, QStringLiteral("script_editor"));
    shots.emplace_back(win->open_templates(), QStringLiteral("script_templates"));
    shots.emplace_back(win->add_map(), QStringLiteral("script_add_map"));
    shots.emplace_back(win->add_npc(), QStringLiteral("script_add_npc"));
    win->editor()->moveCursor(QTextCursor::End);
    // A GIVE without arguments and a jump to a missing label guarantee findings. Otherwise check()
    // could return null and the loop below would stop at its assertion.
    win->editor()->insertPlainText("\nGIVE\n<去/@nowhere>");
    shots.emplace_back(win->check(), QStringLiteral("script_check"));
    // The result window exists by now, so the cursor can go back and the editor is pictured from
    // the top of the script.
    win->editor()->moveCursor(QTextCursor::Start);
    win->editor()->ensureCursorVisible();
    for (auto& [w, name] : shots) {
      ASSERT_NE(w, nullptr) << name.toStdString();
      QApplication::processEvents();
      const QString file = QString("%1/%2_%3.png").arg(LZK_SCREEN_DIR, name, theme);
      ASSERT_TRUE(w->grab().save(file));
      // A rough floor: a blank or nearly blank picture compresses to very little.
      EXPECT_GT(QFileInfo(file).size(), 5000);
    }
    // The newest window goes first, and the editor is left out because it opened the others and
    // closes last.
    for (auto it = shots.rbegin(); it != shots.rend(); ++it) {
      if (it->first != win) it->first->close();
    }
    // The two lines added above left the document modified, and closing it so would bring up the
    // save question.
    win->editor()->document()->setModified(false);
    win->close();
    QApplication::processEvents();
  }
  // The theme outlasts this test, so light is put back for whatever runs next in the same process.
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
