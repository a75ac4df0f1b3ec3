/*
 * Collects the contents of a game home page in a scrolling form and writes the page to a file the
 * user picks. The constructor copies the defaults into chosen_, builds the widgets from the
 * template, background and field tables, then checks the default radio buttons. Picture choices go
 * straight into chosen_, while texts and radio buttons stay in their widgets until form() merges
 * both into one SiteForm. Generating takes that merged form, asks for a path, passes both to
 * generate_site() and offers to open the result.
 */
#include "desktop/sitegen/web_generator_win.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "shell/theme.h"
#include "ui/dialogs.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "sitegen/site_generate.h"
#include "ui/qstr.h"

namespace lzk {

namespace {


// Shared by the single-file and the multi-file pickers.
const QStringList kPictureFilters = {"图片文件 (*.png *.jpg *.jpeg *.gif *.bmp)", "所有文件 (*)"};

// The texts of one picture row: its label, the status shown until something is chosen, the title
// of the file dialog and the button caption.
struct PickerInfo {
  const char* row;
  const char* hint;
  const char* title;
  const char* button;
};
// The order must match the Picker values: build_form() casts an index of this table to Picker, and
// choose() casts it back to find the title and the status label.
const std::array<PickerInfo, 5> kPickers = {{
    {"自定义背景壁纸", "上传后自动使用此壁纸作为背景（建议1920x1080，不上传则使用上方选择的风格）", "选择页面背景壁纸",
     "📁 选择"},
    {"顶部Banner大图", "建议尺寸 1920x500，展示在网页顶部", "选择顶部Banner大图", "📁 选择"},
    {"游戏LOGO", "建议尺寸 200x200，圆形/方形均可", "选择游戏LOGO", "📁 选择"},
    {"游戏截图", "未选择（可多选，建议3-6张）", "选择游戏截图（可多选）", "📁 选择截图"},
    {"装备图片", "未选择（可多选，建议6-12件，带光效展示）", "选择装备图片（可多选）", "📁 选择装备"},
}};

HoverButton* button(QWidget* parent, const QString& text, const std::string& bg, const std::string& hover,
                    const std::string& fg = "#FFFFFF", int size = 9) {
  HoverButtonOptions o;
  o.bg = q(bg);
  o.hover_bg = q(hover);
  o.fg = q(fg);
  o.font_size = size;
  return new HoverButton(text, parent, o);
}

// A row label 12 characters wide, right-aligned.
QLabel* row_label(const QString& text, QWidget* parent) {
  auto* l = make_label(text, parent, 9, false, text_on(C_TEXT, C_BG));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Wide enough for the longest label of the form.
  l->setFixedWidth(QFontMetrics(ui_font(9)).horizontalAdvance("特色列表（每行一个）") + 10);
  return l;
}

QGroupBox* frame(QWidget* parent, const QString& title) {
  auto* g = new QGroupBox(" " + title + " ", parent);
  g->setFont(ui_font(10, true));
  return g;
}

}  // namespace

// chosen_ is set before the body runs because build_form() reads the field texts from it.
WebGeneratorWin::WebGeneratorWin(QWidget* parent, Dialogs& dialogs, const SiteForm& defaults)
    : QDialog(parent), dialogs_(dialogs), chosen_(defaults) {
  setWindowTitle("一键生成传奇主页 - 专业美观版");
  setModal(true);
  // Closing deletes the window, so it must live on the heap and must not be used by pointer
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(820, 820);
  setStyleSheet(QString("QDialog { background-color: %1; } QRadioButton { color: %2; }")
                    .arg(q(C_BG), text_on(C_TEXT, C_BG)));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 12);
  root->setSpacing(6);
  root->addWidget(make_label("🎮 一键生成传奇主页", this, 18, true, text_on(C_ACCENT, C_BG)), 0, Qt::AlignHCenter);
  root->addWidget(make_label("专业美观模板 · 顶部Banner大图 · 装备光效展示 · 一键生成", this, 9, false,
                             q(ui_colours().muted)),
                  0, Qt::AlignHCenter);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always there keeps the width of the form constant.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->verticalScrollBar()->setSingleStep(24);
  auto* content = new QWidget();
  // The style rule is tied to this name, so the background applies to the form widget and does not
  // override the styles of the controls inside it.
  content->setObjectName("webgen_form");
  content->setStyleSheet(QString("#webgen_form { background-color: %1; }").arg(q(C_BG)));
  // The form gets its layout and children before setWidget(), since QScrollArea does not show a
  // widget whose layout is added later.
  build_form(content);
  scroll_->setWidget(content);
  root->addWidget(scroll_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  generate_ = button(this, "🚀 一键生成专业网页", C_ACCENT, C_ACCENT_H, "#FFFFFF", 13);
  connect(generate_, &QPushButton::clicked, this, &WebGeneratorWin::generate);
  buttons->addWidget(generate_);
  auto* close = button(this, "关闭", C_PANEL2, C_BORDER, C_TEXT);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(close);
  buttons->addStretch();
  root->addLayout(buttons);

  // The defaults' choices.
  for (size_t i = 0; i < TEMPLATES.size(); ++i) template_radios_[i]->setChecked(TEMPLATES[i].key == defaults.template_key);
  // Runs after build_form(), which creates the buttons. If no key equals the default, no button is
  // checked and form() keeps the key already in chosen_.
  for (size_t i = 0; i < BACKGROUNDS.size(); ++i) {
    background_radios_[i]->setChecked(BACKGROUNDS[i].key == defaults.background);
  }
}

// Fills the given widget and records the controls that other methods need: the radio buttons, the
// picture status labels and the field editors. Returns the same widget.
QWidget* WebGeneratorWin::build_form(QWidget* content) {
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(4, 6, 8, 6);
  col->setSpacing(10);
  const QString muted = q(ui_colours().muted);

  // 1. Templates.
  auto* f1 = frame(content, "🎨 选择模板");
  auto* l1 = new QHBoxLayout(f1);
  // Each radio button sits in its own cell, and Qt makes radio buttons exclusive by themselves
  // only among siblings. The group is what allows just one template at a time.
  auto* tgroup = new QButtonGroup(f1);
  for (size_t i = 0; i < TEMPLATES.size(); ++i) {
    auto* cell = new QWidget(f1);
    auto* cl = new QVBoxLayout(cell);
    cl->setContentsMargins(4, 4, 4, 4);
    auto* r = new QRadioButton(q(TEMPLATES[i].name), cell);
    r->setFont(ui_font(10, true));
    tgroup->addButton(r);
    template_radios_[i] = r;
    cl->addWidget(r);
    auto* d = make_label(q(TEMPLATES[i].desc), cell, 8, false, muted);
    d->setWordWrap(true);
    d->setFixedWidth(200);
    cl->addWidget(d);
    l1->addWidget(cell);
  }
  l1->addStretch();
  col->addWidget(f1);

  // 2. Backgrounds and pictures.
  auto* f2 = frame(content, "🖼️ 图片上传（重点优化展示效果）");
  auto* g2 = new QGridLayout(f2);
  g2->setHorizontalSpacing(8);
  g2->addWidget(row_label("背景风格", f2), 0, 0);
  auto* bg_row = new QHBoxLayout();
  auto* bgroup = new QButtonGroup(f2);
  for (size_t i = 0; i < BACKGROUNDS.size(); ++i) {
    auto* r = new QRadioButton(q(BACKGROUNDS[i].label), f2);
    r->setFont(ui_font(9));
    bgroup->addButton(r);
    background_radios_[i] = r;
    bg_row->addWidget(r);
  }
  bg_row->addStretch();
  // Spans the status and button columns, which the picture rows below use separately.
  g2->addLayout(bg_row, 0, 1, 1, 2);
  for (size_t i = 0; i < kPickers.size(); ++i) {
    // Row 0 holds the background styles, so the picker at index 1, the banner, lands in row 2.
    const int row = static_cast<int>(i) + 1;
    g2->addWidget(row_label(kPickers[i].row, f2), row, 0);
    auto* status = make_label(kPickers[i].hint, f2, 9, false, muted);
    status->setWordWrap(true);
    picker_labels_[i] = status;
    g2->addWidget(status, row, 1);
    auto* b = button(f2, kPickers[i].button, C_INFO, C_INFO_H);
    // The index is captured by value because the loop variable is gone by the time of the click.
    connect(b, &QPushButton::clicked, this, [this, i] { choose(static_cast<Picker>(i)); });
    g2->addWidget(b, row, 2);
  }
  // The status column takes the spare width, so the labels and buttons keep their size.
  g2->setColumnStretch(1, 1);
  col->addWidget(f2);

  // 3–6. The fields, in their frames.
  const std::array<std::pair<const char*, std::vector<std::string_view>>, 4> groups = {{
      {"📋 基本信息", {"game_name", "game_slogan", "version", "open_date", "game_desc"}},
      {"⚔️ 版本特色", {"features"}},
      {"📢 最新公告", {"notice"}},
      {"📞 联系信息", {"qq", "qq_group", "wechat", "download_url", "recharge_url"}},
  }};
  for (const auto& [title, keys] : groups) {
    auto* f = frame(content, title);
    auto* g = new QGridLayout(f);
    int row = 0;
    for (std::string_view key : keys) {
      // Each key in the groups must exist in SITE_FIELDS, because the label is read through this
      // pointer right after the search. The reverse matters too: a field of SITE_FIELDS left out
      // of the groups gets no editor, and form() reads it as empty text.
      const SiteField* field = nullptr;
      for (const auto& sf : SITE_FIELDS) {
        if (sf.key == key) field = &sf;
      }
      auto it = chosen_.fields.find(key);
      // A key without a default starts with an empty editor.
      const QString value = it == chosen_.fields.end() ? QString() : q(it->second);
      g->addWidget(row_label(q(field->label), f), row, 0, field->lines ? Qt::AlignTop : Qt::AlignVCenter);
      QWidget* w = nullptr;
      // A line count of 0 means a single-line edit; any other value is the number of text lines
      // the editor shows.
      if (field->lines == 0) {
        auto* e = new QLineEdit(value, f);
        e->setFont(ui_font(9));
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance("0") * 50 + 14);
        w = e;
      } else {
        auto* t = new QPlainTextEdit(f);
        t->setFont(ui_font(9));
        t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        t->setPlainText(value);
        t->setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3; }")
                             .arg(q(C_CARD), q(C_TEXT), q(C_BORDER)));
        // Text lines plus frame and document margin on both sides, and 2 spare pixels. With 3
        // lines of 16 pixels, a frame of 1 and a margin of 4 that is 48 + 2 + 8 + 2 = 60.
        t->setFixedHeight(text_line_height(ui_font(9)) * field->lines + 2 * t->frameWidth() +
                          2 * static_cast<int>(t->document()->documentMargin()) + 2);
        w = t;
      }
      // With the key as object name the editor can also be found through Qt's findChild().
      w->setObjectName(q(key));
      fields_[std::string(key)] = w;
      g->addWidget(w, row, 1);
      ++row;
    }
    g->setColumnStretch(1, 1);
    col->addWidget(f);
  }
  col->addStretch();
  return content;
}

