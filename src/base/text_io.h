// Reading server text files of unknown Chinese encoding, writing GBK, JSON and
// whole-file atomic writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lzk {

using Json = nlohmann::ordered_json;

// Raised by the file helpers; what() is a Chinese message for the operator.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest file the text readers accept.
inline constexpr std::uintmax_t MAX_TEXT_FILE = 64ull * 1024 * 1024;

// The whole file's bytes. Throws FileError.
std::string read_bytes(const std::filesystem::path& path, std::uintmax_t limit = MAX_TEXT_FILE);

struct DecodedText {
  std::string text;   // UTF-8, line breaks normalised to LF
  std::string codec;  // "gbk", "utf-8", "gb18030", "latin-1" or "gbk(容错)"
  bool bom = false;   // UTF-8 that began with a byte-order mark (not part of text)
};

// Tries GBK, UTF-8, GB18030 and Latin-1 in that order; the first that decodes
// the whole file wins. A UTF-8 byte-order mark is dropped. Throws FileError
// when the file cannot be read at all.
DecodedText read_text(const std::filesystem::path& path);
// The same decision on bytes already in memory. Without `normalize` CR and
// CRLF stay in the text (the drop-file splitter handles them itself).
DecodedText decode_text(std::string_view bytes, bool normalize = true);

// What a read saw of the file itself.
struct FileInfo {
  bool symlink = false;    // the path is a symbolic link
  unsigned mode = 0;       // permission bits
  unsigned long nlink = 0; // number of names of the file
};

// Reads into buf, reusing its storage. Throws FileError.
void read_bytes_into(const std::filesystem::path& path, std::string& buf, std::uintmax_t limit = MAX_TEXT_FILE,
                     FileInfo* info = nullptr);

// decode_text without copies: the text is a view into `bytes` or `scratch`,
// line breaks as they were.
struct DecodedView {
  std::string_view text;
  std::string codec;
  bool bom = false;
};
DecodedView decode_text_view(std::string_view bytes, std::string& scratch);

// Replaces the file's content in one step: the bytes go to a temporary file
// beside it that is then renamed over the target. Throws FileError.
// A symbolic link is followed: its target is replaced. `known` saves a
// look-up when the caller already has the file's details.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes, const FileInfo* known = nullptr);

// GBK text with CRLF line ends, unencodable characters as "?". Throws FileError.
void write_gbk(const std::filesystem::path& path, std::string_view text);

// Copies a file with its modification time. Throws FileError.
void copy_keep_mtime(const std::filesystem::path& from, const std::filesystem::path& to);

// The parsed document, or `fallback` when the file is missing or unreadable.
Json load_json(const std::filesystem::path& path, const Json& fallback = Json::object());
// Two-space indentation, UTF-8 as is, no final line break; false on any error.
bool save_json(const std::filesystem::path& path, const Json& data);
// The document as save_json writes it (invalid UTF-8 replaced).
std::string dump_json(const Json& data, int indent = 2);

// A Chinese description of an OS error number, for messages.
std::string describe_errno(int err);

}  // namespace lzk
