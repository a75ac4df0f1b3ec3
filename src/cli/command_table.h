// The command line's one table: each group (drops, scripts, …) lists its verbs
// with their usage, a one-line description and the function that runs them.
// The dispatcher finds the verb, prints help made from the table and turns
// what the verb reports into the exit code:
//   0 done (also when there was nothing to do; a note says so),
//   1 the work failed or was refused (also in part; a missing or unreadable
//     file or folder, a name that cannot be used, a check that found problems),
//   2 usage: unknown verb or option, a missing argument, or a value that is not
//     of the argument's kind.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lzk::cli {

// What a verb reports; the dispatcher makes the exit code of it.
enum class Status { Done, Failed, Usage };

int exit_code(Status s);

// Where a verb reads and writes, and what the program knows of the operator.
struct Io {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  std::string home;           // the folder of the per-operator files (items)
  std::string operator_name;  // items, servers
};

using Handler = Status (*)(const std::vector<std::string>& args, Io& io);

struct Verb {
  std::string_view name;
  // After "lanzhoukit GROUP ". Several lines are several forms of the verb,
  // each paired with the same line of `summary`.
  std::string_view usage;
  // One line per form; a form's line may run on over further lines after a
  // '\n' only in the last form.
  std::string_view summary;
  Handler run;
  // The text of `GROUP VERB --help`; empty: the usage and the summary.
  std::string_view help = {};
  // The verb's words are free text: only a lone --help asks for help.
  bool free_text = false;
};

struct Group {
  std::string_view name;
  // In the program's help: the form after "lanzhoukit " and the description,
  // where "{verbs}" stands for the verb names.
  std::string_view program_usage;
  std::string_view program_summary;
  // In the group's help: after "用法：lanzhoukit NAME ", the text before the
  // verb list, the list's heading, the column of the descriptions and the
  // text after the list.
  std::string_view synopsis;
  std::string_view intro;
  std::string_view heading;
  size_t column;
  std::string_view notes;
  std::span<const Verb> verbs;
};

// A line of the program's help that is not a group (the desktop, --web, …).
struct Form {
  std::string_view usage;
  std::string_view summary;
};

// The line of every group's help about exit codes.
extern const std::string_view kExitCodeNote;

const Verb* find_verb(const Group& g, std::string_view name);
std::string group_help(const Group& g);
std::string verb_help(const Group& g, const Verb& v);
// "错误：msg\n\n": the dispatcher follows it with the verb's help.
Status usage_error(Io& io, std::string_view msg);

// args are the words after the group name; returns the exit code.
int dispatch(const Group& g, const std::vector<std::string>& args, Io& io);

// The program's help: the title, the forms, one entry per group, and the line
// that names every group's --help (plus `more_help`, groups handled elsewhere).
std::string program_help(std::string_view title, std::span<const Form> forms, std::span<const Group* const> groups,
                         std::span<const std::string_view> more_help);

// The groups of this library, in the order of the program's help.
std::span<const Group* const> all_groups();
const Group* find_group(std::string_view name);

// Display columns of UTF-8 text: wide (CJK, full-width) characters take two.
size_t display_width(std::string_view s);

}  // namespace lzk::cli
