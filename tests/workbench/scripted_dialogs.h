// Dialogs that answer from a script and record what was shown.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ui/dialogs.h"

namespace lzk::test {

// Plays the part of the user for code that talks through Dialogs, without opening a window. The
// overrides first log a kind, title and text through record() and then reply from values a test
// has loaded beforehand. Yes/no, save and text replies come from queues, used front first, and an
// empty queue gives the declining reply: false, Cancel or nullopt. File and folder replies are
// plain fields that stay in place until the test changes them.
class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    std::string kind, title, text;
  };
  // Oldest first and not cleared here, so a test reads from the end or uses count().
  std::vector<Shown> shown;
  std::deque<bool> answers;                 // for ask()
  std::deque<SaveChoice> save_answers;      // for ask_save()
  QString next_dir, next_file, next_save_file;

  void info(QWidget*, const QString& t, const QString& x) override { record("info", t, x); }
  void warn(QWidget*, const QString& t, const QString& x) override { record("warn", t, x); }
  void error(QWidget*, const QString& t, const QString& x) override { record("error", t, x); }
  bool ask(QWidget*, const QString& t, const QString& x) override {
    record("ask", t, x);
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  SaveChoice ask_save(QWidget*, const QString& t, const QString& x) override {
    record("ask_save", t, x);
    if (save_answers.empty()) return SaveChoice::Cancel;
    SaveChoice a = save_answers.front();
    save_answers.pop_front();
    return a;
  }
  QString choose_dir(QWidget*, const QString& t, const QString&) override {
    record("choose_dir", t, "");
    return next_dir;
  }
  QString choose_file(QWidget*, const QString& t, const QStringList& filters) override {
    record("choose_file", t, filters.join(";;"));
    return next_file;
  }
  QString choose_save_file(QWidget*, const QString& t, const QStringList& filters, const QString&) override {
    record("choose_save_file", t, filters.join(";;"));
    return next_save_file;
  }
  std::deque<std::optional<QString>> texts;  // for ask_text()
  // Returns nullopt both for an empty queue and for a scripted nullopt, but only the second uses
  // up an entry.
  std::optional<QString> ask_text(QWidget*, const QString& t, const QString& x) override {
    record("ask_text", t, x);
    if (texts.empty()) return std::nullopt;
    // Taken apart so GCC sees every path initialise the result.
    const bool given = texts.front().has_value();
    // Copied before pop_front(), which destroys the element it comes from.
    const QString value = given ? *texts.front() : QString();
    texts.pop_front();
    if (!given) return std::nullopt;
    return value;
  }
  QStringList next_files;                   // for choose_files()
  QString next_save;                        // for choose_save()
  QString offered_name;                     // the name choose_save() was last given
  std::vector<QString> opened;              // paths given to open_file()
  QStringList choose_files(QWidget*, const QString& t, const QStringList& filters) override {
    record("choose_files", t, filters.join(";;"));
    return next_files;
  }
  QString choose_save(QWidget*, const QString& t, const QStringList& filters, const QString& name,
                      const QString& suffix) override {
    // Filters "a" and "b" with suffix ".txt" are logged as "a;;b|.txt".
    record("choose_save", t, filters.join(";;") + "|" + suffix);
    offered_name = name;
    return next_save;
  }
  // Launches nothing: the path is logged and success reported.
  bool open_file(const QString& path) override {
    record("open_file", "", path);
    opened.push_back(path);
    return true;
  }
  // Null before the first dialog. The pointer goes into the vector, so the next record() can
  // invalidate it.
  const Shown* last() const { return shown.empty() ? nullptr : &shown.back(); }
  int count(const std::string& kind) const {
    int n = 0;
    for (const auto& s : shown) n += s.kind == kind;
    return n;
  }

 private:
  // Stores UTF-8, so tests can compare with plain literals.
  void record(const char* kind, const QString& t, const QString& x) {
    shown.push_back({kind, t.toStdString(), x.toStdString()});
  }
};

}  // namespace lzk::test
