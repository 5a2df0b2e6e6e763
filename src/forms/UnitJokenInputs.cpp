/*
 * Builds the condition inputs in groups and keeps the widget pointers in members that the window
 * reads later. Qt parents own all the widgets; the members only point at them. The Build methods
 * have to run first, because filling the lists, switching the ranges, enabling the sources and
 * placing the coefficient edits all use those pointers without a null check. The radio ids given
 * while building start at 0 and follow the order on screen.
 */
#include "forms/UnitJokenInputs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "forms/FrameChushutsuJoken.h"
#include "forms/UnitJokenControls.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"

using twrt::qstr;
using namespace twrt::joken;

// TJokenLines puts one labelled line after another into the grid and stores each new widget
// through the reference it is given, so the order of the calls is the order on screen.
QGroupBox* TJokenInputs::BuildRaceGroup(QWidget* parent, const char* name, const char* title,
                                        const std::function<void(TJokenLines&, QWidget* group)>& ownLines) {
  auto* group = new QGroupBox(qstr(title), parent);
  group->setObjectName(name);
  auto* grid = new QGridLayout(group);
  Compact(grid);
  // The longest group of the inputs: its lines 1 px apart.
  grid->setVerticalSpacing(1);
  TJokenLines lines(group, grid);
  // Runs before the shared lines so that the window's own lines stand on top; an empty function is
  // skipped.
  if (ownLines) ownLines(lines, group);
  lines.List("トラック：", cboTrack, "cboTrack", 80);
  lines.Range("距離：", "Kyori", 4, "ｍ", edtKyori1, lblKyori1, edtKyori2, lblKyori2, chkKyoriRange);
  lines.BabaJotai(chkBabaJotai);
  lines.List("競走種別：", cboShubetsu, "cboShubetsu", 140);
  lines.List("競走条件：", cboJoken, "cboJoken", 120);
  lines.List("重量種別：", cboJuryo, "cboJuryo", 100);
  lines.Range("頭数：", "Tosu", 2, "頭", edtTosu1, lblTosu1, edtTosu2, lblTosu2, chkTosuRange);
  lines.RaceNo(edtRaceNo1, edtRaceNo2);
  lines.Finish();
  // The group is the context object, so the connection ends with it; the lambda uses this object,
  // which must still exist whenever a box is toggled.
  QObject::connect(chkKyoriRange, &QCheckBox::toggled, group, [this](bool on) { SetKyoriRange(on); });
  QObject::connect(chkTosuRange, &QCheckBox::toggled, group, [this](bool on) { SetTosuRange(on); });
  // Both ranges start switched off. This has to follow the lines above, which create the labels
  // and edits it works on.
  SetKyoriRange(false);
  SetTosuRange(false);
  return group;
}

// Hands the new conditions frame back through `frame`, so the window holds its own pointer while
// the group owns the widget.
QGroupBox* TJokenInputs::BuildKaimeGroup(QWidget* parent, const char* frameName, TfraChushutsuJoken*& frame,
                                         const char* hoshikiTitle,
                                         const std::function<void(QHBoxLayout&, QWidget* group)>& besideKakeshiki) {
  grpKaimeChushutsuJoken = new QGroupBox(qstr("買い目抽出条件"), parent);
  QGroupBox* g = grpKaimeChushutsuJoken;
  g->setObjectName("grpKaimeChushutsuJoken");
  auto* v = new QVBoxLayout(g);
  Compact(v);
  auto* h = new QHBoxLayout;
  h->addWidget(NewLabel(g, "馬券種類："));
  cboKakeshiki = NewList(g, "cboKakeshiki", 90);
  h->addWidget(cboKakeshiki);
  // Called between the list and the stretch, so whatever the window adds stands directly to the
  // right of the bet type.
  if (besideKakeshiki) besideKakeshiki(*h, g);
  h->addStretch();
  v->addLayout(h);
  frame = new TfraChushutsuJoken(g);
  frame->setObjectName(frameName);
  v->addWidget(frame);
  rgrHoshiki = NewRadioGroup(g, "rgrHoshiki", hoshikiTitle, {"通常", "流し", "BOX", "ﾌｫｰﾒｰｼｮﾝ"}, grpHoshiki_, false);
  v->addWidget(rgrHoshiki);
  btnSetting = NewButton(g, "btnSetting", "流し・BOX・ﾌｫｰﾒｰｼｮﾝ　対象馬の設定");
  v->addWidget(btnSetting);
  v->addStretch();
  return g;
}

// Creates no group of its own: the widgets become children of `group` and the two rows are
// appended to `into`, which takes over their layouts. No radio is ticked here.
void TJokenInputs::BuildHaibunInputs(QWidget* group, QVBoxLayout& into, int amountLength, int leastWidth) {
  auto* h = new QHBoxLayout;
  grpHaibun_ = new QButtonGroup(group);
  int id = 0;
  // Each tuple holds the address of a member pointer, so the loop can create the button and store
  // it in its member in one step.
  for (auto [r, name, text] : {std::tuple{&radHaibunKinto, "radHaibunKinto", "均等買い"},
                               std::tuple{&radHaibunTekichuRitsu, "radHaibunTekichuRitsu", "的中率買い"},
                               std::tuple{&radHaibunHaraimodoshi, "radHaibunHaraimodoshi", "均等払い戻し"}}) {
    *r = new QRadioButton(qstr(text), group);
    (*r)->setObjectName(name);
    // Ids run 0, 1, 2 for 均等買い, 的中率買い and 均等払い戻し; reordering the tuples would change them.
    grpHaibun_->addButton(*r, id++);
    h->addWidget(*r);
  }
  h->addStretch();
  into.addLayout(h);
  auto* m = new QHBoxLayout;
  lblHaibunKingaku = NewLabel(group, "単価：", "lblHaibunKingaku");
  edtHaibunKingaku = NewEdit(group, "edtHaibunKingaku", amountLength, TNumKeys::Digits, leastWidth);
  m->addWidget(lblHaibunKingaku);
  m->addWidget(edtHaibunKingaku);
  m->addWidget(NewLabel(group, "円"));
  m->addStretch();
  into.addLayout(m);
}

