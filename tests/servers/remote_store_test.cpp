// The remote store and the FTP client against a real FTP server on loopback.
#include <gtest/gtest.h>
#include "base/json_store.h"
#include <vector>
#include <atomic>

#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/ui_text.h"
#include "servers/ftp_fixture.h"
#include "servers/remote_store.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::FtpServer;
using test::TempDir;
using test::write_bytes;
namespace fs = std::filesystem;

RemoteSettings settings_for(const FtpServer& srv, const std::string& dir, const std::string& pass = "secret") {
  RemoteSettings s;
  s.endpoint.host = "127.0.0.1";
  s.endpoint.port = srv.port();
  s.endpoint.user = "op";
  s.endpoint.pass = pass;
  s.endpoint.timeout_s = 5;
  s.dir = dir;
  return s;
}

TEST(RemoteStore, MissingDocumentIsNothingAndTheFolderIsMade) {
  TempDir t;
  FtpServer srv(t.path() / "home");
  RemoteStore store(settings_for(srv, "//lzk//data/"));
  RemoteRead r = store.fetch("servers.json");
  EXPECT_EQ(r.state, RemoteState::Missing) << r.error;
  // Only the non-empty levels were made.
  EXPECT_TRUE(fs::is_directory(t.path() / "home" / "lzk" / "data"));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path() / "home"), fs::directory_iterator()), 1);
  EXPECT_FALSE(store.read("servers.json").has_value());
}

TEST(RemoteStore, WrittenDocumentReadsBackWholeAndAsText) {
  TempDir t;
  FtpServer srv(t.path() / "home");
  RemoteStore store(settings_for(srv, "/store"));
  Json doc = {{"名字", "新服务器1"}, {"list", {1, 2, 3}}};
  ASSERT_TRUE(store.put("ui_text.json", doc).ok);
  RemoteRead r = store.fetch("ui_text.json");
  ASSERT_EQ(r.state, RemoteState::Read) << r.error;
  EXPECT_EQ(r.data, doc);
  // Two-space indentation, UTF-8 as is; no temporary file is left behind.
  std::string bytes = file_bytes((t.path() / "home/store/ui_text.json").string());
  EXPECT_NE(bytes.find("  \"名字\": \"新服务器1\""), std::string::npos) << bytes;
  for (const auto& e : fs::directory_iterator(t.path() / "home/store")) {
    EXPECT_EQ(e.path().filename(), "ui_text.json");
  }
}

// A refused login, a connection that drops, a temporary refusal and bytes
// that are not JSON are failures the caller hears about; only a permanent
// refusal of the retrieval means "no document".
TEST(RemoteStore, FailuresAreToldApartFromAMissingDocument) {
  TempDir t;
  write_bytes((t.path() / "a/store/servers.json").string(), "");
  fs::create_directories(t.path() / "a/store");
  write_bytes((t.path() / "a/store/servers.json").string(), "{\"x\": [1,");
  FtpServer plain(t.path() / "a");
  {
    RemoteStore wrong(settings_for(plain, "/store", "wrong"));
    RemoteRead r = wrong.fetch("servers.json");
    EXPECT_EQ(r.state, RemoteState::Failed);
    EXPECT_NE(r.error.find("登录被拒绝"), std::string::npos) << r.error;
    EXPECT_FALSE(wrong.put("servers.json", Json::object()).ok);
    EXPECT_THROW(wrong.read("servers.json"), std::runtime_error);
  }
  {
    RemoteStore store(settings_for(plain, "/store"));
    RemoteRead r = store.fetch("servers.json");
    EXPECT_EQ(r.state, RemoteState::Failed);
    EXPECT_NE(r.error.find("不是有效的 JSON"), std::string::npos) << r.error;
  }
  fs::create_directories(t.path() / "b/store");
  write_bytes((t.path() / "b/store/servers.json").string(), "{}");
  for (const char* fault : {"--drop-retr", "--temp-fail-retr"}) {
    FtpServer srv(t.path() / "b", {fault});
    RemoteStore store(settings_for(srv, "/store"));
    RemoteRead r = store.fetch("servers.json");
    EXPECT_EQ(r.state, RemoteState::Failed) << fault;
    EXPECT_FALSE(r.error.empty()) << fault;
  }
  // Nobody listening.
  RemoteSettings closed = settings_for(plain, "/store");
  closed.endpoint.port = 1;
  EXPECT_EQ(RemoteStore(closed).fetch("servers.json").state, RemoteState::Failed);
}

TEST(RemoteStore, ConcurrentWritesLeaveOneWholeDocument) {
  TempDir t;
  FtpServer srv(t.path() / "home");
  RemoteStore store(settings_for(srv, "/s"));
  std::vector<std::thread> writers;
  std::string big(20000, 'x');
  for (int i = 0; i < 6; ++i) {
    writers.emplace_back([&, i] { store.put("servers.json", Json{{"writer", i}, {"pad", big}}); });
  }
  for (auto& w : writers) w.join();
  RemoteRead r = store.fetch("servers.json");
  ASSERT_EQ(r.state, RemoteState::Read) << r.error;
  EXPECT_EQ(r.data["pad"], big);
  EXPECT_TRUE(r.data["writer"].is_number());
}

