/*
 * Offers the ready-made scripts of SCRIPT_TEMPLATES in a list, lets the operator fill in their
 * parameters and hands the result to the script editor. A list row doubles as the index into
 * SCRIPT_TEMPLATES, and entries_ runs parallel to the params of the selected template. Choosing a
 * row rebuilds the fields but leaves the preview alone. Preview and final script are generated
 * separately from the current fields, so the preview may lag behind what is typed without
 * affecting the script that reaches the editor.
 */
#include "desktop/scripts/script_generator_win.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

#include "ui/dialogs.h"
#include "base/unicode_text.h"
#include "desktop/scripts/script_editor_win.h"
#include "scripts/script_templates.h"
#include "ui/dialog_parts.h"

namespace lzk {

using parts::q;

ScriptGeneratorWin::ScriptGeneratorWin(QWidget* parent, ScriptEditorWin& editor) : QDialog(parent), editor_(editor) {
  parts::prepare(this, "脚本模板生成器", 640, 620);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 12);
  root->setSpacing(6);
  root->addWidget(make_label("◆ 脚本模板生成器", this, 13, true, text_on(C_ACCENT, C_BG, 3.0)));
  root->addWidget(make_label("选择模板 → 填写参数 → 一键生成脚本", this, 9, false, q(ui_colours().muted)));
  root->addWidget(make_label("选择模板：", this, 10, true, q(C_TEXT)));

  list_ = new QListWidget(this);
  list_->setFont(ui_font(9));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (const auto& t : SCRIPT_TEMPLATES) list_->addItem(q("[" + t.category + "] " + t.name + " —— " + t.desc));
  // sizeHintForRow gives -1 for a list without rows, so the font height plus 4 pixels serves as
  // the lower limit.
  const int row_h = std::max(list_->sizeHintForRow(0), list_->fontMetrics().height() + 4);
  // Eight rows above the sideways scroll bar the long descriptions need.
  list_->setFixedHeight(row_h * 8 + 2 * list_->frameWidth() + 4 +
                        list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_));
  root->addWidget(list_);

  param_box_ = new QWidget(this);
  params_ = new QGridLayout(param_box_);
  params_->setContentsMargins(0, 4, 0, 4);
  params_->setHorizontalSpacing(6);
  params_->setVerticalSpacing(4);
  root->addWidget(param_box_);

  root->addWidget(make_label("生成预览：", this, 10, true, q(C_TEXT)));
  preview_ = parts::text_area(this, 8, code_font(9), q(C_CARD), false);
  // At least eight lines; the rest of the window's height too.
  preview_->setMinimumHeight(preview_->height());
  // The upper limit is lifted so that the stretch factor of 1 below can give the spare height to
  // the preview.
  preview_->setMaximumHeight(QWIDGETSIZE_MAX);
  root->addWidget(preview_, 1);

  auto* row = new QHBoxLayout();
  auto* gen = parts::button(this, "生成到编辑器", q(C_SUCCESS), q(C_SUCCESS_H));
  connect(gen, &QPushButton::clicked, this, &ScriptGeneratorWin::generate_to_editor);
  auto* refresh = parts::button(this, "刷新预览", q(C_INFO), q(C_INFO_H));
  connect(refresh, &QPushButton::clicked, this, &ScriptGeneratorWin::refresh_preview);
  auto* close_btn = parts::button(this, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(close_btn, &QPushButton::clicked, this, &QDialog::close);
  row->addWidget(gen);
  row->addWidget(refresh);
  row->addStretch();
  row->addWidget(close_btn);
  root->addLayout(row);

  connect(list_, &QListWidget::currentRowChanged, this, [this](int r) {
    if (r >= 0) build_params();
  });
  // Selecting fires currentRowChanged, connected just above, which creates the fields; the preview
  // after it reads their defaults through values().
  select(0);
  refresh_preview();
}

