// The drop-editing operations of the main window, without a window: which
// lines are targets, the arithmetic, the counts and the message values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/result.h"
#include "core/drop_file.h"
#include "core/rates.h"

namespace lzk {

// Shortest decimal form with at least one digit after the point: 2 → "2.0".
std::string format_factor(double f);


// Edit row: the same item / denominator / count go to every line (ascending
// table order). A denominator that is not a whole number stops with an error
// after the lines already changed; 0 or less is ignored; one past MAX_ODDS is
// refused before any line changes.
Result apply_edit(const std::vector<DropLine*>& lines, const std::string& item, const std::string& den,
                    const std::string& count);
// Removes exactly these line objects from the file; returns how many.
int64_t delete_lines(DropFile& file, const std::vector<DropLine*>& lines);
// Appends 1/den item count at the end of the file (den 1..MAX_ODDS).
Result add_drop(DropFile& file, const std::string& item, const std::string& den, const std::string& count);
// Copies of the lines (ascending table order), all inserted right after the
// first one, so they stand in reverse order. Returns the number of copies.
int64_t duplicate_lines(DropFile& file, const std::vector<DropLine*>& lines);
// Sets every line to 1/den, den kept within 1..MAX_ODDS.
int64_t set_odds(const std::vector<DropLine*>& lines, int64_t den);
// Item names of all drop lines containing the keyword (trimmed, case-sensitive):
// prefix matches first, each group in character-code order, at most `limit`.
std::vector<std::string> suggest_items(const std::vector<DropFile>& files, const std::string& keyword,
                                       size_t limit = 8);

// Scaling by the multiplier field: the factor or the error box.
Result read_multiplier(const std::string& text, double& mult);
// scale_drop on each line; returns how many changed.
int64_t scale_lines(const std::vector<DropLine*>& lines, double mult);

// Keyword adjustment.
enum class KeywordMode { Mult, Fixed };
struct KeywordMatch {
  size_t file = 0;  // index into files
  DropLine* line = nullptr;
};
std::vector<KeywordMatch> keyword_matches(std::vector<DropFile>& files, const std::string& keyword);
// How many drop lines keyword_matches finds, and in how many files.
struct KeywordCount {
  size_t lines = 0;
  size_t files = 0;
};
KeywordCount count_keyword_matches(const std::vector<DropFile>& files, const std::string& keyword);
// The preview text for the keyword ("" when the keyword is empty).
std::string keyword_preview(const std::vector<DropFile>& files, const std::string& keyword);
std::string keyword_action(KeywordMode mode, double value);
// Changes one matching line. The new denominator is kept within 1..MAX_ODDS.
void keyword_adjust_line(DropLine& line, KeywordMode mode, double value);

// Preset schemes.
std::string scheme_preview(const std::string& name);
// Files a scheme applies to: "current", "all" or "match" (monster-name keyword).
std::vector<size_t> scheme_targets(const std::vector<DropFile>& files, std::optional<size_t> current,
                                   const std::string& scope, const std::string& keyword);
// Applies a scheme to the files; returns (adjusted, total drop lines).
std::pair<int64_t, int64_t> apply_scheme_files(std::vector<DropFile>& files, const std::vector<size_t>& targets,
                                               const Scheme& scheme,
                                               bool near_one_stays = false);

// A fingerprint of a file's lines, to tell unsaved changes from the saved state.
uint64_t lines_fingerprint(const DropFile& file);

}  // namespace lzk
