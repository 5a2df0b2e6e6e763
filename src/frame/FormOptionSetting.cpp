/*
 * Moves the general settings between a TConfig and the widgets of the options dialog, with
 * TOptionValues as the carrier both ways. The constructor builds the pages and ends in FormCreate,
 * which fills the controls from LoadOptions. OK reads the controls back through Values, runs the
 * check, then stores what differs and saves. The functions in OptionSetting touch no widget; they
 * name pages and edits by object name, so those strings must agree with the names given in the
 * constructor. Tree and pages are likewise tied together by equal captions.
 */
#include "frame/FormOptionSetting.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>

#include "frame/ClassConfig.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitGeneral.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/GridKeys.h"
#include "platform/Shell.h"

using twrt::qstr;

namespace {

// No page carries this caption, so selecting the root node leads to the start page, tabDefMsg.
constexpr const char* kRootNode = "環境オプション";
constexpr const char* kPageCaption = "caption";  // property holding a page's caption

// QString::toStdString gives UTF-8, so Japanese characters in a file name survive the trip through
// std::string.
std::string text(const QLineEdit* e) { return e->text().toStdString(); }

// A keeping period: empty (0) or an integer from 0.
std::optional<int32_t> keepingPeriod(const std::string& s) {
  // Empty text is an accepted 0, while nullopt is kept for refused text. Callers must test the
  // optional itself, not its number.
  if (s.empty()) return 0;
  auto n = ToInt32(s);
  if (!n || *n < 0) return std::nullopt;
  return n;
}

// A commit count from 1 to 65535: "0" and "65536" both give nullopt. Empty text gets no default
// here, unlike in keepingPeriod.
std::optional<uint16_t> commitCount(const std::string& s) {
  auto n = ToInt32(s);
  if (!n || *n < 1 || *n > UINT16_MAX) return std::nullopt;
  // The range test above guarantees that the narrowing loses nothing.
  return static_cast<uint16_t>(*n);
}

// Assigns only on a difference and then raises `changed`. The flag is never lowered here, so one
// variable can collect the result of a whole run of calls.
template <class T, class V>
void copyIfChanged(T& field, const V& value, bool& changed) {
  // The value is converted to the field's type before comparing, so both sides of the comparison
  // have the type that would be stored.
  if (field == static_cast<T>(value)) return;
  field = static_cast<T>(value);
  changed = true;
}

// A choice by item index; no checked item leaves the setting.
void copyChoice(uint8_t& field, int index, bool& changed) {
  // The lower bound matters: a button group without a checked item reports -1, which would become
  // 255 in a uint8_t.
  if (index >= 0 && index <= UINT8_MAX) copyIfChanged(field, index, changed);
}

}  // namespace

