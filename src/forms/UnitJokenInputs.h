#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "frame/RightEdit.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
class TRightEdit;
class TfraChushutsuJoken;
class TJokenLines;

// The race, ticket, stake, adjustment and win-rate source inputs that the simulation window and the
// automatic-mode window both show, built and laid out once. A window derives from it, builds the groups
// where it wants them and adds what is its own (period, racecourse choice, accounts, tally unit).
class TJokenInputs {
 public:
  // Race filters
  QComboBox *cboTrack = nullptr, *cboShubetsu = nullptr, *cboJoken = nullptr, *cboJuryo = nullptr;
  TRightEdit *edtKyori1 = nullptr, *edtKyori2 = nullptr;
  QLabel *lblKyori1 = nullptr, *lblKyori2 = nullptr;
  QCheckBox* chkKyoriRange = nullptr;
  std::array<QCheckBox*, 4> chkBabaJotai{};
  TRightEdit *edtTosu1 = nullptr, *edtTosu2 = nullptr;
  QLabel *lblTosu1 = nullptr, *lblTosu2 = nullptr;
  QCheckBox* chkTosuRange = nullptr;
  TRightEdit *edtRaceNo1 = nullptr, *edtRaceNo2 = nullptr;
  // Tickets
  QGroupBox* grpKaimeChushutsuJoken = nullptr;
  QComboBox* cboKakeshiki = nullptr;
  QGroupBox* rgrHoshiki = nullptr;
  QPushButton* btnSetting = nullptr;
  // Stakes
  QRadioButton *radHaibunKinto = nullptr, *radHaibunTekichuRitsu = nullptr, *radHaibunHaraimodoshi = nullptr;
  QLabel* lblHaibunKingaku = nullptr;
  TRightEdit* edtHaibunKingaku = nullptr;
  // Hit-rate adjustment
  QGroupBox* rgrTekichuRitsuChoseiOption = nullptr;
  TRightEdit *edtTekichuRitsuGensanKeisu = nullptr, *edtTekichuRitsuChoseiKeisu = nullptr;
  // Win-rate source
  QGroupBox* grpTanshoRitsuKeisan = nullptr;
  QRadioButton *radTanshoRitsuKeisan = nullptr, *radTanshoRitsuKeisanFernlock = nullptr,
               *radTanshoRitsuKeisanTandemixAB = nullptr;
  QComboBox *cboTanshoRitsuKeisan = nullptr, *cboTanshoRitsuKeisanFernlock = nullptr;

  // The race-filter group: the window's own lines first, then トラック to レース.
  QGroupBox* BuildRaceGroup(QWidget* parent, const char* name, const char* title,
                            const std::function<void(TJokenLines&, QWidget* group)>& ownLines);
  // "買い目抽出条件": the bet type (and what the window puts beside it), the selection-conditions frame, the
  // style and the target-horse button.
  QGroupBox* BuildKaimeGroup(QWidget* parent, const char* frameName, TfraChushutsuJoken*& frame,
                             const char* hoshikiTitle,
                             const std::function<void(QHBoxLayout&, QWidget* group)>& besideKakeshiki = {});
  // The three allocation radios and the amount line, into a group of the window.
  void BuildHaibunInputs(QWidget* group, QVBoxLayout& into, int amountLength, int leastWidth);
  // "的中率調整オプション" with a coefficient edit over the blanks of options 1 and 2.
  QGroupBox* BuildChoseiOptionGroup(QWidget* parent, TNumKeys choseiKeys, int leastWidth);
  // The win-rate source radios and their lists (the AB値 radio hidden).
  QGroupBox* BuildSourceGroup(QWidget* parent);

  // Fills the lists of the shared inputs (the window fills its area and racecourse lists).
  void FillJokenLists();
  // A range line switched on or off.
  void SetKyoriRange(bool on);
  void SetTosuRange(bool on);
  // Each list enabled only while its radio is ticked; the フェルンロック and AB値 radios enabled.
  void SelectTanshoRitsuSource();
  void EnableTanshoRitsuKeisan();
  // Puts the coefficient edits over their blanks (after a resize).
  void PlaceCoefficientEdits();

 protected:
  QButtonGroup *grpHoshiki_ = nullptr, *grpChoseiOption_ = nullptr, *grpHaibun_ = nullptr, *grpSource_ = nullptr;
  std::array<uint8_t, 12> shubetsuCodes_{};
  std::array<int32_t, 31> jokenCodes_{};
  std::array<uint8_t, 5> juryoCodes_{};
};

