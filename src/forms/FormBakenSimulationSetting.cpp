/*
 * Lets the user type which horses may fill each leg of a ticket, tests the entries and copies them
 * into the condition records that exist. SetKakeshikiHoshiki comes first: it keeps the bet type
 * and style and shows that style's tab alone. OK passes the kept pair to StoreSetting, which
 * clears the records' rules, tests the style's groups through CheckTaishoUmaRule and writes them
 * as typed. A failed test warns, remembers its input in failedInput_ and keeps the dialog open.
 * GroupRule and SetGroupRule are the two-way path between controls and rules.
 */
#include "forms/FormBakenSimulationSetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <initializer_list>

#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassSimulationJoken.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/PageKeys.h"
#include "platform/ResultCodes.h"

TfrmBakenSimulationSetting* frmBakenSimulationSetting = nullptr;

namespace {

constexpr const char* kInvalid = "入力値が不正です";
constexpr const char* kHeikinRequired = "「単勝平均的中率」のチェック時は値の入力必須です";
constexpr const char* kNagashiJikuRequired =
    "流しを選択した場合、対象馬設定画面の「単勝期待値」以外のいずれかは入力必須です";
constexpr const char* kBoxRequired =
    "ボックスを選択した場合、対象馬設定画面の「単勝期待値」以外のいずれかは入力必須です";
constexpr const char* kFormationRequired =
    "フォーメーションを選択した場合、対象馬設定画面の「単勝期待値」以外のいずれかは入力必須です";
// Serves the 流し partner group, formation columns 2 and 3, and both groups of CheckNagashiInput;
// the longer texts above belong to the first group that a style's store tests.
constexpr const char* kOtherRequired = "「単勝期待値」以外のいずれかは入力必須です";
constexpr const char* kAutoRequired = "対象馬設定の「単勝期待値」以外のいずれかは入力必須です。";

constexpr int64_t kFix = 10000;
// Stands for an open upper side: 999999 × 10000 = 9999990000, above 99999, the largest number a
// five-character edit can hold. The product does not fit in 32 bits, hence int64_t.
constexpr int64_t kOpenUpper = 999999 * kFix;

// Empty text, spaces and control characters count as blank. The bytes are read as unsigned because
// those of a multi-byte UTF-8 character are above 127; as signed chars they would be negative and
// pass for blanks.
bool Blank(const std::string& s) {
  for (unsigned char c : s)
    if (c > ' ') return false;
  return true;
}

// A bound with four decimals; `def` (already scaled) when blank or no number.
int64_t Fixed4(const std::string& s, int64_t def) { return twrt::parse::fixed4(s).value_or(def); }

bool SelectsThirdLeg(Kakeshiki k) { return k == Kakeshiki::Sanrenpuku || k == Kakeshiki::Sanrentan; }

}  // namespace

// The rate kind does not count, since its combo box starts on a choice. The size of a number does
// not matter: a typed 0 is something given. Ticking the average switch is enough here;
// CheckTaishoUmaRule then asks for a coefficient.
bool TaishoUmaRuleHasValue(const TTaishoUmaRule& r) {
  return !Blank(r.RuleNumOrder1) || !Blank(r.RuleNumOrder2) || !Blank(r.Ritsu1) || !Blank(r.Ritsu2) ||
         r.HeikinTekichuRitsu;
}

