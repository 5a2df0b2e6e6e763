#include "frame/UnitWheelScroll.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>

namespace twrt {
namespace {

// Passes the wheel on to the pane (as ignored) while the control has no focus.
class WheelToPane : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Wheel || !w || w->hasFocus()) return false;
    event->ignore();
    return true;
  }
};

}  // namespace

void ScrollByWheel(QScrollArea& pane) {
  QWidget* inside = pane.widget();
  if (!inside) return;
  auto* filter = new WheelToPane(&pane);
  for (QWidget* w : inside->findChildren<QWidget*>())
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
      if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
      w->installEventFilter(filter);
    }
}

}  // namespace twrt
