#include "realx/RealX.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

extern char** environ;

namespace twrt::test {
namespace {

// Starts `argv` with its output going to `log`; `keepFd` (when not negative) stays open in it as descriptor 3. `env`
// ("NAME=value") is added to the test's environment, and wins over it.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, int keepFd = -1,
            const std::vector<std::string>& env = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) {
    const std::string name(*e, std::strcspn(*e, "="));
    bool replaced = false;
    for (const std::string& mine : env) replaced = replaced || mine.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// Stops one process this test started: TERM, then KILL when it has not ended within 3 s.
void stopProcess(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = 0;
      return;
    }
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

bool ended(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid; }

// Starts `argv` with a pipe as its descriptor 3 and returns the first line it writes there, which it does once it is
// ready (waiting up to 15 s for it); empty when none came. `pid` is 0 when it did not start.
std::string startAndRead(pid_t& pid, const std::vector<std::string>& argv, const std::string& log) {
  int fds[2];
  pid = 0;
  if (pipe(fds) != 0) return {};
  pid = spawn(argv, log, fds[1]);
  close(fds[1]);
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  while (pid && line.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
    char buf[128];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  const std::size_t end = line.find('\n');
  return end == std::string::npos ? std::string() : line.substr(0, end);
}

struct WindowManagerRun {
  const char* name;
  std::vector<std::string> argv;
  // Whether it needs a session bus, the services of the desktop's that bus may start for it (xfwm4's settings live
  // behind one; any other would outlive the test), and what it reads from the environment.
  bool bus;
  std::vector<std::string> services;
  std::vector<std::string> env;
};

const WindowManagerRun kWindowManagers[] = {
    {"openbox", {"openbox", "--sm-disable"}, false, {}, {}},
    {"xfwm4", {"xfwm4", "--compositor=off", "--sm-client-disable"}, true, {"org.xfce.Xfconf"}, {}},
    {"mutter", {"mutter", "--x11", "--replace", "--sm-disable"}, true, {}, {}},
    {"kwin", {"kwin_x11", "--replace"}, true, {}, {"KWIN_COMPOSE=N", "QT_QPA_PLATFORM=xcb"}},
};

// A session bus configuration in `folder` that starts only the services named.
std::string writeBusConfig(const std::string& folder, const std::vector<std::string>& services) {
  const std::string dir = folder + "/bus-services", file = folder + "/bus.conf";
  mkdir(dir.c_str(), 0700);
  for (const std::string& name : services) {
    std::ifstream from("/usr/share/dbus-1/services/" + name + ".service", std::ios::binary);
    std::ofstream(dir + "/" + name + ".service", std::ios::binary) << from.rdbuf();
  }
  std::ofstream(file) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:path="
                      << folder << "/bus</listen><auth>EXTERNAL</auth><servicedir>" << dir
                      << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  return file;
}

const WindowManagerRun* windowManagerRun(const std::string& name) {
  for (const WindowManagerRun& w : kWindowManagers)
    if (name == w.name) return &w;
  return nullptr;
}

std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, uint32_t count) {
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, count), nullptr),
      &std::free);
  std::vector<uint32_t> v;
  if (!reply || reply->format != 32) return v;
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  v.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  return v;
}

}  // namespace

