// Dialogs that answer from a script and record what was shown.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/widgets/dialogs.h"

namespace lzk::test {

class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    std::string kind, title, text;
  };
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
  std::optional<QString> ask_text(QWidget*, const QString& t, const QString& x) override {
    record("ask_text", t, x);
    if (texts.empty()) return std::nullopt;
    // A cancelled prompt is a null QString here: GCC 12 misreads copies of
    // optional<QString> as uninitialised.
    const bool answered = texts.front().has_value();
    const QString a = answered ? *texts.front() : QString();
    texts.pop_front();
    if (!answered) return std::nullopt;
    return a;
  }
  const Shown* last() const { return shown.empty() ? nullptr : &shown.back(); }
  int count(const std::string& kind) const {
    int n = 0;
    for (const auto& s : shown) n += s.kind == kind;
    return n;
  }

 private:
  void record(const char* kind, const QString& t, const QString& x) {
    shown.push_back({kind, t.toStdString(), x.toStdString()});
  }
};

}  // namespace lzk::test
