#include "base/line_editor.h"

#include <cerrno>
#include <optional>

#include "base/doc_lock.h"
#include "base/platform.h"
#include "base/text_codec.h"
#include "base/text_io.h"
#include "base/unicode_text.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string line_no(size_t index) { return "第 " + std::to_string(index + 1) + " 行"; }

bool has_non_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

std::string_view LineEditor::eol_name(Eol e) {
  switch (e) {
    case Eol::Crlf:
      return "\r\n";
    case Eol::Lf:
      return "\n";
    case Eol::Cr:
      return "\r";
    default:
      return "";
  }
}

LineEditor::DiskState LineEditor::disk_state(const fs::path& path) {
  DiskState s;
  platform::FileStatus st;
  if (platform::stat_path(path, st) != 0) return s;
  s.exists = true;
  s.size = st.size;
  s.mtime_ns = st.mtime_ns;
  s.ino = st.inode;
  return s;
}

Result LineEditor::open(const fs::path& given) {
  *this = LineEditor();
  path_ = given;
  const std::string name = platform::path_to_utf8(given.filename());
  platform::FileStatus st;
  // A link is edited where it points, so the link itself stays.
  if (platform::stat_path(given, st, false) == 0 && st.kind == platform::FileKind::Link) {
    std::error_code ec;
    path_ = fs::weakly_canonical(given, ec);
    if (ec) return Result::error("无法打开 " + name + "：" + describe_errno(ec.value()));
  }
  // One editor of the file at a time, from this read to the end of the editor.
  if (std::string why; !lock_.acquire(path_, why)) {
    path_.clear();
    return Result::error(why == FILE_BUSY_MSG ? why + "：" + name : "无法打开 " + name + "：" + why);
  }
  remove_leftovers_of(path_);  // of an earlier run of an editor of this file that was killed

  if (const int err = platform::stat_path(path_, st)) {
    if (err == ENOENT) return Result::done();  // a new file
    return Result::error("无法打开 " + name + "：" + describe_errno(err));
  }
  if (st.kind == platform::FileKind::Directory) return Result::error("无法打开 " + name + "：这是一个文件夹");
  DiskState before = disk_state(path_);
  std::string bytes;
  try {
    bytes = read_bytes(path_);
  } catch (const FileError& e) {
    return Result::error("无法打开 " + name + "：" + e.what());
  }
  if (disk_state(path_) != before || bytes.size() != before.size) {
    return Result::warning("文件正在被其他程序修改，请稍后再打开：" + name);
  }
  disk_ = before;

  std::string_view body = bytes;
  bom_ = body.starts_with(BOM) && is_valid_utf8(body.substr(BOM.size()));
  if (bom_) body.remove_prefix(BOM.size());
  if (bom_ || (has_non_ascii(body) && is_valid_utf8(body))) {
    encoding_ = Encoding::Utf8;
  } else {
    encoding_ = Encoding::Gbk;
    std::string scratch;
    decodes_ = decode_gbk_into(body, scratch).has_value();
  }

  // GBK trail bytes start at 0x40 and UTF-8 continuation bytes at 0x80, so a
  // CR or LF byte always ends a line.
  size_t counts[4] = {0, 0, 0, 0};
  size_t start = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\r' && c != '\n') continue;
    Line line;
    line.bytes.assign(body.substr(start, i - start));
    if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
      line.eol = Eol::Crlf;
      ++i;
    } else {
      line.eol = c == '\r' ? Eol::Cr : Eol::Lf;
    }
    ++counts[static_cast<int>(line.eol)];
    lines_.push_back(std::move(line));
    start = i + 1;
  }
  if (start < body.size()) lines_.push_back(Line{std::string(body.substr(start)), Eol::None});
  // Ties go to CRLF, then LF: the servers are Windows programs.
  dominant_ = Eol::Crlf;
  for (Eol e : {Eol::Lf, Eol::Cr}) {
    if (counts[static_cast<int>(e)] > counts[static_cast<int>(dominant_)]) dominant_ = e;
  }
  disk_bytes_ = std::move(bytes);
  return Result::done();
}