// Reports the first failure in the order some-value, ranks, rate or coefficient window, 単勝
// expected value, so the user gets one warning at a time. someValueText is message and switch in
// one: nullptr skips both the some-value test and the expected-value window.
TTaishoUmaCheck CheckTaishoUmaRule(const TTaishoUmaRule& r, const char* someValueText) {
  using F = TTaishoUmaField;
  auto fail = [](const char* text, F focus) { return TTaishoUmaCheck{rc::Invalid, text, focus}; };
  if (someValueText && !TaishoUmaRuleHasValue(r)) return fail(someValueText, F::None);

  // A blank bound opens its side: from 5 with no upper rank reads as 5 to 99 and passes. From 8 to
  // 3 passes both range tests and fails the third, which points at the lower edit. Equal bounds,
  // such as 3 to 3, select one rank and pass.
  const int32_t rankFrom = StrToIntDef(r.RuleNumOrder1, 1);
  const int32_t rankTo = StrToIntDef(r.RuleNumOrder2, 99);
  if (rankFrom < 1 || rankFrom > 24) return fail(kInvalid, F::RuleNumOrder1);
  if (rankTo < 1 || rankTo > 99) return fail(kInvalid, F::RuleNumOrder2);
  if (rankTo < rankFrom) return fail(kInvalid, F::RuleNumOrder1);

  // Just the window in force is tested. With the average switch on, rate texts left in their
  // disabled edits are ignored; with it off, leftover coefficients are.
  if (!r.HeikinTekichuRitsu) {
    // The upper bound is exclusive (未満), so equal bounds would select nothing: 10 and 10 give
    // 100000 <= 100000 and fail. Two blanks give 0 and 9999990000 and pass.
    if (Fixed4(r.Ritsu2, kOpenUpper) <= Fixed4(r.Ritsu1, 0)) return fail(kInvalid, F::Ritsu1);
  } else {
    // One coefficient is enough, as the other side stays open: 1.5 with a blank upper bound is
    // 15000 against 9999990000.
    if (Blank(r.HeikinTekichuRitsuKeisu1) && Blank(r.HeikinTekichuRitsuKeisu2))
      return fail(kHeikinRequired, F::HeikinTekichuRitsuKeisu1);
    if (Fixed4(r.HeikinTekichuRitsuKeisu2, kOpenUpper) <= Fixed4(r.HeikinTekichuRitsuKeisu1, 0))
      return fail(kInvalid, F::HeikinTekichuRitsuKeisu1);
  }

  if (someValueText && Fixed4(r.TanshoKitaichi2, kOpenUpper) <= Fixed4(r.TanshoKitaichi1, 0))
    return fail(kInvalid, F::TanshoKitaichi1);
  return {};
}

// ---------------------------------------------------------------------------------------------

namespace {

// The object names and the caption of one group's controls. They are filled by position, so the
// field order here and the brace lists in FrmNames and the constructor must change together.
struct GroupNames {
  std::string grp, caption, rank1, rank2, cbo, ritsu1, ritsu2, kitaichi1, kitaichi2, chk, keisu1, keisu2;
};

// FrmNames(2) gives grpFrm2, edtFrmRitsu2_1, edtFrmRitsu2_2 and so on: the column number first,
// then 1 for the lower or 2 for the upper bound.
GroupNames FrmNames(int n) {
  const std::string s = std::to_string(n);
  return {"grpFrm" + s,
          "構成馬 (" + s + ")",
          "edtFrmRuleNumOrder" + s + "_1",
          "edtFrmRuleNumOrder" + s + "_2",
          "cboFrmRitsuKubun" + s,
          "edtFrmRitsu" + s + "_1",
          "edtFrmRitsu" + s + "_2",
          "edtFrmTanshoKitaichi" + s + "_1",
          "edtFrmTanshoKitaichi" + s + "_2",
          "chkFrmHeikinTekichuRitsu" + s,
          "edtFrmHeikinTekichuRitsuKeisu" + s + "_1",
          "edtFrmHeikinTekichuRitsuKeisu" + s + "_2"};
}

TRightEdit* NewEdit(QWidget* parent, const std::string& name, TNumKeys keys, int maxLength) {
  auto* e = new TRightEdit(keys, parent);
  e->setObjectName(twrt::qstr(name));
  // The limit holds for loaded text too: QLineEdit cuts what setText gives it at this length, so a
  // rank keeps two characters and a rate five.
  e->setMaxLength(maxLength);
  e->setFixedWidth(keys == TNumKeys::Digits ? 36 : 56);
  return e;
}

QLabel* NewLabel(QWidget* parent, const char* text) { return new QLabel(twrt::qstr(text), parent); }

// One line of a rule group: its head, the lower edit, its label, the upper edit and its label.
void AddLine(QGridLayout* grid, QWidget* head, TRightEdit* lower, const char* lowerLabel, TRightEdit* upper,
             const char* upperLabel) {
  // The grid must already be installed on its box, because parentWidget() supplies the labels'
  // parent.
  QWidget* parent = grid->parentWidget();
  // An empty QGridLayout already counts one row, so the first line lands in row 1 and later ones
  // below it; row 0 stays empty.
  const int row = grid->rowCount();
  grid->addWidget(head, row, 0);
  grid->addWidget(lower, row, 1);
  grid->addWidget(NewLabel(parent, lowerLabel), row, 2);
  grid->addWidget(upper, row, 3);
  grid->addWidget(NewLabel(parent, upperLabel), row, 4);
}

// Builds one rule group's box and controls.
TfrmBakenSimulationSetting::Group BuildGroup(QWidget* parent, const GroupNames& n, bool withKitaichi) {
  // With withKitaichi false the two expected-value pointers stay null, which GroupRule,
  // SetGroupRule and ClearNBFForm test for. The struct is returned by value and holds plain
  // pointers; the widgets themselves belong to their Qt parents.
  TfrmBakenSimulationSetting::Group g;
  g.grp = new QGroupBox(twrt::qstr(n.caption), parent);
  g.grp->setObjectName(twrt::qstr(n.grp));
  auto* grid = new QGridLayout(g.grp);

  g.edtRuleNumOrder1 = NewEdit(g.grp, n.rank1, TNumKeys::Digits, 2);
  g.edtRuleNumOrder2 = NewEdit(g.grp, n.rank2, TNumKeys::Digits, 2);
  AddLine(grid, NewLabel(g.grp, "人気順位 ："), g.edtRuleNumOrder1, "位～", g.edtRuleNumOrder2, "位");

  g.cboRitsuKubun = new QComboBox(g.grp);
  g.cboRitsuKubun->setObjectName(twrt::qstr(n.cbo));
  // The item order is the RitsuKubun code, 0 to 2. GroupRule stores the index itself, so
  // reordering the items would change the meaning of rules already stored.
  for (const char* item : {"単勝率", "連勝率", "複勝率"}) g.cboRitsuKubun->addItem(twrt::qstr(item));
  g.cboRitsuKubun->setCurrentIndex(0);
  g.edtRitsu1 = NewEdit(g.grp, n.ritsu1, TNumKeys::Decimal, 5);
  g.edtRitsu2 = NewEdit(g.grp, n.ritsu2, TNumKeys::Decimal, 5);
  AddLine(grid, g.cboRitsuKubun, g.edtRitsu1, "％以上", g.edtRitsu2, "％未満");

  if (withKitaichi) {
    g.edtTanshoKitaichi1 = NewEdit(g.grp, n.kitaichi1, TNumKeys::Decimal, 5);
    g.edtTanshoKitaichi2 = NewEdit(g.grp, n.kitaichi2, TNumKeys::Decimal, 5);
    AddLine(grid, NewLabel(g.grp, "単勝期待値 ："), g.edtTanshoKitaichi1, "％以上", g.edtTanshoKitaichi2, "％未満");
  }

  g.chkHeikinTekichuRitsu = new QCheckBox(twrt::qstr("単勝平均的中率 × "), g.grp);
  g.chkHeikinTekichuRitsu->setObjectName(twrt::qstr(n.chk));
  g.edtHeikinTekichuRitsuKeisu1 = NewEdit(g.grp, n.keisu1, TNumKeys::Decimal, 5);
  g.edtHeikinTekichuRitsuKeisu2 = NewEdit(g.grp, n.keisu2, TNumKeys::Decimal, 5);
  AddLine(grid, g.chkHeikinTekichuRitsu, g.edtHeikinTekichuRitsuKeisu1, "以上", g.edtHeikinTekichuRitsuKeisu2, "未満");
  // The extra column and row take the spare space, which keeps the edits packed at the top left.
  grid->setColumnStretch(5, 1);
  grid->setRowStretch(grid->rowCount(), 1);
  return g;
}

}  // namespace

