#pragma once
#include <cstdint>
#include <functional>
#include <string>

class TConfig;

namespace twrt {
class DataLink;
}

// The local-racing betting calls over the local data link: login with the selected account or given
// texts (a login already open is closed and the login made once more), logout, one vote batch and
// the deposit. A plain class: the local import window holds one for its link, and a caller without
// a screen can use one as well.
//
// Results are the link's codes (0 success). Nothing is caught: an automation error of the link
// reaches the caller. No login id, password or third code is written to any log.
class TNVBetting {
 public:
  // `link` may be null (every call then raises DataLinkUnavailable); the configuration must outlive
  // the object.
  TNVBetting(twrt::DataLink* link, TConfig& config);

  // Login with TConfig.SelRakutenID and TConfig.SelRakutenPassword.
  int RakutenLoginCurrent();
  // Login with the given texts; "show", "form" opens the link's own account form.
  int RakutenLogin(const std::string& loginId, const std::string& password);
  int RakutenLogout();
  // One batch of local vote lines joined without separators (at most 50) for the account whose
  // third code is `accountCode`. Out: the amount bought, the purchasable count and the balance (in
  // the link's order), and one result character per line. A non-zero result writes the log line
  // "楽天投票エラー エラーコード=<code>".
  int RakutenBet(const std::string& accountCode, const std::string& lines, int& amount, int& purchasable,
                 int& balance, std::string& resultText);
  // Deposit for the selected account: login, deposit, logout (also when the deposit raises); the
  // deposit's result.
  int RakutenNyukin();

  // The window handle the link's own forms belong to, set before each login.
  int64_t ParentWindow = 0;
  // Processes pending window events after a vote.
  std::function<void()> Pump;

 private:
  twrt::DataLink& Link() const;

  twrt::DataLink* link_;
  TConfig& config_;
};