std::optional<std::string> LineEditor::strict_text(const Line& line) const {
  if (encoding_ == Encoding::Utf8) return line.bytes;
  if (auto t = decode_gbk(line.bytes)) return t;
  // A file of mixed bytes may hold lines pasted in as UTF-8.
  if (!decodes_ && is_valid_utf8(line.bytes)) return line.bytes;
  return std::nullopt;
}

std::string LineEditor::line_text(size_t index) const {
  const Line& line = lines_.at(index);
  if (auto t = strict_text(line)) return *t;
  return decode_gbk_lenient(line.bytes);
}

Result LineEditor::encode(std::string_view text, std::string& out) const {
  if (text.find_first_of("\r\n") != std::string_view::npos) return Result::warning("新内容不能有换行");
  if (!is_valid_utf8(text)) return Result::warning("新内容不是有效的 UTF-8 文本");
  if (encoding_ == Encoding::Utf8) {
    out.assign(text);
    return Result::done();
  }
  out = encode_gbk(text);
  auto back = decode_gbk(out);
  if (!back || *back != text) {
    return Result::warning("“" + first_non_gbk(text) + "”无法用 GBK 编码保存（服务端文件是 GBK 编码），未修改");
  }
  return Result::done();
}

Result LineEditor::replace_checked(size_t index, bool matches, std::string_view text) {
  if (!matches) return Result::warning(line_no(index) + "的内容已经变了，未修改。请重新查找要改的行");
  // The same text again keeps its bytes: a few GBK characters have two codes.
  if (auto now = strict_text(lines_[index]); now && *now == text) return Result::done();
  std::string bytes;
  Result r = encode(text, bytes);
  if (!r.ok) return r;
  lines_[index].bytes = std::move(bytes);
  edited_ = true;
  return r;
}

Result LineEditor::replace_line(size_t index, std::string_view expected, std::string_view text) {
  if (index >= lines_.size()) return out_of_range(index);
  auto now = strict_text(lines_[index]);
  return replace_checked(index, now && *now == expected, text);
}

Result LineEditor::replace_line_bytes(size_t index, std::string_view expected_bytes, std::string_view text) {
  if (index >= lines_.size()) return out_of_range(index);
  return replace_checked(index, lines_[index].bytes == expected_bytes, text);
}

Result LineEditor::replace_line_raw(size_t index, std::string_view expected_bytes, std::string_view new_bytes) {
  if (index >= lines_.size()) return out_of_range(index);
  if (lines_[index].bytes != expected_bytes) {
    return Result::warning(line_no(index) + "的内容已经变了，未修改。请重新查找要改的行");
  }
  if (new_bytes.find_first_of("\r\n") != std::string_view::npos) return Result::warning("新内容不能有换行");
  if (new_bytes == expected_bytes) return Result::done();
  lines_[index].bytes.assign(new_bytes);
  edited_ = true;
  return Result::done();
}

Result LineEditor::set_encoding(Encoding encoding) {
  if (encoding == encoding_) return Result::done();
  // Only a document of plain ASCII bytes reads the same in both.
  bool ascii = !bom_;
  for (size_t i = 0; ascii && i < lines_.size(); ++i) ascii = !has_non_ascii(lines_[i].bytes);
  if (!ascii) {
    return Result::warning(encoding == Encoding::Utf8 ? "文件不是 UTF-8 编码，不能按 UTF-8 写入"
                                                      : "文件是 UTF-8 编码，不能按 GBK 写入");
  }
  encoding_ = encoding;
  decodes_ = true;
  return Result::done();
}

Result LineEditor::out_of_range(size_t index) const {
  return Result::warning(line_no(index) + "不存在（文件共 " + std::to_string(lines_.size()) + " 行）");
}

Result LineEditor::insert_line(size_t index, std::string_view text) {
  if (index > lines_.size()) return out_of_range(index);
  if (index == lines_.size()) return append_line(text);
  Line line{"", dominant_};
  Result r = encode(text, line.bytes);
  if (!r.ok) return r;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
  edited_ = true;
  return r;
}

