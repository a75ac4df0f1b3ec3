#include "core/drop_file.h"

#include <filesystem>

#include "base/platform.h"
#include "base/text_codec.h"
#include "base/text_io.h"
#include "base/unicode_text.h"

namespace lzk {

std::string monster_name_of(const std::string& path) {
  return platform::path_to_utf8(platform::path_from_utf8(path).stem());
}

DropFile::DropFile(std::string path) : path_(std::move(path)), name_(monster_name_of(path_)) {}

size_t DropFile::load() {
  lines.clear();
  codec_.clear();
  // Kept between loads: a folder of thousands of files reuses it.
  thread_local std::string bytes;
  disk_ = FileInfo{};
  read_bytes_into(platform::path_from_utf8(path_), bytes, MAX_TEXT_FILE, &disk_);
  std::string text = decode(bytes, &bytes);
  if (bytes.capacity() > (4u << 20)) std::string().swap(bytes);  // do not hold on to a huge file
  classify(std::move(text));
  return lines.size();
}

void DropFile::load_bytes(std::string_view bytes) {
  lines.clear();
  classify(decode(bytes, nullptr));
}

void DropFile::load_text(std::string_view text) {
  lines.clear();
  classify(std::string(text));
}

std::string DropFile::decode(std::string_view bytes, std::string* own) {
  thread_local std::string scratch;
  DecodedView decoded = decode_text_view(bytes, scratch);
  codec_ = std::move(decoded.codec);
  const std::string_view t = decoded.text;
  // The lines keep exactly the text. A buffer that holds it from its start
  // with little room to spare is taken over instead of copied (a large file
  // is then in memory once, not twice).
  auto snug = [t](const std::string& buf) {
    return t.data() == buf.data() && buf.capacity() - t.size() <= t.size() / 8 + 64;
  };
  std::string text;
  if (own && snug(*own)) {
    own->resize(t.size());
    text = std::move(*own);
  } else if (snug(scratch)) {
    scratch.resize(t.size());
    text = std::move(scratch);
  } else {
    text.assign(t);
  }
  if (scratch.capacity() > (12u << 20)) std::string().swap(scratch);
  return text;
}

void DropFile::classify(std::string text) {
  try {
    parse_text(std::move(text), codec_ == "latin-1" ? SpaceRules::Ascii : SpaceRules::Unicode, lines);
  } catch (...) {
    lines.clear();
    throw;
  }
}

std::vector<DropLine*> DropFile::drops() {
  std::vector<DropLine*> out;
  for (auto& l : lines) {
    if (l.is_drop()) out.push_back(&l);
  }
  return out;
}

std::vector<const DropLine*> DropFile::drops() const {
  std::vector<const DropLine*> out;
  for (const auto& l : lines) {
    if (l.is_drop()) out.push_back(&l);
  }
  return out;
}

size_t DropFile::count_drops() const {
  size_t n = 0;
  for (const auto& l : lines) n += l.is_drop();
  return n;
}

std::string DropFile::serialize() const {
  // Encoded a piece at a time: a large file never exists twice in full (as
  // UTF-8 and encoded). Pieces end at line ends, so no character is split.
  constexpr size_t kPiece = 1 << 20;
  std::string out, piece;
  size_t guess = 0;
  for (const auto& l : lines) guess += l.raw().size() + 2;
  out.reserve(guess + guess / 16);
  piece.reserve(kPiece + 4096);
  // Unknown bytes keep their line ends; every other file is written with CRLF.
  const bool own_ends = codec_ == "latin-1";
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i].append_line(piece);
    std::string_view end = own_ends ? lines[i].line_end() : "\r\n";
    piece.append(end.empty() && i + 1 < lines.size() ? "\r\n" : end);
    if (piece.size() >= kPiece) {
      out += encode_for_save(codec_, piece);
      piece.clear();
    }
  }
  out += encode_for_save(codec_, piece);
  return out;
}

bool DropFile::save(const std::string& path) {
  if (path.empty() || path == path_) {
    const bool wrote = write_file_atomic(platform::path_from_utf8(path_), serialize());
    remember_disk();
    return wrote;
  }
  return write_file_atomic(platform::path_from_utf8(path), serialize());
}

std::optional<std::string> DropFile::backup() const {
  BackupOutcome b = make_backup(platform::path_from_utf8(path_));
  if (!b.ok) return std::nullopt;
  return b.path;
}

BackupOutcome DropFile::backup_and_save() {
  BackupOutcome b = replace_with_backup(platform::path_from_utf8(path_), serialize());
  remember_disk();
  return b;
}

void DropFile::remember_disk() {
  bool binary = disk_.binary;
  if (auto now = stat_file(platform::path_from_utf8(path_))) {
    disk_.size = now->size;
    disk_.mtime_ns = now->mtime_ns;
  }
  disk_.binary = binary;
}

bool DropFile::changed_on_disk() const {
  auto now = stat_file(platform::path_from_utf8(path_));
  return !now || now->size != disk_.size || now->mtime_ns != disk_.mtime_ns;
}

}  // namespace lzk
