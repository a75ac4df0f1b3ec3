// Message boxes, questions and choosers behind one seam, so windows can be
// driven in tests with canned answers instead of modal boxes.
#pragma once

#include <QString>
#include <optional>
#include <QStringList>
#include <QWidget>

#include "base/result.h"

namespace lzk {

class Dialogs {
 public:
  enum class SaveChoice { Save, Discard, Cancel };
  virtual ~Dialogs() = default;
  virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warn(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual bool ask(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual SaveChoice ask_save(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual QString choose_dir(QWidget* parent, const QString& title, const QString& start) = 0;
  // filters as Qt name filters, e.g. "爆率文件 (*.txt)"
  virtual QString choose_file(QWidget* parent, const QString& title, const QStringList& filters) = 0;
  // A path to write to (the file may not exist yet); `suffix` is added to a
  // name typed without one. Empty when cancelled.
  virtual QString choose_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                                   const QString& suffix) = 0;
  // A line of text; no value when cancelled.
  virtual std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label) = 0;
  // Several files at once; empty when cancelled.
  virtual QStringList choose_files(QWidget* parent, const QString& title, const QStringList& filters) = 0;
  // A file to write: `name` is offered, `suffix` (without the dot) is added
  // when the operator types a name without one; "" when cancelled.
  virtual QString choose_save(QWidget* parent, const QString& title, const QStringList& filters, const QString& name,
                              const QString& suffix) = 0;
  // Opens a file with the program the system associates with it; false when
  // none could be started.
  virtual bool open_file(const QString& path) = 0;
};

// Shows an operation's message in the box its severity calls for (nothing
// when it has no message). A Question is asked; returns the answer (false
// for every other severity).
bool show_result(Dialogs& dialogs, QWidget* parent, const Result& r);

// The real boxes and choosers.
class QtDialogs : public Dialogs {
 public:
  void info(QWidget* parent, const QString& title, const QString& text) override;
  void warn(QWidget* parent, const QString& title, const QString& text) override;
  void error(QWidget* parent, const QString& title, const QString& text) override;
  bool ask(QWidget* parent, const QString& title, const QString& text) override;
  SaveChoice ask_save(QWidget* parent, const QString& title, const QString& text) override;
  QString choose_dir(QWidget* parent, const QString& title, const QString& start) override;
  QString choose_file(QWidget* parent, const QString& title, const QStringList& filters) override;
  QString choose_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                           const QString& suffix) override;
  std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label) override;
  QStringList choose_files(QWidget* parent, const QString& title, const QStringList& filters) override;
  QString choose_save(QWidget* parent, const QString& title, const QStringList& filters, const QString& name,
                      const QString& suffix) override;
  bool open_file(const QString& path) override;
};

}  // namespace lzk
