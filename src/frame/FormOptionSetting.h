#pragma once
#include <QDialog>
#include <string>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TConfig;
class TRightEdit;

// The general settings as the options dialog holds them: numbers as the texts of their edits,
// choices as item indexes (-1 when no item is checked).
struct TOptionValues {
  bool LogOutput = false;
  bool AutoDelete = false;
  std::string LogHozonKikan;
  std::string SokuhoDataHozonKikan;
  bool MainToolBarVisible = false;
  std::string CommitKensuJV;
  bool SimulationEndSound = false;
  std::string SimulationEndSoundFileName;
  int HaibunTekichuRitsuKubun = -1;
  bool RaceTekichuRitsu100 = false;
  int DenmaFukushoTekiyo = -1;
  int DenmaWideTekiyo = -1;
  bool SetMaxOddsSanrentan = false;
  // Shown only, never taken back.
  std::string TotalHyosuTansyo, TotalHyosuUmaren, TotalHyosuUmatan, TotalHyosuSanrenpuku, TotalHyosuSanrentan;
  int TanshoRitsuChoseiOption = -1;  // 0, 1, 2 by the checked adjustment button
  std::string TanshoRitsuGensanKeisu;
  std::string TanshoRitsuGosaHosei;
  std::string MinTanshoRitsu;
};

// The outcome of the input check: the warning, the page to show and the edit to focus when refused.
struct TOptionCheck {
  bool Ok = true;
  std::string Warning;
  std::string Page;
  std::string Focus;
};

namespace OptionSetting {

// What the dialog shows for the settings (decimal keys in their shortest decimal form).
TOptionValues LoadOptions(const TConfig& config);
// The commit count an integer 1-65535, the keeping periods empty or an integer from 0, the three
// decimal edits numbers.
TOptionCheck CheckInput(const TOptionValues& values);
// Copies every value that differs from its setting (an empty keeping period is 0; decimal texts go
// straight to their x 10000 value; a choice without a checked item leaves its setting). True when
// any setting changed. Throws std::invalid_argument for values CheckInput refuses, copying nothing.
bool StoreOptions(const TOptionValues& values, TConfig& config);

// The three key filters of the numeric edits (digits and backspace; also "."; also "." and "-").
bool PermitIntOnly(char32_t ch);
bool PermitFloatOnly(char32_t ch);
bool PermitFloatOnlyAndMinus(char32_t ch);

}  // namespace OptionSetting

// The options dialog: a category tree on the left and one page of settings at a time on the right.
// OK checks and stores the settings (saving twrt.ini only when something changed) and closes with
// OK; the caller then broadcasts the change. Cancel stores nothing.
class TfrmOptionSetting : public QDialog {
  Q_OBJECT
 public:
  // FormCreate; the configuration must outlive the dialog. Centred on `mainWindow`.
  explicit TfrmOptionSetting(TConfig& config, QWidget* mainWindow = nullptr);
  ~TfrmOptionSetting() override;

  void trvCategolyClick();
  void btnOKClick();
  void btnSimulationEndSoundClick();
  void btnSimulationEndSoundSaiseiClick();
  // The check of OK: on a refusal the page is shown, the edit focused and the warning shown.
  bool CheckInput();
  // The values into the configuration; true when anything changed.
  bool StoreOptions();

  // The controls' values.
  TOptionValues Values() const;

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormCreate();
  void FormClose();
  void ShowPage(QWidget* page);
  QWidget* AddPage(const char* name, const char* caption);

  TConfig& config_;
  QWidget* mainWindow_;
  QTreeWidget* trvCategoly;
  QStackedWidget* pagOption;
  QWidget* tabDefMsg;
  QWidget* tabSystem;
  QWidget* tabOddsSet;
  QWidget* tabSimulation;
  QWidget* tabTanshoRitsuChosei;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QCheckBox* chkLogOutput;
  QCheckBox* chkAutoDelete;
  TRightEdit* edtLogHozonKikan;
  TRightEdit* edtSokuhoDataHozonKikan;
  QCheckBox* chkMainToolBarVisible;
  TRightEdit* edtCommitKensuJV;
  QCheckBox* chkSimulationEndSound;
  QLineEdit* edtSimulationEndSoundFileName;
  QPushButton* btnSimulationEndSound;
  QPushButton* btnSimulationEndSoundSaisei;
  QButtonGroup* radHaibunTekichuRitsu;
  QCheckBox* chkRaceTekichuRitsu100;
  QButtonGroup* rgrFukushoTekiyo;
  QButtonGroup* rgrWideTekiyo;
  QCheckBox* chkSetMaxOddsSanrentan;
  QGroupBox* grpTotalHyosu;
  TRightEdit* edtTotalHyosuTansyo;
  TRightEdit* edtTotalHyosuUmaren;
  TRightEdit* edtTotalHyosuUmatan;
  TRightEdit* edtTotalHyosuSanrenpuku;
  TRightEdit* edtTotalHyosuSanrentan;
  QGroupBox* grpTanshoRitsuChosei;
  QButtonGroup* radTanshoRitsuChosei;
  QRadioButton* radTanshoRitsuNotChosei;
  QRadioButton* radTanshoRitsuHeikinTekichuRitsuGensan;
  QRadioButton* radTanshoRitsuGosaHosei;
  TRightEdit* edtTanshoRitsuGensanKeisu;
  TRightEdit* edtTanshoRitsuGosaHosei;
  TRightEdit* edtMinTanshoRitsu;
};