namespace OptionSetting {

// Numbers become the same texts that the checks later parse. The decimal settings are integers
// scaled by 10000, so 5000 is shown as "0.5".
TOptionValues LoadOptions(const TConfig& c) {
  TOptionValues v;
  v.LogOutput = c.LogOutput;
  v.AutoDelete = c.AutoDelete;
  v.LogHozonKikan = std::to_string(c.LogHozonKikan);
  v.SokuhoDataHozonKikan = std::to_string(c.SokuhoDataHozonKikan);
  v.MainToolBarVisible = c.MainToolBarVisible;
  v.CommitKensuJV = std::to_string(c.CommitKensuJV);
  v.SimulationEndSound = c.SimulationEndSound;
  v.SimulationEndSoundFileName = c.SimulationEndSoundFileName;
  v.HaibunTekichuRitsuKubun = c.HaibunTekichuRitsuKubun;
  v.RaceTekichuRitsu100 = c.RaceTekichuRitsu100;
  v.DenmaFukushoTekiyo = c.DenmaFukushoTekiyo;
  v.DenmaWideTekiyo = c.DenmaWideTekiyo;
  v.SetMaxOddsSanrentan = c.SetMaxOddsSanrentan;
  // The five vote totals travel towards the dialog only; StoreOptions does not read them back.
  v.TotalHyosuTansyo = std::to_string(c.TotalHyosuTansyo);
  v.TotalHyosuUmaren = std::to_string(c.TotalHyosuUmaren);
  v.TotalHyosuUmatan = std::to_string(c.TotalHyosuUmatan);
  v.TotalHyosuSanrenpuku = std::to_string(c.TotalHyosuSanrenpuku);
  v.TotalHyosuSanrentan = std::to_string(c.TotalHyosuSanrentan);
  v.TanshoRitsuChoseiOption = c.TanshoRitsuChoseiOption;
  v.TanshoRitsuGensanKeisu = twrt::fmt::fixed4(c.TanshoRitsuGensanKeisu);
  v.TanshoRitsuGosaHosei = twrt::fmt::fixed4(c.TanshoRitsuGosaHosei);
  v.MinTanshoRitsu = twrt::fmt::fixed4(c.MinTanshoRitsu);
  return v;
}

// Stops at the first refused value, in the order of the tests below, so a user with two wrong
// fields is told about one at a time. It needs no dialog and changes nothing.
TOptionCheck CheckInput(const TOptionValues& v) {
  // `page` and `focus` are object names. The dialog looks its widgets up by them, so renaming a
  // widget means changing the string here as well.
  auto refuse = [](const char* warning, const char* page, const char* focus) {
    return TOptionCheck{false, warning, page, focus};
  };
  // A mistyped keeping period must not become 0: every file older than today would go at shutdown.
  if (!keepingPeriod(v.LogHozonKikan))
    return refuse("0以上の整数を入力する必要があります", "tabSystem", "edtLogHozonKikan");
  if (!keepingPeriod(v.SokuhoDataHozonKikan))
    return refuse("0以上の整数を入力する必要があります", "tabSystem", "edtSokuhoDataHozonKikan");
  if (!commitCount(v.CommitKensuJV))
    return refuse("1以上の整数を入力する必要があります", "tabSystem", "edtCommitKensuJV");
  // Pairs each decimal text with the name of its edit. The texts are held by pointer to avoid
  // copies, and all three edits sit on the same page.
  for (auto [value, edit] : {std::pair{&v.TanshoRitsuGensanKeisu, "edtTanshoRitsuGensanKeisu"},
                             std::pair{&v.TanshoRitsuGosaHosei, "edtTanshoRitsuGosaHosei"},
                             std::pair{&v.MinTanshoRitsu, "edtMinTanshoRitsu"}})
    if (!twrt::parse::fixed4(*value)) return refuse("数値を入力する必要があります", "tabTanshoRitsuChosei", edit);
  // A default TOptionCheck has Ok set and its texts empty, which is the accepted result.
  return {};
}

// Runs the whole check before the first assignment, so refused values cannot leave the
// configuration half updated. The same check is what guarantees that the optionals dereferenced
// below hold a value.
bool StoreOptions(const TOptionValues& v, TConfig& c) {
  const TOptionCheck check = CheckInput(v);
  if (!check.Ok) throw std::invalid_argument(check.Warning + " : " + check.Focus);
  bool changed = false;
  copyIfChanged(c.LogOutput, v.LogOutput, changed);
  copyIfChanged(c.AutoDelete, v.AutoDelete, changed);
  copyIfChanged(c.LogHozonKikan, *keepingPeriod(v.LogHozonKikan), changed);
  copyIfChanged(c.SokuhoDataHozonKikan, *keepingPeriod(v.SokuhoDataHozonKikan), changed);
  copyIfChanged(c.MainToolBarVisible, v.MainToolBarVisible, changed);
  copyIfChanged(c.CommitKensuJV, *commitCount(v.CommitKensuJV), changed);
  copyIfChanged(c.SimulationEndSound, v.SimulationEndSound, changed);
  copyIfChanged(c.SimulationEndSoundFileName, v.SimulationEndSoundFileName, changed);
  // The choices go through copyChoice because their index can be -1.
  copyChoice(c.HaibunTekichuRitsuKubun, v.HaibunTekichuRitsuKubun, changed);
  copyIfChanged(c.RaceTekichuRitsu100, v.RaceTekichuRitsu100, changed);
  copyChoice(c.DenmaFukushoTekiyo, v.DenmaFukushoTekiyo, changed);
  copyChoice(c.DenmaWideTekiyo, v.DenmaWideTekiyo, changed);
  copyIfChanged(c.SetMaxOddsSanrentan, v.SetMaxOddsSanrentan, changed);
  // Only the ids of the three adjustment buttons are taken. A stored value outside 0 to 2 leaves
  // all buttons unchecked, comes back as -1 and therefore stays as it was.
  if (v.TanshoRitsuChoseiOption >= 0 && v.TanshoRitsuChoseiOption <= 2)
    copyIfChanged(c.TanshoRitsuChoseiOption, v.TanshoRitsuChoseiOption, changed);
  // From the digits to x 10000, so the text shown for a setting is never a change.
  copyIfChanged(c.TanshoRitsuGensanKeisu, *twrt::parse::fixed4(v.TanshoRitsuGensanKeisu), changed);
  copyIfChanged(c.TanshoRitsuGosaHosei, *twrt::parse::fixed4(v.TanshoRitsuGosaHosei), changed);
  copyIfChanged(c.MinTanshoRitsu, *twrt::parse::fixed4(v.MinTanshoRitsu), changed);
  return changed;
}

// The three filters differ only in the key set they hand to NumKeyAllowed; each judges a single
// character, not the text it would produce.
bool PermitIntOnly(char32_t ch) { return NumKeyAllowed(TNumKeys::Digits, ch); }
bool PermitFloatOnly(char32_t ch) { return NumKeyAllowed(TNumKeys::Decimal, ch); }
bool PermitFloatOnlyAndMinus(char32_t ch) { return NumKeyAllowed(TNumKeys::SignedDecimal, ch); }

}  // namespace OptionSetting

