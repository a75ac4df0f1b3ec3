// The Windows edition on real files in temporary folders: Chinese folder and
// file names, GBK and UTF-8 drop files with CR LF, a read-only file, a file
// that another handle holds or has locked, and the command line's
// `drops scheme … --save` on a Chinese folder, byte for byte against the
// Linux build's result (made by scripts/test-windows.sh).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform.h"
#include "base/process.h"
#include "core/drop_batch.h"
#include "core/drop_file.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;

fs::path u8(std::string_view s) { return platform::path_from_utf8(s); }
std::string utf8(const fs::path& p) { return platform::path_to_utf8(p); }

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string get(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every entry of a folder with its bytes, names as UTF-8.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[utf8(e.path().filename())] = get(e.path());
  return out;
}

// A folder with a Chinese name inside a temporary folder.
struct ChineseFolder {
  test::TempDir tmp;
  fs::path dir = tmp.path() / u8("怪物 爆率");
  ChineseFolder() { fs::create_directories(dir); }
};

// Divides every drop's odds by ten (1/100 → 1/1000).
BatchCounts rarer(DropFile& f) {
  BatchCounts c;
  for (DropLine* l : f.drops()) {
    l->set_den(l->den() * 10);
    ++c.changed;
  }
  return c;
}

BatchOutcome save_rarer(const std::vector<fs::path>& files) {
  std::vector<std::string> paths;
  for (const auto& p : files) paths.push_back(utf8(p));
  BatchPolicy policy;
  policy.save = true;
  return run_drop_batch(paths, policy, rarer);
}

// "1/100 金币 2" and "1/1000 屠龙剑" in GBK with CR LF, and the same rarer:
// what every save writes. (The item names are chosen so that their UTF-8
// bytes are not also valid GBK: the program reads a file that is both as GBK.)
const std::string kGbk = "1/100 \xBD\xF0\xB1\xD2 2\r\n1/1000 \xCD\xC0\xC1\xFA\xBD\xA3\r\n";
const std::string kGbkRarer = "1/1000 \xBD\xF0\xB1\xD2 2\r\n1/10000 \xCD\xC0\xC1\xFA\xBD\xA3\r\n";

TEST(WindowsFiles, DropFilesWithChineseNamesInEveryEncoding) {
  struct Case {
    const char* name;
    const wchar_t* wide_name;  // the same name as Windows stores it
    std::string bytes;
    const char* codec;
  };
  const std::vector<Case> cases = {
      {"祖玛教主.txt", L"祖玛教主.txt", kGbk, "gbk"},
      {"沃玛 卫士.txt", L"沃玛 卫士.txt", "1/100 金币 2\n1/1000 屠龙剑\n", "utf-8"},
      {"赤月恶魔.txt", L"赤月恶魔.txt", "\xEF\xBB\xBF" "1/100 金币 2\r\n1/1000 屠龙剑\r\n", "utf-8"},
  };
  ChineseFolder d;
  std::vector<fs::path> files;
  for (const auto& c : cases) {
    files.push_back(d.dir / u8(c.name));
    put(files.back(), c.bytes);
    // The name on disk is the right UTF-16, not the UTF-8 bytes read as another code page.
    const std::wstring wide = d.dir.wstring() + L"\\" + c.wide_name;
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    DropFile f(utf8(files[i]));
    ASSERT_EQ(f.load(), 2u);  // CR LF ends one line, not two
    EXPECT_EQ(f.codec(), cases[i].codec);
    const std::string name = cases[i].name;
    EXPECT_EQ(f.name(), name.substr(0, name.size() - 4));  // the monster: the name without ".txt"
    ASSERT_EQ(f.drops().size(), 2u);
    EXPECT_EQ(f.drops()[0]->item(), "金币");
    EXPECT_EQ(f.drops()[1]->item(), "屠龙剑");
  }
  BatchOutcome r = save_rarer(files);
  EXPECT_EQ(r.write_error, "");
  EXPECT_EQ(r.lock_error, "");
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(r.written, 3);
  std::map<std::string, std::string> want;
  for (const auto& c : cases) {
    want[c.name] = kGbkRarer;
    want[std::string(c.name) + ".bak"] = c.bytes;
  }
  EXPECT_EQ(contents(d.dir), want);
}

