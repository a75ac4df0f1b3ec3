// The server manager and the UI text editor, offscreen, with a real FTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include <nlohmann/json.hpp>

#include "shell/theme.h"
#include "shell/ui_text.h"
#include "ui/window_util.h"
#include "base/json_io.h"
#include "servers/ftp_fixture.h"
#include "servers/remote_store.h"
#include "servers/secret_box.h"
#include "servers/server_book.h"
#include "servers/silent_server.h"
#include "desktop/servers/server_manager_win.h"
#include "desktop/servers/ui_admin_win.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::FtpServer;
using test::TempDir;
using test::write_bytes;
namespace fs = std::filesystem;

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (t_.path() / "config").c_str(), 1);
    setenv("LANZHOU_HOME", (t_.path() / "base").c_str(), 1);
    fs::create_directories(t_.path() / "base");
    apply_theme("light");
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("LANZHOU_HOME");
  }
  TempDir t_;
};

// A record the web edition or a newer version wrote has fields the form does
// not show (the web FTP password, a note, an identity): editing it here keeps
// them.
TEST_F(WinTest, SavingAServerKeepsWhatTheFormDoesNotShow) {
  write_bytes(local_servers_file().string(),
              R"({"小明":[{"name":"网页加的","ip":"10.0.0.5","port":"2121","user":"ftp","pw":"网页密码",)"
              R"("note":"主区","id":"s-7"}]})");
  ServerBook book("小明", nullptr, local_servers_file(), user_secret_box());
  test::ScriptedDialogs dlg;
  ServerManagerWin win(nullptr, dlg, book, {}, "");
  ASSERT_EQ(win.servers().size(), 1u);
  win.table()->selectRow(0);
  EXPECT_EQ(win.field(0)->text(), "网页加的");
  win.field(0)->setText("改名了");
  win.save_server();
  EXPECT_EQ(dlg.last()->title, "完成") << dlg.last()->text;
  Json stored = load_json(local_servers_file())["小明"][0];
  EXPECT_EQ(stored["name"], "改名了");
  EXPECT_EQ(stored["note"], "主区");
  EXPECT_EQ(stored["id"], "s-7");
  EXPECT_EQ(stored["pw"].get<std::string>().rfind("lzk1-", 0), 0u) << stored.dump();
  EXPECT_EQ(book.reveal(book.load().servers.at(0), "pw").plain, "网页密码");
}

// "新增服务器" after typing a new server's details keeps what was typed: as
// the new server when no row is chosen, and when a chosen row's name or
// address was typed over (the chosen server stays as it was).
TEST_F(WinTest, NewServerKeepsWhatWasTyped) {
  ServerBook book("小明", nullptr, local_servers_file(), user_secret_box());
  test::ScriptedDialogs dlg;
  ServerManagerWin win(nullptr, dlg, book, {}, "");
  EXPECT_EQ(win.windowTitle(), "3389 服务器管理");  // no contact set: no bare "开发者QQ"
  win.field(0)->setText("一区");
  win.field(1)->setText("10.0.0.1");
  win.new_server();
  ASSERT_EQ(win.servers().size(), 1u);
  EXPECT_EQ(win.servers()[0].name, "一区");
  EXPECT_EQ(win.servers()[0].ip, "10.0.0.1");
  EXPECT_EQ(dlg.last()->text.rfind("已保存服务器：一区（10.0.0.1）。", 0), 0u) << dlg.last()->text;

  win.table()->selectRow(0);
  win.field(0)->setText("二区");
  win.field(1)->setText("10.0.0.2");
  win.new_server();
  ASSERT_EQ(win.servers().size(), 2u);
  EXPECT_EQ(win.servers()[0].name, "一区");
  EXPECT_EQ(win.servers()[0].ip, "10.0.0.1");
  EXPECT_EQ(win.servers()[1].name, "二区");
  EXPECT_EQ(win.servers()[1].ip, "10.0.0.2");
  EXPECT_EQ(book.load().servers.size(), 2u);

  // Nothing typed over the chosen row: a blank new entry as before.
  win.new_server();
  ASSERT_EQ(win.servers().size(), 3u);
  EXPECT_EQ(win.servers()[2].name, "新服务器3");
}