// Builds the controls, then the page layouts, then the connections, because each stage uses
// pointers set by the one before: the layouts take the group boxes, the handlers the average
// boxes. Widgets get a Qt parent on creation or through addTab, so the destructor has nothing to
// delete.
TfrmBakenSimulationSetting::TfrmBakenSimulationSetting(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("frmBakenSimulationSetting");
  setWindowTitle(twrt::qstr("対象馬設定"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  pgcHoshiki = new QTabWidget(this);
  pgcHoshiki->setObjectName("pgcHoshiki");
  layout->addWidget(pgcHoshiki);
  twrt::PageKeys(*pgcHoshiki);
  auto newTab = [this](const char* name, const char* caption) {
    auto* tab = new QWidget;
    tab->setObjectName(name);
    pgcHoshiki->addTab(tab, twrt::qstr(caption));
    return tab;
  };
  // The order of the tabs is the style number, 0 to 3; SetKakeshikiHoshiki uses the style directly
  // as the tab index.
  tabTsuJo = newTab("tabTsuJo", "通常");
  tabNagashi = newTab("tabNagashi", "流し （馬連・ワイド・馬単・３連単）");
  tabBox = newTab("tabBox", "ボックス");
  tabFormation = newTab("tabFormation", "フォーメーション");

  using G = TTaishoUmaGroup;
  groupRef(G::TsuJo) =
      BuildGroup(tabTsuJo,
                 {"grpTsuJo", "構成馬", "edtTsuJoRuleNumOrder1", "edtTsuJoRuleNumOrder2", "cboTsuJoRitsuKubun",
                  "edtTsuJoRitsu1", "edtTsuJoRitsu2", "", "", "chkTsuJoHeikinTekichuRitsu",
                  "edtTsuJoHeikinTekichuRitsuKeisu1", "edtTsuJoHeikinTekichuRitsuKeisu2"},
                 false);
  groupRef(G::NagashiJiku) = BuildGroup(
      tabNagashi,
      {"grpJiku", "軸馬", "edtJikuRuleNumOrder1", "edtJikuRuleNumOrder2", "cboJikuRitsuKubun", "edtJikuRitsu1",
       "edtJikuRitsu2", "edtJikuTanshoKitaichi1", "edtJikuTanshoKitaichi2", "chkNagashiJikuHeikinTekichuRitsu",
       "edtNagashiJikuHeikinTekichuRitsuKeisu1", "edtNagashiJikuHeikinTekichuRitsuKeisu2"},
      true);
  groupRef(G::NagashiAite) = BuildGroup(
      tabNagashi,
      {"grpAite", "相手馬", "edtAiteRuleNum1", "edtAiteRuleNum2", "cboAiteRitsuKubun", "edtAiteRitsu1", "edtAiteRitsu2",
       "edtAiteTanshoKitaichi1", "edtAiteTanshoKitaichi2", "chkNagashiAiteHeikinTekichuRitsu",
       "edtNagashiAiteHeikinTekichuRitsuKeisu1", "edtNagashiAiteHeikinTekichuRitsuKeisu2"},
      true);
  groupRef(G::Box) =
      BuildGroup(tabBox,
                 {"grpBox", "構成馬", "edtBoxRuleNumOrder1", "edtBoxRuleNumOrder2", "cboBoxRitsuKubun", "edtBoxRitsu1",
                  "edtBoxRitsu2", "edtBoxTanshoKitaichi1", "edtBoxTanshoKitaichi2", "chkBoxHeikinTekichuRitsu",
                  "edtBoxHeikinTekichuRitsuKeisu1", "edtBoxHeikinTekichuRitsuKeisu2"},
                 true);
  // Frm1 to Frm3 are consecutive enum values starting at 4, so n = 2 gives 4 + 2 - 1 = 5, which is
  // Frm2.
  for (int n = 1; n <= 3; ++n)
    groupRef(static_cast<G>(static_cast<int>(G::Frm1) + n - 1)) = BuildGroup(tabFormation, FrmNames(n), true);

  chkNagashiMulti = new QCheckBox(twrt::qstr("マルチ（馬単・３連単のみ有効）"), tabNagashi);
  chkNagashiMulti->setObjectName("chkNagashiMulti");

  // The groups of a page one under the other, so the dialog stays narrow whatever the style.
  auto pageLayout = [](QWidget* tab, std::initializer_list<QWidget*> widgets) {
    auto* l = new QVBoxLayout(tab);
    for (QWidget* w : widgets) l->addWidget(w);
    l->addStretch(1);
  };
  pageLayout(tabTsuJo, {group(G::TsuJo).grp});
  pageLayout(tabNagashi, {group(G::NagashiJiku).grp, group(G::NagashiAite).grp, chkNagashiMulti});
  pageLayout(tabBox, {group(G::Box).grp});
  pageLayout(tabFormation, {group(G::Frm1).grp, group(G::Frm2).grp, group(G::Frm3).grp});

  lblNote1 = new QLabel(twrt::qstr("的中率調整オプション対象外"), this);
  lblNote1->setObjectName("lblNote1");
  lblNote2 = new QLabel(twrt::qstr("人気は単勝率計算式で選択されたシェア率の大きい順"), this);
  lblNote2->setObjectName("lblNote2");
  for (QLabel* l : {lblNote1, lblNote2}) {
    l->setStyleSheet("color: red;");
    layout->addWidget(l);
  }

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(twrt::qstr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  twrt::ConnectHandler(btnOK, &QPushButton::clicked, this, &TfrmBakenSimulationSetting::btnOKClick);
  // Cancel stores nothing, and the edits go on holding what was typed until something loads or
  // clears them.
  twrt::ConnectHandler(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // toggled, unlike clicked, also fires when code changes the tick, so loading or clearing a rule
  // reaches these handlers too.
  twrt::ConnectHandler(group(G::TsuJo).chkHeikinTekichuRitsu, &QCheckBox::toggled, this,
                       &TfrmBakenSimulationSetting::chkTsuJoHeikinTekichuRitsuClick);
  twrt::ConnectHandler(group(G::NagashiJiku).chkHeikinTekichuRitsu, &QCheckBox::toggled, this,
                       &TfrmBakenSimulationSetting::chkNagashiJikuHeikinTekichuRitsuClick);
  twrt::ConnectHandler(group(G::NagashiAite).chkHeikinTekichuRitsu, &QCheckBox::toggled, this,
                       &TfrmBakenSimulationSetting::chkNagashiAiteHeikinTekichuRitsuClick);
  twrt::ConnectHandler(group(G::Box).chkHeikinTekichuRitsu, &QCheckBox::toggled, this,
                       &TfrmBakenSimulationSetting::chkBoxHeikinTekichuRitsuClick);
  twrt::ConnectHandler(group(G::Frm1).chkHeikinTekichuRitsu, &QCheckBox::toggled, this,
                       &TfrmBakenSimulationSetting::chkFrmHeikinTekichuRitsu1Click);
  twrt::ConnectHandler(group(G::Frm2).chkHeikinTekichuRitsu, &QCheckBox::toggled, this,
                       &TfrmBakenSimulationSetting::chkFrmHeikinTekichuRitsu2Click);
  twrt::ConnectHandler(group(G::Frm3).chkHeikinTekichuRitsu, &QCheckBox::toggled, this,
                       &TfrmBakenSimulationSetting::chkFrmHeikinTekichuRitsu3Click);

  // Gives the dialog a defined state before a caller chooses a style: 通常 alone visible and マルチ
  // disabled.
  SetKakeshikiHoshiki(Kakeshiki::None, 0);
}

TfrmBakenSimulationSetting::~TfrmBakenSimulationSetting() = default;

// ---------------------------------------------------------------------------------------------

void TfrmBakenSimulationSetting::SetKakeshikiHoshiki(Kakeshiki kakeshiki, uint8_t hoshiki) {
  kakeshiki_ = kakeshiki;
  hoshiki_ = hoshiki;
  for (int i = 0; i < pgcHoshiki->count(); ++i) pgcHoshiki->setTabVisible(i, i == hoshiki);
  // Hiding the current tab makes Qt pick another one, so the index is set after the visibility is
  // settled. A style of 4 or more hides all tabs and selects none.
  if (hoshiki < pgcHoshiki->count()) pgcHoshiki->setCurrentIndex(hoshiki);

  if (hoshiki == 3) {
    const bool chakujun = kakeshiki == Kakeshiki::Umatan || kakeshiki == Kakeshiki::Sanrentan;
    const bool third = SelectsThirdLeg(kakeshiki);
    const bool known = chakujun || third || kakeshiki == Kakeshiki::Umaren || kakeshiki == Kakeshiki::Wide;
    // Other bet types leave the titles and the third group as last set. Umatan gives 1着馬 and 2着馬
    // with the third group hidden, Sanrentan 1着馬 to 3着馬, and Sanrenpuku 構成馬 (1) to 構成馬 (3).
    if (known) {
      using G = TTaishoUmaGroup;
      const G frm[] = {G::Frm1, G::Frm2, G::Frm3};
      for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        group(frm[i]).grp->setTitle(twrt::qstr(chakujun ? n + "着馬" : "構成馬 (" + n + ")"));
      }
      group(G::Frm3).grp->setVisible(third);
    }
  }
  // Disabling does not untick the box; its state is still there when Umatan or Sanrentan is chosen
  // again.
  chkNagashiMulti->setEnabled(kakeshiki == Kakeshiki::Umatan || kakeshiki == Kakeshiki::Sanrentan);
}

TTaishoUmaRule TfrmBakenSimulationSetting::GroupRule(TTaishoUmaGroup g) const {
  // Reads the inputs whether enabled or not, so rate texts under a ticked average box are kept in
  // the rule and come back when it is loaded.
  const Group& c = group(g);
  TTaishoUmaRule r;
  r.RuleNumOrder1 = c.edtRuleNumOrder1->text().toStdString();
  r.RuleNumOrder2 = c.edtRuleNumOrder2->text().toStdString();
  // currentIndex() is -1 when nothing is selected; max makes that 0, where the cast alone would
  // give 255.
  r.RitsuKubun = static_cast<uint8_t>(std::max(0, c.cboRitsuKubun->currentIndex()));
  r.Ritsu1 = c.edtRitsu1->text().toStdString();
  r.Ritsu2 = c.edtRitsu2->text().toStdString();
  // The two expected-value edits are created together, so testing the first covers the second.
  if (c.edtTanshoKitaichi1) {
    r.TanshoKitaichi1 = c.edtTanshoKitaichi1->text().toStdString();
    r.TanshoKitaichi2 = c.edtTanshoKitaichi2->text().toStdString();
  }
  r.HeikinTekichuRitsu = c.chkHeikinTekichuRitsu->isChecked();
  r.HeikinTekichuRitsuKeisu1 = c.edtHeikinTekichuRitsuKeisu1->text().toStdString();
  r.HeikinTekichuRitsuKeisu2 = c.edtHeikinTekichuRitsuKeisu2->text().toStdString();
  return r;
}

void TfrmBakenSimulationSetting::SetGroupRule(TTaishoUmaGroup g, const TTaishoUmaRule& r) {
  const Group& c = group(g);
  c.edtRuleNumOrder1->setText(twrt::qstr(r.RuleNumOrder1));
  c.edtRuleNumOrder2->setText(twrt::qstr(r.RuleNumOrder2));
  // A stored kind beyond the three items, such as 3, falls back to index 0.
  c.cboRitsuKubun->setCurrentIndex(r.RitsuKubun < c.cboRitsuKubun->count() ? r.RitsuKubun : 0);
  c.edtRitsu1->setText(twrt::qstr(r.Ritsu1));
  c.edtRitsu2->setText(twrt::qstr(r.Ritsu2));
  if (c.edtTanshoKitaichi1) {
    c.edtTanshoKitaichi1->setText(twrt::qstr(r.TanshoKitaichi1));
    c.edtTanshoKitaichi2->setText(twrt::qstr(r.TanshoKitaichi2));
  }
  c.chkHeikinTekichuRitsu->setChecked(r.HeikinTekichuRitsu);
  c.edtHeikinTekichuRitsuKeisu1->setText(twrt::qstr(r.HeikinTekichuRitsuKeisu1));
  c.edtHeikinTekichuRitsuKeisu2->setText(twrt::qstr(r.HeikinTekichuRitsuKeisu2));
  // setChecked emits toggled on a change alone, so the rate edits are set here also when the tick
  // was already right.
  ApplyAverageBox(g);
}

void TfrmBakenSimulationSetting::ClearNBFForm() {
  for (int i = 0; i < static_cast<int>(groups_.size()); ++i) {
    const Group& c = groups_[i];
    for (TRightEdit* e : {c.edtRuleNumOrder1, c.edtRuleNumOrder2, c.edtRitsu1, c.edtRitsu2, c.edtTanshoKitaichi1,
                          c.edtTanshoKitaichi2, c.edtHeikinTekichuRitsuKeisu1, c.edtHeikinTekichuRitsuKeisu2})
      if (e) e->clear();
    c.cboRitsuKubun->setCurrentIndex(0);
    c.chkHeikinTekichuRitsu->setChecked(false);
    // The index into groups_ is the enum value, which lets the loop cast i back to a group.
    ApplyAverageBox(static_cast<TTaishoUmaGroup>(i));
  }
}

// ---------------------------------------------------------------------------------------------
// Checks and stores

void TfrmBakenSimulationSetting::Warn(const std::string& text) {
  twrt::dialogs().message(twrt::MsgType::Warning, text, twrt::MsgButtons::Ok);
}

// Tests the controls as they stand and writes nothing to the records. The warning comes before the
// focus is moved, since the message box takes the focus while it is open.
int TfrmBakenSimulationSetting::TestGroup(TTaishoUmaGroup g, const char* someValueText) {
  const TTaishoUmaCheck check = CheckTaishoUmaRule(GroupRule(g), someValueText);
  if (check.Result == rc::Ok) return rc::Ok;
  Warn(check.Text);
  const Group& c = group(g);
  QWidget* focus = nullptr;
  switch (check.Focus) {
    case TTaishoUmaField::RuleNumOrder1: focus = c.edtRuleNumOrder1; break;
    case TTaishoUmaField::RuleNumOrder2: focus = c.edtRuleNumOrder2; break;
    case TTaishoUmaField::Ritsu1: focus = c.edtRitsu1; break;
    case TTaishoUmaField::TanshoKitaichi1: focus = c.edtTanshoKitaichi1; break;
    case TTaishoUmaField::HeikinTekichuRitsuKeisu1: focus = c.edtHeikinTekichuRitsuKeisu1; break;
    case TTaishoUmaField::None: break;
  }
  // With nothing given no single edit is at fault, so the first rank edit is remembered. Focus
  // moves now if the dialog is visible; after a store on the hidden dialog, ExecAtFailedInput uses
  // the remembered edit.
  failedInput_ = focus ? focus : c.edtRuleNumOrder1;
  if (isVisible()) twrt::FocusInView(focus);
  return check.Result;
}

// Unlike TestGroup, this tests no ranges and leaves failedInput_ alone, so FailedInput() still
// speaks of the last store.
int TfrmBakenSimulationSetting::TestSomeValue(TTaishoUmaGroup g, const char* text) {
  if (TaishoUmaRuleHasValue(GroupRule(g))) return rc::Ok;
  Warn(text);
  return rc::Invalid;
}

int TfrmBakenSimulationSetting::StoreSetting(Kakeshiki kakeshiki, uint8_t hoshiki) {
  // The reset and the clearing come before the tests. A passing store therefore leaves no rules
  // from another style behind, and after rc::Invalid the earlier rules are gone as well, so
  // callers cannot go on with them.
  failedInput_ = nullptr;
  if (SimulationJoken) SimulationJoken->ClearTaishoUma();
  if (AutoHandleJoken) AutoHandleJoken->ClearTaishoUma();
  switch (hoshiki) {
    case 0:
      // The 通常 rule is stored for these two bet types. Others return rc::Ok untested, with no rule
      // written and the record's Hoshiki not set here.
      if (kakeshiki == Kakeshiki::Tansho || kakeshiki == Kakeshiki::Fukusho) return StoreTsuJo();
      return rc::Ok;
    case 1: return StoreNagashi();
    case 2: return StoreBox();
    case 3: return StoreFormation(kakeshiki);
    default: return rc::Ok;
  }
}

int TfrmBakenSimulationSetting::StoreTsuJo() {
  // nullptr lets an empty group pass: with its edits blank and the average box unticked, the ranks
  // read as 1 to 99 and the rate window is open on both sides.
  if (TestGroup(TTaishoUmaGroup::TsuJo, nullptr) != rc::Ok) return rc::Invalid;
  const TTaishoUmaRule rule = GroupRule(TTaishoUmaGroup::TsuJo);
  if (SimulationJoken) {
    SimulationJoken->TaishoUma.TsuJo = rule;
    SimulationJoken->Hoshiki = 0;
  }
  if (AutoHandleJoken) {
    AutoHandleJoken->TaishoUma.TsuJo = rule;
    AutoHandleJoken->Hoshiki = 0;
  }
  return rc::Ok;
}

int TfrmBakenSimulationSetting::StoreNagashi() {
  // Both groups are tested before either is written, so a bad partner group does not leave the
  // axis stored alone.
  if (TestGroup(TTaishoUmaGroup::NagashiJiku, kNagashiJikuRequired) != rc::Ok) return rc::Invalid;
  if (TestGroup(TTaishoUmaGroup::NagashiAite, kOtherRequired) != rc::Ok) return rc::Invalid;
  // One writer serves both records, as they hold the same rule block; the references point into
  // whichever record exists.
  auto write = [this](TTaishoUmaJoken& t, uint8_t& hoshiki) {
    t.NagashiJiku = GroupRule(TTaishoUmaGroup::NagashiJiku);
    t.NagashiAite = GroupRule(TTaishoUmaGroup::NagashiAite);
    t.NagashiMulti = chkNagashiMulti->isChecked();
    hoshiki = 1;
  };
  if (SimulationJoken) write(SimulationJoken->TaishoUma, SimulationJoken->Hoshiki);
  if (AutoHandleJoken) write(AutoHandleJoken->TaishoUma, AutoHandleJoken->Hoshiki);
  return rc::Ok;
}

int TfrmBakenSimulationSetting::StoreBox() {
  if (TestGroup(TTaishoUmaGroup::Box, kBoxRequired) != rc::Ok) return rc::Invalid;
  if (SimulationJoken) {
    SimulationJoken->TaishoUma.Box = GroupRule(TTaishoUmaGroup::Box);
    SimulationJoken->Hoshiki = 2;
  }
  // SetBoxJoken tests nothing itself, so it must follow the test above.
  SetBoxJoken();
  return rc::Ok;
}

void TfrmBakenSimulationSetting::SetBoxJoken() {
  if (!AutoHandleJoken) return;
  AutoHandleJoken->TaishoUma.Box = GroupRule(TTaishoUmaGroup::Box);
  AutoHandleJoken->Hoshiki = 2;
}

int TfrmBakenSimulationSetting::StoreFormation(Kakeshiki kakeshiki) {
  using G = TTaishoUmaGroup;
  const G frm[] = {G::Frm1, G::Frm2, G::Frm3};
  // With two legs the third column is not tested, so leftovers in its hidden group cannot block
  // the store.
  const int legs = SelectsThirdLeg(kakeshiki) ? 3 : 2;
  // Each group is written as soon as it passes; a later failure leaves the earlier ones written.
  for (int i = 0; i < legs; ++i) {
    if (TestGroup(frm[i], i == 0 ? kFormationRequired : kOtherRequired) != rc::Ok) return rc::Invalid;
    if (SimulationJoken) SimulationJoken->TaishoUma.Frm[i] = GroupRule(frm[i]);
  }
  // The style is set once the needed columns have passed. The automatic-mode record is written
  // from here on, so a failed column leaves its formation rules untouched by this method.
  if (SimulationJoken) SimulationJoken->Hoshiki = 3;
  SetFormationJoken();
  return rc::Ok;
}

void TfrmBakenSimulationSetting::SetFormationJoken() {
  if (!AutoHandleJoken) return;
  // All three groups, the third with whatever its edits hold also for two-leg bet types.
  AutoHandleJoken->TaishoUma.Frm[0] = GroupRule(TTaishoUmaGroup::Frm1);
  AutoHandleJoken->TaishoUma.Frm[1] = GroupRule(TTaishoUmaGroup::Frm2);
  AutoHandleJoken->TaishoUma.Frm[2] = GroupRule(TTaishoUmaGroup::Frm3);
  AutoHandleJoken->Hoshiki = 3;
}

int TfrmBakenSimulationSetting::CheckNagashiInput() {
  // The axis is tested first and its failure ends the check, so at most one warning appears.
  if (TestSomeValue(TTaishoUmaGroup::NagashiJiku, kOtherRequired) != rc::Ok) return rc::Invalid;
  return TestSomeValue(TTaishoUmaGroup::NagashiAite, kOtherRequired);
}

int TfrmBakenSimulationSetting::CheckBoxInput() { return TestSomeValue(TTaishoUmaGroup::Box, kAutoRequired); }

int TfrmBakenSimulationSetting::CheckFormationInput() {
  using G = TTaishoUmaGroup;
  const G frm[] = {G::Frm1, G::Frm2, G::Frm3};
  // Uses the bet type kept by SetKakeshikiHoshiki, where StoreFormation takes it as an argument,
  // so the kept one must be current before this call.
  const int legs = SelectsThirdLeg(kakeshiki_) ? 3 : 2;
  for (int i = 0; i < legs; ++i)
    if (TestSomeValue(frm[i], kAutoRequired) != rc::Ok) return rc::Invalid;
  return rc::Ok;
}

int TfrmBakenSimulationSetting::ExecAtFailedInput() {
  // The timer below runs later, when the edit may no longer exist; QPointer is null then, where a
  // plain pointer would dangle.
  QPointer<QWidget> input = failedInput_;
  // The page of the style is the current one; the input takes the focus when the dialog shows, and is scrolled to
  // once the dialog is laid out.
  twrt::FocusInView(input);
  // A zero timer fires once exec() runs its event loop, so it has to be set before that blocking
  // call. Passing this as the context cancels it if the dialog is destroyed first.
  QTimer::singleShot(0, this, [this, input] {
    if (input && isVisible()) twrt::FocusInView(input);
  });
  return exec();
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TfrmBakenSimulationSetting::btnOKClick() {
  // The dialog closes on rc::Ok alone; otherwise the warning has been shown and the user stays at
  // the input. The catch keeps standard exceptions from leaving the handler towards Qt's event
  // loop.
  try {
    if (StoreSetting(kakeshiki_, hoshiki_) == rc::Ok) accept();
  } catch (const std::exception&) {
    twrt::dialogs().message(twrt::MsgType::Error, "例外発生", twrt::MsgButtons::Ok);
  }
}

void TfrmBakenSimulationSetting::ApplyAverageBox(TTaishoUmaGroup g) {
  const Group& c = group(g);
  // Just the two rate edits follow the tick. The rate kind and the coefficient edits stay usable
  // either way, so coefficients can be typed before the box is ticked.
  const bool rates = !c.chkHeikinTekichuRitsu->isChecked();
  c.edtRitsu1->setEnabled(rates);
  c.edtRitsu2->setEnabled(rates);
}

void TfrmBakenSimulationSetting::chkTsuJoHeikinTekichuRitsuClick() { ApplyAverageBox(TTaishoUmaGroup::TsuJo); }
void TfrmBakenSimulationSetting::chkNagashiJikuHeikinTekichuRitsuClick() {
  ApplyAverageBox(TTaishoUmaGroup::NagashiJiku);
}
void TfrmBakenSimulationSetting::chkNagashiAiteHeikinTekichuRitsuClick() {
  ApplyAverageBox(TTaishoUmaGroup::NagashiAite);
}
void TfrmBakenSimulationSetting::chkBoxHeikinTekichuRitsuClick() { ApplyAverageBox(TTaishoUmaGroup::Box); }
void TfrmBakenSimulationSetting::chkFrmHeikinTekichuRitsu1Click() { ApplyAverageBox(TTaishoUmaGroup::Frm1); }
void TfrmBakenSimulationSetting::chkFrmHeikinTekichuRitsu2Click() { ApplyAverageBox(TTaishoUmaGroup::Frm2); }
void TfrmBakenSimulationSetting::chkFrmHeikinTekichuRitsu3Click() { ApplyAverageBox(TTaishoUmaGroup::Frm3); }
