/*
 * Edits bounds on hit rate, expected value and odds in seven rows, each with a lower edit, an
 * upper edit and a range box that shows the upper one. Text and tick changes end in ReadJoken,
 * which turns the raw inputs into joken_, so that record follows the screen. Two mode boxes choose
 * between a plain hit-rate row and the row of average multiples below it. SetInput and ClearJoken
 * load the controls, rerun the switches and read once more. Leaving an edit tests its single
 * value, while ValidateJoken tests the windows on request.
 */
#include "forms/FrameChushutsuJoken.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <optional>

#include "forms/UnitJokenControls.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

namespace {

constexpr int kEditLength = 6;
// Four characters hold values such as 54.5; the exit check limits this row to 54 and 55.
constexpr int kTHTREditLength = 4;
constexpr int kSpacing = 2;
// The empty column before the range boxes.
constexpr int kGapColumn = 6;

// The number an edit holds; `def` when it is empty or no number.
double EditValue(const QLineEdit* e, double def) { return twrt::parse::decimal(e->text().toStdString()).value_or(def); }

TRightEdit* NewEdit(QWidget* parent, const char* name, int maxLength) {
  auto* e = new TRightEdit(TNumKeys::Decimal, parent);
  // The name matters beyond the widget itself: ValidateJoken finds the edit to focus by it.
  e->setObjectName(name);
  e->SetLength(maxLength);
  return e;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(twrt::qstr(text), parent);
  l->setObjectName(name);
  return l;
}

QCheckBox* NewBox(QWidget* parent, const char* name, const char* text) {
  auto* b = new QCheckBox(twrt::qstr(text), parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

TfraChushutsuJoken::TfraChushutsuJoken(QWidget* parent) : QWidget(parent) {
  setObjectName("fraChushutsuJoken");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 2, 0, 2);
  grid->setHorizontalSpacing(kSpacing);
  grid->setVerticalSpacing(1);
  // The range box keeps the usual gap from the unit before it.
  grid->setColumnMinimumWidth(kGapColumn, twrt::joken::kRangeBoxGap - kSpacing);

  // Captured by reference and raised by each addRow call, so the order of the calls is the order
  // on screen. After the seven calls it is 7, the row below the last, which gets the stretch.
  int row = 0;
  // One line of the frame: mode box, caption, lower edit and label, upper edit and label, range box.
  auto addRow = [&](QCheckBox* mode, QLabel* caption, TRightEdit* lo, QLabel* loLabel, TRightEdit* hi, QLabel* hiLabel,
                    QCheckBox* range) {
    // Rows without a mode box leave column 0 empty, which keeps the captions aligned in column 1.
    if (mode) grid->addWidget(mode, row, 0);
    grid->addWidget(caption, row, 1);
    grid->addWidget(lo, row, 2);
    grid->addWidget(loLabel, row, 3);
    grid->addWidget(hi, row, 4);
    grid->addWidget(hiLabel, row, 5);
    grid->addWidget(range, row, kGapColumn + 1);
    // The frame is as wide as with every range shown, whatever is ticked.
    twrt::joken::KeepPlaceWhenHidden(hi);
    twrt::joken::KeepPlaceWhenHidden(hiLabel);
    ++row;
  };

  lblTekichuRitsu = NewLabel(this, "lblTekichuRitsu", "的中率：");
  edtTekichuRitsu1 = NewEdit(this, "edtTekichuRitsu1", kEditLength);
  lblTekichuRitsu1 = NewLabel(this, "lblTekichuRitsu1", "%以上");
  edtTekichuRitsu2 = NewEdit(this, "edtTekichuRitsu2", kEditLength);
  lblTekichuRitsu2 = NewLabel(this, "lblTekichuRitsu2", "%未満");
  chkTekichuRitsuRange = NewBox(this, "chkTekichuRitsuRange", "範囲指定");
  addRow(nullptr, lblTekichuRitsu, edtTekichuRitsu1, lblTekichuRitsu1, edtTekichuRitsu2, lblTekichuRitsu2,
         chkTekichuRitsuRange);

  chkHeikinTekichuRitsuEnabled = NewBox(this, "chkHeikinTekichuRitsuEnabled", "");
  lblHeikinTekichuRitsu = NewLabel(this, "lblHeikinTekichuRitsu", "平均的中率 ×");
  edtHeikinTekichuRitsuKeisu1 = NewEdit(this, "edtHeikinTekichuRitsuKeisu1", kEditLength);
  lblHeikinTekichuRitsuKeisu1 = NewLabel(this, "lblHeikinTekichuRitsuKeisu1", "以上");
  edtHeikinTekichuRitsuKeisu2 = NewEdit(this, "edtHeikinTekichuRitsuKeisu2", kEditLength);
  lblHeikinTekichuRitsuKeisu2 = NewLabel(this, "lblHeikinTekichuRitsuKeisu2", "未満");
  chkHeikinTekichuRitsuRange = NewBox(this, "chkHeikinTekichuRitsuRange", "範囲指定");
  addRow(chkHeikinTekichuRitsuEnabled, lblHeikinTekichuRitsu, edtHeikinTekichuRitsuKeisu1, lblHeikinTekichuRitsuKeisu1,
         edtHeikinTekichuRitsuKeisu2, lblHeikinTekichuRitsuKeisu2, chkHeikinTekichuRitsuRange);

  lblKitaichi = NewLabel(this, "lblKitaichi", "期待値：");
  edtKitaichi1 = NewEdit(this, "edtKitaichi1", kEditLength);
  lblKitaichi1 = NewLabel(this, "lblKitaichi1", "%以上");
  edtKitaichi2 = NewEdit(this, "edtKitaichi2", kEditLength);
  lblKitaichi2 = NewLabel(this, "lblKitaichi2", "%未満");
  chkKitaichiRange = NewBox(this, "chkKitaichiRange", "範囲指定");
  addRow(nullptr, lblKitaichi, edtKitaichi1, lblKitaichi1, edtKitaichi2, lblKitaichi2, chkKitaichiRange);

  lblOdds = NewLabel(this, "lblOdds", "オッズ：");
  edtOdds1 = NewEdit(this, "edtOdds1", kEditLength);
  lblOdds1 = NewLabel(this, "lblOdds1", "倍以上");
  edtOdds2 = NewEdit(this, "edtOdds2", kEditLength);
  lblOdds2 = NewLabel(this, "lblOdds2", "倍");
  chkOddsRange = NewBox(this, "chkOddsRange", "範囲指定");
  addRow(nullptr, lblOdds, edtOdds1, lblOdds1, edtOdds2, lblOdds2, chkOddsRange);

  lblTekichuRitsuGokei = NewLabel(this, "lblTekichuRitsuGokei", "的中率合計：");
  edtTekichuRitsuGokei1 = NewEdit(this, "edtTekichuRitsuGokei1", kEditLength);
  lblTekichuRitsuGokei1 = NewLabel(this, "lblTekichuRitsuGokei1", "%以上");
  edtTekichuRitsuGokei2 = NewEdit(this, "edtTekichuRitsuGokei2", kEditLength);
  lblTekichuRitsuGokei2 = NewLabel(this, "lblTekichuRitsuGokei2", "%未満");
  chkTekichuRitsuGokeiRange = NewBox(this, "chkTekichuRitsuGokeiRange", "範囲指定");
  addRow(nullptr, lblTekichuRitsuGokei, edtTekichuRitsuGokei1, lblTekichuRitsuGokei1, edtTekichuRitsuGokei2,
         lblTekichuRitsuGokei2, chkTekichuRitsuGokeiRange);

  chkTekichuRitsuGokeiTHTREnabled = NewBox(this, "chkTekichuRitsuGokeiTHTREnabled", "");
  lblTekichuRitsuGokeiTHTR = NewLabel(this, "lblTekichuRitsuGokeiTHTR", "単平均的率×");
  edtTekichuRitsuGokeiTHTR1 = NewEdit(this, "edtTekichuRitsuGokeiTHTR1", kTHTREditLength);
  lblTekichuRitsuGokeiTHTR1 = NewLabel(this, "lblTekichuRitsuGokeiTHTR1", "以上");
  edtTekichuRitsuGokeiTHTR2 = NewEdit(this, "edtTekichuRitsuGokeiTHTR2", kTHTREditLength);
  lblTekichuRitsuGokeiTHTR2 = NewLabel(this, "lblTekichuRitsuGokeiTHTR2", "未満");
  chkTekichuRitsuGokeiTHTRRange = NewBox(this, "chkTekichuRitsuGokeiTHTRRange", "範囲指定");
  addRow(chkTekichuRitsuGokeiTHTREnabled, lblTekichuRitsuGokeiTHTR, edtTekichuRitsuGokeiTHTR1,
         lblTekichuRitsuGokeiTHTR1, edtTekichuRitsuGokeiTHTR2, lblTekichuRitsuGokeiTHTR2,
         chkTekichuRitsuGokeiTHTRRange);

  lblKitaichiGokei = NewLabel(this, "lblKitaichiGokei", "期待値合計：");
  edtKitaichiGokei1 = NewEdit(this, "edtKitaichiGokei1", kEditLength);
  lblKitaichiGokei1 = NewLabel(this, "lblKitaichiGokei1", "%以上");
  edtKitaichiGokei2 = NewEdit(this, "edtKitaichiGokei2", kEditLength);
  lblKitaichiGokei2 = NewLabel(this, "lblKitaichiGokei2", "%未満");
  chkKitaichiGokeiRange = NewBox(this, "chkKitaichiGokeiRange", "範囲指定");
  addRow(nullptr, lblKitaichiGokei, edtKitaichiGokei1, lblKitaichiGokei1, edtKitaichiGokei2, lblKitaichiGokei2,
         chkKitaichiGokeiRange);
  // Measures with the font of lblOdds1, so it has to wait until that label exists.
  KeepOddsUnitWidth();
  // Column 8, right of the range boxes, and the row below the last take the spare space and keep
  // the rows packed.
  grid->setColumnStretch(kGapColumn + 2, 1);
  grid->setRowStretch(row, 1);

  // The average multiple is a lower bound alone unless its window shows the range box.
  chkHeikinTekichuRitsuRange->hide();

  // findChildren reaches the edits of all rows, so a new row needs no wiring of its own for
  // reading and exit checks. The connections wait until the controls exist, because ReadJoken goes
  // through Input, which dereferences the edits and boxes of all rows.
  for (TRightEdit* e : findChildren<TRightEdit*>()) {
    twrt::ConnectHandler(e, &QLineEdit::textChanged, this, &TfraChushutsuJoken::ReadJoken);
    e->installEventFilter(this);
  }
  // These fire for ticks set by code as well as by the user, so SetInput and ClearJoken pass
  // through the same handlers.
  twrt::ConnectHandler(chkTekichuRitsuRange, &QCheckBox::toggled, this, &TfraChushutsuJoken::chkTekichuRitsuRangeClick);
  twrt::ConnectHandler(chkKitaichiRange, &QCheckBox::toggled, this, &TfraChushutsuJoken::chkKitaichiRangeClick);
  twrt::ConnectHandler(chkOddsRange, &QCheckBox::toggled, this, &TfraChushutsuJoken::chkOddsRangeClick);
  twrt::ConnectHandler(chkTekichuRitsuGokeiRange, &QCheckBox::toggled, this,
                       &TfraChushutsuJoken::chkTekichuRitsuGokeiRangeClick);
  twrt::ConnectHandler(chkTekichuRitsuGokeiTHTRRange, &QCheckBox::toggled, this,
                       &TfraChushutsuJoken::chkTekichuRitsuGokeiTHTRRangeClick);
  twrt::ConnectHandler(chkHeikinTekichuRitsuRange, &QCheckBox::toggled, this,
                       &TfraChushutsuJoken::chkHeikinTekichuRitsuRangeClick);
  twrt::ConnectHandler(chkKitaichiGokeiRange, &QCheckBox::toggled, this,
                       &TfraChushutsuJoken::chkKitaichiGokeiRangeClick);
  twrt::ConnectHandler(chkHeikinTekichuRitsuEnabled, &QCheckBox::toggled, this,
                       &TfraChushutsuJoken::chkHeikinTekichuRitsuEnabledClick);
  twrt::ConnectHandler(chkTekichuRitsuGokeiTHTREnabled, &QCheckBox::toggled, this,
                       &TfraChushutsuJoken::chkTekichuRitsuGokeiTHTREnabledClick);

  // Fresh widgets do not yet match unticked boxes: this hides the upper edits, disables the two
  // multiple rows and fills joken_ from empty inputs.
  ClearJoken();
}

TfraChushutsuJoken::~TfraChushutsuJoken() = default;

void TfraChushutsuJoken::KeepOddsUnitWidth() {
  // The odds' lower unit changes with its range; its column takes the wider text.
  const QFontMetrics& fm = lblOdds1->fontMetrics();
  lblOdds1->setMinimumWidth(std::max(fm.horizontalAdvance(twrt::qstr("倍以上")), fm.horizontalAdvance(twrt::qstr("倍～"))));
}

void TfraChushutsuJoken::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new font changes the width of both unit texts, so the minimum has to be measured again.
  if (event->type() == QEvent::FontChange) KeepOddsUnitWidth();
}

// ---------------------------------------------------------------------------------------------
// Switches

namespace {
// The upper edit and its unit appear and vanish together. Hiding does not clear the edit, so its
// text is back when the range is ticked again.
void ShowUpper(QWidget* edit, QWidget* label, bool on) {
  edit->setVisible(on);
  label->setVisible(on);
}
void EnableAll(std::initializer_list<QWidget*> widgets, bool on) {
  for (QWidget* w : widgets) w->setEnabled(on);
}
}  // namespace

// Changes the display alone; reading is left to the callers, as with the other setters here. A
// hidden upper text still goes into Input, next to the flag that says whether the range is on.
void TfraChushutsuJoken::SetTekichuRitsuRange(bool on) {
  ShowUpper(edtTekichuRitsu2, lblTekichuRitsu2, on);
  lblTekichuRitsu1->setText("%以上");
}

void TfraChushutsuJoken::SetKitaichiRange(bool on) {
  ShowUpper(edtKitaichi2, lblKitaichi2, on);
  lblKitaichi1->setText("%以上");
}

// The one row whose lower unit depends on the range: alone it reads 倍以上, with an upper bound 倍～,
// followed by the second edit and 倍.
void TfraChushutsuJoken::SetOddsRange(bool on) {
  ShowUpper(edtOdds2, lblOdds2, on);
  lblOdds1->setText(on ? "倍～" : "倍以上");
}

void TfraChushutsuJoken::SetTekichuRitsuGokeiRange(bool on) {
  ShowUpper(edtTekichuRitsuGokei2, lblTekichuRitsuGokei2, on);
  lblTekichuRitsuGokei1->setText("%以上");
}

void TfraChushutsuJoken::SetTekichuRitsuGokeiTHTRRange(bool on) {
  ShowUpper(edtTekichuRitsuGokeiTHTR2, lblTekichuRitsuGokeiTHTR2, on);
  lblTekichuRitsuGokeiTHTR1->setText("以上");
}

// Still needed while this row's range box is hidden, since SetInput can tick the box and so show
// the upper edit.
void TfraChushutsuJoken::SetHeikinTekichuRitsuRange(bool on) {
  ShowUpper(edtHeikinTekichuRitsuKeisu2, lblHeikinTekichuRitsuKeisu2, on);
  lblHeikinTekichuRitsuKeisu1->setText("以上");
}

void TfraChushutsuJoken::SetKitaichiGokeiRange(bool on) {
  ShowUpper(edtKitaichiGokei2, lblKitaichiGokei2, on);
  lblKitaichiGokei1->setText("%以上");
}

// The hit rate is bounded by percentages or by multiples of the average, so one row is enabled
// while the other is disabled. The mode box is in neither list, as disabling it would leave the
// user no way back. The disabled row keeps its texts and ticks.
void TfraChushutsuJoken::SetHeikinTekichuRitsuMode(bool on) {
  EnableAll(
      {lblTekichuRitsu, edtTekichuRitsu1, lblTekichuRitsu1, edtTekichuRitsu2, lblTekichuRitsu2, chkTekichuRitsuRange},
      !on);
  EnableAll({lblHeikinTekichuRitsu, edtHeikinTekichuRitsuKeisu1, lblHeikinTekichuRitsuKeisu1,
             edtHeikinTekichuRitsuKeisu2, lblHeikinTekichuRitsuKeisu2, chkHeikinTekichuRitsuRange},
            on);
}

// The same choice for the hit-rate total. The range boxes are in the lists too, so the user cannot
// open the upper edit of a disabled row.
void TfraChushutsuJoken::SetTekichuRitsuGokeiTHTRMode(bool on) {
  EnableAll({lblTekichuRitsuGokei, edtTekichuRitsuGokei1, lblTekichuRitsuGokei1, edtTekichuRitsuGokei2,
             lblTekichuRitsuGokei2, chkTekichuRitsuGokeiRange},
            !on);
  EnableAll({lblTekichuRitsuGokeiTHTR, edtTekichuRitsuGokeiTHTR1, lblTekichuRitsuGokeiTHTR1, edtTekichuRitsuGokeiTHTR2,
             lblTekichuRitsuGokeiTHTR2, chkTekichuRitsuGokeiTHTRRange},
            on);
}

// The pattern of the handlers below: bring the display in line with the box, then read again,
// because the tick is itself part of the input.
void TfraChushutsuJoken::chkTekichuRitsuRangeClick() {
  SetTekichuRitsuRange(chkTekichuRitsuRange->isChecked());
  ReadJoken();
}
void TfraChushutsuJoken::chkKitaichiRangeClick() {
  SetKitaichiRange(chkKitaichiRange->isChecked());
  ReadJoken();
}
void TfraChushutsuJoken::chkOddsRangeClick() {
  SetOddsRange(chkOddsRange->isChecked());
  ReadJoken();
}
void TfraChushutsuJoken::chkTekichuRitsuGokeiRangeClick() {
  SetTekichuRitsuGokeiRange(chkTekichuRitsuGokeiRange->isChecked());
  ReadJoken();
}
void TfraChushutsuJoken::chkTekichuRitsuGokeiTHTRRangeClick() {
  SetTekichuRitsuGokeiTHTRRange(chkTekichuRitsuGokeiTHTRRange->isChecked());
  ReadJoken();
}
void TfraChushutsuJoken::chkHeikinTekichuRitsuRangeClick() {
  SetHeikinTekichuRitsuRange(chkHeikinTekichuRitsuRange->isChecked());
  ReadJoken();
}
void TfraChushutsuJoken::chkKitaichiGokeiRangeClick() {
  SetKitaichiGokeiRange(chkKitaichiGokeiRange->isChecked());
  ReadJoken();
}
// Switching the mode changes no text, so textChanged does not fire; the read here is what brings
// the new mode into joken_.
void TfraChushutsuJoken::chkHeikinTekichuRitsuEnabledClick() {
  SetHeikinTekichuRitsuMode(chkHeikinTekichuRitsuEnabled->isChecked());
  ReadJoken();
}
void TfraChushutsuJoken::chkTekichuRitsuGokeiTHTREnabledClick() {
  SetTekichuRitsuGokeiTHTRMode(chkTekichuRitsuGokeiTHTREnabled->isChecked());
  ReadJoken();
}

void TfraChushutsuJoken::ClearJoken() {
  // Clearing an edit that holds text fires textChanged and with it ReadJoken, so joken_ passes
  // through half-cleared states until the last read below.
  for (TRightEdit* e : findChildren<TRightEdit*>()) e->clear();
  // Seven range boxes and two mode boxes. A new box has to be added to this list, unlike the
  // edits, which are found by their type.
  for (QCheckBox* b : {chkTekichuRitsuRange, chkKitaichiRange, chkOddsRange, chkTekichuRitsuGokeiRange,
                       chkTekichuRitsuGokeiTHTRRange, chkHeikinTekichuRitsuRange, chkKitaichiGokeiRange,
                       chkHeikinTekichuRitsuEnabled, chkTekichuRitsuGokeiTHTREnabled})
    b->setChecked(false);
  // The switches run even where a box did not change.
  SetTekichuRitsuRange(false);
  SetKitaichiRange(false);
  SetOddsRange(false);
  SetTekichuRitsuGokeiRange(false);
  SetTekichuRitsuGokeiTHTRRange(false);
  SetHeikinTekichuRitsuRange(false);
  SetKitaichiGokeiRange(false);
  SetHeikinTekichuRitsuMode(false);
  SetTekichuRitsuGokeiTHTRMode(false);
  // On a frame that is already empty no signal has fired, so this read is the one that sets
  // joken_.
  ReadJoken();
}

// ---------------------------------------------------------------------------------------------
// Values

TChushutsuJokenInput TfraChushutsuJoken::Input() const {
  // Takes the texts as typed, including hidden upper edits, disabled rows and text that is no
  // number; making sense of them is left to ReadChushutsuJoken and CheckChushutsuRanges.
  auto t = [](const QLineEdit* e) { return e->text().toStdString(); };
  TChushutsuJokenInput in;
  in.TekichuRitsu1 = t(edtTekichuRitsu1);
  in.TekichuRitsu2 = t(edtTekichuRitsu2);
  in.TekichuRitsuRange = chkTekichuRitsuRange->isChecked();
  in.HeikinTekichuRitsuEnabled = chkHeikinTekichuRitsuEnabled->isChecked();
  in.HeikinTekichuRitsuKeisu1 = t(edtHeikinTekichuRitsuKeisu1);
  in.HeikinTekichuRitsuKeisu2 = t(edtHeikinTekichuRitsuKeisu2);
  in.HeikinTekichuRitsuRange = chkHeikinTekichuRitsuRange->isChecked();
  in.Kitaichi1 = t(edtKitaichi1);
  in.Kitaichi2 = t(edtKitaichi2);
  in.KitaichiRange = chkKitaichiRange->isChecked();
  in.Odds1 = t(edtOdds1);
  in.Odds2 = t(edtOdds2);
  in.OddsRange = chkOddsRange->isChecked();
  in.TekichuRitsuGokei1 = t(edtTekichuRitsuGokei1);
  in.TekichuRitsuGokei2 = t(edtTekichuRitsuGokei2);
  in.TekichuRitsuGokeiRange = chkTekichuRitsuGokeiRange->isChecked();
  in.TekichuRitsuGokeiTHTREnabled = chkTekichuRitsuGokeiTHTREnabled->isChecked();
  in.TekichuRitsuGokeiTHTR1 = t(edtTekichuRitsuGokeiTHTR1);
  in.TekichuRitsuGokeiTHTR2 = t(edtTekichuRitsuGokeiTHTR2);
  in.TekichuRitsuGokeiTHTRRange = chkTekichuRitsuGokeiTHTRRange->isChecked();
  in.KitaichiGokei1 = t(edtKitaichiGokei1);
  in.KitaichiGokei2 = t(edtKitaichiGokei2);
  in.KitaichiGokeiRange = chkKitaichiGokeiRange->isChecked();
  return in;
}

void TfraChushutsuJoken::SetInput(const TChushutsuJokenInput& in) {
  // The reverse of Input. Each text or tick that changes fires its handler at once, so the reads
  // in between see a mix of old and new values; joken_ matches the given input after the final
  // ReadJoken.
  auto set = [](QLineEdit* e, const std::string& s) { e->setText(twrt::qstr(s)); };
  set(edtTekichuRitsu1, in.TekichuRitsu1);
  set(edtTekichuRitsu2, in.TekichuRitsu2);
  chkTekichuRitsuRange->setChecked(in.TekichuRitsuRange);
  chkHeikinTekichuRitsuEnabled->setChecked(in.HeikinTekichuRitsuEnabled);
  set(edtHeikinTekichuRitsuKeisu1, in.HeikinTekichuRitsuKeisu1);
  set(edtHeikinTekichuRitsuKeisu2, in.HeikinTekichuRitsuKeisu2);
  chkHeikinTekichuRitsuRange->setChecked(in.HeikinTekichuRitsuRange);
  set(edtKitaichi1, in.Kitaichi1);
  set(edtKitaichi2, in.Kitaichi2);
  chkKitaichiRange->setChecked(in.KitaichiRange);
  set(edtOdds1, in.Odds1);
  set(edtOdds2, in.Odds2);
  chkOddsRange->setChecked(in.OddsRange);
  set(edtTekichuRitsuGokei1, in.TekichuRitsuGokei1);
  set(edtTekichuRitsuGokei2, in.TekichuRitsuGokei2);
  chkTekichuRitsuGokeiRange->setChecked(in.TekichuRitsuGokeiRange);
  chkTekichuRitsuGokeiTHTREnabled->setChecked(in.TekichuRitsuGokeiTHTREnabled);
  set(edtTekichuRitsuGokeiTHTR1, in.TekichuRitsuGokeiTHTR1);
  set(edtTekichuRitsuGokeiTHTR2, in.TekichuRitsuGokeiTHTR2);
  chkTekichuRitsuGokeiTHTRRange->setChecked(in.TekichuRitsuGokeiTHTRRange);
  set(edtKitaichiGokei1, in.KitaichiGokei1);
  set(edtKitaichiGokei2, in.KitaichiGokei2);
  chkKitaichiGokeiRange->setChecked(in.KitaichiGokeiRange);
  // The switches run even where a box did not change.
  SetTekichuRitsuRange(in.TekichuRitsuRange);
  SetKitaichiRange(in.KitaichiRange);
  SetOddsRange(in.OddsRange);
  SetTekichuRitsuGokeiRange(in.TekichuRitsuGokeiRange);
  SetTekichuRitsuGokeiTHTRRange(in.TekichuRitsuGokeiTHTRRange);
  SetHeikinTekichuRitsuRange(in.HeikinTekichuRitsuRange);
  SetKitaichiGokeiRange(in.KitaichiGokeiRange);
  // Modes set the enabled state and ranges the visibility, so the two kinds of switches do not
  // disturb each other and may run in either order.
  SetHeikinTekichuRitsuMode(in.HeikinTekichuRitsuEnabled);
  SetTekichuRitsuGokeiTHTRMode(in.TekichuRitsuGokeiTHTREnabled);
  ReadJoken();
}

// joken_ is replaced as a whole from the full input, not patched by the control that changed, so
// no row can keep a stale value.
void TfraChushutsuJoken::ReadJoken() { joken_ = ReadChushutsuJoken(Input()); }

// Tests the bounds together, where the exit check sees one value at a time and cannot compare a
// lower bound with its upper one. One group is reported per call, and rc::Ok means that no group
// failed.
int TfraChushutsuJoken::ValidateJoken() {
  const TChushutsuRangeCheck c = CheckChushutsuRanges(Input());
  if (c.Group == TChushutsuGroup::None) return rc::Ok;
  // The edit is looked up by object name, so the constructor's names must agree with
  // ChushutsuLowerEditName; without a match no warning appears, yet the result is still
  // rc::Invalid. Passing false keeps the typed text, so the user can correct either bound.
  if (auto* lower = findChild<TRightEdit*>(ChushutsuLowerEditName(c.Group))) WarnAndFocus(c.Text, lower, false);
  return rc::Invalid;
}

// ---------------------------------------------------------------------------------------------
// Exit checks

bool TfraChushutsuJoken::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // Focus that leaves with the window (another window, a menu, a message box) leaves no edit.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Tab, a click on another control and focus set by code remain as ways of leaving an edit.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      if (auto* e = qobject_cast<TRightEdit*>(watched)) EditExit(e);
  }
  // The event is passed on rather than swallowed, so the edit still does its own FocusOut
  // handling.
  return QWidget::eventFilter(watched, event);
}