void ScriptGeneratorWin::select(int index) { list_->setCurrentRow(index); }

void ScriptGeneratorWin::build_params() {
  for (QLineEdit* e : entries_) e->deleteLater();
  entries_.clear();
  // takeAt releases the layout item but not its widget, so both are disposed of here. The entries
  // get deleteLater a second time this way, which Qt allows.
  while (QLayoutItem* item = params_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const int index = list_->currentRow();
  if (index < 0) return;
  const auto& tpl = SCRIPT_TEMPLATES[static_cast<size_t>(index)];
  for (size_t i = 0; i < tpl.params.size(); ++i) {
    // Two parameters share a grid row, each with a label and a field column: i = 3 gives r = 1 and
    // c = 2, so its field lands in column 3.
    const int r = static_cast<int>(i / 2);
    const int c = static_cast<int>(i % 2) * 2;
    auto* label = make_label(q(tpl.params[i].label + "："), param_box_, 9, false, q(C_TEXT));
    label->setFixedWidth(label->fontMetrics().horizontalAdvance(QString(10, QChar(0x4E2D))));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* e = parts::entry(param_box_, q(tpl.params[i].def), 18);
    params_->addWidget(label, r, c);
    params_->addWidget(e, r, c + 1);
    entries_.push_back(e);
  }
}

QLineEdit* ScriptGeneratorWin::param_entry(int i) const {
  return i >= 0 && i < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(i)] : nullptr;
}

// Halving the grid column counts a label and its field as one: a field in grid column 3 is
// reported as column 1. An index without an entry gives {-1, -1}.
std::pair<int, int> ScriptGeneratorWin::param_cell(int i) const {
  const int at = params_->indexOf(param_entry(i));
  if (at < 0) return {-1, -1};
  int r = 0, c = 0, rs = 0, cs = 0;
  params_->getItemPosition(at, &r, &c, &rs, &cs);
  return {r, c / 2};
}

ScriptParams ScriptGeneratorWin::values() const {
  ScriptParams p;
  const int index = list_->currentRow();
  if (index < 0) return p;
  const auto& tpl = SCRIPT_TEMPLATES[static_cast<size_t>(index)];
  for (size_t i = 0; i < tpl.params.size() && i < entries_.size(); ++i) {
    p[tpl.params[i].key] = std::string(trim(entries_[i]->text().toStdString()));
  }
  return p;
}

void ScriptGeneratorWin::refresh_preview() {
  const int index = list_->currentRow();
  if (index < 0) return;
  try {
    // Generation can throw on parameters it rejects; the message then takes the place of the old
    // preview.
    preview_->setPlainText(q(generate_template(SCRIPT_TEMPLATES[static_cast<size_t>(index)], values())));
  } catch (const std::exception&) {
    preview_->setPlainText("参数填写有误，请检查！");
  }
}

// Generates before asking about the overwrite, so a template that throws leaves the editor's text
// untouched and the window open for corrections. A blank editor is replaced without a question.
void ScriptGeneratorWin::generate_to_editor() {
  Dialogs& d = editor_.dialogs();
  const int index = list_->currentRow();
  if (index < 0) {
    d.warn(this, "提示", "请先选择一个模板");
    return;
  }
  const auto& tpl = SCRIPT_TEMPLATES[static_cast<size_t>(index)];
  std::string script;
  try {
    script = generate_template(tpl, values());
  } catch (const std::exception& e) {
    d.error(this, "错误", q(std::string("生成失败：") + e.what()));
    return;
  }
  if (editor_.has_text() && !d.ask(this, "确认", "当前编辑器有内容，是否覆盖？")) return;
  editor_.replace_text(q(script));
  editor_.highlight_all();
  editor_.set_status(q("已生成模板：" + tpl.name));
  d.info(this, "生成成功", q("模板「" + tpl.name + "」已生成到编辑器！\n\n请调整参数后保存。"));
  close();
}

}  // namespace lzk
