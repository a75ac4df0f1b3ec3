// The self-update's parts one by one: manifest fields, versions, addresses,
// signatures and digests, the archive reader's refusals, and where an
// installation keeps its state and whether it may update itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/app_dir.h"
#include "support/temp_dir.h"
#include "update/tar_reader.h"
#include "update/update_manifest.h"
#include "update/update_sign.h"
#include "update/updater.h"
#include "update/tar_fixture.h"

namespace fs = std::filesystem;
using namespace lzk;
using namespace lzk::update;
using lzk::test::TarEntry;
using lzk::test::TempDir;

namespace {

// Sixty-four hex digits, the length of a SHA-256 in hex, so a case using it is refused for another
// field.
const std::string kHash(64, 'a');

std::string manifest_text(const std::string& fields) {
  return "{" + fields + "}";
}

}  // namespace

TEST(Manifest, ReadsEveryField) {
  std::string why;
  auto m = parse_manifest(R"({"version":"4.1.0","platform":"linux-x86_64","archive":"a.tar.gz","size":123,
                              "sha256":")" + std::string(64, 'A') + R"(","notes":"修复若干问题"})",
                          why);
  ASSERT_TRUE(m) << why;
  EXPECT_EQ(m->version, "4.1.0");
  EXPECT_EQ(m->platform, "linux-x86_64");
  EXPECT_EQ(m->archive, "a.tar.gz");
  EXPECT_EQ(m->size, 123u);
  EXPECT_EQ(m->sha256, std::string(64, 'a'));  // hex is read in lower case
  EXPECT_EQ(m->notes, "修复若干问题");
}

TEST(Manifest, RefusesEachBadFieldByName) {
  // Platform, archive and digest are good here, while version and size are left out. A case puts
  // its own fields in front, ending in a comma: "size":1, plus this text lacks just the version,
  // so the reason has to name version.
  const std::string ok_rest = R"("platform":"linux-x86_64","archive":"a.tar.gz","sha256":")" + kHash + "\"";
  struct Case {
    std::string text;
    std::string named;  // a part of the reason
  } cases[] = {
      {"[1,2]", "不是 JSON 对象"},
      {"{", "不是 JSON 对象"},
      {manifest_text(R"("size":1,)" + ok_rest), "缺少 version"},
      {manifest_text(R"("version":"4.x","size":1,)" + ok_rest), "版本号"},
      {manifest_text(R"("version":4,"size":1,)" + ok_rest), "version 应为文本"},
      {manifest_text(R"("version":"4.1.0",)" + ok_rest), "size"},
      {manifest_text(R"("version":"4.1.0","size":-5,)" + ok_rest), "size"},
      {manifest_text(R"("version":"4.1.0","size":0,)" + ok_rest), "允许范围"},
      {manifest_text(R"("version":"4.1.0","size":600000000,)" + ok_rest), "允许范围"},
      {manifest_text(R"("version":"4.1.0","size":1,"platform":"linux-x86_64","archive":"a","sha256":"abc")"),
       "sha256"},
      {manifest_text(R"("version":"4.1.0","size":1,"platform":"linux-x86_64","archive":"a b","sha256":")" + kHash +
                     "\""),
       "archive"},
      {manifest_text(R"("version":"4.1.0","size":1,"archive":"a","sha256":")" + kHash + "\""), "缺少 platform"},
  };
  // The reason string is new for each case, so text left from an earlier refusal cannot satisfy
  // the search.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(parse_manifest(c.text, why)) << c.text;
    EXPECT_NE(why.find(c.named), std::string::npos) << c.text << " → " << why;
  }
}

