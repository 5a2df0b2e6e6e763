#pragma once
#include <QApplication>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/DateTime.h"

class QLocale;
class QMdiArea;
class QTimer;
class QTranslator;
class QMenu;
class QToolBar;
class QAction;
class QToolButton;
class QMdiSubWindow;
class TfrmJVLink;
class TfrmNVLink;
class TConfig;
class TErrorLog;
namespace twrt {
class InstanceLock;
}

// The MDI main window: start-up in its creation, placement on first show, shutdown when it is closed.
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // How start-up ended.
  // LockUnavailable: the program folder's lock file cannot be locked (not a regular file, no folder, no right).
  enum class Startup { Running, AlreadyRunning, LockUnavailable, NotAdministrator, InstallerOpened };

  // `splashMsecs`: minimum display time of the splash window.
  explicit TfrmMain(QWidget* parent = nullptr, int splashMsecs = 2000);
  ~TfrmMain() override;

  Startup startup() const { return startup_; }
  // Closes the window for a SIGTERM or the end of the desktop session: a running automatic mode is
  // cancelled, and the window closes once that run has ended.
  void CloseForShutdown();
  QMdiArea* mdiArea() const { return mdiArea_; }

  // An action of the action list, or a menu item, by name (nullptr when there is none).
  QAction* Act(const std::string& name) const;
  QAction* Item(const std::string& name) const { return Act(name); }

  // How a working window (MDI child) is made; its start action is enabled once it has one.
  using ChildFactory = std::function<QWidget*(TfrmMain&)>;
  void SetChildFactory(const std::string& name, ChildFactory factory);
  // Brings the child window of that name forward, creating it when it is not open. nullptr when it
  // cannot be made.
  QMdiSubWindow* ShowChild(const std::string& name);
  // Child windows side by side: one above the other (horizontal) or next to each other (vertical).
  void TileChildren(bool horizontal);

  // Handlers of the action list.
  void actTerminateExecute();
  void actJvImportExecute();
  void actJvLinkPropertiesExecute();
  void actNvImportExecute();
  void actNvLinkPropertiesExecute();
  void actRakutenNyukinExecute();
  void actRakutenAccountChangeExecute();
  void actNVDeleteCacheExecute();
  void actBakenSimulationShowExecute();
  void actShushiKanriShowExecute();
  void actAutoHandleShowExecute();
  void actAboutShowExecute();
  void actIpatNinshoCodeShowExecute();
  void actOptionSettingShowExecute();
  void actBroadcastConfigChangeExecute();
  void actCompactDBExecute();
  void actJVDeleteCacheExecute();
  void actDeleteRecordExecute();
  void actFormYosoOddsExecute();
  // Empties the data and cache folders of a link's save folder after the user agreed.
  void DeleteLinkCache(const std::string& linkName, const std::string& saveFolder);

  // Applies the toolbar setting and the data-link availability to the toolbar and menus.
  void ApplyMainLayout();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // Restored from the maximised state, a window placed with an assumed frame is placed again once its frame is told.
  void changeEvent(QEvent* e) override;
  // Keeps the restored working windows inside the child area when it changes size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildActions();
  // The JRA import window, made hidden when it does not exist yet.
  TfrmJVLink* JVLinkForm();
  // The local import window, made hidden when it does not exist yet.
  TfrmNVLink* NVLinkForm();
  void BuildMenus();
  void RebuildWindowList();
  // Adds a menu item bound to an action.
  QAction* AddItem(QMenu* menu, const char* name, const char* action);
  QAction* AddAction(const char* name, const char* caption, void (TfrmMain::*handler)() = nullptr,
                     const char* operation = nullptr);
  void FormCreate();
  void FormShow();
  void FormClose();
  // Places the window in its normal state at the stored placement, moved and shrunk into the screen's available
  // area, frame and title bar included (within its minimum size). By its client area, which is where every window
  // manager puts it.
  void KeepInAvailableArea();
  // The window's frame as the window manager draws it; the typical one (and `assumed` true) when it is not known.
  QMargins FrameMargins(bool& assumed) const;
  // Watches, by a timer and not by events a window manager may never send, for the frame of a window placed with an
  // assumed one, and places it again by the frame told.
  void WatchForToldFrame();
  void CheckToldFrame();
  // Whether geometry `g` with the frame told is where the program placed the window by the frame assumed, as the
  // window manager framed it (which may move it into the work area, or below its own title bar, by what the two
  // frames differ).
  bool FramedWherePlaced(const QRect& g, const QMargins& frame) const;
  // Local-racing data link probe and the monthly installer offer; false when the program is to end.
  bool ProbeLocalLink();
  // Writes to the event log which link the probes found without its folder, when that folder is set but missing.
  void LogMissingLinkFolders();

  Startup startup_ = Startup::Running;
  // Held from the start to the end of the window: one program per program folder.
  std::unique_ptr<twrt::InstanceLock> instanceLock_;
  int splashMsecs_;
  bool shown_ = false;
  bool closed_ = false;
  bool terminating_ = false;
  // The placement twrt.ini gave; the normal geometry the program gave the window, which is not stored as the
  // user's; and whether it was given with an assumed frame.
  QRect stored_;
  QRect placed_;
  bool frameAssumed_ = false;
  // Whether it was given while the window was to be shown maximised, before any window manager framed it.
  bool placedMaximised_ = false;
  // The frame watch: its timer, its ticks, and the frame and geometry of its last tick.
  QTimer* frameWatch_ = nullptr;
  int frameWatchTicks_ = 0;
  QMargins watchedFrame_;
  QRect watchedGeometry_;
  // The shared configuration and event log this window's start made, until its shutdown frees them.
  TConfig* madeConfig_ = nullptr;
  TErrorLog* madeErrorLog_ = nullptr;
  QMdiArea* mdiArea_ = nullptr;
  QToolBar* toolbarMain_ = nullptr;
  QMenu* mnuMainStart_ = nullptr;
  QMenu* mnuWindow_ = nullptr;
  std::map<std::string, ChildFactory> childFactories_;
};

