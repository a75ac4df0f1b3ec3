/*
 * Builds the three dialogs that change drop records and carries out what the operator confirms.
 * Each constructor lays out the fields and connects the buttons; the confirming method reads the
 * fields, passes them to the Workbench state, which makes the change and answers with a Result,
 * and then has the workbench refresh. KeywordDialog and SchemeDialog first work out what would be
 * touched and ask before changing it. They share no state beyond the Workbench, which is both the
 * parent and the source of files and message boxes.
 */
#include "desktop/workbench/drop_dialogs.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/theme.h"
#include "ui/dialogs.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "core/drop_stats.h"
#include "core/rates.h"
#include "base/unicode_text.h"
#include "core/drop_ops.h"
#include "ui/dialog_parts.h"
#include "desktop/workbench/workbench.h"
#include "desktop/workbench/workbench_models.h"

namespace lzk {

using parts::button;
using parts::entry;
using parts::prepare;
using parts::q;

// ---------------------------------------------------------------- 新增掉落

AddDropDialog::AddDropDialog(Workbench& wb) : QDialog(&wb), wb_(wb) {
  prepare(this, "新增掉落", 420, 300);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 18, 24, 18);
  root->setSpacing(10);
  // Adds one line of a label 80 pixels wide and a stretching field, so the fields of successive
  // rows start at the same x. It captures locals by reference and is called within the constructor
  // alone.
  auto row = [&](const QString& label, QWidget* field) {
    auto* l = new QHBoxLayout();
    auto* lab = make_label(label, this, 9, false, text_on(C_TEXT2, C_BG));
    lab->setFixedWidth(80);
    l->addWidget(lab);
    l->addWidget(field, 1);
    root->addLayout(l);
  };
  // Without a current file the field stays empty; add_drop is what decides whether the entry can
  // be added.
  const DropFile* f = wb.state().current_file();
  file_ = entry(this, f ? q(f->name()) : QString(), 0);
  file_->setReadOnly(true);
  row("怪物文件：", file_);
  item_ = entry(this, "", 0);
  row("物品名：", item_);
  auto* odds = new QHBoxLayout();
  odds->addWidget(make_label("概率 1/", this, 9, false, text_on(C_TEXT2, C_BG)));
  den_ = entry(this, "100", 8);
  odds->addWidget(den_);
  odds->addSpacing(16);
  odds->addWidget(make_label("数量", this, 9, false, text_on(C_TEXT2, C_BG)));
  count_ = entry(this, "1", 6);
  odds->addWidget(count_);
  odds->addStretch();
  root->addLayout(odds);
  root->addStretch();
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* ok = button(this, "确认添加", q(C_ACCENT), q(C_ACCENT_H), "#000000", 10);
  ok->setDefault(true);  // Enter in any field adds
  connect(ok, &QPushButton::clicked, this, &AddDropDialog::confirm);
  auto* cancel = button(this, "取消", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  item_->setFocus();  // the file is given: the item name is the first thing to type
}

// Passes the three texts on unparsed, so add_drop is the one to accept or refuse them. On failure
// the dialog stays open with the typed text intact for another try; on success the workbench
// refreshes, shows the status and the dialog closes.
void AddDropDialog::confirm() {
  Result r = wb_.state().add_drop(item_->text().toStdString(), den_->text().toStdString(), count_->text().toStdString());
  if (!r.ok) {
    show_result(wb_.dialogs(), this, r);
    return;
  }
  wb_.refresh_after_change();
  wb_.set_status(q(r.status));
  close();
}
// ---------------------------------------------------------------- 按字符批量调整爆率

KeywordDialog::KeywordDialog(Workbench& wb) : QDialog(&wb), wb_(wb) {
  prepare(this, "按字符批量调整爆率", 560, 500);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 14, 20, 14);
  root->setSpacing(8);
  auto* head = make_label("按字符统一调整爆率", this, 13, true, text_on(C_ACCENT, C_BG));
  head->setAlignment(Qt::AlignCenter);
  root->addWidget(head);
  auto* hint = make_label("输入关键词（如：圣战/法神/天尊/屠龙），所有文件中物品名含该词的掉落统一调整", this, 8,
                          false, q(ui_colours().muted));
  hint->setWordWrap(true);
  hint->setFixedWidth(480);
  hint->setAlignment(Qt::AlignCenter);
  root->addWidget(hint, 0, Qt::AlignHCenter);