TEST(WindowsFiles, ReadOnlyFileIsRefusedInChineseAndKept) {
  ChineseFolder d;
  const fs::path file = d.dir / u8("祖玛卫士.txt");
  const std::string before = "1/100 \xBD\xF0\xB1\xD2 2\r\n";
  put(file, before);
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  BatchOutcome r = save_rarer({file});
  EXPECT_EQ(r.written, 0);
  EXPECT_EQ(r.write_path, utf8(file));
  EXPECT_EQ(r.write_error, "文件是只读的（没有写入权限）");
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(contents(d.dir), (std::map<std::string, std::string>{{"祖玛卫士.txt", before}}));
}

// Another program holding the file: opened without sharing its deletion (as
// an editor keeps a file), or opened sharing everything but locked with
// LockFileEx. The save refuses in Chinese and leaves the file as it was; once
// the other handle is closed, the same save goes through.
TEST(WindowsFiles, FileHeldByAnotherHandleIsNotReplaced) {
  struct Holder {
    const char* what;
    DWORD share;
    bool lock;
  };
  const std::vector<Holder> holders = {
      {"open, sharing reads only", FILE_SHARE_READ, false},
      {"locked with LockFileEx", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
  };
  const std::string before = kGbk;
  for (const auto& h : holders) {
    SCOPED_TRACE(h.what);
    ChineseFolder d;
    const fs::path file = d.dir / u8("祖玛卫士.txt");
    put(file, before);
    HANDLE other = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, h.share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    if (h.lock) {
      ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
    }
    BatchOutcome r = save_rarer({file});
    EXPECT_EQ(r.written, 0);
    EXPECT_NE(r.write_error.find("另一个程序"), std::string::npos) << r.write_error << r.lock_error;
    if (h.lock) UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(other);
    // Nothing lost: the file holds its old bytes; a backup, if one was made, too; no temporary file is left.
    std::map<std::string, std::string> now = contents(d.dir);
    EXPECT_EQ(now["祖玛卫士.txt"], before);
    for (const auto& [name, bytes] : now) {
      EXPECT_TRUE(name == "祖玛卫士.txt" || (name == "祖玛卫士.txt.bak" && bytes == before)) << name;
    }
    BatchOutcome again = save_rarer({file});
    EXPECT_EQ(again.write_error, "");
    EXPECT_EQ(again.written, 1);
    EXPECT_EQ(get(file), kGbkRarer);
    EXPECT_EQ(get(d.dir / u8("祖玛卫士.txt.bak")), before);
  }
}

// The same verb, same files, same result as on Linux: the script ran the
// Linux build on a copy of tests/windows/data/scheme in "<ref>/怪物 爆率" and
// put its standard output in "<ref>/stdout.txt" (LZK_LINUX_SCHEME names <ref>).
TEST(WindowsCli, SchemeSaveOnChineseFolderMatchesLinux) {
  const char* ref_env = std::getenv("LZK_LINUX_SCHEME");
  if (!ref_env || !*ref_env) GTEST_SKIP() << "LZK_LINUX_SCHEME is not set (scripts/test-windows.sh sets it)";
  const fs::path ref = u8(ref_env);
  ASSERT_TRUE(fs::is_directory(ref / u8("怪物 爆率"))) << ref_env;
  ChineseFolder d;
  for (const auto& e : fs::directory_iterator(u8(LZK_SCHEME_FIXTURE))) fs::copy_file(e.path(), d.dir / e.path().filename());
  test::TempDir home;
  ASSERT_TRUE(SetEnvironmentVariableW(L"LANZHOU_HOME", home.path().c_str()));
  RunOutcome r = run_program(LZK_WINDOWS_PROGRAM, {"drops", "scheme", "高爆服", utf8(d.dir), "--save"}, 60000);
  SetEnvironmentVariableW(L"LANZHOU_HOME", nullptr);
  ASSERT_TRUE(r.started) << r.why;
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, get(ref / "stdout.txt"));
  const auto windows = contents(d.dir);
  EXPECT_EQ(windows, contents(ref / u8("怪物 爆率")));
  EXPECT_EQ(windows.size(), 6u);  // three files and their backups
}

}  // namespace
}  // namespace lzk
