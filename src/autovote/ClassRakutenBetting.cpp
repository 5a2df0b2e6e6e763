// The local-racing betting calls of the local import window.
#include "autovote/ClassRakutenBetting.h"

#include "datalink/ClassNVBetting.h"

// Hands the texts on unchanged and returns the link's own code; no retry is added at this level.
int32_t TRakutenLinkBetting::RakutenLogin(const std::string& loginId, const std::string& password) {
  return betting_.RakutenLogin(loginId, password);
}

// The output references go straight through, so the link fills the caller's variables itself.
int32_t TRakutenLinkBetting::RakutenBet(const std::string& code3, const std::string& lines, int32_t& amount,
                                        int32_t& purchasable, int32_t& balance, std::string& kekka) {
  return betting_.RakutenBet(code3, lines, amount, purchasable, balance, kekka);
}

int32_t TRakutenLinkBetting::RakutenLogout() { return betting_.RakutenLogout(); }
