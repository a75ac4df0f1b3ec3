/*
 * Unpacks a gzip-compressed tar archive into a new folder, reading it once from front to back in
 * 512-byte blocks. Each header is verified, its name is settled from the header or a preceding
 * long-name entry, and path, type and mode are checked before anything is written for it. Only
 * plain files and folders under one common top folder are accepted, and that folder is left out of
 * the paths on disk. The first problem ends the work with an error and an empty file list. Success
 * also requires a proper end marker, nothing but zeros after it, and at least one file.
 */
#include "update/tar_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "base/platform.h"
#include "base/text_io.h"
#include "update/update_manifest.h"

namespace lzk::update {
namespace fs = std::filesystem;
namespace {

constexpr size_t BLOCK = 512;

// Owns the gzip stream and closes it on every return path. f stays null when opening fails, so it
// must be tested before read().
struct GzIn {
  gzFile f = nullptr;
  // Opened through the platform layer, so a Chinese path works on Windows too.
  explicit GzIn(const fs::path& p) {
    const int fd = platform::open_descriptor_read(p);
    if (fd < 0) return;
    f = gzdopen(fd, "rb");
    if (!f) {
      // gzdopen() takes over the descriptor only when it succeeds; otherwise it is still ours to
      // close.
      platform::close_descriptor(fd);
      return;
    }
    gzbuffer(f, 128 * 1024);
  }
  ~GzIn() {
    if (f) gzclose(f);
  }
  // Exactly n bytes, or false (end of data or a damaged stream).
  bool read(char* out, size_t n) {
    while (n > 0) {
      // gzread() takes an unsigned length but returns an int, so pieces are kept to 1 GiB.
      unsigned chunk = static_cast<unsigned>(std::min<size_t>(n, 1u << 30));
      int got = gzread(f, out, chunk);
      if (got <= 0) return false;
      out += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
};

// An octal field; no value for base-256 or garbage.
std::optional<uint64_t> octal(const char* field, size_t len) {
  // A set top bit marks the base-256 form.
  if (static_cast<unsigned char>(field[0]) & 0x80) return std::nullopt;
  uint64_t v = 0;
  size_t i = 0;
  while (i < len && (field[i] == ' ' || field[i] == '\0')) ++i;
  bool any = false;
  for (; i < len && field[i] >= '0' && field[i] <= '7'; ++i) {
    // With v at most 2^60, the next step gives at most 2^63 + 7, which still fits in 64 bits.
    if (v > (uint64_t{1} << 60)) return std::nullopt;
    v = v * 8 + static_cast<uint64_t>(field[i] - '0');
    any = true;
  }
  // Only padding may follow the digits: "0000644" and a NUL gives 420, while "12x" is refused.
  for (; i < len; ++i) {
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  }
  if (!any) return std::nullopt;
  return v;
}

// A field that fills its whole width has no terminating NUL, so the length is bounded.
std::string field(const char* f, size_t len) { return std::string(f, strnlen(f, len)); }

bool checksum_ok(const char* h) {
  auto stored = octal(h + 148, 8);
  if (!stored) return false;
  uint64_t sum = 0;
  for (size_t i = 0; i < BLOCK; ++i) {
    // The sum is defined with the checksum's own eight bytes taken as spaces. Bytes count as
    // unsigned, or those of a Chinese name would subtract.
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  }
  return sum == *stored;
}

// The "path" record of a pax extended header, "" when there is none.
std::optional<std::string> pax_path(const std::string& data, std::string& why) {
  std::string path;
  size_t i = 0;
  while (i < data.size()) {
    size_t sp = data.find(' ', i);
    if (sp == std::string::npos) break;
    // The length covers the whole record, its own digits and newline included. "12 path=a/b" plus
    // newline is 12 bytes: the space is at 2, and the 8 bytes from 3 are "path=a/b".
    uint64_t len = 0;
    for (size_t k = i; k < sp; ++k) {
      // Stopping once len exceeds the data also keeps the multiplication from overflowing on a
      // long run of digits.
      if (data[k] < '0' || data[k] > '9' || len > data.size()) {
        why = "扩展头格式不对";
        return std::nullopt;
      }
      len = len * 10 + static_cast<uint64_t>(data[k] - '0');
    }
    // The first test guarantees room for digits, space and newline, so the substr length below
    // cannot wrap and i moves forward.
    if (len <= sp - i + 1 || i + len > data.size() || data[i + len - 1] != '\n') {
      why = "扩展头格式不对";
      return std::nullopt;
    }
    std::string record = data.substr(sp + 1, i + len - 1 - (sp + 1));
    size_t eq = record.find('=');
    if (eq != std::string::npos) {
      std::string key = record.substr(0, eq);
      if (key == "path") path = record.substr(eq + 1);
      if (key == "linkpath") {
        why = "不允许链接";
        return std::nullopt;
      }
    }
    i += len;
  }
  return path;
}

// Why the path cannot be an entry of an update archive ("" when it can); the
// components are returned in `parts`.
std::string bad_path(const std::string& path, std::vector<std::string>& parts) {
  parts.clear();
  if (path.empty()) return "空路径";
  if (path[0] == '/') return "绝对路径";
  // Bytes from 0x80 up pass, so UTF-8 names are allowed.
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) return "路径含控制字符";
    if (c == '\\') return "路径含反斜杠";
  }
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    // Only a whole component counts, so "a..b" is fine. Empty and "." components are dropped:
    // "a//./b/" gives a and b.
    if (part == "..") return "路径含 ..";
    if (!part.empty() && part != ".") parts.push_back(part);
    i = j + 1;
  }
  if (parts.empty()) return "空路径";
  return "";
}

}  // namespace

