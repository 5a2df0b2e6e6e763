/*
 * Places small windows on a screen or over the main window, draws the program's picture and icon
 * in code, and supplies the font, buttons, error logging and focus handling that dialogs share.
 * Both centring functions compute the frame's corner through centredOrigin; availableArea supplies
 * the kind of rectangle that fitInArea then keeps a window within. The only state held here is
 * testArea, which overrides the screen lookup of availableArea while it is not empty. The
 * centring, focusing and scrolling functions ignore a null widget, whereas the styling ones need a
 * real one.
 */
#include "frame/UnitFormUtility.h"

#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

#include "frame/ClassErrorLog.h"
#include "platform/Dialogs.h"

namespace twrt {

int centreOffset(int outer, int inner) {
  // Negative when the window is larger than the area: 100 around 161 gives -61 and an offset of
  // -31, so 31 stick out on the near side and 30 on the far side.
  int diff = outer - inner;
  // Floor division: -61 / 2 gives -31, not -30.
  return diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
}

QPoint centredOrigin(const QRect& area, const QSize& size) {
  // The area's own corner is added because a second screen need not start at 0: an area from x
  // 1920 that is 1000 wide puts a window 400 wide at 2220.
  return {area.left() + centreOffset(area.width(), size.width()),
          area.top() + centreOffset(area.height(), size.height())};
}

namespace {
QRect screenArea(const QWidget* w) {
  QScreen* s = w ? w->screen() : nullptr;
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect();
}
}  // namespace

void centreOnScreen(QWidget* w) {
  if (!w) return;
  // For a window, move places the frame's corner, so the frame's size is centred; the bare size
  // would leave the window half a title bar too low.
  w->move(centredOrigin(screenArea(w), w->frameGeometry().size()));
}

void centreOnMainWindow(QWidget* w, const QWidget* mainWindow) {
  if (!w) return;
  QRect area = mainWindow ? mainWindow->frameGeometry() : screenArea(w);
  w->move(centredOrigin(area, w->frameGeometry().size()));
}

namespace {
QRect testArea;
}  // namespace

QRect availableArea(const QWidget* w, const QPoint& at) {
  if (!testArea.isEmpty()) return testArea;
  QScreen* s = QGuiApplication::screenAt(at);
  // A point outside every screen, such as a position remembered from a monitor no longer
  // connected, has no screen of its own.
  if (!s && w) s = w->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect();
}

void setAvailableAreaForTest(const QRect& area) { testArea = area; }

QRect fitInArea(const QRect& inner, const QMargins& frame, const QSize& minimum, const QRect& area) {
  // The minimum is applied last and so beats the area. With margins 4, 32, 4, 4 and an area of 800
  // x 600, a window of 1000 x 700 shrinks to 792 x 564.
  const QSize size = inner.size().boundedTo(area.size().shrunkBy(frame)).expandedTo(minimum);
  const QSize outer = size.grownBy(frame);
  // The far bound first, so that the near one wins when the window is larger than the area.
  auto place = [](int at, int extent, int from, int room) { return std::max(from, std::min(at, from + room - extent)); };
  // Positions are compared by the frame's corner, so the margins come off here and are added back
  // in the result.
  const int x = place(inner.x() - frame.left(), outer.width(), area.x(), area.width());
  const int y = place(inner.y() - frame.top(), outer.height(), area.y(), area.height());
  return {QPoint(x + frame.left(), y + frame.top()), size};
}

void makeRedBold(QLabel* label) {
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setStyleSheet("color: #ff0000;");
}

QPixmap productPicture(QSize size) {
  QPixmap pm(size);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0.0, QColor(0x1d, 0x5e, 0x2a));
  g.setColorAt(1.0, QColor(0x0b, 0x2b, 0x12));
  p.fillRect(pm.rect(), g);
  // A track bend across the lower part.
  p.setRenderHint(QPainter::Antialiasing);
  QPen rail(QColor(0xf2, 0xf2, 0xe6), qMax(2, size.height() / 60));
  p.setPen(rail);
  // Angles count in sixteenths of a degree: the arc runs from 30 to 150 degrees. At 400 x 300 its
  // ends lie beyond both sides, so the rail crosses the whole width.
  p.drawArc(QRect(-size.width() / 2, size.height() / 2, size.width() * 2, size.height()), 30 * 16, 120 * 16);
  QFont f;
  f.setBold(true);
  f.setPixelSize(qMax(8, size.height() / 6));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size.width(), size.height() * 2 / 3), Qt::AlignCenter, "Turfwright");
  return pm;
}

