#pragma once
#include <QFont>
#include <QIcon>
#include <QMargins>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <exception>
#include <functional>
#include <string>

#include "platform/ErrorText.h"

class QWidget;
class QLabel;
class QHBoxLayout;
class QPushButton;

// Placement and look shared by the small windows.
namespace twrt {

// Offset that centres `inner` in `outer`: half the difference, rounded down (also when negative).
int centreOffset(int outer, int inner);
// Top-left corner that centres a window of `size` in `area`.
QPoint centredOrigin(const QRect& area, const QSize& size);

// Centres the window on the whole screen it belongs to.
void centreOnScreen(QWidget* w);
// Centres the window on `mainWindow` (its frame), or on the screen when there is none.
void centreOnMainWindow(QWidget* w, const QWidget* mainWindow);

// The frame assumed around a window whose window manager has not told its frame yet: a title bar and thin borders.
inline constexpr QMargins kTypicalFrameMargins{4, 32, 4, 4};
// The part of the screen that windows may take (the screen without the desktop's panels): of the screen that holds
// the point `at`, else of the window's screen.
QRect availableArea(const QWidget* w, const QPoint& at);
// Makes availableArea answer `area` whatever the screens (an empty rectangle gives them back).
void setAvailableAreaForTest(const QRect& area);
// The geometry (without the frame) that puts a window of geometry `inner` with the frame `frame` wholly inside
// `area`, frame included: made smaller where it is larger than the area but never below `minimum`, then moved in.
// A window that is larger than the area even at its minimum keeps its frame's top left corner in the area.
QRect fitInArea(const QRect& inner, const QMargins& frame, const QSize& minimum, const QRect& area);

// Makes a label's text red and bold (version labels).
void makeRedBold(QLabel* label);

// The program's picture for the splash and the version dialog, drawn at the given size.
QPixmap productPicture(QSize size);
// The program's icon in the picture's colours: a racecourse on turf. The main window makes it the
// application's icon, so every window, child window and box carries it.
QIcon ProgramIcon();
// A read-only text that keeps its normal colours while it is disabled (the screen log during a run).
void KeepNormalColours(QWidget* w);

QString qstr(const std::string& utf8);

// The program's font: the platform's user-interface font at 9 points, for every window and dialog.
QFont ProgramFont();

// What becomes of an exception that no operation caught: a beep and its message as a plain log line.
void LogUncaughtException(const std::string& message) noexcept;

// Runs an event handler so that no exception leaves it into Qt's event code: one that escapes the
// handler's own catches is logged by LogUncaughtException.
template <class F>
void RunHandler(F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (const std::exception& e) {
    LogUncaughtException(twrt::errorText(e));
  } catch (...) {
    LogUncaughtException("不明な例外が発生しました");
  }
}

// Connects a signal to a handler of `receiver` (a member function without arguments) run by RunHandler.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver, Handler handler) {
  return QObject::connect(sender, signal, receiver,
                          [receiver, handler] { RunHandler([&] { std::invoke(handler, receiver); }); });
}

// The right-aligned "OK" (default) and "キャンセル" buttons btnOK and btnCancel of a dialog, in a row to add
// to its layout.
QHBoxLayout* okCancelButtons(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel);

// Focuses the control a warning names and scrolls every scroll area around it, innermost first, so that
// it is in sight.
void FocusInView(QWidget* control);
// Scrolls every scroll area around the control, innermost first, so that it is in sight.
void ScrollIntoView(QWidget* control);

// The first control that Tab reaches in the window, in its tab order; nullptr when none can take the focus.
QWidget* FirstControl(QWidget& window);

}  // namespace twrt
