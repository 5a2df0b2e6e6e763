#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "engine/ClassChushutsuJoken.h"
#include "frame/RightEdit.h"
#include "frame/UnitComboList.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLayout;
class QLabel;
class QPushButton;
class QWidget;

// The lines of a race-filter group: a caption in the first column, the inputs in a row beside it.
class TJokenLines {
 public:
  TJokenLines(QWidget* parent, QGridLayout* grid) : parent_(parent), grid_(grid) {}
  // A new line; the caller adds its inputs and a stretch.
  QHBoxLayout* Line(const char* caption);
  // A line of one drop-down list.
  void List(const char* caption, QComboBox*& box, const char* name, int width);
  // A window line: lower edit and unit (edt<stem>1, lbl<stem>1), upper edit and unit, range box chk<stem>Range.
  void Range(const char* caption, const char* stem, int length, const char* unit, TRightEdit*& lo, QLabel*& loLabel,
             TRightEdit*& hi, QLabel*& hiLabel, QCheckBox*& range);
  // "馬場状態：" with the four goings chkBabaJotai1 to chkBabaJotai4, all ticked.
  void BabaJotai(std::array<QCheckBox*, 4>& boxes);
  // "レース：" with edtRaceNo1 "Ｒ～" edtRaceNo2 "Ｒ".
  void RaceNo(TRightEdit*& from, TRightEdit*& to);
  // Ends the group: the rows below the last line take the space left.
  void Finish();

 private:
  QWidget* parent_;
  QGridLayout* grid_;
  int row_ = 0;
};

// Controls of the condition inputs that the simulation and automatic-mode windows share.
namespace twrt::joken {

// The gap between a unit label and the range box that follows it.
inline constexpr int kRangeBoxGap = 6;

// A numeric edit as wide as its widest value in its font, and at least `width`.
TRightEdit* NewEdit(QWidget* parent, const char* name, int maxLength, TNumKeys keys, int width = 0);
QLabel* NewLabel(QWidget* parent, const char* text, const char* name = nullptr);
QComboBox* NewList(QWidget* parent, const char* name, int width);
QPushButton* NewButton(QWidget* parent, const char* name, const char* text);
// A titled box of radio buttons named <name>0, <name>1, …, exclusive through `group`.
QGroupBox* NewRadioGroup(QWidget* parent, const char* name, const char* title, std::initializer_list<const char*> items,
                         QButtonGroup*& group, bool vertical);
// Narrow margins and spacing for the layout of a condition group, so the conditions leave room to the results.
void Compact(QLayout* layout);
// Ticks button `id` of the group; an id it lacks leaves every button unticked.
void SetChecked(QButtonGroup* group, int id);

// A range line switched: the upper edit and its unit shown only with the range on, the lower unit reading
// "<unit> ～" with it and "<unit>" without.
void ShowRange(QLabel* loLabel, QWidget* hi, QLabel* hiLabel, const char* unit, bool on);
// The control keeps its place in the layout while it is hidden.
void KeepPlaceWhenHidden(QWidget* w);
// Each coefficient edit (children of buttons 1 and 2 of the adjustment group) covers the blanks of its button's
// caption.
void PlaceCoefficientEdits(QButtonGroup* group, TRightEdit* first, TRightEdit* second);

// The drop-down lists of the conditions from the race class's lists (the box's signals blocked).
void FillTohyoAreaBox(QComboBox& box);
void FillJomeiBox(const QComboBox& area, QComboBox& box, std::span<std::string> codes);
void FillTrackBox(QComboBox& box);
void FillShubetsuBox(QComboBox& box, std::span<uint8_t> codes);
void FillJokenBox(QComboBox& box, std::span<int32_t> codes);
void FillJuryoBox(QComboBox& box, std::span<uint8_t> codes);
void FillKakeshikiBox(QComboBox& box);
void FillShareRitsuBox(QComboBox& box);
void FillKakuritsuBox(QComboBox& box);

// The inputs of the selection-conditions frame from a condition record that names its fields as the frame does.
template <class J>
TChushutsuJokenInput ChushutsuInputOf(const J& j) {
  TChushutsuJokenInput in;
  in.TekichuRitsuRange = j.TekichuRitsuRange;
  in.TekichuRitsu1 = j.TekichuRitsu1;
  in.TekichuRitsu2 = j.TekichuRitsu2;
  in.HeikinTekichuRitsuEnabled = j.HeikinTekichuRitsuEnabled;
  in.HeikinTekichuRitsuRange = j.HeikinTekichuRitsuRange;
  in.HeikinTekichuRitsuKeisu1 = j.HeikinTekichuRitsuKeisu1;
  in.HeikinTekichuRitsuKeisu2 = j.HeikinTekichuRitsuKeisu2;
  in.KitaichiRange = j.KitaichiRange;
  in.Kitaichi1 = j.Kitaichi1;
  in.Kitaichi2 = j.Kitaichi2;
  in.OddsRange = j.OddsRange;
  in.Odds1 = j.Odds1;
  in.Odds2 = j.Odds2;
  in.TekichuRitsuGokeiRange = j.TekichuRitsuGokeiRange;
  in.TekichuRitsuGokei1 = j.TekichuRitsuGokei1;
  in.TekichuRitsuGokei2 = j.TekichuRitsuGokei2;
  in.TekichuRitsuGokeiTHTREnabled = j.TekichuRitsuGokeiTHTREnabled;
  in.TekichuRitsuGokeiTHTRRange = j.TekichuRitsuGokeiTHTRRange;
  in.TekichuRitsuGokeiTHTR1 = j.TekichuRitsuGokeiTHTR1;
  in.TekichuRitsuGokeiTHTR2 = j.TekichuRitsuGokeiTHTR2;
  in.KitaichiGokeiRange = j.KitaichiGokeiRange;
  in.KitaichiGokei1 = j.KitaichiGokei1;
  in.KitaichiGokei2 = j.KitaichiGokei2;
  return in;
}

}  // namespace twrt::joken
