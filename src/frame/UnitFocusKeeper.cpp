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
    if (watched == lost_ && (event->type() == QEvent::EnabledChange || event->type() == QEvent::Show))
      GiveBack();
    return false;
  }

 private:
  bool Inside(const QWidget* w) const { return w && window_.isAncestorOf(w); }

  bool IsWhileWorking(const QWidget* w) const {
    return std::any_of(whileWorking_.begin(), whileWorking_.end(), [w](const QPointer<QWidget>& p) { return p == w; });
  }

  void FocusChanged(QWidget* old, QWidget* now) {
    // A window that closes takes its focus along.
    if (moving_ || !window_.isVisible() || !Inside(old) || TakesFocus(old)) return;
    // The control lost the focus because it was disabled or hidden. The first one to lose it is the one that gets
    // it back; later losses while it still cannot take it only move the focus on.
    if (!lost_ || TakesFocus(lost_)) {
      if (lost_) lost_->removeEventFilter(this);
      lost_ = old;
      lost_->installEventFilter(this);
    }
    placed_ = now;
    for (const QPointer<QWidget>& w : whileWorking_)
      if (w && w != old && w->window() == window_.window() && TakesFocus(w)) {
        Move(w);
        break;
      }
  }

  void GiveBack() {
    if (!lost_ || !TakesFocus(lost_)) return;
    QWidget* focused = window_.window()->focusWidget();
    // The user moved the focus on while the work went on: it stays there.
    const bool left = focused && TakesFocus(focused) && focused != placed_ && !IsWhileWorking(focused);
    QPointer<QWidget> back = lost_;
    lost_->removeEventFilter(this);
    lost_ = nullptr;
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
