#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/UnitJokenInputs.h"
#include "autovote/ClassAutoHandleKaisaibi.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/FormIpatNinshoCode.h"
#include "autovote/UnitAutoHandleJokenCheck.h"
#include "frame/UnitChildWindow.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QTimer;
class TRightEdit;
class TfraChushutsuJoken;
class TfrmBakenSimulationSetting;
class TfrmFukusuJoSentaku;

// The state of the automatic-mode window.
enum class TAutoHandleState { Idle, Running, Simulating };

// The automatic-mode window "自動運転" (an MDI child of the main window): the race day, the list of buying
// conditions with its file, the editor of one condition, the end conditions and the screen log. A live run and
// a simulation over a past day are started from here.
//
// The window holds the screen: its working objects live in a TAutoHandleRun (settings, the shared condition
// record, the condition list, race and ticket lists, screen log), which exists from its creation to its
// closing. While open it is the screen log (AutoLogSink) and the account view (AutoHandleAccountView).
class TfrmAutoHandle : public QWidget,
                       public TConfigChangeAware,
                       public TAutoHandleAccountView,
                       public TAutoHandleStartView,
                       public TAutoHandleSimulationView,
                       public TJokenInputs {
  Q_OBJECT
 public:
  explicit TfrmAutoHandle(QWidget* parent = nullptr);
  ~TfrmAutoHandle() override;

  static constexpr const char* kCaption = "自動運転";

  // The working objects; nullptr once the window has closed.
  TAutoHandleRun* Run() const { return run_.get(); }
  const TAutoHandleKaisaibi& Kaisaibi() const { return kaisaibi_; }
  int SelectedRow() const { return selectedRow_; }
  bool StartAllowed() const { return startAllowed_; }

  // Idle, a live run or a simulation: which controls can be used, and the indicator.
  void SetRunState(TAutoHandleState state);
  TAutoHandleState RunState() const { return state_; }
  // A run or a simulation is under way (the window refuses to close).
  bool Busy() const { return state_ != TAutoHandleState::Idle; }
  // Sets the cancel request and closes the window once the run has ended, then `after` (the main window) too.
  void CancelAndClose(QWidget* after);

  // ---- Condition list (the grid shows the run's JokenList)
  // One grid row from a condition; a row at or past the end is appended. The row written, -1 when refused.
  int SetJokenRow(const std::string& text, int row);
  // Condition rows (from 1) take only the check box of column 1 as input; with rows the header and the
  // columns 1 to 24 are centred.
  static bool grdListCanEditCell(int row, int col) { return row > 0 && col == TAutoHandleJokenList::kCheckColumn; }
  static Qt::Alignment grdListGetAlignment(int row, int col);
  void CountTaishoJoken();
  void RefreshJokenView();
  int LoadKaisaibi();
  void LoadJokenFile();
  void SaveJokenFile();
  void CheckEmptyColumns();
  void ResetEmptyColumns();
  void HideEmptyColumns();
  void ShowShuryoJoken();
  void ShowChoseiIndicator();
  void SetupIndicator();

  // ---- Condition editor
  void FillJokenCombos();
  void ClearJokenInput();
  // The inputs into the shared condition record, checked: 0, or -900 with the warning shown and the input focused.
  int GetJokenFromForm();
  void SetJokenToForm(const std::string& text);
  int ShubetsuIndex(int code) const;
  int JokenIndex(int code) const;
  int JuryoIndex(int code) const;
  int CheckKakeshikiHoshiki(bool fromSettingButton);
  int CheckTaishoUmaInput();
  bool CheckABJo();
  int GetSelectedPatIndex() const;
  // The editor's values that the purchase-condition block of the hit information shows.
  TKonyuJokenInput KonyuJokenInput() const override;
  // The account slot behind each entry of cboPatNo.
  const std::vector<TPatChoice>& PatChoiceList() const { return patChoices_; }

  // TConfigChangeAware, TAutoHandleAccountView
  void ConfigChanged() override { RefreshJokenView(); }
  int JokenCount() const override;
  void cboTohyoAreaChange() override;
  void grdListSelectionChanged() override;
  // TAutoHandleStartView
  std::optional<twrt::Date> SelectedKaisaibi() const override;
  std::array<std::string, 3> ShuryoJokenTexts() const override;
  void FocusShuryoJoken(std::size_t index) override;
  void EnableWindow(bool on) override;
  void ShowRunning(bool on) override;
  void SwitchTimer(bool on) override;
  // TAutoHandleSimulationView
  void ShowSimulating(bool on) override;
  std::optional<twrt::Date> InputSimulationDate(const std::string& simYMD) override;
  bool OutputTekichuChecked() const override;
  std::string TohyoAreaText() const override;

  TfrmBakenSimulationSetting* SettingDialog() const { return setting_; }
  TfrmFukusuJoSentaku* FukusuJoDialog() const { return fukusuJo_; }

  // Top
  QWidget* pnlDate;
  QComboBox* cboKaisaibi;
  QCheckBox* chkTestMode;
  QPushButton* btnHideJokenArea;
  // Condition inputs (in a scroll area above the row of their buttons)
  QWidget* pnlJokenArea;
  QScrollArea* scrJoken;
  QWidget* pnlJoken;
  // (the shared race, ticket, stake, adjustment and source inputs come with TJokenInputs)
  QComboBox *cboTohyoArea, *cboJomei;
  QPushButton* btnFukusuJoSentaku;
  TfraChushutsuJoken* fraAutoJoken;
  TRightEdit* edtJogenKingaku;
  QRadioButton *radJogenKingakuKubun0, *radJogenKingakuKubun1;
  QComboBox* cboPatNo;
  QLabel* lblBankAccount;
  QWidget* pnlEdit;
  QPushButton *btnClear, *btnNew, *btnUpdate;
  // Condition list
  QSplitter* splitter;
  QWidget* pnlMain;
  QTableWidget* grdList;
  QLineEdit* txtTaishoJokenCount;
  QCheckBox* chkOutputTekichu;
  QPushButton *btnDown, *btnUp, *btnDelete;
  // End conditions and screen log
  QWidget* pnlShuryoJoken;
  QGroupBox* grbShuryoJoken;
  TRightEdit *edtKonyuKingakuJogen, *edtShushiPlus, *edtShushiMinus;
  QPlainTextEdit* memLog;
  // Bottom
  QWidget* pnlButtom;
  QPushButton *btnStart, *btnSimulation, *btnAutoHandleOption, *btnSaveJoken, *btnLoadJoken, *btnLoadSimulationJoken,
      *btnCancel, *btnClose;
  QStatusBar* stbStatusBar;
  std::array<QLabel*, 3> stbPanels{};
  QLabel* lblIndicator;
  QLabel* lblIndicatorOptionValue1;
  QTimer* timAuto;

  // Hooks of the run: the start, the tick and the simulation are carried out by the run's own code (the start
  // is the run's TAutoHandleStart unless set otherwise).
  std::function<void()> OnStart, OnTimer, OnSimulation;

 public slots:
  void cboKaisaibiChange();
  void btnNewClick();
  void btnUpdateClick();
  void btnDeleteClick();
  void btnUpClick();
  void btnDownClick();
  void grdListCheckBoxClick(int row, bool on);
  void grdListSelectionChanged(int row);
  void btnHideJokenAreaClick();
  void btnSaveJokenClick();
  void btnLoadJokenClick();
  void btnAutoHandleOptionClick();
  void btnCloseClick();
  void btnStartClick();
  void btnCancelClick();
  void timAutoTimer();
  void btnSimulationClick();
  void btnFukusuJoSentakuClick();
  void chkKyoriRangeClick();
  void chkTosuRangeClick();
  void KingakuRadioSelect();
  void TanshoRitsuKeisanRadioSelect();
  void rgrHoshikiClick();
  void btnSettingClick();
  void btnClearClick();
  void btnLoadSimulationJokenClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildJokenInputs(QWidget* parent);
  void FormCreate();
  void FormClose();
  // Saves the settings and the condition list (what closing and destruction write).
  void SaveState();
  void FreeObjects();
  QWidget* Frame() const;
  void ApplyStoredSize();
  // The heights of the inputs, the condition list and the end conditions at the window's size.
  void DivideSplitter();
  // Keeps the inputs no higher than they need and the list at four conditions when the window changes size.
  void BalanceSplitter();
  int ListPaneHeight() const;
  // The height of the inputs pane that shows every input with the row of their buttons below.
  int InputsPaneHeight() const;
  // The pane's height within `room`: what it needs, or where less is left, whole rows of the inputs that scroll.
  int InputsPaneHeight(int room) const;
  // The least height of the pane that shows whole rows of the inputs.
  int InputsPaneLeast() const;
  // The pane's height beyond the inputs it shows: the button row, and the scroll bar below when they scroll sideways.
  int InputsPaneExtra(bool scrolls) const;
  // The nearest line of the inputs at or above (or below) `y` that cuts no control.
  int WholeRowsLine(int y, bool up) const;
  // The end-condition panel's height when none is stored: ten screen-log lines, at least what its edits need.
  int ShuryoJokenDefaultHeight() const;
  void ShowGridRow(int row);
  void ShowGrid();
  void SelectGridRow(int row);
  void FillJomeiList();
  // The warning of a failed check with its control focused.
  int Refuse(const TJokenResult& r, QWidget* focus);
  void Log(const std::string& text) const;
  void ErrorEntry(const char* operation, const std::string& content) const;
  void PlaceIndicators();
  void ShowMemoFrom(std::size_t first);

  std::unique_ptr<TAutoHandleRun> run_;
  TAutoHandleKaisaibi kaisaibi_;
  TfrmBakenSimulationSetting* setting_ = nullptr;
  TfrmFukusuJoSentaku* fukusuJo_ = nullptr;
  QButtonGroup* grpJogen_;
  std::array<std::string, 100> jomeiCodes_;
  std::vector<TPatChoice> patChoices_;
  std::string jokenFile_;
  int selectedRow_ = 1;
  bool startAllowed_ = false;
  bool closed_ = false;
  bool sized_ = false;
  bool filling_ = false;  // the grid is being written: its change signals are no user's
  TAutoHandleState state_ = TAutoHandleState::Idle;
  QWidget* closeAfterRun_ = nullptr;
  bool closeRequested_ = false;
  std::size_t memoLines_ = 0;  // screen-log lines the memo shows
};
