/*
 * Builds the modal settings window for fake players and turns what is typed there into a
 * FakeConfig for saving, script generation or deployment. The constructor builds four tab pages;
 * the first one fills fields_, the checkbox vectors and log_, which the action methods rely on
 * later. config() and set_config() move settings between the widgets and FakeConfig, using its
 * JSON form and shared key names for the text fields. The action methods write their progress to
 * the log pane and report the outcome through dialogs_. The other pages do not feed config().
 */
#include "desktop/fakeplayers/fake_player_win.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/platform.h"
#include "shell/theme.h"
#include "ui/dialogs.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "base/app_dir.h"
#include "base/json_store.h"
#include "base/text_io.h"
#include "fakeplayers/fake_deploy.h"
#include "fakeplayers/fake_script.h"
#include "ui/qstr.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {


// The color rule names QGroupBox, so it colors the title without restyling the labels and inputs
// placed inside the box.
QGroupBox* group(QWidget* parent, const QString& title) {
  auto* g = new QGroupBox(title, parent);
  g->setFont(ui_font(9, true));
  g->setStyleSheet(QString("QGroupBox { color: %1; }").arg(q(C_TEXT)));
  return g;
}

// A positive chars fixes the width at that many "0" glyphs plus 14 pixels: with a 7-pixel digit, 8
// gives 8 * 7 + 14 = 70. Zero leaves the width to the layout.
QLineEdit* entry(QWidget* parent, const QString& text, int chars) {
  auto* e = new QLineEdit(text, parent);
  e->setFont(ui_font(9));
  if (chars > 0) e->setFixedWidth(e->fontMetrics().horizontalAdvance("0") * chars + 14);
  return e;
}

// Where "💾 保存配置" keeps the settings between runs.
fs::path config_path() { return platform::path_from_utf8(base_dir()) / "fake_players.json"; }

}  // namespace

// dialogs is kept as a reference, so the object behind it must outlive the window. The two strings
// are moved into members before the body runs, which lets build_help() read support_ during
// construction.
FakePlayerWin::FakePlayerWin(QWidget* parent, Dialogs& dialogs, std::string password, std::string support)
    : QDialog(parent), dialogs_(dialogs), password_(std::move(password)), support_(std::move(support)) {
  setWindowTitle("假人系统 - 专业传奇假人配置工具");
  setModal(true);
  // Closing the window also deletes it, so it must be created with new, and a pointer to it is
  // dangling once the deletion has run.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(1000, 720);
  setStyleSheet(QString("QDialog { background-color: %1; } QLabel, QCheckBox, QRadioButton { color: %2; }")
                    .arg(q(C_BG), q(C_TEXT)));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 8);
  auto* header = new QWidget(this);
  header->setFixedHeight(50);
  paint_panel(header, q(C_PANEL));
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(14, 0, 14, 0);
  hl->addWidget(make_label("🤖 假人系统", header, 16, true, q(C_ACCENT)));
  hl->addWidget(make_label("专业传奇假人配置工具 · 全引擎支持 · 一键生成假人脚本", header, 9, false, q(C_TEXT2)));
  hl->addStretch();
  HoverButtonOptions o;
  o.bg = q(C_PANEL2);
  o.hover_bg = q(C_BORDER);
  o.fg = q(C_TEXT);
  auto* close = new HoverButton("关闭", header, o);
  // This button is not added to buttons_, so button("关闭") does not find it.
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  hl->addWidget(close);
  root->addWidget(header);
  tabs_ = new QTabWidget(this);
  tabs_->setFont(ui_font(9));
  // This page creates log_, the text fields and the checkboxes; log(), config() and the actions
  // dereference them without a null check.
  tabs_->addTab(build_basic(), "  基本配置  ");
  tabs_->addTab(build_hunting(), "  下图打怪  ");
  tabs_->addTab(build_extensions(), "  扩展功能  ");
  tabs_->addTab(build_help(), "  设置说明  ");
  root->addWidget(tabs_, 1);
}