xcb_atom_t XSession::atom(const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

std::string windowManagerTool(const std::string& name) {
  const WindowManagerRun* run = windowManagerRun(name);
  return run ? run->argv.front() : std::string();
}

std::string XSession::start(const std::string& folder, const std::string& windowManager) {
  const WindowManagerRun* run = windowManagerRun(windowManager);
  if (!run) return "no window manager named " + windowManager;
  windowManagerName_ = windowManager;
  const std::string log = folder + "/x-session.log";
  // The server writes the free display it took once it accepts connections.
  const std::string number =
      startAndRead(server_,
                   {"Xvfb", "-displayfd", "3", "-screen", "0",
                    std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp",
                    "-noreset"},
                   log);
  if (!server_) return "Xvfb did not start";
  if (number.empty()) return "Xvfb gave no display (see " + log + ")";
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  c_ = xcb_connect(display_.c_str(), nullptr);
  if (!c_ || xcb_connection_has_error(c_)) return "no connection to " + display_;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;

  std::vector<std::string> env = run->env;
  // No accessibility bus of the desktop's, and a runtime folder of the test's own.
  env.push_back("NO_AT_BRIDGE=1");
  const std::string runtime = folder + "/runtime";
  mkdir(runtime.c_str(), 0700);
  env.push_back("XDG_RUNTIME_DIR=" + runtime);
  if (run->bus) {
    // A session bus of the test's own, never the desktop's.
    const std::string address = startAndRead(bus_,
                                             {"dbus-daemon", "--config-file=" + writeBusConfig(folder, run->services),
                                              "--nofork", "--nosyslog", "--print-address=3"},
                                             log);
    if (!bus_) return "dbus-daemon did not start";
    if (address.empty()) return "dbus-daemon gave no address (see " + log + ")";
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
  }
  windowManager_ = spawn(run->argv, log, -1, env);
  if (!windowManager_) return windowManager + " did not start";
  QElapsedTimer t;
  t.start();
  while (!windowManagerRunning()) {
    if (ended(windowManager_) || t.elapsed() > 30000) return windowManager + " is not running (see " + log + ")";
    usleep(20000);
  }
  makeDock();
  // A dock mapped before the window manager took over the screen is not its: mapped again until its lines are kept.
  for (QElapsedTimer mapped; workArea() != kWorkArea; usleep(20000)) {
    if (t.elapsed() > 30000) return "the dock reserved no lines: work area " + text(workArea());
    if (!mapped.isValid() || mapped.elapsed() > 1000) {
      xcb_unmap_window(c_, dock_);
      xcb_map_window(c_, dock_);
      xcb_flush(c_);
      mapped.start();
    }
  }
  return {};
}

bool XSession::windowManagerRunning() {
  const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
  return reply && xcb_get_property_value_length(reply.get()) == 4;
}

void XSession::makeDock() {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  dock_ = xcb_generate_id(c_);
  const uint32_t background = screen->black_pixel;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, dock_, root_, 0, kScreenHeight - kDockHeight, kScreenWidth,
                    kDockHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
  const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, dock_, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  // left, right, top, bottom, then the start and end of each: the bottom lines across the whole width.
  const uint32_t strut[12] = {0, 0, 0, kDockHeight, 0, 0, 0, 0, 0, 0, 0, kScreenWidth - 1};
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, dock_, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                      strut);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, dock_, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
  // Placed where it says (user position and size), not where the window manager would put a new window.
  uint32_t hints[18] = {1 | 2, 0, static_cast<uint32_t>(kScreenHeight - kDockHeight), kScreenWidth, kDockHeight};
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, dock_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                      hints);
}

QRect XSession::workArea() {
  const std::vector<uint32_t> v = cardinals(c_, root_, atom("_NET_WORKAREA"), 4);
  if (v.size() < 4) return {};
  return QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
}

ManagedWindow XSession::managed(const QWidget* w) { return managed(static_cast<xcb_window_t>(w->winId())); }

ManagedWindow XSession::managed(xcb_window_t client) {
  ManagedWindow m;
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, client), nullptr), &std::free);
  m.mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
      xcb_get_geometry_reply(c_, xcb_get_geometry(c_, client), nullptr), &std::free);
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
      xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, client, root_, 0, 0), nullptr), &std::free);
  if (geometry && origin) m.client = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  const std::vector<uint32_t> e = cardinals(c_, client, atom("_NET_FRAME_EXTENTS"), 4);
  if (e.size() == 4) {
    m.frameTold = true;
    m.extents = QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]), static_cast<int>(e[3]));
  }
  return m;
}

void XSession::stop() {
  if (c_) {
    xcb_disconnect(c_);
    c_ = nullptr;
  }
  stopProcess(windowManager_);
  stopProcess(bus_);
  stopProcess(server_);
}

XSession& xSession() {
  static XSession session;
  return session;
}

QRect qtFrame(const QWidget* w) { return w->windowHandle() ? w->windowHandle()->frameGeometry() : w->frameGeometry(); }

bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

ManagedWindow settled(const QWidget* w, int ms) {
  QElapsedTimer t, still;
  t.start();
  still.start();
  ManagedWindow last = xSession().managed(w);
  QRect lastQt = qtFrame(w);
  while (t.elapsed() < ms) {
    QTest::qWait(25);
    const ManagedWindow now = xSession().managed(w);
    const QRect nowQt = qtFrame(w);
    // Qt takes the frame told later than the window manager tells it, and the program places the window again
    // after that: under load both can lag.
    if (now.client != last.client || now.extents != last.extents || now.mapped != last.mapped || nowQt != lastQt ||
        !now.mapped || !now.frameTold || nowQt != now.frame())
      still.restart();
    else if (still.elapsed() >= 400)
      return now;
    last = now;
    lastQt = nowQt;
  }
  return last;
}

int runWhileLooping(const std::vector<std::string>& argv, int ms) {
  QProcess p;
  QStringList args;
  for (std::size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  p.start(QString::fromStdString(argv[0]), args);
  if (!p.waitForStarted(5000)) return -1;
  if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, ms)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::string text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

}  // namespace twrt::test