// Finds the edit that was just left in the table, and a value outside its limits is warned about
// and removed. The table is built on each call because it holds the member pointers of this frame.
void TfraChushutsuJoken::EditExit(TRightEdit* edit) {
  if (warning_) return;
  struct Rule {
    const TRightEdit* edit;
    double min;
    // No value means no upper limit, as for the expected values and the odds.
    std::optional<double> max;
    const char* text;
  };
  // The limits are inclusive. Upper edits of the hit rates and totals allow 1 more than the lower
  // ones, because such a bound means below (未満): a window that takes in 100 needs an upper bound
  // above 100. So 100.5 is refused in edtTekichuRitsu1 and accepted in edtTekichuRitsu2.
  const Rule rules[] = {
      {edtTekichuRitsu1, 0, 100, "的中率の値が不正です"},
      {edtTekichuRitsu2, 0, 101, "的中率の値が不正です"},
      {edtKitaichi1, 0, std::nullopt, "期待値の値が不正です"},
      {edtKitaichi2, 0, std::nullopt, "期待値の値が不正です"},
      {edtOdds1, 1, std::nullopt, "オッズの値が不正です"},
      {edtOdds2, 1, std::nullopt, "オッズの値が不正です"},
      {edtTekichuRitsuGokei1, 0, 300, "的中率合計の値が不正です"},
      {edtTekichuRitsuGokei2, 0, 301, "的中率合計の値が不正です"},
      {edtTekichuRitsuGokeiTHTR1, 0, 54, "的中率合計（単平均的率×ｎ指定）の値が不正です"},
      {edtTekichuRitsuGokeiTHTR2, 0, 55, "的中率合計（単勝平均的中率×ｎ指定）の値が不正です"},
      {edtKitaichiGokei1, 0, std::nullopt, "期待値合計の値が不正です"},
      {edtKitaichiGokei2, 0, std::nullopt, "期待値合計の値が不正です"},
  };
  // An empty edit is no bound and passes. Without this line it would read as 0, and leaving empty
  // odds, whose minimum is 1, would bring up a warning.
  if (edit->text().isEmpty()) return;
  for (const Rule& r : rules) {
    if (r.edit != edit) continue;
    // Text that is no number counts as 0, which is within the limits where the minimum is 0 and
    // below them for the odds.
    const double v = EditValue(edit, 0);
    if (v >= r.min && (!r.max || v <= *r.max)) return;
    // true empties the edit, so leaving it again without typing passes the empty test above and
    // does not repeat the warning.
    WarnAndFocus(r.text, edit, true);
    return;
  }
}

// Shared by the exit check and ValidateJoken. The steps run in this order: the message, the
// clearing if asked for, which fires textChanged and so updates joken_, and last the focus back to
// the edit.
void TfraChushutsuJoken::WarnAndFocus(const char* text, TRightEdit* edit, bool empty) {
  // Focus moving while the box is open (or back to the edit) runs no exit check.
  struct Guard {
    bool& flag;
    // Raised for the whole method and lowered by the destructor on each way out, also when an
    // exception leaves the message; a flag left up would switch off the exit checks from then on.
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(warning_);
  twrt::dialogs().message(twrt::MsgType::Warning, text, twrt::MsgButtons::Ok);
  if (empty) edit->clear();
  twrt::FocusInView(edit);
}
