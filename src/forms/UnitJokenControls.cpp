/*
 * Builds and adjusts the condition inputs as plain Qt widgets with object names. The free
 * functions create single controls, fill drop-downs from the lists of TRaceCombo and change the
 * state of existing controls. TJokenLines combines the creating functions into rows of a
 * two-column grid, and its row counter carries the position from one call to the next. The order
 * of calls is therefore the order on screen, and Finish belongs after the last line.
 */
#include "forms/UnitJokenControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "engine/ClassRaceCombo.h"
#include "frame/UnitFormUtility.h"

namespace twrt::joken {

namespace {

// Shared path of the Fill…Box functions: the callback fills a fresh list, which setComboList then
// puts into the box in one go.
template <class Fill>
void FillBox(QComboBox& box, Fill&& fill) {
  TComboList list;
  fill(list);
  twrt::setComboList(box, list);
}

}  // namespace

TRightEdit* NewEdit(QWidget* parent, const char* name, int maxLength, TNumKeys keys, int width) {
  auto* e = new TRightEdit(keys, parent);
  e->setObjectName(name);
  e->SetLength(maxLength);
  e->SetLeastWidth(width);
  return e;
}

QLabel* NewLabel(QWidget* parent, const char* text, const char* name) {
  auto* l = new QLabel(qstr(text), parent);
  if (name) l->setObjectName(name);
  return l;
}

QComboBox* NewList(QWidget* parent, const char* name, int width) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setMinimumWidth(width);
  twrt::showItemsWhole(*c);
  return c;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(qstr(text), parent);
  b->setObjectName(name);
  return b;
}

QGroupBox* NewRadioGroup(QWidget* parent, const char* name, const char* title, std::initializer_list<const char*> items,
                         QButtonGroup*& group, bool vertical) {
  auto* box = new QGroupBox(qstr(title), parent);
  box->setObjectName(name);
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
  Compact(layout);
  group = new QButtonGroup(box);
  // The index serves as both the name suffix and the button id, so ids start at 0 in the order of
  // the items. SetChecked and PlaceCoefficientEdits look buttons up by these ids, so reordering
  // the items changes what an id selects.
  int i = 0;
  for (const char* item : items) {
    auto* r = new QRadioButton(qstr(item), box);
    r->setObjectName(QString("%1%2").arg(name).arg(i));
    group->addButton(r, i++);
    layout->addWidget(r);
  }
  return box;
}

void Compact(QLayout* layout) {
  layout->setContentsMargins(4, 2, 4, 4);
  layout->setSpacing(2);
  // On a grid, setSpacing sets both directions, so the wider column gap has to come after it: rows
  // end 2 pixels apart and columns 4.
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) grid->setHorizontalSpacing(4);
}

void SetChecked(QButtonGroup* group, int id) {
  if (QAbstractButton* b = group->button(id)) {
    b->setChecked(true);
    return;
  }
  // An exclusive group refuses to untick its ticked button, so exclusivity is lifted while all
  // buttons are cleared and then restored.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

// Only visibility and the lower label change; text typed in the upper edit stays while it is
// hidden.
void ShowRange(QLabel* loLabel, QWidget* hi, QLabel* hiLabel, const char* unit, bool on) {
  hi->setVisible(on);
  hiLabel->setVisible(on);
  loLabel->setText(qstr(unit) + (on ? qstr(" ～") : QString()));
}

void KeepPlaceWhenHidden(QWidget* w) {
  QSizePolicy p = w->sizePolicy();
  p.setRetainSizeWhenHidden(true);
  w->setSizePolicy(p);
}

// Positions come from the button's present font, style and height, so they hold only until one of
// these changes. Buttons 1 and 2 must exist in the group, because the lookup result is used
// without a null check.
void PlaceCoefficientEdits(QButtonGroup* group, TRightEdit* first, TRightEdit* second) {
  for (auto [id, edit] : {std::pair{1, first}, std::pair{2, second}}) {
    auto* r = static_cast<QRadioButton*>(group->button(id));
    QStyleOptionButton opt;
    opt.initFrom(r);
    opt.text = r->text();
    const QRect contents = r->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, r);
    // The caption up to its first ideographic space (U+3000) is what stays readable. Without such
    // a space the whole caption counts, and the edit lands behind it.
    const QString prefix = r->text().left(r->text().indexOf(QChar(0x3000)));
    // With contents starting at 20 and a prefix 40 pixels wide, x is 62. The position is relative
    // to the button, as the edit is its child.
    const int x = contents.left() + r->fontMetrics().horizontalAdvance(prefix) + 2;
    edit->move(x, (r->height() - edit->height()) / 2);
  }
}

