#pragma once
#include <QDialog>
#include <array>
#include <string>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The automatic-mode window as the account dialog refreshes it after a save; the window installs itself in
// AutoHandleAccountView while it is open and clears it when it closes.
class TAutoHandleAccountView {
 public:
  virtual ~TAutoHandleAccountView() = default;
  // Conditions in its grid.
  virtual int JokenCount() const = 0;
  // Reruns the area change, which refills the account list.
  virtual void cboTohyoAreaChange() = 0;
  // Reruns the selection of the current grid row.
  virtual void grdListSelectionChanged() = 0;
};

inline TAutoHandleAccountView* AutoHandleAccountView = nullptr;

// One row of the dialog as typed.
struct TIpatRow {
  bool Use = false;
  std::string Name, InetID, KanyushaNo, AnshoNo, ParsNo;
};

enum class TIpatField { None, InetID, KanyushaNo, AnshoNo, ParsNo };

struct TIpatRowsCheck {
  int Result = 0;  // 0 or -900
  std::string Text;
  int Row = 0;  // 1-5, the row of the failure
  TIpatField Focus = TIpatField::None;
  int Chosen = 0;  // the row in use when passed, 0 none
};

// The tests of OK: a row with any code must have INET-ID and 加入者番号 of 8 characters and 暗証番号 and
// P-ARS番号 of 4, in that order, whether in use or not; the row marked in use must have its codes.
TIpatRowsCheck CheckIpatRows(const std::array<TIpatRow, 5>& rows);

// The modal dialog "IPAT認証コード": up to five JRA betting accounts and the one in use, read from and
// written to the per-user store (codes protected). OK closes only after a successful save; then Config
// holds the accounts again and an open automatic-mode window shows them.
class TfrmIpatNinshoCode : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmIpatNinshoCode(QWidget* owner = nullptr);

  // The rows from the store: a value of at least six items fills its row.
  void LoadIpatCode();
  // Writes the five rows, `chosen` in use; 0, -900 when the store cannot be written, -999 on an exception.
  int SaveIpatCode(const std::array<TIpatRow, 5>& rows, int chosen);
  // Refreshes the account texts of the open automatic-mode window.
  void RefreshAutoHandle();
  std::array<TIpatRow, 5> Rows() const;

  std::array<QRadioButton*, 5> radUse{};
  std::array<QLineEdit*, 5> edtName{};
  std::array<QLineEdit*, 5> edtInetID{};
  std::array<QLineEdit*, 5> edtKanyushaNo{};
  std::array<QLineEdit*, 5> edtAnshoNo{};
  std::array<QLineEdit*, 5> edtParsNo{};
  QPushButton* btnOK;
  QPushButton* btnCancel;

 public slots:
  void FormCreate();
  void btnOKClick();
  void btnCancelClick();

 private:
  void Build();
  QButtonGroup* useGroup_;
};
