#pragma once
// A real X server for the tests of windows as a window manager places them: Xvfb at 1366 x 768 on a free display,
// a window manager on it (openbox unless told another), and a dock of the test's own that reserves the 32 bottom
// lines, as a laptop's desktop panel does.
#include <sys/types.h>
#include <xcb/xcb.h>

#include <QMargins>
#include <QRect>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class QWidget;

// Geometry in failure messages as x,y wxh.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }
inline void PrintTo(const QMargins& m, std::ostream* os) {
  *os << "left " << m.left() << " top " << m.top() << " right " << m.right() << " bottom " << m.bottom();
}

namespace twrt::test {

inline constexpr int kScreenWidth = 1366, kScreenHeight = 768, kDockHeight = 32;
// The lines left to windows.
inline const QRect kWorkArea(0, 0, kScreenWidth, kScreenHeight - kDockHeight);

// A window as the window manager holds it: the client area in root coordinates and the frame it told.
struct ManagedWindow {
  bool mapped = false;
  bool frameTold = false;  // _NET_FRAME_EXTENTS set
  QRect client;
  QMargins extents;
  QRect frame() const { return client.marginsAdded(extents); }
};

// The program of a window manager a session can run (openbox, xfwm4, mutter, kwin); empty for another name.
std::string windowManagerTool(const std::string& name);

class XSession {
 public:
  // Starts the server, the window manager named (with a session bus of its own where it needs one) and the dock; an
  // empty text, or what failed.
  std::string start(const std::string& folder, const std::string& windowManager = "openbox");
  // Stops what start started, each by its process id.
  void stop();
  ~XSession() { stop(); }

  const std::string& display() const { return display_; }
  const std::string& windowManager() const { return windowManagerName_; }
  // The work area the window manager announces (_NET_WORKAREA of the first desktop).
  QRect workArea();
  // The window manager's view of a top-level widget.
  ManagedWindow managed(const QWidget* w);
  ManagedWindow managed(xcb_window_t client);

 private:
  pid_t server_ = 0, bus_ = 0, windowManager_ = 0;
  std::string windowManagerName_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0, dock_ = 0;
  std::string display_;
  xcb_atom_t atom(const char* name);
  bool windowManagerRunning();
  void makeDock();
};

// The session the test program started.
XSession& xSession();

// Qt's frame of a top-level widget: its native window's, which Qt reads again when the window manager tells a frame
// (the widget's own frameGeometry() keeps the frame of its last move or resize).
QRect qtFrame(const QWidget* w);

// Runs the event loop until `done` holds or `ms` have passed; whether it held.
bool waitUntil(const std::function<bool()>& done, int ms);
// Runs the event loop until the window manager's view of `w` and Qt's geometry of it agree and have held still
// for 400 ms (at most `ms`).
ManagedWindow settled(const QWidget* w, int ms = 15000);
// Runs a command (argument list) and waits for it while the event loop runs; its exit status.
int runWhileLooping(const std::vector<std::string>& argv, int ms = 10000);

std::string text(const QRect& r);

}  // namespace twrt::test
