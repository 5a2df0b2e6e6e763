/*
 * Wraps the link's login, logout, vote and deposit calls and hands their result codes back
 * unchanged. Each one reaches the link through a null check that raises, so a missing link
 * surfaces as an exception, not as a code.
 */
#include "datalink/ClassNVBetting.h"

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/DataLink.h"

using namespace twrt;

TNVBetting::TNVBetting(DataLink* link, TConfig& config) : link_(link), config_(config) {}

DataLink& TNVBetting::Link() const {
  if (!link_) throw DataLinkUnavailable("UmaConnを利用できません");
  return *link_;
}

int TNVBetting::RakutenLoginCurrent() { return RakutenLogin(config_.SelRakutenID, config_.SelRakutenPassword); }

int TNVBetting::RakutenLogin(const std::string& loginId, const std::string& password) {
  DataLink& link = Link();
  link.setParentWindow(ParentWindow);
  const int r = link.login(loginId, password);
  if (r != linkrc::AlreadyOpen) return r;
  link.logout();
  return link.login(loginId, password);
}

int TNVBetting::RakutenLogout() { return Link().logout(); }

int TNVBetting::RakutenBet(const std::string& accountCode, const std::string& lines, int& amount, int& purchasable,
                           int& balance, std::string& resultText) {
  // Cleared before the link is touched, so a call that raises leaves zeros and an empty text, not
  // the previous batch's figures.
  amount = purchasable = balance = 0;
  resultText.clear();
  const int r = Link().vote(accountCode, lines, 1, amount, purchasable, balance, resultText);
  if (Pump) Pump();
  if (r != 0 && ErrorLog) ErrorLog->AddLog("楽天投票エラー エラーコード=" + std::to_string(r));
  return r;
}

int TNVBetting::RakutenNyukin() {
  RakutenLoginCurrent();
  int r;
  try {
    r = Link().deposit();
  } catch (...) {
    // A logout that raises here is swallowed so that the rethrow below still carries the deposit's
    // own exception.
    try {
      RakutenLogout();
    } catch (...) {
    }
    throw;
  }
  RakutenLogout();
  return r;
}
