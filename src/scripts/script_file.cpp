/*
 * Reformats script files in place and does the editor's reading and saving. format_script_file
 * reads the bytes, has format_script_bytes decode, format, encode and check them, and writes to
 * disk only when the result passed and differs, backup first. On the editor's side
 * read_editor_script gives the codec and the LF flag that editor_save_bytes needs to choose its
 * output, and write_editor_script puts the bytes on disk. A FileError caught on the way becomes a
 * message in the result.
 */
#include "scripts/script_file.h"

#include <algorithm>
#include <cerrno>

#include "base/platform.h"
#include "base/text_codec.h"
#include "base/text_io.h"
#include "base/unicode_text.h"
#include "scripts/script_lang.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

bool is_space_byte(char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

// Expects LF alone as the line end: a CR already in the text would come out as CR CR LF, so the
// text has to be normalized before it gets here.
std::string with_line_ends(std::string_view lf_text, bool crlf) {
  if (!crlf) return std::string(lf_text);
  std::string out;
  out.reserve(lf_text.size() + lf_text.size() / 16);
  for (char c : lf_text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string codec_label(const FormattedScript& f) {
  if (f.codec == "gbk") return "GBK";
  if (f.codec == "gb18030") return "GB18030";
  if (f.codec == "utf-8") return f.bom ? "UTF-8 带 BOM" : "UTF-8";
  if (f.codec == "utf-16le") return "UTF-16 LE 带 BOM";
  if (f.codec == "utf-16be") return "UTF-16 BE 带 BOM";
  return "原始字节";
}

ScriptFileResult failed(std::string msg) {
  ScriptFileResult r;
  r.outcome = Result::error(std::move(msg));
  return r;
}

}  // namespace

bool wants_crlf(std::string_view bytes) {
  return bytes.find('\r') != std::string_view::npos || bytes.find('\n') == std::string_view::npos;
}

bool same_bytes_but_ascii_space(std::string_view before, std::string_view after) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    while (i < before.size() && is_space_byte(before[i])) ++i;
    while (j < after.size() && is_space_byte(after[j])) ++j;
    // Both sides now stand on a non-space byte or at their end, so they are equal only when they
    // run out together: "a b" and "ab\n" count as the same, "ab" and "a" do not.
    if (i == before.size() || j == after.size()) return i == before.size() && j == after.size();
    if (before[i] != after[j]) return false;
    ++i;
    ++j;
  }
}

FormattedScript format_script_bytes(std::string_view bytes) {
  FormattedScript f;
  DecodedText decoded;
  try {
    decoded = decode_user_text(bytes, false);
  } catch (const FileError& e) {
    f.msg = std::string(e.what()) + "，未改动";
    return f;
  }
  const bool utf16 = decoded.codec.starts_with("utf-16");
  f.codec = decoded.codec;
  f.bom = decoded.bom;
  // Raw UTF-16 bytes would mislead here, since 不 (U+4E0D) holds a 0x0D byte, so the decoded text
  // is searched instead. This has to come before normalize_newlines replaces the file's own line
  // ends.
  f.crlf = wants_crlf(utf16 ? std::string_view(decoded.text) : bytes);
  decoded.text = normalize_newlines(decoded.text);
  if (f.codec != "gbk" && f.codec != "utf-8" && f.codec != "gb18030" && f.codec != "latin-1" && !utf16) {
    f.msg = "无法识别文件编码（" + f.codec + "），未改动";
    return f;
  }
  const bool unknown_bytes = f.codec == "latin-1";
  // Latin-1 accepts any byte, so a 0xA0 that would read as a no-break space may be part of a
  // character in an unknown codec; hence the ASCII set of spaces for such a file.
  f.text = format_script(decoded.text, unknown_bytes ? ScriptSpace::ascii : ScriptSpace::unicode);
  const std::string body = with_line_ends(f.text, f.crlf);
  f.bytes = encode_text(f.codec, body, f.bom);
  if (unknown_bytes && !same_bytes_but_ascii_space(bytes, f.bytes)) {
    f.msg = "文件不是有效的 GBK、UTF-8 或 GB18030 文本，只能按原始字节处理，而格式化会改动其中的非 ASCII 字节；已拒绝，文件未改动";
    return f;
  }
  // Whatever is written must read back as the text it came from: no character
  // may turn into "?" on the way out.
  std::string_view written = f.bytes;
  // The mark is 2 bytes in UTF-16 and 3 in UTF-8; `body` has none, so it must go before the
  // comparison.
  if (f.bom) written.remove_prefix(utf16 ? 2 : 3);
  auto back = decode_with(f.codec, written);
  if (!back || *back != body) {
    f.msg = "格式化后的文本无法按原编码（" + codec_label(f) + "）完整写回；已拒绝，文件未改动";
    return f;
  }
  // Every earlier return leaves ok false, though text and bytes may be filled by then, so callers
  // must check ok before using them.
  f.ok = true;
  return f;
}