// Servers that refuse to rename onto an existing file still get the new
// document.
TEST(RemoteStore, ReplacesADocumentWhereRenameOverIsRefused) {
  TempDir t;
  FtpServer srv(t.path() / "home", {"--no-rename-over"});
  RemoteStore store(settings_for(srv, "/s"));
  ASSERT_TRUE(store.put("ui_text.json", Json{{"welcome", "一"}}).ok);
  Result second = store.put("ui_text.json", Json{{"welcome", "二"}});
  ASSERT_TRUE(second.ok) << second.message;
  EXPECT_EQ(store.fetch("ui_text.json").data["welcome"], "二");
}

// TLS: a self-signed store is trusted only through REMOTE_TLS_CA, and
// "require" never falls back to plain FTP. (The test server's encrypted data
// connections do not work with this pyftpdlib/pyOpenSSL pair, so the
// encrypted login is what is checked here; transfers over TLS are not.)
TEST(RemoteStore, TlsChecksTheCertificate) {
  TempDir t;
  std::string pem = (t.path() / "cert.pem").string();
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                    "-addext subjectAltName=IP:127.0.0.1 -keyout " + pem + " -out " + pem + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  FtpServer tls(t.path() / "home", {"--tls-cert", pem, "--tls-required"});
  RemoteSettings s = settings_for(tls, "/s");
  s.endpoint.tls = FtpTls::Require;
  RemoteRead untrusted = RemoteStore(s).fetch("a.json");
  EXPECT_EQ(untrusted.state, RemoteState::Failed);
  EXPECT_NE(untrusted.error.find("证书"), std::string::npos) << untrusted.error;
  s.endpoint.ca_file = pem;
  FtpSession trusted(s.endpoint);
  EXPECT_TRUE(trusted.open()) << trusted.error().text;
  // Without TLS the server turns the login away.
  s.endpoint.tls = FtpTls::Off;
  EXPECT_EQ(RemoteStore(s).fetch("a.json").state, RemoteState::Failed);

  // A plain server: "require" refuses to go on, "try" works in the clear.
  FtpServer plain(t.path() / "plain");
  RemoteSettings p = settings_for(plain, "/s");
  p.endpoint.tls = FtpTls::Require;
  EXPECT_EQ(RemoteStore(p).fetch("a.json").state, RemoteState::Failed);
  p.endpoint.tls = FtpTls::Try;
  EXPECT_EQ(RemoteStore(p).fetch("a.json").state, RemoteState::Missing);
}

// The editor's save reads the document again and changes only its own keys:
// texts another machine saved meanwhile survive.
TEST(RemoteStore, TextSavesMergeIntoTheStoredDocument) {
  TempDir t;
  FtpServer srv(t.path() / "home");
  auto store = std::make_shared<RemoteStore>(settings_for(srv, "/s"));
  UITextManager& texts = UITextManager::instance(store);
  ASSERT_TRUE(store->put(UITextManager::DOCUMENT, Json{{"btn_rdp", "别处保存的"}}).ok);
  Result r = texts.save_changes({{"welcome", "欢迎"}});
  ASSERT_TRUE(r.ok) << r.message;
  Json doc = store->fetch(UITextManager::DOCUMENT).data;
  EXPECT_EQ(doc["btn_rdp"], "别处保存的");
  EXPECT_EQ(doc["welcome"], "欢迎");
  EXPECT_EQ(texts.get("btn_rdp"), "别处保存的");

  // A store that cannot be read is not written over; the text is in effect here.
  RemoteSettings bad = settings_for(srv, "/s", "wrong");
  UITextManager::instance(std::make_shared<RemoteStore>(bad));
  Result failed = texts.save_changes({{"welcome", "改过"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(texts.get("welcome"), "改过");
  EXPECT_EQ(store->fetch(UITextManager::DOCUMENT).data["welcome"], "欢迎");
  Result reset = texts.reset_all();
  EXPECT_FALSE(reset.ok);
  EXPECT_NE(reset.message.find("登录被拒绝"), std::string::npos) << reset.message;
  texts.set_custom({});
}

// Savers of the local text document one after another or at once each keep
// their text: the document is read and written under its lock.
TEST(LocalTextStore, ParallelSavesKeepEveryText) {
  TempDir home;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  UITextManager& texts = UITextManager::instance(std::make_shared<LocalTextStore>());
  texts.set_custom({});
  std::vector<std::thread> savers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 16; ++i) {
    savers.emplace_back([&, i] {
      if (!texts.save_changes({{"key_" + std::to_string(i), "值" + std::to_string(i)}}).ok) ++failed;
    });
  }
  for (auto& t : savers) t.join();
  EXPECT_EQ(failed.load(), 0);
  JsonRead doc = read_json(home.path() / UITextManager::DOCUMENT);
  ASSERT_EQ(doc.state, JsonState::Read);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(doc.data.value("key_" + std::to_string(i), ""), "值" + std::to_string(i)) << i;
  texts.set_custom({});
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