Result LineEditor::append_line(std::string_view text) {
  Line line{"", dominant_};
  Result r = encode(text, line.bytes);
  if (!r.ok) return r;
  if (!lines_.empty() && lines_.back().eol == Eol::None) {
    lines_.back().eol = dominant_;
    line.eol = Eol::None;
  }
  lines_.push_back(std::move(line));
  edited_ = true;
  return r;
}

Result LineEditor::remove_line(size_t index, std::string_view expected) {
  if (index >= lines_.size()) return out_of_range(index);
  if (line_text(index) != expected) {
    return Result::warning("第 " + std::to_string(index + 1) + " 行的内容已经改变，未删除");
  }
  // The last line of a file without a final line end goes: the line before
  // it becomes the last one, again without a line end.
  if (index + 1 == lines_.size() && lines_[index].eol == Eol::None && index > 0) lines_[index - 1].eol = Eol::None;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  edited_ = true;
  return Result::done();
}

std::string LineEditor::bytes() const {
  size_t size = bom_ ? BOM.size() : 0;
  for (const Line& l : lines_) size += l.bytes.size() + eol_name(l.eol).size();
  std::string out;
  out.reserve(size);
  if (bom_) out.append(BOM);
  for (const Line& l : lines_) {
    out.append(l.bytes);
    out.append(eol_name(l.eol));
  }
  return out;
}

bool LineEditor::modified() const { return edited_ && bytes() != disk_bytes_; }

Result LineEditor::save() {
  const std::string name = platform::path_to_utf8(path_.filename());
  if (path_.empty()) return Result::error("没有打开文件");
  if (std::string why; !lock_.held() && !lock_.acquire(path_, why)) return Result::error(why);
  std::string out = bytes();
  if (!edited_ || out == disk_bytes_) return Result::done("", "没有改动，无需保存");

  const char* changed = "文件已被其他程序修改，请重新打开后再编辑";
  DiskState now = disk_state(path_);
  if (disk_.exists && !now.exists) return Result::warning("文件已被删除或移走，请重新打开后再编辑");
  if (now != disk_) return Result::warning(changed);
  if (disk_.exists) {
    platform::FileStatus st;
    if (const int err = platform::stat_path(path_, st)) {
      return Result::error("保存 " + name + " 失败：" + describe_errno(err));
    }
    // Checked before the .bak is made, so a refused save leaves the old backup.
    // Root passes every access check: a file without any write bit is read-only for it too.
    if ((st.mode & 0222) == 0 || !platform::may_write(path_, st)) {
      return Result::warning(name + " 是只读文件，未保存。请先去掉只读属性");
    }
    // Same size and time can still hide a change made within one clock tick.
    try {
      if (read_bytes(path_) != disk_bytes_) return Result::warning(changed);
    } catch (const FileError& e) {
      return Result::error("保存 " + name + " 失败：" + e.what());
    }
  }

  bool wrote_bak = false;
  if (disk_.exists && !bak_done_) {
    // A new file renamed over NAME.bak: an old backup that is a link (hard or
    // symbolic) to the original or elsewhere is replaced, never written through.
    BackupOutcome bak = make_backup(path_);
    if (!bak.ok) {
      return Result::error("无法备份为 " + platform::path_to_utf8(platform::path_from_utf8(bak.path).filename()) + "（" + bak.error + "），" + name +
                           " 未改动");
    }
    bak_done_ = true;
    wrote_bak = true;
  }
  try {
    write_file_atomic(path_, out);
  } catch (const FileError& e) {
    return Result::error("保存 " + name + " 失败：" + e.what());
  }
  disk_ = disk_state(path_);
  disk_bytes_ = std::move(out);
  edited_ = false;
  bak_done_ = true;  // the run goes on until begin_run(); a new file's later saves keep no .bak either
  if (wrote_bak) return Result::done("已保存 " + name + "，原文件已备份为 " + name + ".bak", "已保存 " + name);
  return Result::done("", "已保存 " + name);
}

}  // namespace lzk