TEST_F(WinTest, ServerManagerAddsSavesUploadsAndDeletes) {
  FtpServer store(t_.path() / "store");
  FtpServer game(t_.path() / "game", {"--user", "ftp", "--password", "pw"});
  RemoteSettings rs;
  rs.endpoint = {"127.0.0.1", store.port(), "op", "secret", FtpTls::Off, "", 5};
  rs.dir = "/lzk";
  ServerBook book("小明", std::make_shared<RemoteStore>(rs), local_servers_file(), user_secret_box());
  fs::path drops = t_.path() / "drops";
  fs::create_directories(drops);
  write_bytes((drops / "鸡.txt").string(), "1/2 金币\n");
  write_bytes((drops / "x.db").string(), "db");
  test::ScriptedDialogs dlg;
  ServerManagerWin win(nullptr, dlg, book, {(drops / "鸡.txt").string()}, "");
  // The store's list comes from a background load.
  for (int i = 0; i < 600 && win.refreshing(); ++i) QTest::qWait(50);
  EXPECT_FALSE(win.refreshing());
  EXPECT_EQ(win.status_text(), "已加载「小明」的 0 个服务器（仅本人可见）");

  win.upload();
  EXPECT_EQ(dlg.last()->text, "请先在清单中选中服务器");
  win.new_server();
  ASSERT_EQ(win.servers().size(), 1u);
  EXPECT_EQ(win.servers()[0].name, "新服务器1");
  EXPECT_EQ(win.table()->item(0, 0)->text(), "新服务器1");
  EXPECT_EQ(win.field(0)->text(), "新服务器1");
  win.field(1)->setText(" 127.0.0.1 ");
  win.field(5)->setText(QString::number(game.port()));
  win.field(6)->setText("ftp");
  win.field(7)->setText("pw");
  win.field(8)->setText("/MonItems");
  win.save_server();
  EXPECT_EQ(dlg.last()->text.rfind("已保存服务器：新服务器1（127.0.0.1）。已同步「小明」的 1 个服务器", 0), 0u)
      << dlg.last()->text;
  // The stored copies hold no clear password.
  EXPECT_EQ(file_bytes((t_.path() / "store/lzk/servers.json").string()).find("\"pw\""), std::string::npos);
  EXPECT_EQ(win.field(7)->text(), "pw");  // read back for the form

  dlg.answers = {true};
  win.upload_all();
  EXPECT_EQ(dlg.shown[dlg.shown.size() - 2].text, "将把本地目录 2 个爆率文件全部覆盖上传到服务器\n确定继续？");
  EXPECT_EQ(dlg.last()->title, "完成") << dlg.last()->text;
  EXPECT_EQ(file_bytes((t_.path() / "game/MonItems/鸡.txt").string()), "1/2 金币\n");
  EXPECT_TRUE(fs::exists(t_.path() / "game/MonItems/x.db"));

  dlg.next_dir = QString::fromStdString((t_.path() / "back").string());
  fs::create_directories(t_.path() / "back");
  win.download();
  EXPECT_EQ(dlg.last()->text, "已下载 2 个爆率文件到 " + dlg.next_dir.toStdString());

  win.new_server();
  EXPECT_EQ(win.servers()[1].name, "新服务器2");
  dlg.answers = {true};
  win.delete_server();
  EXPECT_EQ(dlg.last()->text.rfind("已删除服务器 新服务器2。", 0), 0u) << dlg.last()->text;
  ServerBook again("小明", std::make_shared<RemoteStore>(rs), local_servers_file(), user_secret_box());
  EXPECT_EQ(again.load().servers.size(), 1u);

  win.field(0)->setText(" ");
  win.table()->selectRow(0);
  win.field(0)->setText("");
  win.save_server();
  EXPECT_EQ(dlg.last()->text, "服务器名称和 IP/域名 必填");
}

