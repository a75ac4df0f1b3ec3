// The web adjustment writes drop files the way the command line does: under
// the folder's lock, refusing before it writes anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>

#include "base/text_io.h"
#include "web_fixture.h"

namespace lzk::test {
namespace {

namespace fs = std::filesystem;

class WebBatch : public WebFixture {
 protected:
  fs::path folder(const std::string& op) {
    fs::path d = home.path() / "web_uploads" / op;
    fs::create_directories(d);
    return d;
  }
};

// A `drops … --save` of the operator's folder and an adjustment from the page
// at the same moment: each file is halved by both, never by one over the
// other's read (which would halve it once).
TEST_F(WebBatch, AdjustmentAndADropsSaveOfOneFolderNeverInterleave) {
  const std::string t = login("op1", "pw-op");
  const fs::path dir = folder("op1");
  std::string text;
  for (int i = 0; i < 400; ++i) text += "1/64 屠龙" + std::to_string(i) + "\r\n";
  std::string halved_twice;
  for (int i = 0; i < 400; ++i) halved_twice += "1/256 屠龙" + std::to_string(i) + "\r\n";
  // The page goes through the files from the last name, the command line from
  // the first: they meet on some file unless one waits for the other.
  Json names = Json::array();
  for (int i = 199; i >= 0; --i) {
    char n[16];
    std::snprintf(n, sizeof n, "m%03d.txt", i);
    names.push_back(n);
  }
  const std::string cmd = std::string(LZK_BINARY) + " drops scale 0.5 '" + dir.string() + "' --save >/dev/null 2>&1";
  for (int round = 0; round < 3; ++round) {
    for (const auto& n : names) write_bytes((dir / n.get<std::string>()).string(), text);
    std::future<int> cli = std::async(std::launch::async, [&] { return std::system(cmd.c_str()); });
    Json r = post("/api/mon_adjust", {{"names", names}, {"mode", "global"}, {"mult", 0.5}}, t);
    EXPECT_EQ(cli.get(), 0);
    EXPECT_EQ(r.value("ok", false), true) << r.dump().substr(0, 300);
    int once = 0;
    for (const auto& n : names) once += file_bytes((dir / n.get<std::string>()).string()) != halved_twice;
    EXPECT_EQ(once, 0) << "round " << round << ": files changed by one of the two only";
  }
}

// One file that is not text among the ticked ones: nothing is written, and
// the reply names it.
TEST_F(WebBatch, AFileThatIsNotTextRefusesTheWholeAdjustment) {
  const std::string t = login("op1", "pw-op");
  const fs::path dir = folder("op1");
  write_bytes((dir / "a.txt").string(), "1/10 屠龙\r\n");
  write_bytes((dir / "b_nul.txt").string(), std::string("1/10 x\r\n\0", 9));
  write_bytes((dir / "c.txt").string(), "1/10 裁决之杖\r\n");
  Json r = post("/api/mon_adjust", {{"names", {"a.txt", "b_nul.txt", "c.txt"}}, {"mode", "global"}, {"mult", 0.5}}, t);
  EXPECT_EQ(r.value("ok", true), false) << r.dump();
  EXPECT_NE(r.dump().find("b_nul.txt"), std::string::npos) << r.dump();
  EXPECT_EQ(file_bytes((dir / "a.txt").string()), "1/10 屠龙\r\n");
  EXPECT_EQ(file_bytes((dir / "c.txt").string()), "1/10 裁决之杖\r\n");
  EXPECT_FALSE(fs::exists(dir / "a.txt.bak"));
}

// The page makes no backups (its file list would show them) but still takes
// the folder's lock: held by another program, the adjustment is refused.
TEST_F(WebBatch, AFolderLockedByAnotherProgramIsRefusedUntouched) {
  const std::string t = login("op1", "pw-op");
  const fs::path dir = folder("op1");
  write_bytes((dir / "a.txt").string(), "1/10 屠龙\r\n");
  FolderLock other;
  std::string why;
  ASSERT_TRUE(other.acquire(dir, 1000, why)) << why;
  Json r = post("/api/mon_adjust", {{"names", {"a.txt"}}, {"mode", "global"}, {"mult", 0.5}}, t);
  EXPECT_EQ(r.value("ok", true), false) << r.dump();
  EXPECT_NE(r.dump().find(FOLDER_BUSY_MSG), std::string::npos) << r.dump();
  EXPECT_EQ(file_bytes((dir / "a.txt").string()), "1/10 屠龙\r\n");
  other.release();
  r = post("/api/mon_adjust", {{"names", {"a.txt"}}, {"mode", "global"}, {"mult", 0.5}}, t);
  EXPECT_EQ(r.value("ok", false), true) << r.dump();
  EXPECT_EQ(file_bytes((dir / "a.txt").string()), "1/20 屠龙\r\n");
  EXPECT_FALSE(fs::exists(dir / "a.txt.bak"));
}

}  // namespace
}  // namespace lzk::test
