// One physical line of a monster drop file, and the rules that classify it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lzk {

enum class LineKind : uint8_t { Blank, Comment, Section, Drop, Other };

// "blank", "comment", "section", "drop", "other".
std::string_view kind_name(LineKind kind);
std::optional<LineKind> kind_from_name(std::string_view name);

// Section names are shared by every line of a section.
using SectionName = std::shared_ptr<const std::string>;
SectionName make_section(std::string_view name);

class DropLine {
 public:
  DropLine() = default;
  DropLine(LineKind kind, int64_t num = 0, int64_t den = 0, std::string_view item = {},
           std::string_view count = {}, std::string_view extra = {}, std::string_view raw = {},
           std::string_view section = {});
  DropLine(LineKind kind, int64_t num, int64_t den, std::string_view item, std::string_view count,
           std::string_view extra, std::string_view raw, SectionName section);

  LineKind kind() const { return kind_; }
  int64_t num() const { return num_; }
  int64_t den() const { return den_; }
  std::string_view raw() const { return view(0, raw_len_); }
  std::string_view item() const { return view(item_off_, item_len_); }
  std::string_view count() const { return view(count_off_, count_len_); }
  std::string_view extra() const { return view(extra_off_, extra_len_); }
  std::string_view section() const { return section_ ? std::string_view(*section_) : std::string_view(); }
  const SectionName& shared_section() const { return section_; }

  bool is_drop() const { return kind_ == LineKind::Drop; }

  void set_kind(LineKind kind) { kind_ = kind; }
  void set_num(int64_t num) { num_ = num; }
  void set_den(int64_t den) { den_ = den; }
  void set_odds(int64_t num, int64_t den) {
    num_ = num;
    den_ = den;
  }
  void set_item(std::string_view item) { assign(raw(), item, count(), extra()); }
  void set_count(std::string_view count) { assign(raw(), item(), count, extra()); }
  void set_extra(std::string_view extra) { assign(raw(), item(), count(), extra); }
  void set_raw(std::string_view raw) { assign(raw, item(), count(), extra()); }
  void set_section(std::string_view section) { section_ = make_section(section); }
  void set_section(SectionName section) { section_ = std::move(section); }

  // num / den * 100 for a drop line with den != 0.
  std::optional<double> percent() const;
  // The odds band: "特殊", "必掉", "高", "中", "低" or "极低".
  std::string_view describe() const;
  // The text this line is saved as: drop lines are rebuilt from their fields,
  // every other line gives back its raw text.
  std::string to_line() const;
  void append_line(std::string& out) const;  // to_line() appended to out

  bool operator==(const DropLine& o) const;

 private:
  std::string_view view(uint32_t off, uint32_t len) const {
    return std::string_view(text_).substr(off, len);
  }
  // Stores raw followed by whichever fields are not already slices of raw.
  void assign(std::string_view raw, std::string_view item, std::string_view count,
              std::string_view extra);

  std::string text_;
  SectionName section_;
  int64_t num_ = 0;
  int64_t den_ = 0;
  uint32_t raw_len_ = 0;
  uint32_t item_off_ = 0, item_len_ = 0;
  uint32_t count_off_ = 0, count_len_ = 0;
  uint32_t extra_off_ = 0, extra_len_ = 0;
  LineKind kind_ = LineKind::Other;
};

// Classifies one line of text; trailing CR/LF characters are removed first.
DropLine parse_line(std::string_view line, std::string_view section = {});
DropLine parse_line(std::string_view line, const SectionName& section);

}  // namespace lzk
