/*
 * Loads and saves JSON documents with a reason for the user when something fails, and keeps an
 * unreadable original under another name instead of overwriting it. read_json sorts a path into
 * missing, unreadable or read. write_json takes the document's lock, sets an unreadable file
 * aside, then replaces the document atomically. update_json puts reading, the caller's change and
 * write_json under one lock, so no other writer that takes the lock can slip in between.
 */
#include "base/json_store.h"

#include "base/json_io.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/platform.h"
#include "base/text_codec.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

const char* type_name(const Json& doc) {
  switch (doc.type()) {
    case Json::value_t::object:
      return "对象";
    case Json::value_t::array:
      return "数组";
    case Json::value_t::string:
      return "字符串";
    case Json::value_t::boolean:
      return "布尔值";
    case Json::value_t::null:
      return "null";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "数字";
    default:
      return "其他类型";
  }
}

bool only_space(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Line and column (both from 1) of byte offset `pos` in `text`.
std::string position_of(std::string_view text, size_t pos) {
  pos = std::min(pos, text.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "第 " + std::to_string(line) + " 行第 " + std::to_string(pos - line_start + 1) + " 列";
}

std::string stamp_now() {
  std::time_t now = std::time(nullptr);
  const std::tm tm = platform::local_time(now);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}


}  // namespace

// A shape check answers with an empty string when the document fits, otherwise with the reason
// read_json passes on.
std::string require_object(const Json& doc) {
  return doc.is_object() ? "" : std::string("内容应为 JSON 对象，实际是") + type_name(doc);
}

std::string require_array(const Json& doc) {
  return doc.is_array() ? "" : std::string("内容应为 JSON 数组，实际是") + type_name(doc);
}

JsonRead read_json(const fs::path& path, const JsonShapeCheck& check, std::uintmax_t limit) {
  JsonRead out;
  platform::FileStatus st;
  if (const int err = platform::stat_path(path, st)) {
    if (err == ENOENT) return out;  // also a dangling link: writing creates its target
    out.state = JsonState::Unreadable;
    out.reason = "无法读取：" + describe_errno(err);
    return out;
  }
  // Set ahead of the checks so that each early return below reports Unreadable; only the end of
  // the function changes it to Read.
  out.state = JsonState::Unreadable;
  if (st.kind == platform::FileKind::Directory) {
    out.reason = "这是一个文件夹，不是文件";
    return out;
  }
  std::string bytes;
  try {
    bytes = read_bytes(path, limit);
  } catch (const FileError& e) {
    out.reason = std::string("无法读取：") + e.what();
    return out;
  }
  // A view into bytes without the byte order mark. The parser and position_of both get this view,
  // so their offsets agree.
  std::string_view body = bytes;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (only_space(body)) {
    out.reason = "文件是空的";
    return out;
  }
  if (!json_within_depth(body)) {
    out.reason = JSON_TOO_DEEP;
    return out;
  }
  try {
    out.data = Json::parse(body);
  } catch (const Json::parse_error& e) {
    // Looked at only after parsing failed: for a file in another encoding, naming the encoding
    // helps more than a line and column.
    if (!is_valid_utf8(body)) {
      out.reason = "不是 UTF-8 编码的 JSON 文件";
    } else {
      // e.byte counts from 1 and points just past the offending character.
      out.reason = "JSON 格式错误（" + position_of(body, e.byte > 0 ? e.byte - 1 : 0) + "附近）";
    }
    return out;
  } catch (const std::exception&) {
    out.reason = "JSON 格式错误";
    return out;
  }
  if (check) {
    if (std::string why = check(out.data); !why.empty()) {
      // A document of the wrong shape is dropped, so callers never get data together with the
      // Unreadable state.
      out.data = Json();
      out.reason = std::move(why);
      return out;
    }
  }
  out.state = JsonState::Read;
  return out;
}

JsonWrite set_aside_unreadable(const fs::path& path, const JsonShapeCheck& check) {
  JsonWrite out;
  out.severity = Severity::Error;
  const std::string name = platform::path_to_utf8(path.filename());
  platform::FileStatus st;
  // read_json calls a folder unreadable too, so without this test the whole folder would be
  // renamed away below.
  if (platform::stat_path(path, st) == 0 && st.kind == platform::FileKind::Directory) {
    out.message = "“" + name + "”是一个文件夹，无法保存到这里";
    return out;
  }
  JsonRead r = read_json(path, check);
  // A missing or readable file needs no rescue, and the save may go ahead.
  if (r.state != JsonState::Unreadable) {
    out.ok = true;
    out.severity = Severity::Info;
    return out;
  }
  const std::string base = platform::path_to_utf8(path) + ".broken-" + stamp_now();
  // Two rescues within one second share a stamp, so the names go on as base, base-2, base-3 up to
  // base-999. The rename refuses to replace, which keeps earlier copies whole.
  for (int n = 1; n < 1000; ++n) {
    std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    const int err = platform::rename_no_replace(path, platform::path_from_utf8(aside));
    if (err == 0) {
      out.ok = true;
      out.severity = Severity::Info;
      out.aside = aside;
      out.message = "原来的 " + name + " 无法读取（" + r.reason + "），已改名为 " + platform::path_to_utf8(platform::path_from_utf8(aside).filename()) +
                " 保留";
      return out;
    }
    if (err != EEXIST) {
      out.message = "原来的 " + name + " 无法读取（" + r.reason + "），也无法改名保留：" + describe_errno(err);
      return out;
    }
  }
  out.message = "原来的 " + name + " 无法读取（" + r.reason + "），也无法改名保留：同名的备份太多";
  return out;
}

JsonWrite write_json(const fs::path& path, const Json& data, const JsonShapeCheck& check,
                     const JsonWriteOptions& options) {
  DocumentLock lock;
  std::string why;
  if (!lock.acquire(path, why)) {
    JsonWrite busy;
    busy.severity = Severity::Error;
    busy.message = "未保存 " + platform::path_to_utf8(path.filename()) + "：" + why;
    return busy;
  }
  const std::string bytes = dump_json(data);
  // Tested before the disk is touched: an oversized save leaves the old document in place under
  // its own name.
  if (bytes.size() > options.limit) {
    JsonWrite big;
    big.severity = Severity::Error;
    big.message = "未保存 " + platform::path_to_utf8(path.filename()) + "：内容过大（超过 " +
                  std::to_string(options.limit / (1024 * 1024)) + " MB），保存后将无法读取";
    return big;
  }
  remove_leftovers_of(path);
  // Must come before the write, which would otherwise replace the unreadable original and lose its
  // content.
  JsonWrite out = set_aside_unreadable(path, check);
  if (!out.ok) {
    out.message = "未保存：" + out.message;
    return out;
  }
  try {
    out.count = write_file_atomic(path, bytes, options.mode) ? 1 : 0;
  } catch (const FileError& e) {
    out.ok = false;
    out.severity = Severity::Error;
    // The original may already have been renamed by now, so the message about its new name is
    // added to the failure.
    out.message = std::string("保存 ") + platform::path_to_utf8(path.filename()) + " 失败：" + e.what() +
              (out.aside.empty() ? "" : "；" + out.message);
  }
  return out;
}

}  // namespace lzk

namespace lzk {

JsonWrite update_json(const std::filesystem::path& path, const JsonShapeCheck& check,
                      const std::function<bool(JsonRead& doc)>& change, const JsonWriteOptions& options) {
  // write_json takes this lock again below; the same thread gets it at once because holds are
  // counted.
  DocumentLock lock;
  std::string why;
  if (!lock.acquire(path, why)) {
    JsonWrite busy;
    busy.severity = Severity::Error;
    busy.message = why;
    return busy;
  }
  JsonRead doc = read_json(path, check, options.limit);
  // The callback also runs for a missing or unreadable document, so it has to look at the state
  // before using the data. Returning false leaves the disk as it is and counts as success.
  if (!change(doc)) {
    JsonWrite none;
    none.ok = true;
    return none;
  }
  // write_json reads the file again to decide whether to set it aside, so a change accepted on an
  // unreadable document still keeps the original.
  return write_json(path, doc.data, check, options);
}

}  // namespace lzk