QWidget* FakePlayerWin::build_basic() {
  auto* page = new QWidget(this);
  auto* pl = new QHBoxLayout(page);
  auto* left = new QFrame(page);
  left->setObjectName("card");
  left->setStyleSheet(QString("QFrame#card { background-color: %1; border: 1px solid %2; }").arg(q(C_CARD), q(C_BORDER)));
  left->setFixedWidth(450);
  auto* ll = new QVBoxLayout(left);
  // Start values come from a default-constructed FakeConfig, so the form follows the defaults when
  // those change.
  const FakeConfig d;

  auto* login = group(left, "假人登录");
  auto* lgl = new QHBoxLayout(login);
  login_on_ = new QRadioButton("开启", login);
  login_off_ = new QRadioButton("关闭", login);
  login_on_->setChecked(true);
  auto* lg = new QButtonGroup(login);
  lg->addButton(login_on_);
  lg->addButton(login_off_);
  lgl->addWidget(login_on_);
  lgl->addWidget(login_off_);
  lgl->addStretch();
  ll->addWidget(login);

  // Builds one box with a map and a coordinate range. The member pointers choose the FakeConfig
  // strings that give the start values, and the prefix forms the field keys: "birth" gives
  // birth_map, birth_x1 and so on. The keys must equal the JSON keys of FakeConfig, because
  // config() writes the fields back under them.
  auto place = [&](const char* title, const char* prefix, const FakeConfig& c, std::string FakeConfig::*map,
                   std::string FakeConfig::*x1, std::string FakeConfig::*x2, std::string FakeConfig::*y1,
                   std::string FakeConfig::*y2) {
    auto* g = group(left, title);
    auto* gl = new QGridLayout(g);
    const std::string p = prefix;
    fields_[p + "_map"] = entry(g, q(c.*map), 12);
    fields_[p + "_x1"] = entry(g, q(c.*x1), 8);
    fields_[p + "_x2"] = entry(g, q(c.*x2), 8);
    fields_[p + "_y1"] = entry(g, q(c.*y1), 8);
    fields_[p + "_y2"] = entry(g, q(c.*y2), 8);
    gl->addWidget(new QLabel("地图：", g), 0, 0);
    // The map field spans the three columns that the X1, "X2：" and X2 cells take in the row below.
    gl->addWidget(fields_[p + "_map"], 0, 1, 1, 3, Qt::AlignLeft);
    gl->addWidget(new QLabel("坐标X1：", g), 1, 0);
    gl->addWidget(fields_[p + "_x1"], 1, 1);
    gl->addWidget(new QLabel("X2：", g), 1, 2);
    gl->addWidget(fields_[p + "_x2"], 1, 3);
    gl->addWidget(new QLabel("坐标Y1：", g), 2, 0);
    gl->addWidget(fields_[p + "_y1"], 2, 1);
    gl->addWidget(new QLabel("Y2：", g), 2, 2);
    gl->addWidget(fields_[p + "_y2"], 2, 3);
    ll->addWidget(g);
  };
  place("出生点设置", "birth", d, &FakeConfig::birth_map, &FakeConfig::birth_x1, &FakeConfig::birth_x2,
        &FakeConfig::birth_y1, &FakeConfig::birth_y2);
  place("假人活动主城", "town", d, &FakeConfig::town_map, &FakeConfig::town_x1, &FakeConfig::town_x2,
        &FakeConfig::town_y1, &FakeConfig::town_y2);

  auto* params = group(left, "参数设置");
  auto* pg = new QGridLayout(params);
  // Runs parallel to kKeys: entry i here supplies the label and default for the field stored under
  // kKeys[i]. A new parameter needs a line at the same position in both tables and a higher loop
  // limit.
  const std::pair<const char*, std::string FakeConfig::*> kParams[] = {
      {"假人数量", &FakeConfig::count},        {"上线间隔", &FakeConfig::login_interval},
      {"初始等级", &FakeConfig::start_level},  {"初始金币", &FakeConfig::start_gold},
      {"下图几率", &FakeConfig::hunt_chance},  {"跑动间隔", &FakeConfig::run_interval},
      {"下图间隔", &FakeConfig::hunt_interval}, {"清理包裹", &FakeConfig::bag_clear}};
  const char* kKeys[] = {"count", "login_interval", "start_level", "start_gold",
                         "hunt_chance", "run_interval", "hunt_interval", "bag_clear"};
  // Places two label-and-field pairs per row. For i = 5 the row is 5 / 2 = 2, the label goes to
  // column 1 * 2 = 2 and the field to column 3.
  for (int i = 0; i < 8; ++i) {
    auto* label = new QLabel(kParams[i].first, params);
    label->setFixedWidth(label->fontMetrics().horizontalAdvance("0") * 8);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Two columns in the 450-pixel panel: the fields share what the labels leave.
    fields_[kKeys[i]] = entry(params, q(d.*(kParams[i].second)), 0);
    // The width is not fixed here, so this minimum keeps room for ten digits when the columns are
    // squeezed.
    fields_[kKeys[i]]->setMinimumWidth(fields_[kKeys[i]]->fontMetrics().horizontalAdvance("0") * 10);
    pg->addWidget(label, i / 2, (i % 2) * 2);
    pg->addWidget(fields_[kKeys[i]], i / 2, (i % 2) * 2 + 1);
  }
  ll->addWidget(params);

  auto* target = group(left, "版本目录");
  auto* tl = new QHBoxLayout(target);
  fields_["target_dir"] = entry(target, q(d.target_dir), 0);
  tl->addWidget(fields_["target_dir"], 1);
  HoverButtonOptions blue;
  blue.bg = q(C_INFO);
  blue.hover_bg = q(C_INFO_H);
  auto* pick = new HoverButton("选择目录", target, blue);
  connect(pick, &QPushButton::clicked, this, &FakePlayerWin::choose_dir);
  // Listed in buttons_ so that button() can find it by its text.
  buttons_.push_back(pick);
  tl->addWidget(pick);
  ll->addWidget(target);
  ll->addStretch();
  pl->addWidget(left);

  // Has no parent yet; adding it to the page's layout at the end gives it an owner. The widgets
  // placed in it are created as children of page or of a box on it.
  auto* right = new QVBoxLayout();
  // Builds one row of checkboxes from a list of labels. They are appended to out in label order,
  // and that order matters: set_config() and generate() match box i with entry i of the config's
  // flags. labels is a template parameter so that lists of different types or lengths fit.
  auto checks = [&](const char* title, const auto& labels, std::vector<QCheckBox*>& out) {
    auto* g = group(page, title);
    auto* gl = new QHBoxLayout(g);
    for (const char* label : labels) {
      auto* c = new QCheckBox(label, g);
      c->setChecked(true);
      out.push_back(c);
      gl->addWidget(c);
    }
    gl->addStretch();
    right->addWidget(g);
  };
  checks("开放性别", FAKE_SEXES, sexes_);
  checks("开放职业", FAKE_CLASSES, classes_);
  checks("假人功能开关", FAKE_SWITCHES, switches_);
  auto* row = new QHBoxLayout();
  // Takes the handler as a member function pointer, so that each action is one line below. The
  // buttons appear in the order of the calls.
  auto add = [&](const QString& text, const std::string& bg, const std::string& hover, void (FakePlayerWin::*fn)()) {
    HoverButtonOptions bo;
    bo.bg = q(bg);
    bo.hover_bg = q(hover);
    auto* b = new HoverButton(text, page, bo);
    connect(b, &QPushButton::clicked, this, fn);
    buttons_.push_back(b);
    row->addWidget(b);
  };
  add("💾 保存配置", C_INFO, C_INFO_H, &FakePlayerWin::save_config);
  add("📤 加载配置", C_INFO, C_INFO_H, &FakePlayerWin::load_config);
  add("🚀 生成假人脚本", C_ACCENT, C_ACCENT_H, &FakePlayerWin::generate);
  add("📦 一键部署到版本", C_SUCCESS, C_SUCCESS_H, &FakePlayerWin::deploy);
  add("⏹️ 卸载假人", C_DANGER, C_DANGER_H, &FakePlayerWin::undeploy);
  row->addStretch();
  right->addLayout(row);
  auto* logs = group(page, "操作日志");
  auto* lgl2 = new QVBoxLayout(logs);
  log_ = new QPlainTextEdit(logs);
  log_->setReadOnly(true);
  log_->setFont(code_font(9));
  log_->setStyleSheet("QPlainTextEdit { background-color: #1E1E2E; color: #E0E0E0; }");
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keeps about ten log lines visible, plus 12 pixels, even when the window is made small.
  log_->setMinimumHeight(log_->fontMetrics().lineSpacing() * 10 + 12);
  log_->setPlainText("[系统] 假人系统已就绪，配置完成后点击生成假人脚本...");
  lgl2->addWidget(log_);
  right->addWidget(logs, 1);
  // The left card has a fixed width, so this stretch gives the right column all extra width.
  pl->addLayout(right, 1);
  return page;
}