namespace {

// The builders below place widgets at fixed pixel positions relative to their parent, which also
// owns and deletes them. The object name serves lookups with findChild.
QGroupBox* group(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h) {
  auto* g = new QGroupBox(qstr(caption), parent);
  g->setObjectName(name);
  g->setGeometry(x, y, w, h);
  return g;
}

// Labels get no object name, as nothing looks them up. The height of 22 matches the edits and
// check boxes, so items given the same y line up in a row.
QLabel* label(QWidget* parent, const char* caption, int x, int y, int w) {
  auto* l = new QLabel(qstr(caption), parent);
  l->setGeometry(x, y, w, 22);
  return l;
}

// Unlike a label, a check box is named.
QCheckBox* check(QWidget* parent, const char* name, const char* caption, int x, int y, int w) {
  auto* c = new QCheckBox(qstr(caption), parent);
  c->setObjectName(name);
  c->setGeometry(x, y, w, 22);
  return c;
}

// The numeric edits take any text: OK checks them.
TRightEdit* numEdit(QWidget* parent, const char* name, int x, int y, int w) {
  // For the edits that CheckInput can refuse, this name must equal the focus name given there, or
  // the focus lookup finds nothing.
  auto* e = new TRightEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x, y, w, 22);
  return e;
}

// A radio group: a box with its items one below the other, each named after the group and its index.
QButtonGroup* radioGroup(QWidget* parent, const char* name, const char* caption, int x, int y, int w,
                         std::initializer_list<const char*> items) {
  // The box grows with its items: three give 30 + 26 * 3 = 108 pixels. Their tops are at 22, 48
  // and 74, so the last one ends at 96, inside the frame.
  QGroupBox* box = group(parent, name, caption, x, y, w, 30 + 26 * static_cast<int>(items.size()));
  // A QButtonGroup is not a widget: it draws nothing and only manages exclusivity and ids. It is a
  // child of the box, so it is deleted along with it.
  auto* buttons = new QButtonGroup(box);
  // Box and button group share one object name, so a lookup by name must also ask for the right
  // type.
  buttons->setObjectName(name);
  int i = 0;
  for (const char* item : items) {
    auto* r = new QRadioButton(qstr(item), box);
    // For example, the first item of radHaibunTekichuRitsu is named radHaibunTekichuRitsu0.
    r->setObjectName(QString("%1%2").arg(name).arg(i));
    r->setGeometry(12, 22 + 26 * i, w - 24, 22);
    // The button's id is its item index, so checkedId() directly yields the number to store. `i`
    // is advanced last because the name and the position above use it too.
    buttons->addButton(r, i++);
  }
  return buttons;
}

