#pragma once
#include <cstdint>
#include <string>

class TNVBetting;

// The local-racing betting calls that the purchase makes: the login, vote and logout operations of the
// local import window.
class TRakutenBetting {
 public:
  virtual ~TRakutenBetting() = default;

  // Logs in with the given texts; an open login (-202) is logged out and logged in once more, and that
  // answer is the result. 0 = logged in.
  virtual int32_t RakutenLogin(const std::string& loginId, const std::string& password) = 0;
  // One batch of local vote lines joined without separators, sent with the account's third code. The outputs
  // are set afresh: the amount bought (yen), the purchasable count, the balance after the call (yen) and one
  // result character per line ('0' = accepted). A code that is not 0 goes to the event log.
  virtual int32_t RakutenBet(const std::string& code3, const std::string& lines, int32_t& amount,
                             int32_t& purchasable, int32_t& balance, std::string& kekka) = 0;
  virtual int32_t RakutenLogout() = 0;
};

// The betting calls of the local import window (its TNVBetting). An automation error of the link
// (DataLinkFault) passes to the caller.
class TRakutenLinkBetting : public TRakutenBetting {
 public:
  explicit TRakutenLinkBetting(TNVBetting& betting) : betting_(betting) {}

  int32_t RakutenLogin(const std::string& loginId, const std::string& password) override;
  int32_t RakutenBet(const std::string& code3, const std::string& lines, int32_t& amount, int32_t& purchasable,
                     int32_t& balance, std::string& kekka) override;
  int32_t RakutenLogout() override;

 private:
  TNVBetting& betting_;
};
