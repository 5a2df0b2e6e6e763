// A turn of the mouse wheel as the window system delivers it: to the top-level window at the pointer, which hands
// it to the widget there; the event is spontaneous, so a widget may take the focus by it and a widget that ignores
// it passes it on to its parents.
#pragma once
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace twrt::test {

// Turns the wheel by `notches` (positive: away from the user, up) with the pointer over the middle of `over`;
// answers the widget the window handed the turn to (nullptr when the window has no native window).
inline QWidget* turnWheel(QWidget& over, int notches) {
  QWidget* top = over.window();
  QWindow* native = top->windowHandle();
  if (!native) return nullptr;
  const QPoint local = over.rect().center();
  const QPoint inTop = over.mapTo(top, local);
  QPointer<QWidget> target = top->childAt(inTop);
  QWheelEvent e(inTop, over.mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&e);
  // Straight to the window's own handler, as sending would take the spontaneity away.
  static_cast<QObject*>(native)->event(&e);
  return target;
}

}  // namespace twrt::test
