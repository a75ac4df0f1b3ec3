/*
 * Asks and tells the user things through Qt's own windows: message boxes, file choosers and a text
 * prompt. The boxes and choosers run their own event loop, so a call returns only when the user
 * has answered. Dismissing a chooser gives an empty result. show_result works on the Dialogs
 * interface alone and picks the box from the severity of a Result.
 */
#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace lzk {

namespace {
// Messages carry file names and texts from the shared store: shown as text,
// never as markup.
void show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text) {
  // By default Qt guesses the format and would render a text that looks like HTML, so the plain
  // format must be set before exec.
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
}  // namespace

void QtDialogs::info(QWidget* parent, const QString& title, const QString& text) {
  show_box(QMessageBox::Information, parent, title, text);
}
void QtDialogs::warn(QWidget* parent, const QString& title, const QString& text) {
  show_box(QMessageBox::Warning, parent, title, text);
}
void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
  show_box(QMessageBox::Critical, parent, title, text);
}

// Own buttons keep the labels fixed whatever language Qt uses. With such buttons the value of exec
// is of no use, so the clicked button is compared. Escape counts as the single NoRole button, so
// closing the box means no.
bool QtDialogs::ask(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes = box.addButton("是", QMessageBox::YesRole);
  box.addButton("否", QMessageBox::NoRole);
  box.exec();
  return box.clickedButton() == yes;
}

Dialogs::SaveChoice QtDialogs::ask_save(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* save = box.addButton("保存", QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton("不保存", QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton("取消", QMessageBox::RejectRole);
  box.setDefaultButton(save);
  // Enter saves, while Escape or closing the window cancels, so neither loses the user's work.
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == save) return SaveChoice::Save;
  if (box.clickedButton() == discard) return SaveChoice::Discard;
  return SaveChoice::Cancel;
}

QString QtDialogs::choose_dir(QWidget* parent, const QString& title, const QString& start) {
  // Qt's own chooser: it follows the program's palette and speaks its language.
  return QFileDialog::getExistingDirectory(parent, title, start,
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

QString QtDialogs::choose_file(QWidget* parent, const QString& title, const QStringList& filters) {
  // Qt expects the filters in one text, separated by ";;". The null means that the filter the user
  // picked is not reported.
  return QFileDialog::getOpenFileName(parent, title, QString(), filters.join(";;"), nullptr,
                                      QFileDialog::DontUseNativeDialog);
}

QString QtDialogs::choose_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                                   const QString& suffix) {
  // A dialog object is used because the static getSaveFileName takes no default suffix. The option
  // is set first, as Qt asks for it before other properties.
  QFileDialog d(parent, title, QString(), filters.join(";;"));
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  QString s = suffix;
  // Lets callers pass ".html" or "html"; a typed "page" then becomes "page.html".
  if (s.startsWith('.')) s.remove(0, 1);
  d.setDefaultSuffix(s);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().first();
}

std::optional<QString> QtDialogs::ask_text(QWidget* parent, const QString& title, const QString& label) {
  bool ok = false;
  QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
  // Tells a cancelled prompt (nullopt) from one confirmed with no text (an empty string).
  if (!ok) return std::nullopt;
  return text;
}

QStringList QtDialogs::choose_files(QWidget* parent, const QString& title, const QStringList& filters) {
  return QFileDialog::getOpenFileNames(parent, title, QString(), filters.join(";;"), nullptr,
                                       QFileDialog::DontUseNativeDialog);
}

QString QtDialogs::choose_save(QWidget* parent, const QString& title, const QStringList& filters, const QString& name,
                               const QString& suffix) {
  QFileDialog d(parent, title, QString(), filters.join(";;"));
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  d.setDefaultSuffix(suffix);
  // Offers `name` in the entry; the user can still change it.
  if (!name.isEmpty()) d.selectFile(name);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
  return d.selectedFiles().first();
}

// fromLocalFile keeps characters such as "#" as part of the path. True means the desktop accepted
// the request, not that the file was shown.
bool QtDialogs::open_file(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// True only for a question answered with yes. An empty message shows no box and gives false.
bool show_result(Dialogs& dialogs, QWidget* parent, const Result& r) {
  if (r.message.empty()) return false;
  // The length is passed along, so the title needs no terminating zero.
  const QString title = QString::fromUtf8(r.title().data(), static_cast<qsizetype>(r.title().size()));
  const QString text = QString::fromStdString(r.message);
  switch (r.severity) {
    case Severity::Info:
      dialogs.info(parent, title, text);
      return false;
    case Severity::Warning:
      dialogs.warn(parent, title, text);
      return false;
    case Severity::Error:
      dialogs.error(parent, title, text);
      return false;
    case Severity::Question:
      break;
  }
  return dialogs.ask(parent, title, text);
}

}  // namespace lzk