// Checks the button whose id is `index`. In an exclusive group this also unchecks the previous
// one.
void setIndex(QButtonGroup* g, int index) {
  if (QAbstractButton* b = g->button(index)) {
    b->setChecked(true);
  } else {
    // No item for the stored value: none checked.
    g->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off
    // during this loop and is turned on again after it. Afterwards checkedId() returns -1.
    for (QAbstractButton* other : g->buttons()) other->setChecked(false);
    g->setExclusive(true);
  }
}

}  // namespace

// Builds tree, pages and buttons in code. Qt's parent ownership deletes them with the dialog, so
// the raw member pointers need no delete.
TfrmOptionSetting::TfrmOptionSetting(TConfig& config, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), config_(config), mainWindow_(mainWindow) {
  setObjectName("frmOptionSetting");
  setWindowTitle("オプション");
  setFixedSize(620, 440);

  trvCategoly = new QTreeWidget(this);
  trvCategoly->setObjectName("trvCategoly");
  trvCategoly->setGeometry(8, 8, 170, 380);
  trvCategoly->setHeaderHidden(true);
  trvCategoly->setEditTriggers(QAbstractItemView::NoEditTriggers);
  twrt::TabLeavesGrid(*trvCategoly);
  auto* root = new QTreeWidgetItem(trvCategoly, QStringList{qstr(kRootNode)});
  // These captions must match those passed to AddPage below exactly, since trvCategolyClick
  // compares the strings. A node without a matching page shows the start page.
  for (const char* node : {"システム", "オッズ設定", "馬券シミュレーション", "単勝率調整"})
    new QTreeWidgetItem(root, QStringList{qstr(node)});
  trvCategoly->expandAll();
  // Both signals are needed: currentItemChanged covers the keyboard, itemClicked covers a click on
  // the node that is already current, for instance after CheckInput has switched to another page.
  // Running the handler twice for one click does no harm. The handler reads the page pointers, so
  // no item may become current before the pages below exist.
  connect(trvCategoly, &QTreeWidget::itemClicked, this, [this] { trvCategolyClick(); });
  connect(trvCategoly, &QTreeWidget::currentItemChanged, this, [this] { trvCategolyClick(); });

  pagOption = new QStackedWidget(this);
  pagOption->setObjectName("pagOption");
  pagOption->setGeometry(186, 8, 426, 380);

  // The start page has an empty caption and is not among the pages the tree handler compares; it
  // is that handler's fallback.
  tabDefMsg = AddPage("tabDefMsg", "");
  {
    auto* title = label(tabDefMsg, "Turfwright（TWRT）オプション", 16, 24, 390);
    QFont f = title->font();
    f.setBold(true);
    // The size is relative to the label's own font, so the title follows the system font.
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    // label() makes every label 22 high, too low for the enlarged font.
    title->setFixedHeight(32);
    label(tabDefMsg, "左側のオプションを選択して下さい。", 16, 68, 390);
  }

  // CheckInput refers to this page by its object name.
  tabSystem = AddPage("tabSystem", "システム");
  {
    // `g` is reused for each group in turn. The groups are stacked with gaps of 6 pixels: this one
    // ends at 52 and the next starts at 58. Making one taller means moving all those below it.
    QGroupBox* g = group(tabSystem, "grpKihonSettei", "基本設定", 0, 0, 426, 52);
    chkLogOutput = check(g, "chkLogOutput", "ログを出力する", 12, 22, 400);
    g = group(tabSystem, "grpAutoDelete", "自動削除", 0, 58, 426, 104);
    chkAutoDelete = check(g, "chkAutoDelete", "アプリケーション終了時にログ・速報データの自動削除を行う", 12, 22, 408);
    label(g, "ログ保存期間：", 12, 48, 150);
    edtLogHozonKikan = numEdit(g, "edtLogHozonKikan", 166, 48, 60);
    label(g, "日間", 232, 48, 40);
    label(g, "速報データ保存期間：", 12, 74, 150);
    edtSokuhoDataHozonKikan = numEdit(g, "edtSokuhoDataHozonKikan", 166, 74, 60);
    label(g, "日間", 232, 74, 40);
    g = group(tabSystem, "grpInterface", "インターフェース", 0, 168, 426, 52);
    chkMainToolBarVisible = check(g, "chkMainToolBarVisible", "メイン画面のツールバーを表示する", 12, 22, 400);
    g = group(tabSystem, "grpDataKoshin", "データ更新オプション", 0, 226, 426, 56);
    label(g, "コミット（更新確定）単位：", 12, 24, 170);
    edtCommitKensuJV = numEdit(g, "edtCommitKensuJV", 186, 24, 70);
    label(g, "件", 262, 24, 20);
    label(g, "中央・地方競馬データ", 286, 24, 134);
  }

  tabOddsSet = AddPage("tabOddsSet", "オッズ設定");
  {
    // The order of the items is the meaning of the stored number: the index 0, 1 or 2 goes into
    // the configuration. Reordering or inserting items would change what existing settings select.
    rgrFukushoTekiyo =
        radioGroup(tabOddsSet, "rgrFukushoTekiyo", "複勝オッズの適用値", 0, 0, 208, {"最小値", "中間値", "最大値"});
    // Two boxes of 208 with a gap of 10 fill the page width of 426.
    rgrWideTekiyo =
        radioGroup(tabOddsSet, "rgrWideTekiyo", "ワイド オッズの適用値", 218, 0, 208, {"最小値", "中間値", "最大値"});
    // Starts at 114 because the radio groups above, with three items each, are 108 high.
    QGroupBox* g = group(tabOddsSet, "grpMutohyo", "オッズの無投票設定", 0, 114, 426, 52);
    chkSetMaxOddsSanrentan =
        check(g, "chkSetMaxOddsSanrentan", "３連単オッズが無投票のときは最大値を設定", 12, 22, 400);
    grpTotalHyosu =
        group(tabOddsSet, "grpTotalHyosu", "票数合計設定（票数がない予測オッズのみ使用）", 0, 172, 426, 160);
    // Hiding the group hides its labels and edits with it. FormCreate still fills the edits and
    // Values still reads them.
    grpTotalHyosu->setVisible(false);
    int y = 22;
    // Adds one labelled row per call. `y` is captured by reference and moves down 26 each time, so
    // the five rows start at 22, 48, 74, 100 and 126 and appear in the order of the calls.
    auto total = [&](const char* caption, const char* name) {
      label(grpTotalHyosu, caption, 12, y, 150);
      TRightEdit* e = numEdit(grpTotalHyosu, name, 166, y, 100);
      e->setMaxLength(11);
      y += 26;
      return e;
    };
    edtTotalHyosuTansyo = total("単勝票数合計    ＝", "edtTotalHyosuTansyo");
    edtTotalHyosuUmaren = total("馬連票数合計    ＝", "edtTotalHyosuUmaren");
    edtTotalHyosuUmatan = total("馬単票数合計    ＝", "edtTotalHyosuUmatan");
    edtTotalHyosuSanrenpuku = total("三連複票数合計 ＝", "edtTotalHyosuSanrenpuku");
    edtTotalHyosuSanrentan = total("三連単票数合計 ＝", "edtTotalHyosuSanrentan");
  }

  tabSimulation = AddPage("tabSimulation", "馬券シミュレーション");
  {
    QGroupBox* g = group(tabSimulation, "grpSimulation", "馬券シミュレーション オプション", 0, 0, 426, 112);
    chkSimulationEndSound = check(g, "chkSimulationEndSound", "シミュレーション終了時に音を鳴らす", 12, 22, 400);
    label(g, "WAVファイル：", 12, 50, 90);
    edtSimulationEndSoundFileName = new QLineEdit(g);
    edtSimulationEndSoundFileName->setObjectName("edtSimulationEndSoundFileName");
    edtSimulationEndSoundFileName->setGeometry(104, 50, 310, 22);
    btnSimulationEndSound = new QPushButton(qstr("変更..."), g);
    btnSimulationEndSound->setObjectName("btnSimulationEndSound");
    btnSimulationEndSound->setGeometry(236, 78, 84, 26);
    // In a QDialog, an auto-default button takes over the Enter key while it has the focus.
    // Turning this off keeps Enter on OK.
    btnSimulationEndSound->setAutoDefault(false);
    btnSimulationEndSoundSaisei = new QPushButton(g);
    btnSimulationEndSoundSaisei->setObjectName("btnSimulationEndSoundSaisei");
    btnSimulationEndSoundSaisei->setGeometry(330, 78, 84, 26);
    btnSimulationEndSoundSaisei->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    btnSimulationEndSoundSaisei->setAutoDefault(false);
    connect(btnSimulationEndSound, &QPushButton::clicked, this, &TfrmOptionSetting::btnSimulationEndSoundClick);
    connect(btnSimulationEndSoundSaisei, &QPushButton::clicked, this,
            &TfrmOptionSetting::btnSimulationEndSoundSaiseiClick);
    // Here too the item index is the stored number, so the order of the three texts must stay.
    radHaibunTekichuRitsu = radioGroup(tabSimulation, "radHaibunTekichuRitsu", "的中率買いオプション", 0, 118, 426,
                                       {"100円未満を切り上げ", "100円未満を切り捨て", "100円未満を四捨五入"});
    g = group(tabSimulation, "grpRaceTekichuRitsu", "レース的中率オプション", 0, 232, 426, 52);
    chkRaceTekichuRitsu100 =
        check(g, "chkRaceTekichuRitsu100", "１レースあたり、複数的中していてもレース的中数は１とする", 12, 22, 408);
  }

  tabTanshoRitsuChosei = AddPage("tabTanshoRitsuChosei", "単勝率調整");
  {
    grpTanshoRitsuChosei = group(tabTanshoRitsuChosei, "grpTanshoRitsuChosei", "単勝率調整オプション", 0, 0, 426, 142);
    // Stays hidden while it is being filled; FormCreate shows it once the values are in.
    grpTanshoRitsuChosei->setVisible(false);
    QGroupBox* g = grpTanshoRitsuChosei;
    // Gives all three radio buttons the same parent and left edge. `g` is a pointer captured by
    // value, so the lambda keeps pointing at this group.
    auto radio = [g](const char* name, const char* caption, int y) {
      auto* r = new QRadioButton(qstr(caption), g);
      r->setObjectName(name);
      r->setGeometry(12, y, 116, 22);
      return r;
    };
    radTanshoRitsuNotChosei = radio("radTanshoRitsuNotChosei", "使用しない", 22);
    radTanshoRitsuHeikinTekichuRitsuGensan = radio("radTanshoRitsuHeikinTekichuRitsuGensan", "平均的中率 ×", 50);
    edtTanshoRitsuGensanKeisu = numEdit(g, "edtTanshoRitsuGensanKeisu", 130, 50, 60);
    label(g, "を誤差として的中率から減算する", 196, 50, 224);
    radTanshoRitsuGosaHosei = radio("radTanshoRitsuGosaHosei", "的中率 ×", 78);
    edtTanshoRitsuGosaHosei = numEdit(g, "edtTanshoRitsuGosaHosei", 130, 78, 60);
    label(g, "を誤差補正した的中率として扱う", 196, 78, 224);
    label(g, "最低単勝率", 12, 108, 116);
    edtMinTanshoRitsu = numEdit(g, "edtMinTanshoRitsu", 130, 108, 60);
    label(g, "％", 196, 108, 20);
    // The buttons are built singly because edits stand between them, so their ids are assigned by
    // hand. The ids 0, 1 and 2 are the stored values and the range StoreOptions accepts.
    radTanshoRitsuChosei = new QButtonGroup(g);
    radTanshoRitsuChosei->setObjectName("radTanshoRitsuChosei");
    radTanshoRitsuChosei->addButton(radTanshoRitsuNotChosei, 0);
    radTanshoRitsuChosei->addButton(radTanshoRitsuHeikinTekichuRitsuGensan, 1);
    radTanshoRitsuChosei->addButton(radTanshoRitsuGosaHosei, 2);
  }

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setGeometry(438, 402, 84, 28);
  btnOK->setDefault(true);
  btnCancel = new QPushButton("キャンセル", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(528, 402, 84, 28);
  btnCancel->setAutoDefault(false);
  connect(btnOK, &QPushButton::clicked, this, &TfrmOptionSetting::btnOKClick);
  // reject() ends in done(), so Cancel passes through FormClose like OK, but without reading the
  // controls.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Must come last: it writes to the controls created above, whose pointers have no value before
  // then.
  FormCreate();
}

TfrmOptionSetting::~TfrmOptionSetting() = default;

// Adds an empty page to the stack, which owns it. The caption is not drawn; it is kept as a
// property so that the tree handler can find the page by it.
QWidget* TfrmOptionSetting::AddPage(const char* name, const char* caption) {
  auto* page = new QWidget(pagOption);
  page->setObjectName(name);
  page->setProperty(kPageCaption, qstr(caption));
  pagOption->addWidget(page);
  return page;
}

// Fills the controls from the configuration. As StoreOptions parses the same texts back, an
// untouched dialog reports no change: a period of 30 is shown as "30" and read as 30 again.
void TfrmOptionSetting::FormCreate() {
  const TOptionValues v = OptionSetting::LoadOptions(config_);
  chkLogOutput->setChecked(v.LogOutput);
  chkAutoDelete->setChecked(v.AutoDelete);
  edtLogHozonKikan->setText(qstr(v.LogHozonKikan));
  edtSokuhoDataHozonKikan->setText(qstr(v.SokuhoDataHozonKikan));
  chkMainToolBarVisible->setChecked(v.MainToolBarVisible);
  edtCommitKensuJV->setText(qstr(v.CommitKensuJV));
  chkSimulationEndSound->setChecked(v.SimulationEndSound);
  edtSimulationEndSoundFileName->setText(qstr(v.SimulationEndSoundFileName));
  // A stored number without a button leaves the group unchecked instead of selecting some default,
  // so OK will not overwrite it.
  setIndex(radHaibunTekichuRitsu, v.HaibunTekichuRitsuKubun);
  chkRaceTekichuRitsu100->setChecked(v.RaceTekichuRitsu100);
  setIndex(rgrFukushoTekiyo, v.DenmaFukushoTekiyo);
  setIndex(rgrWideTekiyo, v.DenmaWideTekiyo);
  chkSetMaxOddsSanrentan->setChecked(v.SetMaxOddsSanrentan);
  edtTotalHyosuTansyo->setText(qstr(v.TotalHyosuTansyo));
  edtTotalHyosuUmaren->setText(qstr(v.TotalHyosuUmaren));
  edtTotalHyosuUmatan->setText(qstr(v.TotalHyosuUmatan));
  edtTotalHyosuSanrenpuku->setText(qstr(v.TotalHyosuSanrenpuku));
  edtTotalHyosuSanrentan->setText(qstr(v.TotalHyosuSanrentan));
  setIndex(radTanshoRitsuChosei, v.TanshoRitsuChoseiOption);
  edtTanshoRitsuGensanKeisu->setText(qstr(v.TanshoRitsuGensanKeisu));
  edtTanshoRitsuGosaHosei->setText(qstr(v.TanshoRitsuGosaHosei));
  edtMinTanshoRitsu->setText(qstr(v.MinTanshoRitsu));
  grpTanshoRitsuChosei->setVisible(true);
  // No category is chosen yet, so the dialog opens on the page that asks for one.
  pagOption->setCurrentWidget(tabDefMsg);
}

void TfrmOptionSetting::FormClose() {
  // Nothing to release: the caller frees the dialog.
}

// accept() and reject() both end here, as does the window's close box, which QDialog turns into
// reject(). That makes it the one place for work at closing.
void TfrmOptionSetting::done(int r) {
  FormClose();
  QDialog::done(r);
}

// Positions the dialog before the base class handles the event.
void TfrmOptionSetting::showEvent(QShowEvent* e) {
  twrt::centreOnMainWindow(this, mainWindow_);
  QDialog::showEvent(e);
}

// Takes a snapshot of the controls without judging it: texts are passed on as typed and a group
// without a checked button gives -1. Checking is left to OptionSetting.
TOptionValues TfrmOptionSetting::Values() const {
  TOptionValues v;
  v.LogOutput = chkLogOutput->isChecked();
  v.AutoDelete = chkAutoDelete->isChecked();
  v.LogHozonKikan = text(edtLogHozonKikan);
  v.SokuhoDataHozonKikan = text(edtSokuhoDataHozonKikan);
  v.MainToolBarVisible = chkMainToolBarVisible->isChecked();
  v.CommitKensuJV = text(edtCommitKensuJV);
  v.SimulationEndSound = chkSimulationEndSound->isChecked();
  v.SimulationEndSoundFileName = text(edtSimulationEndSoundFileName);
  v.HaibunTekichuRitsuKubun = radHaibunTekichuRitsu->checkedId();
  v.RaceTekichuRitsu100 = chkRaceTekichuRitsu100->isChecked();
  v.DenmaFukushoTekiyo = rgrFukushoTekiyo->checkedId();
  v.DenmaWideTekiyo = rgrWideTekiyo->checkedId();
  v.SetMaxOddsSanrentan = chkSetMaxOddsSanrentan->isChecked();
  v.TotalHyosuTansyo = text(edtTotalHyosuTansyo);
  v.TotalHyosuUmaren = text(edtTotalHyosuUmaren);
  v.TotalHyosuUmatan = text(edtTotalHyosuUmatan);
  v.TotalHyosuSanrenpuku = text(edtTotalHyosuSanrenpuku);
  v.TotalHyosuSanrentan = text(edtTotalHyosuSanrentan);
  v.TanshoRitsuChoseiOption = radTanshoRitsuChosei->checkedId();
  v.TanshoRitsuGensanKeisu = text(edtTanshoRitsuGensanKeisu);
  v.TanshoRitsuGosaHosei = text(edtTanshoRitsuGosaHosei);
  v.MinTanshoRitsu = text(edtMinTanshoRitsu);
  return v;
}

// A null page, such as the result of a failed lookup, leaves the current page in place.
void TfrmOptionSetting::ShowPage(QWidget* page) {
  if (page) pagOption->setCurrentWidget(page);
}

// Finds the page by the node's caption, not its position, so the nodes may be reordered freely.
void TfrmOptionSetting::trvCategolyClick() {
  QTreeWidgetItem* node = trvCategoly->currentItem();
  // There may be no current item, and the current item may be deselected. In both cases the page
  // on show stays.
  if (!node || !node->isSelected()) return;
  const QString caption = node->text(0);
  QWidget* page = tabDefMsg;
  // Only the four category pages are compared. Their captions differ, so at most one matches.
  for (QWidget* p : {tabSystem, tabOddsSet, tabSimulation, tabTanshoRitsuChosei})
    if (p->property(kPageCaption).toString() == caption) page = p;
  ShowPage(page);
}

// The page is switched first, because an edit on a hidden page could not be seen with the focus.
// The warning comes after both, when the refused field is already in view. The tree keeps its
// selection.
bool TfrmOptionSetting::CheckInput() {
  // The namespace must be spelled out: inside the class, the plain name means this method.
  const TOptionCheck check = OptionSetting::CheckInput(Values());
  if (check.Ok) return true;
  // findChild searches by object name and returns null when nothing matches, which ShowPage
  // tolerates.
  ShowPage(pagOption->findChild<QWidget*>(QString::fromStdString(check.Page)));
  twrt::FocusInView(findChild<QWidget*>(QString::fromStdString(check.Focus)));
  twrt::dialogs().message(twrt::MsgType::Warning, check.Warning);
  return false;
}

// Throws if the values were not checked beforehand, so CheckInput has to run first.
bool TfrmOptionSetting::StoreOptions() { return OptionSetting::StoreOptions(Values(), config_); }

void TfrmOptionSetting::btnOKClick() {
  // On a refusal the dialog stays open with everything typed still in place, and nothing has been
  // stored.
  if (!CheckInput()) return;
  // A failed save shows its own box; the dialog still closes with OK.
  if (StoreOptions()) config_.SaveToFile();
  accept();
}

// Changes only the text of the edit; the configuration follows when OK is pressed. A cancelled
// file dialog leaves the text alone.
void TfrmOptionSetting::btnSimulationEndSoundClick() {
  const std::string current = text(edtSimulationEndSoundFileName);
  // The file dialog is given the folder of the current file: "C:/snd/end.wav" gives "C:/snd". An
  // empty text or a bare file name gives an empty folder.
  const std::string folder = current.empty() ? std::string() : std::filesystem::path(current).parent_path().string();
  if (auto file = twrt::dialogs().openFileName("開く", folder, "サウンド (*.wav)"))
    edtSimulationEndSoundFileName->setText(qstr(*file));
}

// Plays the file named in the edit, not the stored one, so a choice can be heard before OK. Empty
// text does nothing.
void TfrmOptionSetting::btnSimulationEndSoundSaiseiClick() {
  const std::string file = text(edtSimulationEndSoundFileName);
  if (!file.empty()) twrt::shell().playSound(file);
}