// Builds a page for viewing only. Apart from the two disabled buttons, none of its widgets is kept
// in a member, so config() cannot see what is chosen here and neither saving nor deployment is
// affected.
QWidget* FakePlayerWin::build_hunting() {
  auto* page = new QWidget(this);
  auto* pl = new QHBoxLayout(page);
  auto* gear = group(page, "装备配置");
  auto* gl = new QVBoxLayout(gear);
  auto* tree = new QTreeWidget(gear);
  tree->setHeaderLabels({"装备位置", "状态", "装备名称"});
  tree->setRootIsDecorated(false);
  tree->setColumnWidth(0, 100);
  tree->setColumnWidth(1, 60);
  tree->setColumnWidth(2, 200);
  const std::pair<const char*, const char*> kRows[] = {
      {"武器", "裁决之杖"}, {"男衣", "蜡笔英雄甲"}, {"女衣", ""}, {"斗笠", ""}, {"项链", "蜡笔项链"},
      {"头盔①", ""}, {"头盔②", ""}, {"头盔③", ""}, {"勋章", "蜡笔顶级勋章"}, {"手镯①", "蜡笔手镯"},
      {"手镯②", ""}, {"手镯③", ""}, {"戒指①", "蜡笔戒指"}, {"戒指②", ""}, {"腰带", "蜡笔腰带"},
      {"靴子", "蜡笔靴子"}, {"宝石", "蜡笔宝石"}, {"马牌", ""}, {"护符", ""}, {"军鼓", ""}, {"盾牌", ""}};
  for (const auto& [slot, name] : kRows) {
    // The status mark follows the Part's table: 男衣 is named but not marked.
    const bool marked = *name && std::string(slot) != "男衣";
    // A slot with an empty name, such as 女衣, still gets its row, with both the mark and the name
    // left blank.
    auto* item = new QTreeWidgetItem(tree, {slot, marked ? "√" : "", name});
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
  }
  gl->addWidget(tree);
  pl->addWidget(gear, 1);
  auto* right = new QWidget(page);
  right->setFixedWidth(350);
  auto* rl = new QVBoxLayout(right);
  auto* db = group(right, "数据库");
  auto* dbl = new QHBoxLayout(db);
  auto* combo = new QComboBox(db);
  combo->addItems({"游戏数据库", "BDE数据库"});
  dbl->addWidget(combo);
  rl->addWidget(db);
  auto* items = group(right, "物品列表");
  auto* il = new QVBoxLayout(items);
  auto* list = new QListWidget(items);
  list->addItems({"大火球", "攻杀剑术", "抗拒光环", "地狱火", "疾光电影", "雷电术", "刺杀剑术", "灵魂火符", "幽灵盾",
                  "召唤骷髅", "困魔咒", "魔法盾", "冰咆哮", "火墙", "爆裂火焰", "移动", "烈火剑法", "半月弯刀",
                  "野蛮冲撞", "召唤神兽", "群体治愈术"});
  il->addWidget(list);
  rl->addWidget(items, 1);
  auto* kinds = group(right, "装备多分类选项");
  auto* kl = new QGridLayout(kinds);
  const char* kKinds[] = {"全部", "武器", "男衣", "女衣", "斗笠", "项链", "头盔", "勋章", "手镯",
                          "戒指", "腰带", "靴子", "宝石", "马牌", "护符", "军鼓", "盾牌"};
  // Six labels per row: i = 16, the last one, lands in row 2, column 4. The limit must match the
  // number of entries in kKinds.
  for (int i = 0; i < 17; ++i) kl->addWidget(new QLabel(kKinds[i], kinds), i / 6, i % 6);
  rl->addWidget(kinds);
  auto* row = new QHBoxLayout();
  for (const char* text : {"🔍 查找", "📥 加载"}) {
    auto* b = new HoverButton(text, right);
    // Nothing here feeds the deployment yet: say so instead of pretending.
    b->setEnabled(false);
    b->setToolTip("物品查找与数据库加载尚未提供：本页的设置不影响部署");
    buttons_.push_back(b);
    row->addWidget(b);
  }
  for (const char* text : {"物品", "技能"}) {
    auto* c = new QCheckBox(text, right);
    c->setChecked(true);
    row->addWidget(c);
  }
  rl->addLayout(row);
  pl->addWidget(right);
  return page;
}

