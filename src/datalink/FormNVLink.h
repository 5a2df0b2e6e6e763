#pragma once
#include <memory>
#include <string>

#include "datalink/ClassNVBetting.h"
#include "datalink/FormJVLink.h"

// The local-racing import window "地方競馬データ インポート処理" with the local link NVLinkModule:
// the JRA window's run with the local rules, and the local betting calls of the link.
class TfrmNVLink : public TfrmLinkImport {
  Q_OBJECT

 public:
  explicit TfrmNVLink(QWidget* mainWindow = nullptr);
  ~TfrmNVLink() override;

  twrt::DataLink* NVLinkModule() const { return LinkModule(); }
  std::string GetNVLinkVersion() const { return GetLinkVersion(); }
  int ExecNVReadSokuho() { return Import().ExecJVReadSokuho(); }
  static std::string NVErrorText(int code) { return TJVImport::NVErrorText(code); }

  // The betting calls (see TNVBetting); nothing is caught.
  TNVBetting& Betting() { return *betting_; }
  int RakutenLoginCurrent() { return betting_->RakutenLoginCurrent(); }
  int RakutenLogin(const std::string& loginId, const std::string& password) {
    return betting_->RakutenLogin(loginId, password);
  }
  int RakutenLogout() { return betting_->RakutenLogout(); }
  int RakutenBet(const std::string& accountCode, const std::string& lines, int& amount, int& purchasable, int& balance,
                 std::string& resultText) {
    return betting_->RakutenBet(accountCode, lines, amount, purchasable, balance, resultText);
  }
  int RakutenNyukin() { return betting_->RakutenNyukin(); }

 private:
  std::unique_ptr<TNVBetting> betting_;
};

extern const TLinkWindowPolicy kNVLinkWindow;

// The window, while it exists.
extern TfrmNVLink* frmNVLink;
// The window, created hidden under `mainWindow` when it does not exist yet.
TfrmNVLink* EnsureNVLinkForm(QWidget* mainWindow);