void FillTohyoAreaBox(QComboBox& box) {
  FillBox(box, [](TComboList& t) { TRaceCombo::FillTohyoAreaCombo(t); });
}
// The list depends on the area text at the time of the call, so the area box has to be filled and
// selected first, and this list refilled when the area changes.
void FillJomeiBox(const QComboBox& area, QComboBox& box, std::span<std::string> codes) {
  const std::string areaText = area.currentText().toStdString();
  FillBox(box, [&](TComboList& t) { TRaceCombo::FillJomeiCombo(areaText, t, codes); });
}
void FillTrackBox(QComboBox& box) {
  FillBox(box, [](TComboList& t) { TRaceCombo::FillTrackCombo(t); });
}
void FillShubetsuBox(QComboBox& box, std::span<uint8_t> codes) {
  FillBox(box, [&](TComboList& t) { TRaceCombo::FillShubetsuCombo(t, codes); });
}
void FillJokenBox(QComboBox& box, std::span<int32_t> codes) {
  FillBox(box, [&](TComboList& t) { TRaceCombo::FillJokenCombo(t, codes); });
}
void FillJuryoBox(QComboBox& box, std::span<uint8_t> codes) {
  FillBox(box, [&](TComboList& t) { TRaceCombo::FillJuryoCombo(t, codes); });
}
void FillKakeshikiBox(QComboBox& box) {
  FillBox(box, [](TComboList& t) { TRaceCombo::FillKakeshikiCombo(t); });
}
void FillShareRitsuBox(QComboBox& box) {
  FillBox(box, [](TComboList& t) { TRaceCombo::FillShareRitsuCombo(t); });
}
void FillKakuritsuBox(QComboBox& box) {
  FillBox(box, [](TComboList& t) { TRaceCombo::FillKakuritsuCombo(t); });
}

}  // namespace twrt::joken

// ---------------------------------------------------------------------------------------------
// Lines of a race-filter group

using namespace twrt::joken;
using twrt::qstr;

QHBoxLayout* TJokenLines::Line(const char* caption) {
  grid_->addWidget(NewLabel(parent_, caption), row_, 0);
  auto* h = new QHBoxLayout;
  // The caption used the same row just before; the counter advances only here, so caption and
  // inputs stay side by side.
  grid_->addLayout(h, row_++, 1);
  return h;
}

void TJokenLines::List(const char* caption, QComboBox*& box, const char* name, int width) {
  QHBoxLayout* h = Line(caption);
  box = NewList(parent_, name, width);
  h->addWidget(box);
  h->addStretch();
}

// The stem "Odds" gives edtOdds1, lblOdds1, edtOdds2, lblOdds2 and chkOddsRange. Nothing is
// connected to the box here; showing and hiding the upper half is the work of ShowRange.
void TJokenLines::Range(const char* caption, const char* stem, int length, const char* unit, TRightEdit*& lo,
                        QLabel*& loLabel, TRightEdit*& hi, QLabel*& hiLabel, QCheckBox*& range) {
  QHBoxLayout* h = Line(caption);
  const std::string n = stem;
  lo = NewEdit(parent_, ("edt" + n + "1").c_str(), length, TNumKeys::Digits);
  loLabel = NewLabel(parent_, unit, ("lbl" + n + "1").c_str());
  hi = NewEdit(parent_, ("edt" + n + "2").c_str(), length, TNumKeys::Digits);
  hiLabel = NewLabel(parent_, unit, ("lbl" + n + "2").c_str());
  range = new QCheckBox(qstr("範囲指定"), parent_);
  range->setObjectName(QString::fromStdString("chk" + n + "Range"));
  for (QWidget* w : std::initializer_list<QWidget*>{lo, loLabel, hi, hiLabel}) h->addWidget(w);
  h->addSpacing(kRangeBoxGap);
  h->addWidget(range);
  h->addStretch();
}

void TJokenLines::BabaJotai(std::array<QCheckBox*, 4>& boxes) {
  QHBoxLayout* h = Line("馬場状態：");
  const char* names[4] = {"良", "稍重", "重", "不良"};
  for (std::size_t i = 0; i < 4; ++i) {
    boxes[i] = new QCheckBox(qstr(names[i]), parent_);
    // Names count from 1 but the array from 0: boxes[0] is chkBabaJotai1.
    boxes[i]->setObjectName(QString("chkBabaJotai%1").arg(i + 1));
    boxes[i]->setChecked(true);
    h->addWidget(boxes[i]);
  }
  h->addStretch();
}

void TJokenLines::RaceNo(TRightEdit*& from, TRightEdit*& to) {
  QHBoxLayout* h = Line("レース：");
  from = NewEdit(parent_, "edtRaceNo1", 2, TNumKeys::Digits);
  to = NewEdit(parent_, "edtRaceNo2", 2, TNumKeys::Digits);
  h->addWidget(from);
  h->addWidget(NewLabel(parent_, "Ｒ～"));
  h->addWidget(to);
  h->addWidget(NewLabel(parent_, "Ｒ"));
  h->addStretch();
}

// After the last line the counter points at the first empty row, which takes the stretch and keeps
// the lines together at the top.
void TJokenLines::Finish() { grid_->setRowStretch(row_, 1); }