// The checkboxes here start unchecked and no member points to them, so their state lasts only as
// long as the window and is not part of config().
QWidget* FakePlayerWin::build_extensions() {
  auto* page = new QWidget(this);
  auto* pl = new QVBoxLayout(page);
  auto* g = group(page, "扩展功能配置");
  auto* gl = new QGridLayout(g);
  const std::pair<const char*, const char*> kExt[] = {
      {"假人聊天功能", "假人自动在世界频道聊天，增加人气"}, {"假人交易功能", "假人之间自动交易，模拟真实玩家"},
      {"假人摆摊功能", "假人在主城自动摆摊，增加经济活力"}, {"假人行会功能", "假人自动创建/加入行会，参加攻沙"},
      {"假人充值功能", "假人自动充值，刺激消费"},           {"假人PK功能", "假人之间自动PK，增加游戏激情"},
      {"假人副本功能", "假人自动组队下副本"},               {"假人活动功能", "假人自动参加各类活动"}};
  int r = 0;
  // r advances once per pair, which keeps each switch and its description in the same grid row.
  for (const auto& [name, desc] : kExt) {
    gl->addWidget(new QCheckBox(name, g), r, 0);
    gl->addWidget(make_label(QString("— ") + desc, g, 9, false, q(C_TEXT2)), r, 1);
    ++r;
  }
  pl->addWidget(g);
  auto* b = new HoverButton("🚀 一键生成扩展功能脚本", page);
  b->setEnabled(false);
  b->setToolTip("扩展功能脚本尚未提供：本页的开关不影响部署（部署的脚本已包含聊天、摆摊、行会、PK 等活动）");
  // Disabled buttons are listed too, so button() returns them and a caller has to look at
  // isEnabled() itself.
  buttons_.push_back(b);
  pl->addWidget(b, 0, Qt::AlignLeft);
  pl->addStretch();
  return page;
}

