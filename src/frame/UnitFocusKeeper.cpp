#include "frame/UnitFocusKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace twrt {

bool TakesFocus(const QWidget* control) {
  return control && control->isVisible() && control->isEnabled() &&
         (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

namespace {

constexpr const char* kKeeperName = "twrtFocusKeeper";

class TFocusKeeper : public QObject {
 public:
  explicit TFocusKeeper(QWidget& window) : QObject(&window), window_(window) {
    setObjectName(kKeeperName);
    connect(qApp, &QApplication::focusChanged, this, &TFocusKeeper::FocusChanged);
  }

  void AddWhileWorking(QWidget* w) {
    if (w) whileWorking_.emplace_back(w);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == away_ && (type == QEvent::EnabledChange || type == QEvent::Hide) && !TakesFocus(away_))
      LostAway();
    else if (watched == lost_ && (type == QEvent::EnabledChange || type == QEvent::Show))
      GiveBack();
    return false;
  }

 private:
  bool Inside(const QWidget* w) const { return w && window_.isAncestorOf(w); }

  bool IsWhileWorking(const QWidget* w) const {
    return std::any_of(whileWorking_.begin(), whileWorking_.end(), [w](const QPointer<QWidget>& p) { return p == w; });
  }

  void FocusChanged(QWidget* old, QWidget* now) {
    if (Inside(now)) Watch(away_, nullptr);
    // A window that closes takes its focus along.
    if (moving_ || !window_.isVisible() || !Inside(old)) return;
    if (TakesFocus(old)) {
      // The focus went to another window (a message box): the control keeps it for when the window is active
      // again, and the toolkit says nothing when it is disabled meanwhile.
      if (!Inside(now)) Watch(away_, old);
      return;
    }
    Lost(old, now);
  }

  // The control had the focus and was disabled or hidden. The first one to lose it is the one that gets it back;
  // later losses while it still cannot take it only move the focus on.
  void Lost(QWidget* old, QWidget* now) {
    if (!lost_ || TakesFocus(lost_)) Watch(lost_, old);
    placed_ = now;
    for (const QPointer<QWidget>& w : whileWorking_)
      if (w && w != old && w->window() == window_.window() && TakesFocus(w)) {
        Move(w);
        break;
      }
  }

  // The control that had the focus when another window took it was disabled or hidden meanwhile.
  void LostAway() {
    QWidget* old = away_;
    Watch(away_, nullptr);
    if (window_.isVisible()) Lost(old, window_.window()->focusWidget());
  }

  // Points `slot` at `w`, watching only the controls a slot points at.
  void Watch(QPointer<QWidget>& slot, QWidget* w) {
    QWidget* before = slot;
    slot = w;
    if (before && before != away_ && before != lost_) before->removeEventFilter(this);
    if (w) w->installEventFilter(this);
  }

  void GiveBack() {
    if (!lost_ || !TakesFocus(lost_)) return;
    QWidget* focused = window_.window()->focusWidget();
    // The user moved the focus on while the work went on: it stays there.
    const bool left = focused && TakesFocus(focused) && focused != placed_ && !IsWhileWorking(focused);
    QPointer<QWidget> back = lost_;
    Watch(lost_, nullptr);
    placed_ = nullptr;
    if (!left) Move(back);
  }

  void Move(QWidget* to) {
    moving_ = true;
    to->setFocus(Qt::OtherFocusReason);
    moving_ = false;
    placed_ = to;
  }

  QWidget& window_;
  std::vector<QPointer<QWidget>> whileWorking_;
  QPointer<QWidget> lost_;
  QPointer<QWidget> away_;  // had the focus when another window took it
  QPointer<QWidget> placed_;
  bool moving_ = false;
};

}  // namespace

void KeepFocus(QWidget& window, std::initializer_list<QWidget*> whileWorking) {
  auto* keeper = dynamic_cast<TFocusKeeper*>(window.findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly));
  if (!keeper) keeper = new TFocusKeeper(window);
  for (QWidget* w : whileWorking) keeper->AddWhileWorking(w);
}

}  // namespace twrt