ScriptFileResult format_script_file(const fs::path& path) {
  const std::string name = platform::path_to_utf8(path);
  std::string bytes;
  try {
    read_bytes_into(path, bytes);
  } catch (const FileError& e) {
    return failed("无法读取 " + name + "：" + e.what());
  }
  ScriptFileResult r;
  r.formatted = format_script_bytes(bytes);
  if (!r.formatted.ok) return failed(name + "：" + r.formatted.msg);
  if (r.formatted.bytes == bytes) {
    r.outcome = Result::done(name + " 已是格式化后的样子，未改动");
    return r;
  }
  // The write would refuse a read-only file too, but only after the backup:
  // ask first so a refused file leaves no .bak behind. Root passes every
  // access check, so for root a file with no write bit is read-only.
  platform::FileStatus st;
  if (platform::stat_path(path, st) != 0 || (st.mode & 0222) == 0 || !platform::may_write(path, st)) {
    return failed("写入 " + name + " 失败：文件是只读的（没有写入权限），未改动");
  }
  // No backup, no write: the operator is promised the original back.
  BackupOutcome backup = make_backup(path);
  if (!backup.ok) return failed("无法备份为 " + backup.path + "：" + backup.error + "；原文件未改动");
  try {
    write_file_atomic(path, r.formatted.bytes);
  } catch (const FileError& e) {
    return failed("写入 " + name + " 失败：" + e.what() + "（原文件已备份为 " + backup.path + "）");
  }
  r.outcome = Result::done("已格式化并保存 " + name + "（" + codec_label(r.formatted) + "，" +
                           (r.formatted.crlf ? "CRLF" : "LF") + "；原文件已备份为 " + backup.path + "）");
  r.outcome.count = 1;
  return r;
}

EditorScript read_editor_script(const fs::path& path) {
  EditorScript out;
  std::string bytes;
  DecodedText d;
  try {
    read_bytes_into(path, bytes);
    d = decode_user_text(bytes);
  } catch (const FileError& e) {
    out.msg = e.what();
    return out;
  }
  out.ok = true;
  out.text = std::move(d.text);
  out.codec = std::move(d.codec);
  out.lf_only = !wants_crlf(bytes);
  return out;
}

namespace {

// The characters of `text` that `codec` cannot write back as themselves.
std::vector<std::string> lost_characters(std::string_view codec, std::string_view text) {
  std::vector<std::string> lost;
  if (codec == "gb18030") return lost;
  // Converting the whole text once is the quick way out when nothing is lost; only otherwise is
  // each character tried by itself.
  if (codec == "gbk") {
    auto back = decode_gbk(encode_gbk(text));
    if (back && *back == text) return lost;
  }
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const uint32_t cp = utf8_next(text, i);
    // ASCII is never lost, and in a Latin-1 file characters up to 0xFF go back as their own byte;
    // higher ones are tested against GBK, like those of a GBK text.
    if (cp < 0x80 || (codec == "latin-1" && cp <= 0xFF)) continue;
    const std::string_view ch = text.substr(start, i - start);
    auto back = decode_gbk(encode_gbk(ch));
    if (back && *back == ch) continue;
    if (std::find(lost.begin(), lost.end(), ch) == lost.end()) lost.emplace_back(ch);
  }
  return lost;
}

}  // namespace

EditorSaveBytes editor_save_bytes(std::string_view read_codec, bool lf_only, std::string_view text) {
  EditorSaveBytes out;
  out.codec = read_codec == "latin-1" || read_codec == "gb18030" ? std::string(read_codec) : "gbk";
  out.unencodable = lost_characters(out.codec, text);
  // lf_only counts for latin-1 alone, so a GBK file that had LF ends is saved with CRLF.
  const bool crlf = !(out.codec == "latin-1" && lf_only);
  out.bytes = encode_for_save(out.codec, with_line_ends(normalize_newlines(text), crlf));
  return out;
}

Result write_editor_script(const fs::path& path, std::string_view bytes, bool backup) {
  std::error_code ec;
  try {
    // count: 1 when a backup of the earlier bytes was made, so the caller
    // knows its file is backed up (a save of unchanged bytes makes none).
    if (backup && fs::exists(path, ec)) {
      BackupOutcome b = replace_with_backup(path, bytes);
      // The new bytes are in the file even though the backup failed, so this is a success with a
      // note, and count is not set to 1.
      if (!b.ok) return Result::done("已保存，但未能备份原文件为 " + b.path + "：" + b.error);
      Result r = Result::done();
      r.count = b.written ? 1 : 0;
      return r;
    }
    write_file_atomic(path, bytes);
  } catch (const FileError& e) {
    return Result::error(std::string("保存失败：") + e.what());
  }
  return Result::done();
}

}  // namespace lzk