QGroupBox* TJokenInputs::BuildChoseiOptionGroup(QWidget* parent, TNumKeys choseiKeys, int leastWidth) {
  rgrTekichuRitsuChoseiOption = NewRadioGroup(
      parent, "rgrTekichuRitsuChoseiOption", "的中率調整オプション",
      {"使用しない", "平均的中率×　　　　を誤差として的中率から減算", "的中率×　　　　を誤差補正した的中率として扱う"},
      grpChoseiOption_, true);
  // The radio button itself is the parent, so the edit lies over the gap in the button's text and
  // moves with it. No layout manages it, which is why its size is set by hand below and its place
  // by PlaceCoefficientEdits.
  edtTekichuRitsuGensanKeisu =
      NewEdit(grpChoseiOption_->button(1), "edtTekichuRitsuGensanKeisu", 4, TNumKeys::SignedDecimal, leastWidth);
  edtTekichuRitsuChoseiKeisu = NewEdit(grpChoseiOption_->button(2), "edtTekichuRitsuChoseiKeisu", 4, choseiKeys, leastWidth);
  for (TRightEdit* e : {edtTekichuRitsuGensanKeisu, edtTekichuRitsuChoseiKeisu}) e->resize(e->sizeHint());
  // A child is clipped to its parent, so each radio must be at least as tall as its edit, plus 2
  // px.
  for (int i : {1, 2}) grpChoseiOption_->button(i)->setMinimumHeight(edtTekichuRitsuGensanKeisu->sizeHint().height() + 2);
  return rgrTekichuRitsuChoseiOption;
}

QGroupBox* TJokenInputs::BuildSourceGroup(QWidget* parent) {
  grpTanshoRitsuKeisan = new QGroupBox(parent);
  QGroupBox* g = grpTanshoRitsuKeisan;
  g->setObjectName("grpTanshoRitsuKeisan");
  auto* s = new QGridLayout(g);
  Compact(s);
  grpSource_ = new QButtonGroup(g);
  int id = 0;
  for (auto [r, name, text] :
       {std::tuple{&radTanshoRitsuKeisan, "radTanshoRitsuKeisan", "単勝率計算式"},
        std::tuple{&radTanshoRitsuKeisanFernlock, "radTanshoRitsuKeisanFernlock", "フェルンロック"},
        std::tuple{&radTanshoRitsuKeisanTandemixAB, "radTanshoRitsuKeisanTandemixAB", "タンデミックス AB値"}}) {
    *r = new QRadioButton(qstr(text), g);
    (*r)->setObjectName(name);
    // The same number is the button id and the grid row, so the lists placed in rows 0 and 1 below
    // stand beside their own radios.
    grpSource_->addButton(*r, id);
    s->addWidget(*r, id++, 0);
  }
  // Hidden but still in the button group under id 2, so the other ids do not depend on it.
  radTanshoRitsuKeisanTandemixAB->hide();
  cboTanshoRitsuKeisan = NewList(g, "cboTanshoRitsuKeisan", 140);
  cboTanshoRitsuKeisanFernlock = NewList(g, "cboTanshoRitsuKeisanFernlock", 140);
  s->addWidget(cboTanshoRitsuKeisan, 0, 1);
  s->addWidget(cboTanshoRitsuKeisanFernlock, 1, 1);
  return g;
}

// Needs the race, ticket and source groups to be built already, as it dereferences the lists of
// all three.
void TJokenInputs::FillJokenLists() {
  FillTrackBox(*cboTrack);
  FillShubetsuBox(*cboShubetsu, shubetsuCodes_);
  FillJokenBox(*cboJoken, jokenCodes_);
  FillJuryoBox(*cboJuryo, juryoCodes_);
  FillKakeshikiBox(*cboKakeshiki);
  FillShareRitsuBox(*cboTanshoRitsuKeisan);
  FillKakuritsuBox(*cboTanshoRitsuKeisanFernlock);
}

// The first edit is not passed, so switching the range leaves it alone.
void TJokenInputs::SetKyoriRange(bool on) { ShowRange(lblKyori1, edtKyori2, lblKyori2, "ｍ", on); }
void TJokenInputs::SetTosuRange(bool on) { ShowRange(lblTosu1, edtTosu2, lblTosu2, "頭", on); }

// Reads the radios once per call, so it has to run again after each change of the ticked one. With
// the AB値 radio ticked both lists are disabled.
void TJokenInputs::SelectTanshoRitsuSource() {
  cboTanshoRitsuKeisan->setEnabled(radTanshoRitsuKeisan->isChecked());
  cboTanshoRitsuKeisanFernlock->setEnabled(radTanshoRitsuKeisanFernlock->isChecked());
  EnableTanshoRitsuKeisan();
}

// Enabling does not show a widget: the AB値 radio stays hidden.
void TJokenInputs::EnableTanshoRitsuKeisan() {
  radTanshoRitsuKeisanFernlock->setEnabled(true);
  radTanshoRitsuKeisanTandemixAB->setEnabled(true);
}

// The qualified name is needed, because inside the class the member of the same name hides the
// free function.
void TJokenInputs::PlaceCoefficientEdits() {
  twrt::joken::PlaceCoefficientEdits(grpChoseiOption_, edtTekichuRitsuGensanKeisu, edtTekichuRitsuChoseiKeisu);
}

