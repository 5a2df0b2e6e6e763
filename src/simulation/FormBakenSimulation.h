#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "forms/UnitJokenInputs.h"
#include "frame/UnitChildWindow.h"
#include "simulation/ClassSimulationInput.h"
#include "simulation/ClassSimulationRunner.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStatusBar;
class QTableView;
class TSimulationGridModel;
class TRightEdit;
class TfraChushutsuJoken;
class TfrmBakenSimulationSetting;
class TSimulationJoken;

// The simulation window "馬券シミュレーション" (an MDI child of the main window): the conditions of a
// betting simulation over past races, their checks, clearing, condition files and persistence in the
// configuration, the run through a TSimulationRunner and its result grid and totals.
//
// The window holds the screen only: the conditions become a TSimulationEntry, the checks of
// ClassSimulationInput turn it into the TSimulationInput the run reads, and the window shows what they
// answer. While it lives it owns the shared condition record SimulationJoken and the target-horse dialog
// frmBakenSimulationSetting.
class TfrmBakenSimulation : public QWidget, public TConfigChangeAware, public TJokenInputs {
  Q_OBJECT
 public:
  explicit TfrmBakenSimulation(QWidget* parent = nullptr);
  ~TfrmBakenSimulation() override;

  // The run the Simulate button starts; without one the button stays disabled.
  void SetRunner(std::unique_ptr<TSimulationRunner> runner);
  bool Running() const { return running_; }

  // The conditions as the controls hold them, and the controls set from them (in the order of the
  // configuration's keys: the area first, then the refilled racecourse list, then the racecourse).
  TSimulationEntry ReadEntry() const;
  void ShowEntry(const TSimulationEntry& entry);
  // The items and codes of the lists.
  TSimulationChoices Choices() const;

  // The working routines of the window.
  void FillJokenCombos();
  void SetFormEnabled(bool enabled);
  // The condition checks with their warnings; true and the checked value when every check passes.
  bool CheckKensakuJoken(TSimulationInput& input);
  bool CheckKikan(TSimulationInput& input);
  void ClearSimulationResult();
  void LoadJokenFromConfig();
  void SaveJokenToConfig();
  void ClearJokenInput();
  void ShowChoseiIndicator();
  void ApplyConfigChange();
  void ConfigChanged() override { ApplyConfigChange(); }

  // A row appended to the result grid (shown with the next FlushResultRows); the totals of a finished run.
  void AddResultRow(TSimulationGridRow row);
  void FlushResultRows();
  // The grid has room to show a row appended now.
  bool ResultRowsInSight() const;
  void ShowTotals(const TSimulationGridTotals& totals);
  // Alignment of a cell of the result grid (row -1 is the header).
  static Qt::Alignment grdSimulationGetAlignment(int row, int col);

  static constexpr const char* kCaption = "馬券シミュレーション";

  // The pane that holds the conditions and scrolls them
  QScrollArea* scrJoken;
  QWidget* pnlJoken;
  // Race search (the shared inputs come with TJokenInputs)
  QGroupBox* grpKensakuJoken;
  TRightEdit *edtYY1, *edtMM1, *edtDD1, *edtYY2, *edtMM2, *edtDD2;
  QComboBox *cboTohyoArea, *cboJomei;
  // Tickets
  QCheckBox* chkDaiyoEnabled;
  TfraChushutsuJoken* fraChushutsuJoken1;
  // Allocation, tally
  QGroupBox* grpKingakuHaibun;
  QGroupBox* rgrShukeiTanni;
  // Results
  QTableView* grdSimulation;
  TSimulationGridModel* grdSimulationRows;
  QWidget* pnlTotal;
  QLineEdit *txtTotalKonyuKingaku, *txtTotalHaraimodoshiKingaku, *txtTotalTenTekichuRitsu, *txtTotalRaceTekichuRitsu,
      *txtTotalShushi;
  QLineEdit *txtTotalKaishuRitsu, *txtRaceCount, *txtTekichuCount;
  QLineEdit *txtMaxShushi, *txtMinShushi, *txtMaxRuikei, *txtMinRuikei;
  // Bottom
  QPushButton *btnSimulate, *btnSaveJoken, *btnLoadJoken, *btnClearJoken, *btnClose;
  QStatusBar* stbStatusBar;
  QLabel* lblIndicatorOptionValue1;

 public slots:
  void btnSimulateClick();
  void btnCloseClick();
  void btnSaveJokenClick();
  void btnLoadJokenClick();
  void btnClearJokenClick();
  void btnSettingClick();
  void KingakuRadioSelect();
  void TanshoRitsuKeisanRadioSelect();
  void chkKyoriRangeClick();
  void chkTosuRangeClick();
  void cboTohyoAreaChange();
  void grdSimulationResize();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class RunProgress;

  void BuildControls();
  void FormCreate();
  void FormClose();
  // The window's size and state in the configuration, applied to its MDI frame when it has one.
  void ApplyStoredSize();
  QWidget* Frame() const;
  // Shows a check's answer: an error entry for -999, else the warning with the control emptied and focused.
  bool Report(const TSimulationCheck& check, const char* process);
  // The check of an edit when the user leaves it.
  void EditExit(QObject* edit);
  void FillJomeiList();
  void PlaceIndicator();
  void Log(const std::string& text) const;

  std::unique_ptr<TSimulationJoken> joken_;
  TfrmBakenSimulationSetting* setting_ = nullptr;
  std::unique_ptr<TSimulationRunner> runner_;
  QButtonGroup* grpShukeiTanni_;
  std::array<std::string, 100> jomeiCodes_;
  bool running_ = false;
  bool closed_ = false;
  bool warning_ = false;
  bool sized_ = false;
};