// Returns null for a key that has no editor; field_text() and set_field() rely on that.
QWidget* WebGeneratorWin::field_widget(std::string_view key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second;
}

// qobject_cast gives null for a null pointer, so an unknown key falls through both casts and
// yields an empty string.
QString WebGeneratorWin::field_text(std::string_view key) const {
  QWidget* w = field_widget(key);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
  return QString();
}

// Does nothing for an unknown key. At most one of the two casts succeeds, since an editor is
// either a line edit or a plain text edit.
void WebGeneratorWin::set_field(std::string_view key, const QString& text) {
  QWidget* w = field_widget(key);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  if (auto* t = qobject_cast<QPlainTextEdit*>(w)) t->setPlainText(text);
}

// Starts from chosen_, which brings in the picture paths, then lays the current state of the
// widgets over it. chosen_ itself is not changed, so this can be called at any time after
// construction.
SiteForm WebGeneratorWin::form() const {
  SiteForm f = chosen_;
  for (size_t i = 0; i < TEMPLATES.size(); ++i) {
    if (template_radios_[i]->isChecked()) f.template_key = std::string(TEMPLATES[i].key);
  }
  for (size_t i = 0; i < BACKGROUNDS.size(); ++i) {
    if (background_radios_[i]->isChecked()) f.background = std::string(BACKGROUNDS[i].key);
  }
  // Each field of the table gets an entry, even when its text is empty. generate() depends on this
  // when it reads the game name with at().
  for (const auto& sf : SITE_FIELDS) f.fields[std::string(sf.key)] = read_site_field(field_text(sf.key).toStdString());
  return f;
}

