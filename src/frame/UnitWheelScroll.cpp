#include "frame/UnitWheelScroll.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>

#include "frame/UnitFormUtility.h"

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

// Brings a control that gets the focus other than by the mouse or with its window into sight.
class FocusToSight : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
    switch (static_cast<QFocusEvent*>(event)->reason()) {
      case Qt::MouseFocusReason:
      case Qt::ActiveWindowFocusReason:
      case Qt::PopupFocusReason:
        break;
      default:
        ScrollIntoView(static_cast<QWidget*>(watched));
    }
    return false;
  }
};

}  // namespace

void ScrollToFocus(QScrollArea& pane) {
  pane.setFocusPolicy(Qt::NoFocus);
  // One filter for the application, made again for a later application object.
  static QPointer<FocusToSight> filter;
  if (!filter && qApp) {
    filter = new FocusToSight(qApp);
    qApp->installEventFilter(filter);
  }
}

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