// A store that accepts connections and never answers holds up nothing: the
// window opens at once with the local list and says it is the local copy;
// when the background load fails the list stays and the status says why.
TEST_F(WinTest, ServerManagerOpensWithTheLocalListWhileTheStoreIsSilent) {
  write_bytes(local_servers_file().string(), R"({"小明":[{"id":"s1","name":"本地区","ip":"10.0.0.1"}]})");
  auto silent = std::make_unique<test::SilentServer>(false);
  RemoteSettings rs;
  rs.endpoint = {"127.0.0.1", silent->port(), "op", "secret", FtpTls::Off, "", 10};
  rs.dir = "/lzk";
  ServerBook book("小明", std::make_shared<RemoteStore>(rs), local_servers_file(), user_secret_box());
  test::ScriptedDialogs dlg;
  QElapsedTimer opened;
  opened.start();
  ServerManagerWin win(nullptr, dlg, book, {}, "");
  EXPECT_LT(opened.elapsed(), 3000);
  ASSERT_EQ(win.servers().size(), 1u);
  EXPECT_EQ(win.table()->item(0, 0)->text(), "本地区");
  EXPECT_TRUE(win.refreshing());
  EXPECT_TRUE(win.status_text().contains("本地副本")) << win.status_text().toStdString();
  silent.reset();  // the connection closes: the background load ends
  for (int i = 0; i < 600 && win.refreshing(); ++i) QTest::qWait(50);
  EXPECT_FALSE(win.refreshing());
  ASSERT_EQ(win.servers().size(), 1u);
  EXPECT_TRUE(win.status_text().startsWith("远程同步失败（暂用本地数据）")) << win.status_text().toStdString();
}

// A password this machine cannot read is never sent and survives a save.
TEST_F(WinTest, ForeignPasswordsAreKeptAndNotUsed) {
  write_bytes(local_servers_file().string(),
              R"({"小明":[{"name":"A","ip":"10.0.0.1","port":"3389","user":"admin","pass":"lzk1-dpapi:QUJD",)"
              R"("ftp_port":"21","ftp_user":"f","ftp_pass":"","ftp_dir":""}]})");
  ServerBook book("小明", nullptr, local_servers_file(), user_secret_box());
  test::ScriptedDialogs dlg;
  ServerManagerWin win(nullptr, dlg, book, {}, "");
  win.table()->selectRow(0);
  EXPECT_EQ(win.field(4)->text(), "");
  EXPECT_NE(win.field(4)->placeholderText().indexOf("无法解密"), -1);
  win.remote_desktop();
  EXPECT_EQ(dlg.last()->kind, "warn");
  EXPECT_NE(dlg.last()->text.find("无法在本机解密"), std::string::npos);
  win.field(3)->setText("administrator");
  win.save_server();
  Json saved = load_json(local_servers_file())["小明"][0];
  EXPECT_EQ(saved["pass"], "lzk1-dpapi:QUJD");
  EXPECT_EQ(saved["user"], "administrator");
}

