// A text key the catalogue does not know is shown as the key itself
// ("btn_open_dir"): these find such keys among the texts a window shows.
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace lzk::test {

// Lower-case words joined by underscores, as catalogue keys are written.
inline QStringList key_like_words(const QString& text) {
  static const QRegularExpression key(R"((?<![A-Za-z0-9_])[a-z][a-z0-9]*(?:_[a-z0-9]+)+(?![A-Za-z0-9_]))");
  QStringList out;
  for (auto it = key.globalMatch(text); it.hasNext();) out << it.next().captured();
  return out;
}

// Every key-like word in the title, labels, buttons, group titles, field hints
// and tooltips of the window and its children, with the text it was found in.
inline QStringList raw_text_keys(const QWidget* window) {
  QStringList texts{window->windowTitle()};
  for (const auto* w : window->findChildren<QWidget*>()) {
    texts << w->toolTip();
    if (auto* l = qobject_cast<const QLabel*>(w)) texts << l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) texts << b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) texts << g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) texts << e->placeholderText();
  }
  QStringList found;
  for (const QString& t : texts) {
    for (const QString& k : key_like_words(t)) found << k + " in \"" + t + "\"";
  }
  return found;
}

}  // namespace lzk::test
