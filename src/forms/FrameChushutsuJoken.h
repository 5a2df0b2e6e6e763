#pragma once
#include <QWidget>

#include "engine/ClassChushutsuJoken.h"

class QCheckBox;
class QLabel;
class TRightEdit;

// The ticket-threshold inputs of a condition, embedded in the simulation and automatic-mode windows:
// hit rate (or its multiple of the bet type's average), expected value and odds of each ticket, and the
// hit-rate sum (or its multiple of the race's 単勝 average) and expected-value sum of a race's tickets.
//
// The edits are parsed into Joken() whenever an edit or a box changes, so the threshold tests work on
// numbers. Leaving an edit checks its value; ValidateJoken checks the ranges as a whole.
class TfraChushutsuJoken : public QWidget {
  Q_OBJECT
 public:
  explicit TfraChushutsuJoken(QWidget* parent = nullptr);
  ~TfraChushutsuJoken() override;

  // Empty upper bounds of the threshold tests.
  static constexpr double kTekichuRitsuCeiling = TChushutsuJoken::kTekichuRitsuCeiling;
  static constexpr double kHeikinTekichuRitsuCeiling = TChushutsuJoken::kHeikinTekichuRitsuCeiling;
  static constexpr double kKitaichiCeiling = TChushutsuJoken::kKitaichiCeiling;
  static constexpr double kOddsCeiling = TChushutsuJoken::kOddsCeiling;
  static constexpr double kTekichuRitsuGokeiCeiling = TChushutsuJoken::kTekichuRitsuGokeiCeiling;
  static constexpr double kTekichuRitsuGokeiTHTRCeiling = TChushutsuJoken::kTekichuRitsuGokeiTHTRCeiling;
  static constexpr double kKitaichiGokeiCeiling = TChushutsuJoken::kKitaichiGokeiCeiling;
  // Empty upper bound of the range checks.
  static constexpr double kValidateCeiling = TChushutsuJoken::kValidateCeiling;

  // Range switches: show or hide the group's upper edit and label.
  void SetTekichuRitsuRange(bool on);
  void SetKitaichiRange(bool on);
  void SetOddsRange(bool on);
  void SetTekichuRitsuGokeiRange(bool on);
  void SetTekichuRitsuGokeiTHTRRange(bool on);
  void SetHeikinTekichuRitsuRange(bool on);
  void SetKitaichiGokeiRange(bool on);
  // Mode switches: the multiple form enabled and the plain form disabled, or the reverse.
  void SetHeikinTekichuRitsuMode(bool on);
  void SetTekichuRitsuGokeiTHTRMode(bool on);

  // Every edit empty, every box unticked, every switch off.
  void ClearJoken();
  // The ranges of the ticked groups; the first failure warns, focuses its lower edit and gives rc::Invalid.
  int ValidateJoken();

  // The thresholds as the edits hold them now.
  const TChushutsuJoken& Joken() const { return joken_; }
  bool IsTekichuRitsuOk(double hitRate) const { return joken_.IsTekichuRitsuOk(hitRate); }
  bool IsHeikinTekichuRitsuOk(double hitRate, double averageHitRate) const {
    return joken_.IsHeikinTekichuRitsuOk(hitRate, averageHitRate);
  }
  bool IsKitaichiOk(double value) const { return joken_.IsKitaichiOk(value); }
  bool IsOddsOk(double odds) const { return joken_.IsOddsOk(odds); }
  bool IsTekichuRitsuGokeiOk(double sum) const { return joken_.IsTekichuRitsuGokeiOk(sum); }
  bool IsTekichuRitsuGokeiTHTROk(double sum, double tanshoAverageHitRate) const {
    return joken_.IsTekichuRitsuGokeiTHTROk(sum, tanshoAverageHitRate);
  }
  bool IsKitaichiGokeiOk(double sum) const { return joken_.IsKitaichiGokeiOk(sum); }

  // Parses every edit again (the edits and boxes already do this on each change).
  void ReadJoken();

  // The inputs as typed; setting them runs the range and mode switches of the boxes.
  TChushutsuJokenInput Input() const;
  void SetInput(const TChushutsuJokenInput& in);

  // Controls, read and set by the embedding windows.
  QLabel* lblTekichuRitsu;
  TRightEdit* edtTekichuRitsu1;
  QLabel* lblTekichuRitsu1;
  TRightEdit* edtTekichuRitsu2;
  QLabel* lblTekichuRitsu2;
  QCheckBox* chkTekichuRitsuRange;

  QCheckBox* chkHeikinTekichuRitsuEnabled;
  QLabel* lblHeikinTekichuRitsu;
  TRightEdit* edtHeikinTekichuRitsuKeisu1;
  QLabel* lblHeikinTekichuRitsuKeisu1;
  TRightEdit* edtHeikinTekichuRitsuKeisu2;
  QLabel* lblHeikinTekichuRitsuKeisu2;
  QCheckBox* chkHeikinTekichuRitsuRange;

  QLabel* lblKitaichi;
  TRightEdit* edtKitaichi1;
  QLabel* lblKitaichi1;
  TRightEdit* edtKitaichi2;
  QLabel* lblKitaichi2;
  QCheckBox* chkKitaichiRange;

  QLabel* lblOdds;
  TRightEdit* edtOdds1;
  QLabel* lblOdds1;
  TRightEdit* edtOdds2;
  QLabel* lblOdds2;
  QCheckBox* chkOddsRange;

  QLabel* lblTekichuRitsuGokei;
  TRightEdit* edtTekichuRitsuGokei1;
  QLabel* lblTekichuRitsuGokei1;
  TRightEdit* edtTekichuRitsuGokei2;
  QLabel* lblTekichuRitsuGokei2;
  QCheckBox* chkTekichuRitsuGokeiRange;

  QCheckBox* chkTekichuRitsuGokeiTHTREnabled;
  QLabel* lblTekichuRitsuGokeiTHTR;
  TRightEdit* edtTekichuRitsuGokeiTHTR1;
  QLabel* lblTekichuRitsuGokeiTHTR1;
  TRightEdit* edtTekichuRitsuGokeiTHTR2;
  QLabel* lblTekichuRitsuGokeiTHTR2;
  QCheckBox* chkTekichuRitsuGokeiTHTRRange;

  QLabel* lblKitaichiGokei;
  TRightEdit* edtKitaichiGokei1;
  QLabel* lblKitaichiGokei1;
  TRightEdit* edtKitaichiGokei2;
  QLabel* lblKitaichiGokei2;
  QCheckBox* chkKitaichiGokeiRange;

 public slots:
  void chkTekichuRitsuRangeClick();
  void chkKitaichiRangeClick();
  void chkOddsRangeClick();
  void chkTekichuRitsuGokeiRangeClick();
  void chkTekichuRitsuGokeiTHTRRangeClick();
  void chkHeikinTekichuRitsuRangeClick();
  void chkKitaichiGokeiRangeClick();
  void chkHeikinTekichuRitsuEnabledClick();
  void chkTekichuRitsuGokeiTHTREnabledClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The check of an edit when the user leaves it; a failed value is emptied and focused again.
  void EditExit(TRightEdit* edit);
  // Shows a warning, empties the edit when asked and focuses it; no exit check runs meanwhile.
  void WarnAndFocus(const char* text, TRightEdit* edit, bool empty);
  // The odds' lower unit as wide as the wider of its two texts in the frame's font.
  void KeepOddsUnitWidth();

  TChushutsuJoken joken_;
  bool warning_ = false;
};