  auto* kw = new QHBoxLayout();
  kw->addWidget(make_label("关键词：", this, 9, false, text_on(C_TEXT2, C_BG)));
  keyword_ = entry(this, "圣战", 0, 11);
  kw->addWidget(keyword_, 1);
  root->addLayout(kw);

  auto* mode = new QHBoxLayout();
  mode->addWidget(make_label("调整方式：", this, 9, false, text_on(C_TEXT2, C_BG)));
  mult_ = new QRadioButton("倍数调整", this);
  fixed_ = new QRadioButton("固定概率", this);
  mult_->setChecked(true);
  // The group makes the two radios exclusive; apply() can therefore test fixed_ alone and take
  // anything else as the multiplier mode.
  auto* group = new QButtonGroup(this);
  group->addButton(mult_);
  group->addButton(fixed_);
  mode->addWidget(mult_);
  mode->addWidget(fixed_);
  mode->addStretch();
  root->addLayout(mode);

  auto* val = new QHBoxLayout();
  val->addWidget(make_label("参数值：", this, 9, false, text_on(C_TEXT2, C_BG)));
  value_ = entry(this, "0.5", 12, 11);
  val->addWidget(value_);
  val->addWidget(make_label("倍数：0.5=降一半 2=提一倍 | 固定：分母如100=1/100", this, 8, false, q(ui_colours().muted)));
  val->addStretch();
  root->addLayout(val);

  auto* quick = new QHBoxLayout();
  quick->addWidget(make_label("快捷：", this, 9, false, text_on(C_TEXT2, C_BG)));
  const std::pair<const char*, QString> kQuick[] = {{"0.1", q(C_DANGER)}, {"0.25", q(C_DANGER)},
                                                    {"0.5", q(C_INFO)},   {"2", q(C_SUCCESS)},
                                                    {"5", q(C_SUCCESS)},  {"10", q(C_GOLD)}};
  // Each button captures its own copy of the factor, since the loop variables are gone by the time
  // it is clicked. A click selects the multiplier mode and fills in the value, so a factor such as
  // 0.5 is not taken as a fixed denominator; nothing is adjusted until apply() runs.
  for (const auto& [factor, colour] : kQuick) {
    QString f = factor;
    auto* b = button(this, "x" + f, colour, q(C_ACCENT_H), "#FFFFFF", 8);
    connect(b, &QPushButton::clicked, this, [this, f] {
      mult_->setChecked(true);
      value_->setText(f);
    });
    quick->addWidget(b);
    quick_.push_back(b);
  }
  quick->addStretch();
  root->addLayout(quick);

