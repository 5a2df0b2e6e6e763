#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "engine/TaishoUmaRule.h"
#include "frame/UnitGeneral.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TRightEdit;

// The seven target-horse rule groups of the dialog.
enum class TTaishoUmaGroup : int { TsuJo, NagashiJiku, NagashiAite, Box, Frm1, Frm2, Frm3 };

// The input of a rule group that a failed check points at.
enum class TTaishoUmaField { None, RuleNumOrder1, RuleNumOrder2, Ritsu1, TanshoKitaichi1, HeikinTekichuRitsuKeisu1 };

struct TTaishoUmaCheck {
  int Result = 0;  // rc::Ok or rc::Invalid
  std::string Text;
  TTaishoUmaField Focus = TTaishoUmaField::None;
};

// Something is given in the group: a rank, a rate bound or the average switch (the 単勝 expected value and
// the coefficients do not count). Blank texts are empty after trimming blanks.
bool TaishoUmaRuleHasValue(const TTaishoUmaRule& rule);

// The test of one rule group as typed. `someValueText` is the text of the some-value test of the group;
// nullptr for the 通常 group, which has neither that test nor a 単勝 expected-value window.
// Ranks: from 1-24 (1 when blank), to 1-99 (99 when blank) and at least from. Without the average switch
// the rate window, with it the coefficient window (one of its bounds required), and the 単勝 expected-value
// window must each have their upper bound above the lower one (0 and 999999 when blank), read with four
// decimals.
TTaishoUmaCheck CheckTaishoUmaRule(const TTaishoUmaRule& rule, const char* someValueText);

// The modal dialog "対象馬設定": the target-horse rules of each style, validated and stored into each
// condition record that exists (SimulationJoken, AutoHandleJoken). One instance is created by the open
// simulation or automatic-mode window, kept hidden between showings and freed with that window, which
// also clears frmBakenSimulationSetting.
class TfrmBakenSimulationSetting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmBakenSimulationSetting(QWidget* owner = nullptr);
  ~TfrmBakenSimulationSetting() override;

  // Keeps the bet type (1-8) and style (0 通常, 1 流し, 2 BOX, 3 フォーメーション), shows the style's tab
  // alone, captions and shows the formation groups by the bet type, and enables マルチ for 馬単 and ３連単.
  void SetKakeshikiHoshiki(Kakeshiki kakeshiki, uint8_t hoshiki);
  Kakeshiki KeptKakeshiki() const { return kakeshiki_; }
  uint8_t KeptHoshiki() const { return hoshiki_; }

  // Clears the rules of each existing record, then tests and stores the style's tab. rc::Ok or rc::Invalid.
  int StoreSetting(Kakeshiki kakeshiki, uint8_t hoshiki);
  // The input that the last store's failed test points at (the group's first rank edit when nothing in it is
  // given); nullptr when that store passed.
  QWidget* FailedInput() const { return failedInput_; }
  // Shows the dialog modally with the input of the last failed store focused and in view.
  int ExecAtFailedInput();
  // Every rank, rate, 単勝 expected-value and coefficient edit empty, every rate kind 単勝率, every
  // average box unticked; マルチ keeps its state.
  void ClearNBFForm();
  // The some-value tests alone (automatic mode), rc::Ok or rc::Invalid.
  int CheckNagashiInput();
  int CheckBoxInput();
  int CheckFormationInput();

  // The inputs of a group as a rule (texts as typed), and the inputs set from a rule (the windows load
  // conditions this way; the 通常 group has no 単勝 expected-value edits).
  TTaishoUmaRule GroupRule(TTaishoUmaGroup g) const;
  void SetGroupRule(TTaishoUmaGroup g, const TTaishoUmaRule& rule);

  // The controls of one rule group.
  struct Group {
    QGroupBox* grp = nullptr;
    TRightEdit* edtRuleNumOrder1 = nullptr;
    TRightEdit* edtRuleNumOrder2 = nullptr;
    QComboBox* cboRitsuKubun = nullptr;
    TRightEdit* edtRitsu1 = nullptr;
    TRightEdit* edtRitsu2 = nullptr;
    TRightEdit* edtTanshoKitaichi1 = nullptr;  // none on the 通常 tab
    TRightEdit* edtTanshoKitaichi2 = nullptr;
    QCheckBox* chkHeikinTekichuRitsu = nullptr;
    TRightEdit* edtHeikinTekichuRitsuKeisu1 = nullptr;
    TRightEdit* edtHeikinTekichuRitsuKeisu2 = nullptr;
  };
  const Group& group(TTaishoUmaGroup g) const { return groups_[static_cast<int>(g)]; }

  QTabWidget* pgcHoshiki;
  QWidget* tabTsuJo;
  QWidget* tabNagashi;
  QWidget* tabBox;
  QWidget* tabFormation;
  QCheckBox* chkNagashiMulti;
  QLabel* lblNote1;
  QLabel* lblNote2;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 public slots:
  void btnOKClick();
  // Average boxes: ticked, the group's rate edits are disabled.
  void chkTsuJoHeikinTekichuRitsuClick();
  void chkNagashiJikuHeikinTekichuRitsuClick();
  void chkNagashiAiteHeikinTekichuRitsuClick();
  void chkBoxHeikinTekichuRitsuClick();
  void chkFrmHeikinTekichuRitsu1Click();
  void chkFrmHeikinTekichuRitsu2Click();
  void chkFrmHeikinTekichuRitsu3Click();

 private:
  int StoreTsuJo();
  int StoreNagashi();
  int StoreBox();
  // The third group counts for the bet types with three legs.
  int StoreFormation(Kakeshiki kakeshiki);
  void SetBoxJoken();
  void SetFormationJoken();
  // The group test with its warning and focus; rc::Ok or rc::Invalid.
  int TestGroup(TTaishoUmaGroup g, const char* someValueText);
  // The some-value test alone with its warning.
  int TestSomeValue(TTaishoUmaGroup g, const char* text);
  void Warn(const std::string& text);
  void ApplyAverageBox(TTaishoUmaGroup g);
  Group& groupRef(TTaishoUmaGroup g) { return groups_[static_cast<int>(g)]; }

  std::array<Group, 7> groups_;
  QWidget* failedInput_ = nullptr;
  Kakeshiki kakeshiki_ = Kakeshiki::None;
  uint8_t hoshiki_ = 0;
};

extern TfrmBakenSimulationSetting* frmBakenSimulationSetting;
