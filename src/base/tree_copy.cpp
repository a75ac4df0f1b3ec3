/*
 * Copies a file or a folder tree entry by entry and, as a separate pass, compares a source with
 * its copy. Both walks handle the top entry first, then run a recursive iterator over the source
 * and place each entry by its path relative to it. Kinds are read without following links, so a
 * linked folder is treated as a link. A TreeCopy gathers the counts and the first error, and ok is
 * set only after the walk has ended without one. copy_tree does not compare by itself; that is a
 * second call.
 */
#include "base/tree_copy.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "base/platform.h"
#include "base/text_io.h"

namespace lzk {

namespace fs = std::filesystem;

namespace {

std::string reason(const std::error_code& ec) { return describe_errno(ec.value()); }

// The entry's kind without following a link.
fs::file_status kind_of(const fs::path& p, std::error_code& ec) { return fs::symlink_status(p, ec); }

// One entry of the source: copies it to `dst`. False with `out.error` set.
bool copy_entry(const fs::path& src, const fs::path& dst, TreeCopy& out) {
  std::error_code ec;
  const fs::file_status st = kind_of(src, ec);
  if (ec) {
    out.error = "无法读取 " + platform::path_to_utf8(src) + "：" + reason(ec);
    return false;
  }
  if (fs::is_symlink(st)) {
    // The stored target is copied as text, so a relative link is resolved from its new place and a
    // dangling one copies too.
    fs::copy_symlink(src, dst, ec);
    if (ec) {
      out.error = "无法复制链接 " + platform::path_to_utf8(src) + "：" + reason(ec);
      return false;
    }
    ++out.links;
    return true;
  }
  if (fs::is_directory(st)) {
    // create_directory returns false without an error when the folder is already there, so both
    // results are tested; a copy is never merged into an existing folder.
    if (!fs::create_directory(dst, ec) || ec) {
      out.error = "无法创建目录 " + platform::path_to_utf8(dst) + "：" + (ec ? reason(ec) : std::string("已存在同名文件或目录"));
      return false;
    }
    return true;
  }
  if (fs::is_regular_file(st)) {
    try {
      copy_keep_mtime(src, dst);
    } catch (const std::exception& e) {
      out.error = "无法复制 " + platform::path_to_utf8(src) + "：" + e.what();
      return false;
    }
    ++out.files;
    out.bytes += fs::file_size(dst, ec);
    return true;
  }
  out.error = "无法复制 " + platform::path_to_utf8(src) + "：不是普通文件或目录（设备、管道或套接字）";
  return false;
}

}  // namespace

// Compares whole components, not characters: /a/bc is not inside /a/b. weakly_canonical resolves
// the part that exists and keeps the rest, so a destination still to be created can be tested.
bool path_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec1, ec2;
  const fs::path a = fs::weakly_canonical(fs::absolute(inner), ec1);
  const fs::path b = fs::weakly_canonical(fs::absolute(outer), ec2);
  if (ec1 || ec2) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty() && std::next(bi) == b.end()) break;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

TreeCopy copy_tree(const fs::path& given, const fs::path& to) {
  TreeCopy out;
  std::error_code ec;
  // The chosen folder itself may be a link to the real one.
  const fs::path from = fs::is_symlink(fs::symlink_status(given, ec)) ? fs::canonical(given, ec) : given;
  const fs::file_status st = kind_of(from, ec);
  if (ec || !fs::exists(st)) {
    out.error = "无法读取 " + platform::path_to_utf8(given) + "：" + (ec ? reason(ec) : std::string("文件或目录不存在"));
    return out;
  }
  // Looks at the entry itself, so even a dangling link at the destination counts as taken. An
  // error for a missing destination is the normal case and is ignored.
  if (fs::exists(kind_of(to, ec))) {
    out.error = "目标已存在：" + platform::path_to_utf8(to);
    return out;
  }
  // Must come before anything is created: a copy growing inside its own source would be met again
  // by the walk below.
  if (fs::is_directory(st) && path_within(to, from)) {
    out.error = "不能把 " + platform::path_to_utf8(from) + " 复制到它自己里面：" + platform::path_to_utf8(to);
    return out;
  }
  if (!copy_entry(from, to, out)) return out;
  if (!fs::is_directory(st)) {
    out.ok = true;
    return out;
  }
  // The iterator yields a folder before its contents, so each parent exists in the copy by the
  // time its entries arrive.
  fs::recursive_directory_iterator it(from, fs::directory_options::none, ec);
  if (ec) {
    out.error = "无法读取目录 " + platform::path_to_utf8(from) + "：" + reason(ec);
    return out;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path rel = it->path().lexically_relative(from);
    if (!copy_entry(it->path(), to / rel, out)) return out;
  }
  // A failed increment turns the iterator into the end iterator, so the loop can finish as if
  // complete; only this test tells a broken walk from a full one.
  if (ec) {
    out.error = "无法读取目录 " + platform::path_to_utf8(from) + " 中的内容：" + reason(ec);
    return out;
  }
  out.ok = true;
  return out;
}