QWidget* FakePlayerWin::build_help() {
  auto* text = new QPlainTextEdit(this);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text->setFont(ui_font(10));
  const QString rule(50, '=');
  // The text is assembled once, while the window is being built. Its last line shows support_, or
  // a pointer to the F1 help when support_ is empty.
  text->setPlainText(rule + "\n假人系统 设置说明\n" + rule +
                     "\n\n【基本配置】\n"
                     "· 假人登录：开启或关闭假人登录（记录在配置中）。\n"
                     "· 出生点设置：假人创建后出现的地图编号和坐标范围（X1～X2，Y1～Y2 之间随机）。\n"
                     "· 假人活动主城：假人闲逛、摆摊、复活后回到的地图和坐标范围。\n"
                     "· 参数设置：假人数量（1～1000）、上线间隔、初始等级、初始金币、下图几率、跑动间隔、下图间隔、清理包裹。\n"
                     "· 版本目录：服务端所在目录（包含 Mir200 的目录），点「选择目录」选择。\n"
                     "· 开放性别、开放职业、假人功能开关：写入配置文件 假人配置.ini。\n"
                     "· 💾 保存配置 / 📤 加载配置：把本页设置保存到程序目录的 fake_players.json，或从中读回。\n"
                     "· 🚀 生成假人脚本：把 假人系统.txt 和 假人配置.ini 生成到选择的目录，不改动服务端。\n"
                     "· 📦 一键部署到版本：写入脚本、配置和 QFunction-0.txt 启动调用，生成部署说明，原文件先备份。\n"
                     "· ⏹️ 卸载假人：移除启动调用、脚本、配置和部署说明（先备份到 假人系统卸载备份_时间 目录）。\n"
                     "· 假人账号密码取程序目录 deploy.json 中的 fake_password，不会写入日志、配置文件和部署说明。\n"
                     "\n【下图打怪】\n"
                     "· 装备配置、数据库、物品列表和分类选项供查看，目前不影响部署。\n"
                     "\n【扩展功能】\n"
                     "· 八个扩展开关供记录，目前不影响部署；部署的脚本已包含聊天、摆摊、行会、PK、吃药、回收、升级等活动。\n"
                     "\n【操作步骤】\n"
                     "1. 选择版本目录\n2. 设置出生点、主城和参数\n3. 点「📦 一键部署到版本」\n4. 重启服务端（M2Server）\n"
                     "5. 在游戏中输入 @假人系统启动\n"
                     "\n【注意事项】\n"
                     "1. 假人数量不宜过多，建议50-100个，避免服务器卡顿\n"
                     "2. 坐标范围要设置合理，避免假人卡在障碍物里\n"
                     "3. 装备名称要与数据库中的物品名称完全一致\n"
                     "4. 生成脚本前建议先备份原文件\n"
                     "5. 不再需要假人时，点「⏹️ 卸载假人」移除部署的内容\n\n" +
                     rule + "\n技术支持：" + (support_.empty() ? QString("见程序说明（F1）") : q(support_)));
  return text;
}