namespace {

QPixmap IconPixmap(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's contents are undefined; this also keeps the corners outside the rounded square
  // see-through.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QLinearGradient turf(0, 0, 0, s);
  turf.setColorAt(0.0, QColor(0x1d, 0x5e, 0x2a));
  turf.setColorAt(1.0, QColor(0x0b, 0x2b, 0x12));
  p.setPen(Qt::NoPen);
  p.setBrush(turf);
  p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
  // The oval track with its inner field, and a runner on the home stretch.
  const QRectF outer(s * 0.10, s * 0.22, s * 0.80, s * 0.56);
  const QRectF inner = outer.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12);
  // A painter path fills by the odd-even rule unless told otherwise, so the inner shape becomes a
  // hole that shows the turf.
  QPainterPath track;
  track.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
  track.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
  p.setBrush(QColor(0xf2, 0xf2, 0xe6));
  p.drawPath(track);
  p.setBrush(QColor(0xf9, 0xa8, 0x25));
  const qreal r = s * 0.075;
  p.drawEllipse(QPointF(outer.center().x() + s * 0.12, outer.bottom() - s * 0.06), r, r);
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(IconPixmap(size));
  return icon;
}

void KeepNormalColours(QWidget* w) {
  QPalette p = w->palette();
  // The active colours are copied as they are now; a later change of them needs another call.
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Window, QPalette::WindowText,
                                   QPalette::Highlight, QPalette::HighlightedText})
    p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
  w->setPalette(p);
}

QString qstr(const std::string& utf8) { return QString::fromStdString(utf8); }

QFont ProgramFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSize(9);
  return f;
}

void LogUncaughtException(const std::string& message) noexcept {
  // The function is noexcept, so an exception leaving it would end the program. Without an
  // ErrorLog only the beep remains.
  try {
    dialogs().beep();
    if (ErrorLog) ErrorLog->AddLog(message);
  } catch (...) {
    // Nothing more can be done for it.
  }
}

QHBoxLayout* okCancelButtons(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel) {
  // The row has no parent until the caller adds it to a layout, while the buttons belong to the
  // dialog from the start. Their clicks are left for the caller to connect.
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = new QPushButton("OK", dialog);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  cancel = new QPushButton(qstr("キャンセル"), dialog);
  cancel->setObjectName("btnCancel");
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

void FocusInView(QWidget* control) {
  if (!control) return;
  control->setFocus(Qt::OtherFocusReason);
  ScrollIntoView(control);
}

void ScrollIntoView(QWidget* control) {
  if (!control) return;
  for (QWidget* p = control->parentWidget(); p; p = p->parentWidget()) {
    if (p->isWindow()) break;
    // A scroll area's own parts, such as its scroll bars, are not inside its content widget and
    // are passed over.
    if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(control))
      area->ensureWidgetVisible(control);
  }
}

QWidget* FirstControl(QWidget& window) {
  // The focus chain is a ring, so coming back to the window ends the search.
  for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
    if (!window.isAncestorOf(w) || w->focusProxy()) continue;
    // isVisibleTo lets this work before the window is shown, when isVisible would still be false
    // for every control.
    if (w->isVisibleTo(&window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) return w;
  }
  return nullptr;
}

}  // namespace twrt