extern TfrmMain* frmMain;

// Caption of the main window and title of the application.
inline constexpr const char* kMainCaption = "Turfwright（TWRT）";
// Fixed web addresses: the local-racing data link's installer (the monthly offer), the online help,
// the page about the local-racing data and the INET-ID entry page of the JRA online betting service.
inline constexpr const char* kUmaConnInstallerUrl = "https://www.keiba.go.jp/";
inline constexpr const char* kWebHelpUrl = "https://turfwright.example.com/help/";
inline constexpr const char* kChihouKeibaDataUrl = "https://www.keiba.go.jp/";
inline constexpr const char* kInetIDNyuryokuUrl = "https://www.ipat.jra.go.jp/";

// The save folder of a data link as an existing absolute folder that is neither "/" nor the home
// folder, resolved; empty when it is none of that or is itself a symbolic link.
std::string ResolveCacheFolder(const std::string& saveFolder);

// Fixes the process-wide number, date and time formats for the whole run.
void SetJapaneseFormatSettings();

// The simulation window with its run installed (over the shared data module, log and configuration; without
// them it opens with the simulate button disabled).
QWidget* NewBakenSimulationWindow();

// Age-based deletion at shutdown: event logs and betting-library logs older than `logDays`,
// real-time day folders older than `sokuhoDays` (today minus the date read from the name, in days,
// greater than the keeping period). Names that do not hold a valid date are left alone, and so are the
// event log in use (`logInUse`) and anything under Sokuho that is no folder; a link to a day folder is
// removed itself, never followed.
void DeleteOldFiles(const std::string& appPath, const twrt::Date& today, int logDays, int sokuhoDays,
                    const std::string& logInUse = {});

// The file in the program folder whose lock a running program holds, and what a second start shows.
inline constexpr const char* kInstanceLockFile = "twrt.lock";
inline constexpr const char* kAlreadyRunning = "Turfwright（TWRT）は既に起動しています";
// What a start shows when the lock file `path` cannot be locked for `reason`.
inline std::string LockUnavailableText(const std::string& path, const std::string& reason) {
  return "Turfwright（TWRT）を起動できません\r\nプログラムフォルダのロックファイルを使用できません：" + path + "\r\n（" +
         reason + "）";
}

// The work folders under the program folder, in creation order.
inline constexpr const char* kWorkFolders[] = {"Log", "Sokuho", "Temp", "SimulationJoken", "AutoHandle"};

// The application object. Every handler catches its own exceptions; one that still reaches the event
// loop is logged here as a plain line with a beep, and the program goes on.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// What the application does with an exception no operation caught.
void evtMainException(const std::string& message);

// Closes the main window as the user would on SIGTERM or SIGHUP, so the shutdown runs.
void InstallTerminationHandlers();

// Qt's own texts (standard buttons, file dialogs) from the qtbase translation in `folder` for the system
// locale's language, the Japanese one when there is none for it; nullptr when neither loads.
std::unique_ptr<QTranslator> LoadQtTranslation(const QLocale& system, const QString& folder);

// The program entry: runs the application until it terminates.
int ProgramMain(int argc, char** argv);