// Stores the picked files in chosen_ and shows the choice in the row's status label. Cancelling
// returns early, so an earlier choice and its label stay as they were.
void WebGeneratorWin::choose(Picker picker) {
  const auto i = static_cast<size_t>(picker);
  QLabel* status = picker_labels_[i];
  const QString chosen_colour = text_on(C_SUCCESS, C_BG);
  if (picker == Picker::Screenshots || picker == Picker::Equipment) {
    const QStringList files = dialogs_.choose_files(this, kPickers[i].title, kPictureFilters);
    if (files.isEmpty()) return;
    auto& list = picker == Picker::Screenshots ? chosen_.screenshots : chosen_.equipment;
    // A new selection replaces the old one. Choosing 3 files and later 2 leaves 2, which is also
    // the count shown.
    list.clear();
    for (const auto& f : files) list.push_back(f.toStdString());
    status->setText(picker == Picker::Screenshots ? QString("已选择 %1 张截图").arg(files.size())
                                                  : QString("已选择 %1 张装备图").arg(files.size()));
  } else {
    const QString file = dialogs_.choose_file(this, kPickers[i].title, kPictureFilters);
    if (file.isEmpty()) return;
    // Screenshots and equipment were handled above, so what is left after wallpaper and banner is
    // the logo.
    std::string& slot = picker == Picker::Wallpaper ? chosen_.wallpaper
                        : picker == Picker::Banner  ? chosen_.banner
                                                    : chosen_.logo;
    slot = file.toStdString();
    // The label shows the bare file name to stay short; the full path is kept in the slot.
    status->setText(QFileInfo(file).fileName());
  }
  // Reached only after a real choice, so the success colour tells filled rows from those still
  // showing their hint.
  status->setStyleSheet(QString("color: %1;").arg(chosen_colour));
}

// Reads the form once, before the save dialog, and uses that copy both for the suggested file name
// and for the page.
void WebGeneratorWin::generate() {
  const SiteForm f = form();
  const QString path = dialogs_.choose_save(this, "保存网页", {"HTML文件 (*.html)", "所有文件 (*)"},
                                            q(default_page_name(f.fields.at("game_name"))), "html");
  // An empty path means the dialog was cancelled; nothing is generated.
  if (path.isEmpty()) return;
  const SiteOutcome out = generate_site(f, path.toStdString());
  // On failure the window stays open with everything entered, so the user can correct the form and
  // try again.
  if (!out.ok) {
    dialogs_.error(this, "生成失败", q(out.message));
    return;
  }
  // One question with yes and no: the message already asks about the preview.
  // The window stays open with its form, for another try or another page.
  if (dialogs_.ask(this, "生成成功", q(out.message)) && !dialogs_.open_file(path)) {
    // Shown only when the user said yes and opening failed; after a no, the && skips open_file()
    // altogether.
    dialogs_.warn(this, "提示", "无法用默认程序打开网页，请手动打开：\n" + path);
  }
}

}  // namespace lzk
