#pragma once
#include <QDialog>
#include <QGroupBox>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TAutoHandleConfig;
class TRightEdit;

// The dialog's inputs as a check sees them (edit texts already trimmed where the dialog trims them).
struct TAutoHandleOptionInput {
  std::string ShoriTimeNN, ShoriTimeSS, TekichuHanteiStart, TekichuHanteiSpan;
  std::string TsushinRetryCount, TohyoRetryCount, RetryWaitTime;
  bool MailEnabled = false;
  std::string MailServer, MailFrom, MailTo;
  bool MailPutSeisekiInfo = false;
  bool MailAllSeisekiInfo = false;
  bool MailSeisekiInfoPay = false;
  bool MailSeisekiInfoChakujun = false;
  bool MailSmtp = false;
  std::string MailSmtpPort;
};

// The answer of a check: 0, or -900 with the warning, the caption of the page to show and the name of the
// control to focus.
struct TAutoHandleOptionCheck {
  int Result = 0;
  std::string Text;
  std::string Page;
  std::string Control;
  int32_t Port = 25;  // the test mail's port when it passed
};

// The tests of OK in order: processing and hit-check times, retry counts and wait, then with mails on the
// server, addresses and results content, then the SMTP port when the advanced setting is on (1-65535).
TAutoHandleOptionCheck CheckAutoHandleOptions(const TAutoHandleOptionInput& in);
// The tests of the test mail: server, addresses, then the port (25 unless the advanced setting is on).
TAutoHandleOptionCheck CheckMailTest(const TAutoHandleOptionInput& in);

// The SMTP sending routine of the automatic-mode window: server, sender, account, password, recipients,
// subject, body already converted to ISO-2022-JP, port; 0 when sent, else -999 with the reason in `error`.
using TSendMailSub = std::function<int(const std::string& server, const std::string& sender, const std::string& account,
                                       const std::string& password, const std::string& recipients,
                                       const std::string& subject, const std::string& body, int32_t port,
                                       std::string& error)>;

// A titled group of radio buttons, one of them chosen by index (-1 none).
class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  TRadioGroup(const QString& name, const QString& caption, const std::vector<const char*>& items, QWidget* parent);
  int ItemIndex() const;
  void SetItemIndex(int index);

 signals:
  void Clicked();

 private:
  QButtonGroup* buttons_;
};

// The modal dialog "自動運転 設定": edits the automatic-mode settings on three pages. OK stores the inputs into
// the settings (nothing is written to disk here); キャンセル closes without storing.
class TfrmAutoHandleOption : public QDialog {
  Q_OBJECT
 public:
  // `sendMail` carries the test mail; without it the test mail does nothing after its checks.
  TfrmAutoHandleOption(TAutoHandleConfig& config, TSendMailSub sendMail, QWidget* owner = nullptr);

  // Trims the time and port edits, tests the inputs; on a failure shows the warning, turns to its page and
  // focuses its control. 0 or -900.
  int CheckOptions();
  // Copies every control into its setting.
  void StoreOptions();
  // The inputs as typed.
  TAutoHandleOptionInput Input() const;

  QTabWidget* pgcOption;
  QWidget* tabKihon;
  QWidget* tabKaime;
  QWidget* tabMail;
  TRightEdit* edtShoriTimeNN;
  TRightEdit* edtShoriTimeSS;
  TRightEdit* edtTekichuHanteiStart;
  TRightEdit* edtTekichuHanteiSpan;
  QCheckBox* chkCourseHenkoCancel;
  QCheckBox* chkWaitGoseiShareZero;
  TRightEdit* edtTsushinRetryCount;
  TRightEdit* edtTohyoRetryCount;
  TRightEdit* edtRetryWaitTime;
  QCheckBox* chkNagashiMatome;
  QCheckBox* chkLogDetailOutput;
  QCheckBox* chkShutdown;
  TRadioGroup* radTimeAdjust;
  QCheckBox* chkKishuHenkoJogai;
  TRadioGroup* radHaibunTekichuRitsu;
  QCheckBox* chkDaiyo[7];  // chkDaiyo1 … chkDaiyo7
  QCheckBox* chkDaiyo1_UmaTanOnly;
  QCheckBox* chkDaiyo4_UmaTanOnly;
  QCheckBox* chkMailEnabled;
  QLineEdit* edtMailServer;
  QLineEdit* edtMailFrom;
  QLineEdit* edtMailTo;
  QLineEdit* edtMailAccount;
  QLineEdit* edtMailPass;
  QCheckBox* chkMailSmtp;
  QLabel* lblSmtp;
  TRightEdit* edtMailSmtpPort;
  QPushButton* btnMailTest;
  TRadioGroup* radMailNaiyoKubun;
  TRadioGroup* radMailKetaKubun;
  QCheckBox* chkMailTekichuHantei;
  QCheckBox* chkMailPutSeisekiInfo;
  QCheckBox* chkMailTohyoCancel;
  QCheckBox* chkMailRetry;
  QCheckBox* chkMailAllSeisekiInfo;
  QCheckBox* chkMailSeisekiInfoPay;
  QCheckBox* chkMailSeisekiInfoPayTogaiOnly;
  QCheckBox* chkMailSeisekiInfoChakujun;
  TRadioGroup* radMailHoshiki;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 public slots:
  void FormCreate();
  void btnOKClick();
  void btnMailTestClick();
  void chkMailEnabledClick();
  void chkMailSmtpClick();
  void chkMailTekichuHanteiClick();
  void chkMailPutSeisekiInfoClick();
  void chkMailAllSeisekiInfoClick();
  void radMailHoshikiClick() {}

 private:
  void Build();
  // Shows a failed check: warning, its page, focus on its control.
  void ShowCheck(const TAutoHandleOptionCheck& check);

  TAutoHandleConfig& config_;
  TSendMailSub sendMail_;
};