  auto* box = new QGroupBox(" 匹配预览 ", this);
  auto* bl = new QVBoxLayout(box);
  preview_ = new QPlainTextEdit(box);
  preview_->setReadOnly(true);
  preview_->setFont(code_font(9));
  preview_->setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; }").arg(q(C_CARD), q(C_TEXT)));
  // Room for six text lines plus 12 pixels for frame and margins: with a line spacing of 15 that
  // is 15 * 6 + 12 = 102.
  preview_->setFixedHeight(preview_->fontMetrics().lineSpacing() * 6 + 12);
  bl->addWidget(preview_);
  root->addWidget(box);
  root->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* pv = button(this, "预览匹配", q(C_CYAN), q(C_CYAN_H));
  connect(pv, &QPushButton::clicked, this, &KeywordDialog::preview);
  auto* go = button(this, "执行调整", q(C_SUCCESS), q(C_SUCCESS_H));
  go->setDefault(true);  // Enter runs the adjustment (after its question)
  connect(go, &QPushButton::clicked, this, &KeywordDialog::apply);
  auto* close_btn = button(this, "关闭", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(close_btn, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(pv);
  buttons->addWidget(go);
  buttons->addWidget(close_btn);
  root->addLayout(buttons);

  keyword_->setFocus();
  keyword_->selectAll();  // typing replaces the example keyword
  // The preview follows the keyword as it is typed, so what Enter adjusts is
  // what the preview shows.
  connect(keyword_, &QLineEdit::textChanged, this, &KeywordDialog::preview);
  // The preview fills itself shortly after the dialog opens.
  QTimer::singleShot(100, this, &KeywordDialog::preview);
}

// Rebuilds the text from the files and the keyword as they are at this moment. The value and the
// mode are not passed in, so the box shows what matches, not the new odds.
void KeywordDialog::preview() {
  std::string text = keyword_preview(wb_.state().files(), keyword_->text().toStdString());
  preview_->setPlainText(q(text));
}

// The checks run from cheap to final: a keyword left after trimming, a readable number, at least
// one match, then the operator's yes. Each failing check returns with the dialog open and no
// adjustment made, so the input can be corrected.
void KeywordDialog::apply() {
  preview();
  Dialogs& d = wb_.dialogs();
  const std::string typed = keyword_->text().toStdString();
  // A keyword of blanks alone trims to nothing and is refused, instead of being searched for as
  // spaces.
  const std::string kw(trim(typed));
  if (kw.empty()) {
    d.warn(this, "提示", "请输入关键词");
    return;
  }
  auto value = read_real(value_->text().toStdString());
  if (!value) {
    d.warn(this, "提示", "参数值必须是数字");
    return;
  }
  const KeywordCount matches = count_keyword_matches(wb_.state().files(), kw);
  if (matches.lines == 0) {
    d.info(this, "提示", q(format("未找到物品名包含「%s」的掉落记录", kw.c_str())));
    return;
  }
  KeywordMode mode = fixed_->isChecked() ? KeywordMode::Fixed : KeywordMode::Mult;
  std::string action = keyword_action(mode, *value);
  if (!d.ask(this, "确认",
             q(format("将%d条包含「%s」的掉落爆率%s？\n涉及%d个文件", static_cast<int>(matches.lines), kw.c_str(),
                      action.c_str(), static_cast<int>(matches.files))))) {
    return;
  }
  Result r = wb_.state().keyword_adjust(kw, mode, *value);
  // Runs after a failed adjustment too, and this dialog closes either way; a further adjustment
  // starts from a newly opened dialog with its presets.
  wb_.refresh_after_change();
  if (r.ok) wb_.set_status(q(r.status));
  show_result(d, this, r);
  close();
}

// ---------------------------------------------------------------- 智能爆率方案

SchemeDialog::SchemeDialog(Workbench& wb) : QDialog(&wb), wb_(wb) {
  prepare(this, "智能爆率方案", 640, 580);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 14, 20, 14);
  root->setSpacing(6);
  root->addWidget(make_label("选择智能方案（按物品档次自动分档调整）", this, 11, true, text_on(C_ACCENT, C_BG)));
  auto* schemes = new QButtonGroup(this);
  // The radio carries the scheme's name in a property, because its visible text also holds the
  // description; chosen_scheme() reads the property back.
  for (const auto& s : SCHEMES) {
    auto* r = new QRadioButton(q(format("%s —— %s", s.name.c_str(), s.desc.c_str())), this);
    r->setFont(ui_font(9));
    r->setProperty("scheme", q(s.name));
    schemes->addButton(r);
    schemes_.push_back(r);
    root->addWidget(r);
    // toggled fires for the radio being switched off as well as the one switched on; testing on
    // refreshes the preview once per change.
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) refresh_preview();
    });
  }
  // This already fires toggled while preview_ is still null, which refresh_preview() tolerates;
  // the call at the end of the constructor fills the box. front() needs SCHEMES to hold at least
  // one entry.
  schemes_.front()->setChecked(true);

  auto* scope = new QHBoxLayout();
  scope->addWidget(make_label("应用范围：", this, 9, false, text_on(C_TEXT2, C_BG)));
  auto* scopes = new QButtonGroup(this);
  current_ = new QRadioButton("当前文件", this);
  all_ = new QRadioButton("全部文件", this);
  match_scope_ = new QRadioButton("按怪物名匹配", this);
  // These words are what chosen_scope() returns and apply() hands to scheme_targets(), so they
  // must stay in step with the names that function accepts.
  current_->setProperty("scope", "current");
  all_->setProperty("scope", "all");
  match_scope_->setProperty("scope", "match");
  for (auto* r : {current_, all_, match_scope_}) {
    scopes->addButton(r);
    scope->addWidget(r);
  }
  current_->setChecked(true);
  scope->addStretch();
  root->addLayout(scope);
  auto* m = new QHBoxLayout();
  match_ = entry(this, "", 20);
  m->addWidget(match_);
  m->addWidget(make_label("按怪物名匹配时输入关键词，如「祖玛」「BOSS」「白野猪」", this, 8, false, q(ui_colours().muted)));
  m->addStretch();
  root->addLayout(m);
  root->addWidget(make_label("方案档位倍率预览：", this, 9, false, text_on(C_TEXT2, C_BG)));
  preview_ = new QPlainTextEdit(this);
  preview_->setReadOnly(true);
  preview_->setFont(code_font(9));
  preview_->setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; }").arg(q(C_CARD), q(C_TEXT)));
  preview_->setFixedHeight(preview_->fontMetrics().lineSpacing() * 8 + 12);
  preview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  root->addWidget(preview_);
  root->addStretch();
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* go = button(this, "开始智能调整", q(C_ACCENT), q(C_ACCENT_H), "#000000", 10);
  go->setDefault(true);  // Enter starts (after its question)
  connect(go, &QPushButton::clicked, this, &SchemeDialog::apply);
  auto* cancel = button(this, "取消", q(C_PANEL2), q(C_BORDER), q(C_TEXT));
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(go);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  refresh_preview();
  schemes_.front()->setFocus();  // the arrow keys move through the schemes
}

