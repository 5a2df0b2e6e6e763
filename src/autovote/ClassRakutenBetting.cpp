// The local-racing betting calls over a data link.
#include "autovote/ClassRakutenBetting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include "frame/ClassErrorLog.h"
#include "platform/DataLink.h"

namespace {

// The handle of the program's active window, which the link's own forms belong to; 0 without one.
int64_t applicationWindowHandle() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  QWidget* w = QApplication::activeWindow();
  return w ? static_cast<int64_t>(w->winId()) : 0;
}

}  // namespace

int32_t TRakutenLinkBetting::RakutenLogin(const std::string& loginId, const std::string& password) {
  link_.setParentWindow(applicationWindowHandle());
  const int32_t result = link_.login(loginId, password);
  if (result != twrt::linkrc::AlreadyOpen) return result;
  link_.logout();
  return link_.login(loginId, password);
}

int32_t TRakutenLinkBetting::RakutenBet(const std::string& code3, const std::string& lines, int32_t& amount,
                                        int32_t& purchasable, int32_t& balance, std::string& kekka) {
  amount = purchasable = balance = 0;
  kekka.clear();
  int a = 0, p = 0, b = 0;
  const int32_t result = link_.vote(code3, lines, 1, a, p, b, kekka);
  amount = a;
  purchasable = p;
  balance = b;
  QCoreApplication::processEvents();
  if (result != 0 && ErrorLog) ErrorLog->AddLog("楽天投票エラー エラーコード=" + std::to_string(result));
  return result;
}

int32_t TRakutenLinkBetting::RakutenLogout() { return link_.logout(); }