Unpacked unpack_tar_gz(const fs::path& archive, const fs::path& dest) {
  Unpacked out;
  auto refuse = [&](const std::string& why) {
    std::error_code ec;
    fs::remove_all(dest, ec);
    out.result = Result::error("安装包被拒绝：" + why);
    out.files.clear();
    return out;
  };
  std::error_code ec;
  if (fs::exists(dest, ec)) return refuse("解压目录已存在：" + platform::path_to_utf8(dest));
  GzIn in(archive);
  if (!in.f) return refuse("无法打开安装包 " + platform::path_to_utf8(archive));
  if (!fs::create_directories(dest, ec) || ec) return refuse("无法创建解压目录 " + platform::path_to_utf8(dest));

  std::set<std::string> seen;
  std::string long_name;  // from a GNU long-name entry or a pax header, for the next entry
  uint64_t total = 0;
  size_t entries = 0;
  char h[BLOCK];
  std::string data;
  bool ended = false;
  while (!ended) {
    if (!in.read(h, BLOCK)) return refuse("安装包不完整（在归档结束标记之前就结束了）");
    // One zero block ends the entries; whatever follows is checked by the loop after this one.
    if (std::all_of(h, h + BLOCK, [](char c) { return c == 0; })) {
      ended = true;
      break;
    }
    // Long-name and extended headers count towards the limit too.
    if (++entries > MAX_ARCHIVE_ENTRIES) return refuse("条目过多");
    if (!checksum_ok(h)) return refuse("条目头校验和不对（安装包已损坏）");
    auto size = octal(h + 124, 12);
    auto mode = octal(h + 100, 8);
    if (!size || !mode) return refuse("条目头格式不对");
    const char type = h[156];
    std::string name = field(h, 100);
    if (std::memcmp(h + 257, "ustar", 5) == 0) {
      // The ustar format splits a long path in two: prefix "a/b" and name "c" mean "a/b/c".
      std::string prefix = field(h + 345, 155);
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    if (!long_name.empty()) {
      // Applies to one entry only, hence the clear.
      name = long_name;
      long_name.clear();
    }
    // Data fills whole blocks: 700 bytes take up 1024, 512 take 512 and 0 take none.
    const uint64_t padded = (*size + BLOCK - 1) / BLOCK * BLOCK;
    auto read_data = [&](uint64_t limit) {
      // Checked before the buffer grows, so a huge size in a header cannot claim the memory.
      // Reading the padding as well leaves the stream at the next header; the second resize cuts
      // it off.
      if (*size > limit) return false;
      data.resize(static_cast<size_t>(padded));
      if (!in.read(data.data(), data.size())) return false;
      data.resize(static_cast<size_t>(*size));
      return true;
    };
    if (type == 'x' || type == 'L' || type == 'g') {
      if (!read_data(64 * 1024)) return refuse("扩展头过大或安装包不完整");
      // A global header is ignored, but its data had to be read to stay on a block boundary.
      if (type == 'g') continue;
      if (type == 'L') {
        long_name = data.substr(0, strnlen(data.c_str(), data.size()));
      } else {
        std::string why;
        auto p = pax_path(data, why);
        if (!p) return refuse("条目「" + name + "」" + why);
        // Without a path record this is empty, and the next entry keeps the name from its own
        // header.
        long_name = *p;
      }
      continue;
    }
    std::vector<std::string> parts;
    // Runs after the name is final, so long names pass the same checks as short ones.
    if (std::string why = bad_path(name, parts); !why.empty()) return refuse("条目「" + name + "」：" + why);
    switch (type) {
      case '0':
      case '\0':
      case '5':
        break;
      case '1':
        return refuse("条目「" + name + "」是硬链接，安装包中不允许链接");
      case '2':
        return refuse("条目「" + name + "」是符号链接，安装包中不允许链接");
      case '3':
      case '4':
        return refuse("条目「" + name + "」是设备文件");
      case '6':
        return refuse("条目「" + name + "」是管道文件（FIFO）");
      default:
        return refuse("条目「" + name + "」的类型（" + std::string(1, type) + "）不是普通文件或目录");
    }
    if (*mode & 07000) return refuse("条目「" + name + "」带有 setuid/setgid/粘滞位");
    // The first entry fixes the top folder. "kit/bin/run" sets top to "kit" and rel to "bin/run".
    if (out.top.empty()) out.top = parts[0];
    if (parts[0] != out.top) return refuse("条目「" + name + "」不在安装包的顶层目录「" + out.top + "」之下");
    std::string rel;
    for (size_t k = 1; k < parts.size(); ++k) rel += (k > 1 ? "/" : "") + parts[k];
    if (type == '5') {
      if (*size != 0) return refuse("目录条目「" + name + "」带有数据");
      if (!rel.empty()) {
        fs::path d = dest / platform::path_from_utf8(rel);
        if (fs::is_regular_file(fs::symlink_status(d, ec))) return refuse("条目「" + name + "」与已有文件重名");
        fs::create_directories(d, ec);
        if (ec) return refuse("无法创建目录 " + platform::path_to_utf8(d) + "：" + ec.message());
      }
      continue;
    }
    if (rel.empty()) return refuse("条目「" + name + "」是顶层的文件，不在顶层目录之下");
    // Compares the cleaned path, so "kit/a" and "kit/./a" count as the same file.
    if (!seen.insert(rel).second) return refuse("条目「" + name + "」重复出现");
    total += *size;
    // Both limits are tested on the declared size, before the data is read or written.
    if (*size > MAX_ARCHIVE_BYTES * 2 || total > MAX_UNPACKED_BYTES) return refuse("解压后的内容过大");
    if (!read_data(MAX_ARCHIVE_BYTES * 2)) return refuse("安装包不完整（条目「" + name + "」的数据缺失）");
    fs::path target = dest / platform::path_from_utf8(rel);
    // Every folder on the way is one this unpacking made (dest is new and no
    // link is ever made), so nothing leads outside it.
    fs::create_directories(target.parent_path(), ec);
    if (ec || !fs::is_directory(fs::symlink_status(target.parent_path(), ec))) {
      return refuse("无法创建目录 " + platform::path_to_utf8(target.parent_path()));
    }
    // Repeated files were caught above; this finds a file named like a folder created earlier.
    if (fs::exists(fs::symlink_status(target, ec))) return refuse("条目「" + name + "」与已有目录重名");
    try {
      // Permissions are reduced to two: any execute bit gives 0755, otherwise 0644. So 0700
      // becomes 0755 and 0600 becomes 0644.
      write_file_atomic(target, data, (*mode & 0111) ? 0755 : 0644);
    } catch (const FileError& e) {
      return refuse(e.what());
    }
    out.files.push_back(rel);
  }
  // Anything after the end marker other than zeros is not ours.
  char rest[BLOCK];
  int got;
  // Reading on to the end also lets zlib compare the gzip checksum, and a mismatch shows up as a
  // negative result.
  while ((got = gzread(in.f, rest, sizeof rest)) > 0) {
    if (!std::all_of(rest, rest + got, [](char c) { return c == 0; })) return refuse("归档结束标记之后还有数据");
  }
  if (got < 0) return refuse("安装包已损坏（解压失败）");
  if (out.files.empty()) return refuse("安装包中没有文件");
  out.result = Result::done();
  return out;
}

}  // namespace lzk::update