// Parts are compared as numbers: 90 is below 100, so 3.90.1 comes before 3.100.0 although the text
// "9" sorts after "1". A missing part counts as zero, which makes 3.90 equal to 3.90.0 and smaller
// than 3.90.0.1.
TEST(Versions, CompareNumbersNotText) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"3.90.1", "3.90.1", 0}, {"3.90.1", "3.100.0", -1}, {"10.0.0", "9.9.9", 1},
               {"3.90", "3.90.0", 0},   {"3.90.0.1", "3.90", 1},   {"0.9.9", "1.0", -1}};
  for (const auto& c : cases) {
    // Callers may rely on the sign of the result but not on its size: a 7 becomes 1 - 0 = 1 here,
    // and -7 becomes 0 - 1 = -1.
    int got = compare_versions(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"", "3", "3.", ".3", "3..1", "3.1a", "1.2.3.4.5", "v1.2"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

// A bare name replaces the last path segment of the manifest address and drops its query; a
// leading slash keeps the scheme and host alone; a full address is taken as it stands. With no
// path in the base, a slash is put between host and name.
TEST(Addresses, ArchiveIsReadAgainstTheManifestAddress) {
  struct Case {
    const char* base;
    const char* ref;
    const char* want;
  } cases[] = {
      {"https://h.example/rel/manifest.json", "a.tar.gz", "https://h.example/rel/a.tar.gz"},
      {"https://h.example/rel/manifest.json?x=1", "a.tar.gz", "https://h.example/rel/a.tar.gz"},
      {"https://h.example/rel/manifest.json", "/other/a.tar.gz", "https://h.example/other/a.tar.gz"},
      {"http://127.0.0.1:8000/m.json", "https://cdn.example/a.tar.gz", "https://cdn.example/a.tar.gz"},
      {"http://127.0.0.1:8000", "a.tar.gz", "http://127.0.0.1:8000/a.tar.gz"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_url(c.base, c.ref), c.want) << c.base << " + " << c.ref;
  EXPECT_EQ(check_url("https://h.example/m.json"), "");
  EXPECT_EQ(check_url("HTTP://h.example/m.json"), "");
  for (const char* bad : {"ftp://h.example/m.json", "file:///etc/passwd", "h.example/m.json", "https://", "http://a b/"}) {
    EXPECT_NE(check_url(bad), "") << bad;
  }
}

// An empty address or key gives NOT_CONFIGURED, which callers can tell apart from a filled but
// unusable setting: that reason names update_url or update_public_key.
TEST(Settings, BothKeysAreNeededAndMustBeUsable) {
  KeyPair k = make_keypair();
  EXPECT_EQ(settings_problem({"", k.public_key}), NOT_CONFIGURED);
  EXPECT_EQ(settings_problem({"https://h.example/m.json", ""}), NOT_CONFIGURED);
  EXPECT_EQ(settings_problem({"https://h.example/m.json", k.public_key}), "");
  EXPECT_NE(settings_problem({"ftp://h.example/m.json", k.public_key}).find("update_url"), std::string::npos);
  EXPECT_NE(settings_problem({"https://h.example/m.json", "abc"}).find("update_public_key"), std::string::npos);
  // A secret key is no public key.
  EXPECT_NE(settings_problem({"https://h.example/m.json", k.secret_key}), "");
}

// The signature covers the exact bytes of the manifest text, not its JSON meaning: one added space
// breaks it. A line end after the signature itself does no harm.
TEST(Signatures, VerifyOnlyTheSignedBytesWithTheMatchingKey) {
  KeyPair k = make_keypair();
  KeyPair other = make_keypair();
  const std::string manifest = R"({"version":"4.1.0"})";
  std::string why;
  auto sig = sign_detached(manifest, k.secret_key, why);
  ASSERT_TRUE(sig) << why;
  EXPECT_TRUE(verify_detached(manifest, *sig, k.public_key, why)) << why;
  // With line breaks around it, as a file holds it.
  EXPECT_TRUE(verify_detached(manifest, *sig + "\n", k.public_key, why)) << why;

  // Three kinds of refusal are kept apart: changed bytes or a foreign key fail the check itself;
  // text that is not base64, or that decodes to the five bytes of "short", is a malformed
  // signature; and "AAAA", just three bytes once decoded, is blamed on the key setting.
  struct Case {
    std::string message, signature, key, named;
  } cases[] = {
      {R"({"version":"9.1.0"})", *sig, k.public_key, "签名校验失败"},
      {manifest + " ", *sig, k.public_key, "签名校验失败"},
      {manifest, *sig, other.public_key, "签名校验失败"},
      {manifest, "not base64!", k.public_key, "签名文件格式不对"},
      {manifest, base64_encode("short"), k.public_key, "签名文件格式不对"},
      {manifest, *sig, "AAAA", "update_public_key"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(verify_detached(c.message, c.signature, c.key, reason)) << c.message;
    EXPECT_NE(reason.find(c.named), std::string::npos) << reason;
  }
  EXPECT_FALSE(sign_detached(manifest, k.public_key, why));
  EXPECT_NE(why.find("私钥"), std::string::npos);
}

TEST(Digest, Sha256OfKnownTexts) {
  Sha256 empty;
  EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256 abc;  // given in two pieces
  abc.add("a", 1);
  abc.add("bc", 2);
  EXPECT_EQ(abc.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Archive, UnpacksFilesUnderTheTopFolder) {
  TempDir t;
  lzk::test::write_gz(t.file("a.tar.gz"),
                      lzk::test::tar_bytes({{"lanzhoukit-4.1.0/", '5', "", 0755},
                                            {"lanzhoukit-4.1.0/lanzhoukit", '0', "program", 0755},
                                            {"lanzhoukit-4.1.0/lib/liblzk_logic.so.4.1.0", '0', "library", 0644},
                                            {"lanzhoukit-4.1.0/README.md", '0', "说明", 0600}}));
  const fs::path dest = t.path() / "new";
  Unpacked u = unpack_tar_gz(t.file("a.tar.gz"), dest);
  ASSERT_TRUE(u.result.ok) << u.result.message;
  // The top folder's name is stripped from the listed paths and reported apart in top. The list
  // holds files in archive order, without the folder entry.
  EXPECT_EQ(u.top, "lanzhoukit-4.1.0");
  EXPECT_EQ(u.files, (std::vector<std::string>{"lanzhoukit", "lib/liblzk_logic.so.4.1.0", "README.md"}));
  EXPECT_EQ(lzk::test::file_bytes((dest / "lib/liblzk_logic.so.4.1.0").string()), "library");
  // The mask 07777 used below drops the file type bits but keeps setuid, setgid and sticky.
  // README.md is stored as 0600 yet comes out as 0644, so modes are settled by the reader and not
  // simply copied.
  struct stat st {};
  ASSERT_EQ(::stat((dest / "lanzhoukit").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((dest / "README.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(Archive, RefusesWhatAnUpdateNeverHolds) {
  // Good entries stand ahead of the bad one in many cases, and the refusal still has to leave
  // nothing behind. In the pax case the extra header gives the next entry its path, so the plain
  // name x must not hide the "..".
  const TarEntry top{"lanzhoukit-4.1.0/", '5', "", 0755};
  const TarEntry program{"lanzhoukit-4.1.0/lanzhoukit", '0', "program", 0755};
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
    std::string named;
  } cases[] = {
      {"dot-dot", {top, program, {"lanzhoukit-4.1.0/../../evil", '0', "x"}}, "路径含 .."},
      {"dot-dot at the start", {{"../evil", '0', "x"}}, "路径含 .."},
      {"absolute", {top, {"/tmp/evil", '0', "x"}}, "绝对路径"},
      {"symlink", {top, {"lanzhoukit-4.1.0/lib", '2', "", 0777, "/etc"}, program}, "符号链接"},
      {"hard link", {top, program, {"lanzhoukit-4.1.0/passwd", '1', "", 0644, "/etc/passwd"}}, "硬链接"},
      {"device", {top, {"lanzhoukit-4.1.0/dev", '3', "", 0644}}, "设备文件"},
      {"fifo", {top, {"lanzhoukit-4.1.0/pipe", '6', "", 0644}}, "FIFO"},
      {"setuid", {top, {"lanzhoukit-4.1.0/lanzhoukit", '0', "p", 04755}}, "setuid"},
      {"outside the top folder", {top, program, {"other/file", '0', "x"}}, "不在安装包的顶层目录"},
      {"file at the top", {{"lanzhoukit", '0', "x"}}, "顶层的文件"},
      {"twice", {top, program, program}, "重复"},
      {"pax path with dot-dot", {top, lzk::test::pax_path_entry("lanzhoukit-4.1.0/../../evil"), {"x", '0', "x"}},
       "路径含 .."},
      {"backslash", {top, {"lanzhoukit-4.1.0/a\\b", '0', "x"}}, "反斜杠"},
  };
  for (const auto& c : cases) {
    TempDir t;
    lzk::test::write_gz(t.file("a.tar.gz"), lzk::test::tar_bytes(c.entries));
    const fs::path dest = t.path() / "new";
    Unpacked u = unpack_tar_gz(t.file("a.tar.gz"), dest);
    EXPECT_FALSE(u.result.ok) << c.what;
    EXPECT_NE(u.result.message.find(c.named), std::string::npos) << c.what << " → " << u.result.message;
    // A failed unpack leaves no folder, no file list and nothing beside the folder: "../evil"
    // taken from new would land at evil in the temporary folder, which is where the next line
    // looks.
    EXPECT_FALSE(fs::exists(dest)) << c.what;
    EXPECT_FALSE(fs::exists(t.path() / "evil")) << c.what;
    EXPECT_TRUE(u.files.empty()) << c.what;
  }
}

TEST(Archive, RefusesDamagedStreams) {
  // One entry makes 512 header bytes, 3000 of data, 72 of padding to reach 3072, and 1024 zero
  // bytes as the end marker. Cutting at 1500 leaves 988 data bytes; cutting at 512 + 3072 keeps
  // the file whole and loses just the marker.
  const std::string good = lzk::test::tar_bytes({{"lanzhoukit-4.1.0/lanzhoukit", '0', std::string(3000, 'p'), 0755}});
  std::string bad_sum = good;
  bad_sum[10] = 'Z';  // a name byte: the header's checksum no longer matches
  std::string garbage_after = good + std::string(512, 'g');
  struct Case {
    const char* what;
    std::string tar;
    std::string named;
  } cases[] = {
      {"cut in the data", good.substr(0, 1500), "不完整"},
      {"no end marker", good.substr(0, 512 + 3072), "不完整"},
      {"checksum", bad_sum, "校验和"},
      {"data after the end", garbage_after, "结束标记之后"},
  };
  for (const auto& c : cases) {
    TempDir t;
    lzk::test::write_gz(t.file("a.tar.gz"), c.tar);
    Unpacked u = unpack_tar_gz(t.file("a.tar.gz"), t.path() / "new");
    EXPECT_FALSE(u.result.ok) << c.what;
    EXPECT_NE(u.result.message.find(c.named), std::string::npos) << c.what << " → " << u.result.message;
    EXPECT_FALSE(fs::exists(t.path() / "new")) << c.what;
  }
  TempDir t;
  lzk::test::write_bytes(t.file("plain.tar.gz"), "not gzip at all, not tar either");
  EXPECT_FALSE(unpack_tar_gz(t.file("plain.tar.gz"), t.path() / "new").result.ok);
}

TEST(StateFolder, PortableBesideTheProgramInstalledPerUser) {
  // Environment values come in as parameters, so the cases need not change the process
  // environment; null stands for an unset variable. lanzhou_home wins even over a portable folder;
  // then portable gives the program's own folder; then xdg counts if it is an absolute path; then
  // home. With none of them the answer is empty.
  struct Case {
    bool portable;
    const char *lanzhou_home, *xdg, *home;
    std::string want;
  } cases[] = {
      {true, nullptr, "/x/data", "/home/op", "/opt/prog"},
      {false, nullptr, "/x/data", "/home/op", "/x/data/lanzhoukit"},
      {false, nullptr, nullptr, "/home/op", "/home/op/.local/share/lanzhoukit"},
      {false, nullptr, "", "/home/op", "/home/op/.local/share/lanzhoukit"},
      {false, nullptr, "relative/data", "/home/op", "/home/op/.local/share/lanzhoukit"},
      {false, "/srv/lzk", "/x/data", "/home/op", "/srv/lzk"},
      {true, "/srv/lzk", nullptr, nullptr, "/srv/lzk"},
      {false, nullptr, nullptr, nullptr, ""},
  };
  // Streaming a null char pointer is undefined, hence the "-" for an unset xdg.
  for (const auto& c : cases) {
    EXPECT_EQ(choose_base_dir("/opt/prog", c.portable, c.lanzhou_home, c.xdg, c.home), c.want)
        << c.portable << " " << (c.xdg ? c.xdg : "-");
  }
  // An unmarked folder is portable; the marker file turns that off just by being there, as it is
  // written empty.
  TempDir t;
  EXPECT_TRUE(is_portable_folder(t.path().string()));
  lzk::test::write_bytes(t.file(PACKAGE_MARKER), "");
  EXPECT_FALSE(is_portable_folder(t.path().string()));
}

TEST(Installation, OnlyAPortableFolderUpdatesItself) {
  TempDir t;
  fs::create_directories(t.path() / "portable");
  EXPECT_EQ(refuse_reason(t.path() / "portable"), "");

  // CMakeCache.txt lies in build, while the program may sit in build/bin, so the parent folder has
  // to be looked at as well as the folder itself.
  fs::create_directories(t.path() / "build" / "bin");
  lzk::test::write_bytes((t.path() / "build" / "CMakeCache.txt").string(), "");
  EXPECT_NE(refuse_reason(t.path() / "build" / "bin").find("构建目录"), std::string::npos);
  EXPECT_NE(refuse_reason(t.path() / "build").find("构建目录"), std::string::npos);

  fs::create_directories(t.path() / "pkg");
  lzk::test::write_bytes((t.path() / "pkg" / PACKAGE_MARKER).string(), "");
  EXPECT_NE(refuse_reason(t.path() / "pkg").find("软件包"), std::string::npos);
  // The test creates nothing at this path, marker included, so the location alone has to be enough
  // for the refusal.
  EXPECT_NE(refuse_reason("/usr/lib/lanzhoukit").find("软件包"), std::string::npos);
}