QRadioButton* SchemeDialog::scope_radio(const QString& scope) const {
  for (auto* r : {current_, all_, match_scope_}) {
    if (r->property("scope").toString() == scope) return r;
  }
  return nullptr;
}

// Falls back to the first scheme if no radio is checked, so a name comes back in either case.
QString SchemeDialog::chosen_scheme() const {
  for (auto* r : schemes_) {
    if (r->isChecked()) return r->property("scheme").toString();
  }
  return q(SCHEMES.front().name);
}

QString SchemeDialog::chosen_scope() const {
  for (auto* r : {current_, all_, match_scope_}) {
    if (r->isChecked()) return r->property("scope").toString();
  }
  return "current";
}

void SchemeDialog::refresh_preview() {
  if (preview_) preview_->setPlainText(q(scheme_preview(chosen_scheme().toStdString())));
}

void SchemeDialog::apply() {
  Dialogs& d = wb_.dialogs();
  const Scheme* scheme = find_scheme(chosen_scheme().toStdString());
  // A name that is not found falls back to the first scheme, so scheme is not null from here on.
  if (!scheme) scheme = &SCHEMES.front();
  auto& st = wb_.state();
  // targets holds indices into st.files(), not files. The keyword goes along whatever the scope
  // is; the same list is then used for the question and handed to apply_scheme, so what was
  // confirmed is what changes.
  auto targets = scheme_targets(st.files(), st.current(), chosen_scope().toStdString(), match_->text().toStdString());
  if (targets.empty()) {
    d.warn(this, "提示", "没有匹配到任何爆率文件");
    return;
  }
  // The operator sees which files the scope matched before anything changes.
  std::string names;
  // Names at most ten files to keep the question short: with 13 targets it lists ten and the next
  // line adds that 3 more follow.
  for (size_t k = 0; k < targets.size() && k < 10; ++k) names += "\n" + st.files()[targets[k]].name();
  if (targets.size() > 10) names += format("\n……另有 %d 个文件", static_cast<int>(targets.size() - 10));
  if (!d.ask(this, "确认",
             q(format("将按方案「%s」智能调整 %d 个文件：%s\n\n继续？", scheme->name.c_str(),
                      static_cast<int>(targets.size()), names.c_str())))) {
    return;
  }
  Result r = st.apply_scheme(*scheme, targets);
  wb_.refresh_after_change();
  if (r.ok) wb_.set_status(q(r.status));
  show_result(d, this, r);
  // Applied once: a second click must not apply the factors again.
  if (r.ok) close();
}

}  // namespace lzk
