#pragma once
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/ClassShushiKanri.h"
#include "history/ClassTohyoRireki.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TRightEdit;
namespace twrt::db {
class Table;
}

// The voting-history window "投票履歴" (an MDI child of the main window): a search of the history day files by
// race date or by race conditions, settlement of the lines read, the races found with their totals, the ticket
// lines of the chosen race and the overall balance. The window holds the screen; TShushiKanri and TTohyoRireki
// do the work.
class TfrmShushiKanri : public QWidget {
  Q_OBJECT
 public:
  // Distribution of new vote logs into the day files (the program folder is passed); run when the window opens
  // and at every search. By default FuriwakeTohyoRireki.
  using Furiwake = std::function<int(const std::string& appPath)>;

  explicit TfrmShushiKanri(Furiwake furiwake = {}, QWidget* parent = nullptr);
  ~TfrmShushiKanri() override;

  static constexpr const char* kCaption = "投票履歴";
  static constexpr int kKensakuHeightDate = 45, kKensakuHeightShosai = 233;

  void FillJokenCombos();
  int FillTrackCombo(bool detailed);
  void ShowShukei();
  void ShowMeisai(const std::string& date, const std::string& jo, int raceNo);

  static Qt::Alignment grdRaceGetAlignment(int row, int col);
  static Qt::Alignment grdDetailGetAlignment(int row, int col);
  static Qt::Alignment grdGokeiGetAlignment(int row, int col);

  TShushiKanri& Kanri() { return kanri_; }
  TTohyoRireki& Rireki() { return rireki_; }

  QWidget* pnlKensaku;
  TRightEdit *edtYY1, *edtMM1, *edtDD1, *edtYY2, *edtMM2, *edtDD2;
  QWidget* lblKikan2;  // "～" and the second date
  QCheckBox* chkKaisaiYMDRange;
  QGroupBox* rgrKensakuHoho;
  QPushButton* btnKensaku;
  QGroupBox* grpShosaiJoken;
  QComboBox *cboTohyoArea, *cboJomei, *cboGrade, *cboJuryo, *cboShubetsu, *cboJoken, *cboKigo, *cboTrack, *cboBaba,
      *cboWeather;
  QLabel* lblBaba;
  QCheckBox *chkTrackDetail, *chkKyoriRange, *chkTosuRange;
  TRightEdit *edtKyori1, *edtKyori2, *edtTosu1, *edtTosu2;
  QWidget *pnlKyori2, *pnlTosu2;
  QGroupBox* rgrKakeshiki;
  QWidget* pnlRace;
  QTableWidget *grdRace, *grdDetail, *grdGokei;
  QPushButton* btnClose;

 public slots:
  void btnCloseClick();
  void btnKensakuClick();
  void rgrKensakuHohoClick();
  void chkKaisaiYMDRangeClick();
  void cboTohyoAreaChange();
  void cboTrackChange();
  void chkTrackDetailClick();
  void chkKyoriRangeClick();
  void chkTosuRangeClick();
  void grdRaceClickCell(int row, int col);
  void grdDetailClickSort(int col);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void FormCreate();
  void FormClose();
  QWidget* Frame() const;
  void ApplyStoredSize();
  void ClearResults();
  void Focus(const std::string& control);
  void Distribute();
  TShushiRaceJoken ReadJoken() const;
  int KensakuHoho() const;
  int Kakeshiki() const;
  void FillMeisaiGrid();
  // Fills a combo from a code table: the empty entry, then the name and code of each row up to `max`; false
  // after the box `noTable` for an empty table or an error entry `process`.
  bool FillCodeCombo(QComboBox& box, std::vector<std::string>& codes, twrt::db::Table& table, const char* nameField,
                     const char* codeField, std::size_t max, const char* noTable, const char* process);

  TShushiKanri kanri_;
  TTohyoRireki rireki_;
  Furiwake furiwake_;
  QButtonGroup *grpHoho_, *grpKakeshiki_;
  std::array<std::string, 100> jomeiCodes_;
  std::vector<std::string> gradeCodes_, juryoCodes_, shubetsuCodes_, kigoCodes_, babaCodes_, weatherCodes_,
      trackCodes_;
  std::vector<std::vector<std::string>> meisaiRows_;
  bool closed_ = false;
  bool sized_ = false;
};
