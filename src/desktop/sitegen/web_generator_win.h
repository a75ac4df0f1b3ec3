// The promotional site generator's window: template, background, pictures
// and the twelve fields, then one click writes the page.
#pragma once

#include <QDialog>
#include <array>
#include <map>
#include <string>

#include "sitegen/site_form.h"

class QLabel;
class QRadioButton;
class QScrollArea;

namespace lzk {

class Dialogs;
class HoverButton;

class WebGeneratorWin : public QDialog {
  Q_OBJECT
 public:
  enum class Picker { Wallpaper, Banner, Logo, Screenshots, Equipment };

  // `defaults` is the form the window opens with (default_site_form).
  WebGeneratorWin(QWidget* parent, Dialogs& dialogs, const SiteForm& defaults);

  // A picker's "📁 选择" button: cancelling keeps the earlier choice.
  void choose(Picker picker);
  // "🚀 一键生成专业网页".
  void generate();

  // The form as the widgets hold it now.
  SiteForm form() const;
  // A field's widget text and setting it (QLineEdit or QPlainTextEdit).
  QString field_text(std::string_view key) const;
  void set_field(std::string_view key, const QString& text);
  QWidget* field_widget(std::string_view key) const;

  QRadioButton* template_radio(size_t i) const { return template_radios_[i]; }
  QRadioButton* background_radio(size_t i) const { return background_radios_[i]; }
  QLabel* picker_label(Picker p) const { return picker_labels_[static_cast<size_t>(p)]; }
  HoverButton* generate_button() const { return generate_; }
  QScrollArea* form_area() const { return scroll_; }

 private:
  QWidget* build_form(QWidget* parent);

  Dialogs& dialogs_;
  SiteForm chosen_;  // the pictures chosen so far
  std::array<QRadioButton*, 3> template_radios_{};
  std::array<QRadioButton*, 5> background_radios_{};
  std::array<QLabel*, 5> picker_labels_{};
  std::map<std::string, QWidget*, std::less<>> fields_;
  HoverButton* generate_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace lzk