// Saving one category leaves the others in the stored document; markup in a
// text shows as text; a reset asks first.
TEST_F(WinTest, UIAdminSavesItsCategoryAndResets) {
  auto local = std::make_shared<LocalTextStore>();
  UITextManager& texts = UITextManager::instance(local);
  texts.set_custom({});
  write_bytes((t_.path() / "base/ui_text.json").string(), R"({"btn_rdp": "<b>别处</b>"})");
  test::ScriptedDialogs dlg;
  int reloads = 0;
  UIAdminWin win(nullptr, dlg, [&] { ++reloads; }, true);
  EXPECT_TRUE(win.status_text().startsWith("未配置远程存储（仅本地）"));
  ASSERT_EQ(win.categories()->count(), 16);
  EXPECT_EQ(win.categories()->item(0)->text(), "程序信息");
  auto* app_name = qobject_cast<QLineEdit*>(win.editor("app_name"));
  ASSERT_NE(app_name, nullptr);
  app_name->setText(" 新名字 ");
  win.save();
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(dlg.last()->title, "完成");
  Json doc = load_json(t_.path() / "base/ui_text.json");
  EXPECT_EQ(doc["app_name"], " 新名字 ");  // as typed
  EXPECT_EQ(doc["btn_rdp"], "<b>别处</b>");
  EXPECT_EQ(doc.size(), 2u);  // the one text changed here and the other one
  EXPECT_EQ(T("btn_rdp"), "<b>别处</b>");
  // Without a remote store the message says where the texts went.
  EXPECT_EQ(dlg.last()->text, "界面文字已保存到本机并立即生效，主界面已刷新。\n（未配置远程存储，其他电脑看不到这些修改）");
  // Saving again with nothing changed writes nothing.
  const std::string before = file_bytes((t_.path() / "base/ui_text.json").string());
  win.save();
  EXPECT_EQ(dlg.last()->text, "没有修改，无需保存");
  EXPECT_EQ(file_bytes((t_.path() / "base/ui_text.json").string()), before);
  // A text of several lines is edited as several lines and survives a save
  // of another text unchanged; the label is the text, not its key.
  win.categories()->setCurrentRow(12);  // 服务器管理
  auto* tip = qobject_cast<QPlainTextEdit*>(win.editor("server_tip"));
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->toPlainText().count('\n'), 3);
  auto* rdp = qobject_cast<QLineEdit*>(win.editor("btn_rdp"));
  ASSERT_NE(rdp, nullptr);
  rdp->setText("远程");
  win.save();
  doc = load_json(t_.path() / "base/ui_text.json");
  EXPECT_EQ(doc["btn_rdp"], "远程");
  EXPECT_FALSE(doc.contains("server_tip"));
  EXPECT_EQ(T("server_tip").find("说明：\n· 远程桌面"), 0u);
  bool key_shown = false;
  for (QLabel* l : win.findChildren<QLabel*>()) key_shown = key_shown || l->text() == "server_tip";
  EXPECT_FALSE(key_shown);

  win.categories()->setCurrentRow(15);  // 使用说明
  auto* help = qobject_cast<QPlainTextEdit*>(win.editor("help_content"));
  ASSERT_NE(help, nullptr);
  help->setPlainText("  自定义帮助\n");
  win.save();
  EXPECT_EQ(load_json(t_.path() / "base/ui_text.json")["help_content"], "自定义帮助");

  dlg.answers = {false};
  win.reset();
  EXPECT_EQ(T("app_name"), " 新名字 ");
  dlg.answers = {true};
  win.reset();
  EXPECT_EQ(dlg.last()->text, "已恢复所有界面文字为默认值，主界面已刷新。");
  EXPECT_EQ(load_json(t_.path() / "base/ui_text.json"), Json::object());
  EXPECT_NE(T("app_name"), " 新名字 ");
  texts.set_custom({});
}

TEST(Screens, ServerManagerAndTextEditorBothThemes) {
  TempDir home;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  write_bytes((home.path() / "servers.json").string(),
              R"({"op":[{"name":"一区","ip":"10.0.0.8","port":"3389","user":"administrator","ftp_dir":"/MonItems"},)"
              R"({"name":"二区","ip":"10.0.0.9","user":"admin","pw":"x"}]})");
  UITextManager::instance(std::make_shared<LocalTextStore>());
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    apply_app_style();
    test::ScriptedDialogs dlg;
    ServerBook book("op", nullptr, home.path() / "servers.json", user_secret_box());
    ServerManagerWin win(nullptr, dlg, book, {}, "12345");
    win.resize(980, 640);
    win.show();
    win.table()->selectRow(0);
    QApplication::processEvents();
    QString path = QString("%1/servers_manager_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(win.grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 5000);
    UIAdminWin ui(nullptr, dlg, {}, true);
    ui.resize(900, 680);
    ui.show();
    ui.categories()->setCurrentRow(12);
    QApplication::processEvents();
    QString p2 = QString("%1/servers_ui_admin_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(ui.grab().save(p2));
  }
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace lzk