// Returns null for an unknown key. The callers in this class use the result unchecked because they
// ask for "target_dir", which build_basic() has put in the map.
QLineEdit* FakePlayerWin::field(const std::string& key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second;
}

// The text must match in full, emoji included: "📥 加载" and "📤 加载配置" are different buttons. The
// first match wins, and null means there is none.
HoverButton* FakePlayerWin::button(const QString& text) const {
  for (auto* b : buttons_) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Reads the form by way of JSON, so that typed values pass through the same parser as a loaded
// file. The object starts with the defaults, and a key that has no widget keeps its default value.
FakeConfig FakePlayerWin::config() const {
  FakeConfig c;
  Json j = fake_config_json(c);
  for (const auto& [key, e] : fields_) j[key] = e->text().toStdString();
  // Sexes and classes are written as lists of the checked names, while switches become an object
  // with true or false for each name. With the second of three classes unchecked, the list holds
  // the first and third names.
  Json sexes = Json::array(), classes = Json::array(), switches = Json::object();
  for (auto* b : sexes_) {
    if (b->isChecked()) sexes.push_back(b->text().toStdString());
  }
  for (auto* b : classes_) {
    if (b->isChecked()) classes.push_back(b->text().toStdString());
  }
  for (auto* b : switches_) switches[b->text().toStdString()] = b->isChecked();
  j["sexes"] = sexes;
  j["classes"] = classes;
  j["switches"] = switches;
  std::string unused;
  // The parser needs somewhere to put its reason, but this method has no channel for reporting
  // one, so the text is dropped.
  fake_config_from_json(j, c, unused);
  return c;
}

// The reverse of config(): text fields are filled by JSON key, checkboxes by position. The flag
// lists in c need at least as many entries as there are boxes.
void FakePlayerWin::set_config(const FakeConfig& c) {
  const Json j = fake_config_json(c);
  for (const auto& [key, e] : fields_) {
    // A field whose key is absent from the JSON keeps its current text. Values under these keys
    // must be strings, since get() throws on another type.
    if (j.contains(key)) e->setText(q(j[key].get<std::string>()));
  }
  for (size_t i = 0; i < sexes_.size(); ++i) sexes_[i]->setChecked(c.sexes[i]);
  for (size_t i = 0; i < classes_.size(); ++i) classes_[i]->setChecked(c.classes[i]);
  for (size_t i = 0; i < switches_.size(); ++i) switches_[i]->setChecked(c.switches[i]);
}

void FakePlayerWin::log(const QString& message) {
  // Both values go into one arg() call, so a "%1" inside the message is printed as it stands.
  // Chained calls would treat it as a placeholder.
  log_->appendPlainText(QString("[%1] %2").arg(QDateTime::currentDateTime().toString("HH:mm:ss"), message));
  // Jumps to the newest line even if the operator had scrolled up.
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void FakePlayerWin::choose_dir() {
  QString dir = dialogs_.choose_dir(this, "选择版本目录", field("target_dir")->text());
  // An empty path means that no folder was chosen; the field then keeps its old text and nothing
  // is logged.
  if (dir.isEmpty()) return;
  field("target_dir")->setText(dir);
  log("已选择版本目录：" + dir);
}

void FakePlayerWin::save_config() {
  // Saves what is typed at this moment. require_object is the same check load_config() passes when
  // it reads the file.
  JsonWrite w = write_json(config_path(), fake_config_json(config()), require_object);
  if (!w.ok) {
    log("❌ 保存配置失败：" + q(w.message));
    dialogs_.error(this, "错误", q(w.message));
    return;
  }
  log("✅ 配置已保存：" + q(platform::path_to_utf8(config_path())));
  std::string msg = "配置已保存到：\n" + platform::path_to_utf8(config_path());
  // A non-empty aside names the copy of an old file that could not be read, so the operator can
  // still find it after this save.
  if (!w.aside.empty()) msg += "\n\n原来的配置文件无法读取，已另存为：" + w.aside;
  dialogs_.info(this, "完成", q(msg));
}

void FakePlayerWin::load_config() {
  JsonRead r = read_json(config_path(), require_object);
  // A missing file is the normal state before the first save, so it gets a hint instead of an
  // error and leaves the log alone.
  if (r.state == JsonState::Missing) {
    dialogs_.warn(this, "提示", "还没有保存过配置（" + q(platform::path_to_utf8(config_path())) + "）");
    return;
  }
  FakeConfig c;
  // Starts with the read error. For an unreadable file the || below stops before the parser runs,
  // so this text is what gets shown; otherwise the parser can put its own reason here.
  std::string why = r.reason;
  if (r.state == JsonState::Unreadable || !fake_config_from_json(r.data, c, why)) {
    log("❌ 加载配置失败：" + q(why));
    dialogs_.error(this, "错误", "无法读取配置文件 " + q(platform::path_to_utf8(config_path())) + "：\n" + q(why));
    return;
  }
  // Reached only after the whole file has been parsed into c, so a failed load leaves the form as
  // it was.
  set_config(c);
  log("✅ 已加载配置：" + q(platform::path_to_utf8(config_path())));
}

void FakePlayerWin::generate() {
  // One reading of the form serves both the log lines and the generated files, so the two agree.
  const FakeConfig c = config();
  log("正在生成假人脚本...");
  log("假人数量：" + q(c.count));
  log("出生地图：" + q(c.birth_map));
  log("活动地图：" + q(c.town_map));
  QString open = "开放职业：";
  // Relies on classes_ and FAKE_CLASSES having the same order, as build_basic() set them up.
  for (size_t i = 0; i < classes_.size(); ++i) {
    if (c.classes[i]) open += QString(FAKE_CLASSES[i]) + " ";
  }
  log(open);
  FakeFiles files;
  // The contents are made in memory before a folder is asked for. A rejected setting is thus
  // reported first, and no file is written by then.
  Result r = make_fake_files(c, password_, QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString(),
                             files);
  if (!r.ok) {
    log("❌ " + q(r.message));
    dialogs_.error(this, "错误", q(r.message));
    return;
  }
  QString dir = dialogs_.choose_dir(this, "选择假人脚本的保存目录", QString());
  // Cancelling the folder choice ends quietly, and the prepared contents are discarded.
  if (dir.isEmpty()) return;
  // Writing reports failure by exception. It is caught here so that it ends in a log line and a
  // dialog and does not escape from the click handler into Qt's event loop.
  try {
    write_fake_files(platform::path_from_utf8(dir.toStdString()), files);
  } catch (const std::exception& e) {
    log("❌ 写入失败：" + q(e.what()));
    dialogs_.error(this, "错误", "写入失败：" + q(e.what()));
    return;
  }
  log("✅ 已生成：" + dir + "/假人系统.txt、假人配置.ini");
  dialogs_.info(this, "完成", "假人脚本已生成到：\n" + dir + "\n\n（未改动服务端；部署请用「📦 一键部署到版本」）");
}

// Passes the form, password and support line on, and sends each progress line to the log pane. The
// result has three outcomes: ok with Info severity is a success, ok with another severity is a
// warning that the deployment is incomplete, and not ok is an error.
void FakePlayerWin::deploy() {
  FakeDeployment d = deploy_fake_players(config(), password_, support_, [this](const std::string& l) { log(q(l)); });
  if (d.ok && d.severity == Severity::Info) {
    dialogs_.info(this, "部署成功", q(d.message));
  } else if (d.ok) {
    dialogs_.warn(this, "部署未完成", q(d.message));
  } else {
    // A bad target folder is the operator's input; everything after it failed the deployment.
    dialogs_.error(this, d.script_dir.empty() && d.engine.empty() ? "错误" : "部署失败", q(d.message));
  }
}

void FakePlayerWin::undeploy() {
  // Trimmed once, so the folder shown in the question is exactly the one passed to the removal.
  // Only this field is used; the other settings play no part.
  const QString target = field("target_dir")->text().trimmed();
  // Asked before anything is touched, because the removal changes files in the server folder.
  // Declining leaves without a log entry.
  if (!dialogs_.ask(this, "确认",
                    "将从以下版本目录卸载假人系统：\n" + target +
                        "\n\n移除 QFunction-0.txt 中的启动调用、假人系统.txt、假人配置.ini 和部署说明（先备份）。\n继续？")) {
    return;
  }
  Result r = undeploy_fake_players(target.toStdString(), [this](const std::string& l) { log(q(l)); });
  show_result(dialogs_, this, r);
}

}  // namespace lzk
