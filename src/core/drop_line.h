// One physical line of a monster drop file, and the rules that classify it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lzk {

// Largest numerator or denominator of a drop line: nine digits. Every way of
// setting odds stays within it, so a saved drop line always reads back as one.
inline constexpr int64_t MAX_ODDS = 999999999;

enum class LineKind : uint8_t { Blank, Comment, Section, Drop, Other };

// "blank", "comment", "section", "drop", "other".
std::string_view kind_name(LineKind kind);
std::optional<LineKind> kind_from_name(std::string_view name);

// What separates fields. A file read as Latin-1 is a file of unknown bytes:
// only ASCII white space counts there (TAB, LF, VT, FF, CR, FS, GS, RS, US and
// space, the same ASCII characters the Unicode rules count), so bytes such as
// 0x85 and 0xA0 stay part of the text around them.
enum class SpaceRules : uint8_t { Unicode, Ascii };

// Section names of lines built in memory.
using SectionName = std::shared_ptr<const std::string>;
SectionName make_section(std::string_view name);

// The numbers and text fields of a line: zero and empty unless it is a drop line.
struct DropFields {
  int64_t num = 0;
  int64_t den = 0;
  std::string_view item, count, extra;
};

// A drop-file line in one 64-bit word. A line loaded from a file keeps only
// its place in the file's text (shared by all lines of the file, alive while
// any of them is) and its kind; its fields and section are read from that text
// when asked for. A line that is changed or built in memory holds its own
// record: odds alone for a rescaled line, every field otherwise.
class DropLine {
 public:
  DropLine() = default;
  DropLine(LineKind kind, int64_t num = 0, int64_t den = 0, std::string_view item = {},
           std::string_view count = {}, std::string_view extra = {}, std::string_view raw = {},
           std::string_view section = {});
  DropLine(LineKind kind, int64_t num, int64_t den, std::string_view item, std::string_view count,
           std::string_view extra, std::string_view raw, SectionName section);
  DropLine(const DropLine& other);
  DropLine(DropLine&& other) noexcept : w_(other.w_) { other.w_ = 0; }
  DropLine& operator=(const DropLine& other);
  DropLine& operator=(DropLine&& other) noexcept;
  ~DropLine() {
    if (w_) release();
  }

  LineKind kind() const {
    if (w_ & kBorrowed) return static_cast<LineKind>((w_ >> 1) & 7);
    return w_ ? reinterpret_cast<const RecHead*>(w_)->kind : LineKind::Other;
  }
  // All numbers and fields at once (one look at the text instead of one per field).
  DropFields fields() const;
  int64_t num() const { return fields().num; }
  int64_t den() const { return fields().den; }
  std::string_view item() const { return fields().item; }
  std::string_view count() const { return fields().count; }
  std::string_view extra() const { return fields().extra; }
  // The line as it was read, without its line end.
  std::string_view raw() const;
  std::string_view section() const;
  // The line end it was read with: "\r\n", "\n", "\r", or "" for a last line
  // without one. Lines built in memory end with "\r\n".
  std::string_view line_end() const;

  bool is_drop() const { return kind() == LineKind::Drop; }

  void set_kind(LineKind kind);
  void set_num(int64_t num) { set_odds(num, den()); }
  void set_den(int64_t den) { set_odds(num(), den); }
  void set_odds(int64_t num, int64_t den);
  void set_item(std::string_view item);
  void set_count(std::string_view count);
  void set_extra(std::string_view extra);
  void set_raw(std::string_view raw);
  void set_section(std::string_view section);
  void set_section(SectionName section);

  // num / den * 100 for a drop line with den != 0.
  std::optional<double> percent() const;
  // The odds band: "特殊", "必掉", "高", "中", "低" or "极低".
  std::string_view describe() const;
  // The text this line is saved as: drop lines are rebuilt from their fields,
  // every other line gives back its raw text.
  std::string to_line() const;
  void append_line(std::string& out) const;  // to_line() appended to out

  bool operator==(const DropLine& o) const;

  // The start of every record a changed or built line points to.
  struct RecHead {
    uint8_t type;
    LineKind kind;
  };

 private:
  friend void parse_text(std::string text, SpaceRules rules, std::vector<DropLine>& out);
  struct FullRec;
  static constexpr uint64_t kBorrowed = 1;
  explicit DropLine(uint64_t word) : w_(word) {}
  void release();
  FullRec& full();  // turns the line into one that holds every field itself

  // Low bit set: a line of a file's text (kind, length, offset, text id);
  // otherwise a record pointer, or 0 for an empty "other" line.
  uint64_t w_ = 0;
};

static_assert(sizeof(DropLine) == 8, "a drop file can hold tens of millions of lines");

// Classifies one line of text; trailing CR/LF characters are removed first.
DropLine parse_line(std::string_view line, std::string_view section = {});
DropLine parse_line(std::string_view line, const SectionName& section);

// Classifies every line of a file's text and appends the lines to `out`; the
// lines share the text. Lines end at CR, LF or CRLF only. Throws FileError
// when the text is too large to address.
void parse_text(std::string text, SpaceRules rules, std::vector<DropLine>& out);

// A line of a text read once for a summary: its kind and, for a drop line,
// its fields, as views into the text. The same rules as parse_text.
struct LineScan {
  LineKind kind = LineKind::Other;
  std::string_view raw;
  DropFields fields;
};
// Every line of the text into `out` (cleared first; its storage is reused).
void scan_lines(std::string_view text, SpaceRules rules, std::vector<LineScan>& out);
// The number of lines scan_lines finds.
size_t count_text_lines(std::string_view text);

// The same lines one after another, only the current one kept: for texts too
// large to hold a record of every line.
class LineCursor {
 public:
  LineCursor(std::string_view text, SpaceRules rules) : text_(text), rules_(rules) {}
  // Moves to the next line; false after the last.
  bool next();
  const LineScan& line() const { return line_; }
  // Line i (counted from 0), moving forward to it; never back.
  const LineScan& at(size_t i) {
    while (index_ != i && next()) index_ = index_ == kNone ? 0 : index_ + 1;
    return line_;
  }

 private:
  static constexpr size_t kNone = ~size_t{0};
  std::string_view text_;
  SpaceRules rules_;
  size_t pos_ = 0;
  size_t index_ = kNone;
  LineScan line_;
};

}  // namespace lzk