bool same_bytes(const fs::path& a, const fs::path& b, std::string& why) {
  std::error_code ea, eb;
  const auto sa = fs::file_size(a, ea);
  const auto sb = fs::file_size(b, eb);
  if (ea || eb) {
    why = "无法读取 " + platform::path_to_utf8(ea ? a : b) + "：" + reason(ea ? ea : eb);
    return false;
  }
  if (sa != sb) {
    why = "大小不同：" + platform::path_to_utf8(b) + "（" + std::to_string(sb) + " 字节，原文件 " + std::to_string(sa) + " 字节）";
    return false;
  }
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) {
    why = "无法读取 " + platform::path_to_utf8(!fa ? a : b);
    return false;
  }
  std::array<char, 1 << 16> ba{}, bb{};
  uintmax_t left = sa;
  // Reads blocks of 64 KiB: 150000 bytes go as 65536, 65536 and 18928. Two empty files skip the
  // loop and are equal.
  while (left > 0) {
    const auto n = static_cast<std::streamsize>(std::min<uintmax_t>(left, ba.size()));
    fa.read(ba.data(), n);
    fb.read(bb.data(), n);
    if (fa.gcount() != n || fb.gcount() != n) {
      why = "读取中断：" + platform::path_to_utf8(fa.gcount() != n ? a : b);
      return false;
    }
    if (!std::equal(ba.begin(), ba.begin() + n, bb.begin())) {
      why = "内容不同：" + platform::path_to_utf8(b);
      return false;
    }
    left -= static_cast<uintmax_t>(n);
  }
  return true;
}

TreeCopy compare_tree(const fs::path& given, const fs::path& to) {
  TreeCopy out;
  std::error_code link_ec;
  const fs::path from =
      fs::is_symlink(fs::symlink_status(given, link_ec)) ? fs::canonical(given, link_ec) : given;
  auto check = [&](const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    const fs::file_status s = kind_of(src, ec);
    if (ec) {
      out.error = "无法读取 " + platform::path_to_utf8(src) + "：" + reason(ec);
      return false;
    }
    // The error is not tested: a missing copy has a kind that fails the checks below, which then
    // name it.
    const fs::file_status d = kind_of(dst, ec);
    if (fs::is_symlink(s)) {
      std::error_code e1, e2;
      // Two failed reads both give an empty path and would compare equal, hence the tests of e1
      // and e2 afterwards.
      if (!fs::is_symlink(d) || fs::read_symlink(src, e1) != fs::read_symlink(dst, e2) || e1 || e2) {
        out.error = "链接未复制：" + platform::path_to_utf8(dst);
        return false;
      }
      ++out.links;
      return true;
    }
    if (fs::is_directory(s)) {
      if (!fs::is_directory(d)) {
        out.error = "目录未复制：" + platform::path_to_utf8(dst);
        return false;
      }
      return true;
    }
    // same_bytes follows links, so a link back to the original would match itself if it were let
    // through here.
    if (!fs::is_regular_file(d) || fs::is_symlink(d)) {
      out.error = "文件未复制：" + platform::path_to_utf8(dst);
      return false;
    }
    std::string why;
    if (!same_bytes(src, dst, why)) {
      out.error = why;
      return false;
    }
    ++out.files;
    out.bytes += fs::file_size(dst, ec);
    return true;
  };
  if (!check(from, to)) return out;
  std::error_code ec;
  if (fs::is_directory(kind_of(from, ec))) {
    fs::recursive_directory_iterator it(from, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!check(it->path(), to / it->path().lexically_relative(from))) return out;
    }
    if (ec) {
      out.error = "无法读取目录 " + platform::path_to_utf8(from) + " 中的内容：" + reason(ec);
      return out;
    }
  }
  out.ok = true;
  return out;
}

}  // namespace lzk
