#include "app/FormMain.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QWindow>
#include <clocale>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "autovote/FormAutoHandle.h"
#include "datalink/ClassSokuhoDay.h"
#include "datalink/FormJVLink.h"
#include "datalink/FormNVLink.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/FormProgress.h"
#include "frame/FormSplash.h"
#include "frame/FormWebOpen.h"
#include "frame/UnitChildWindow.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitGeneral.h"
#include "history/FormShushiKanri.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DataLink.h"
#include "platform/Dialogs.h"
#include "platform/FileDataLink.h"
#include "platform/InstanceLock.h"
#include "platform/QtTexts.h"
#include "platform/ResultCodes.h"
#include "platform/Shell.h"
#include "platform/Temporaries.h"
#include "simulation/ClassSimulationRunnerImpl.h"
#include "simulation/FormBakenSimulation.h"

using namespace twrt;

TfrmMain* frmMain = nullptr;

namespace {

// Date written as "yyyymmdd" in a name from position `pos` (0-based), if valid.
std::optional<Date> dateInName(const std::string& name, size_t pos) {
  if (pos + 8 > name.size()) return std::nullopt;
  Date d;
  if (StrToDateYMD(std::string_view(name).substr(pos, 8), d) != 1) return std::nullopt;
  return d;
}

bool olderThan(const Date& d, const Date& today, int days) { return today.toDays() - d.toDays() > days; }

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(dir);
  return out;
}

bool endsWithTxt(const std::string& n) {
  if (n.size() < 4) return false;
  std::string ext = n.substr(n.size() - 4);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".txt";
}

bool startsWithNoCase(const std::string& n, const std::string& prefix) {
  if (n.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(n[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Deletes the dated log files of one folder: names "<prefix>yyyymmdd....txt"; the file `inUse` (when
// given) is never one of them, whatever its name says.
void deleteOldLogs(const std::string& folder, const std::string& prefix, const Date& today, int days,
                   const std::string& inUse) {
  struct stat used {};
  const bool haveUsed = !inUse.empty() && ::stat(inUse.c_str(), &used) == 0;
  const size_t p = prefix.size();
  for (const auto& name : entries(folder)) {
    if (!startsWithNoCase(name, prefix) || !endsWithTxt(name)) continue;
    auto d = dateInName(name, p);
    if (!d || !olderThan(*d, today, days)) continue;
    const std::string file = paths::join(folder, name);
    struct stat st {};
    if (haveUsed && ::stat(file.c_str(), &st) == 0 && st.st_dev == used.st_dev && st.st_ino == used.st_ino) continue;
    ::unlink(file.c_str());
  }
}

}  // namespace

void DeleteOldFiles(const std::string& appPath, const Date& today, int logDays, int sokuhoDays,
                    const std::string& logInUse) {
  deleteOldLogs(paths::join(appPath, "Log"), "Log", today, logDays, logInUse);
  deleteOldLogs(paths::join(appPath, "IpatLog"), "Ipat", today, logDays, "");
  const std::string sokuho = paths::join(appPath, "Sokuho");
  // Leftovers of a flush cut off midway (".yyyymmdd.new", ".yyyymmdd.old"): a past day's folder is put
  // right first, so that it is kept or deleted below like any other.
  for (const auto& name : entries(sokuho)) {
    if (name.size() != 13 || name[0] != '.' || (name.compare(9, 4, ".new") != 0 && name.compare(9, 4, ".old") != 0))
      continue;
    auto d = dateInName(name, 1);
    if (!d || d->toDays() >= today.toDays()) continue;
    try {
      TSokuhoDay::Restore(appPath, name.substr(1, 8));
    } catch (const std::exception&) {
    }
    std::error_code ec;
    if (olderThan(*d, today, sokuhoDays)) std::filesystem::remove_all(paths::join(sokuho, name), ec);
  }
  for (const auto& name : entries(sokuho)) {
    if (name.size() != 8) continue;
    auto d = dateInName(name, 0);
    if (!d || !olderThan(*d, today, sokuhoDays)) continue;
    std::string folder = paths::join(sokuho, name);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link to a day folder goes itself; its target stays. Any other link is no day folder.
      struct stat target {};
      if (::stat(folder.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) ::unlink(folder.c_str());
      continue;
    }
    if (!S_ISDIR(st.st_mode)) continue;  // only day folders go, never a plain file
    DeleteFolderFiles(folder);
    ::rmdir(folder.c_str());
  }
}

void SetJapaneseFormatSettings() {
  // The program formats dates, times and amounts with its own fixed helpers; the C locale keeps
  // library number conversions on "." whatever the system says.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

QWidget* NewBakenSimulationWindow() {
  auto* w = new TfrmBakenSimulation();
  if (dmdHL && ErrorLog && Config) w->SetRunner(std::make_unique<TSimulationRunnerImpl>(*dmdHL, *ErrorLog, *Config));
  return w;
}

TfrmMain::TfrmMain(QWidget* parent, int splashMsecs) : QMainWindow(parent), splashMsecs_(splashMsecs) {
  setObjectName("frmMain");
  setWindowTitle(QString::fromUtf8(kMainCaption));
  // The program's icon for every window: this one, the child windows and the boxes.
  QApplication::setWindowIcon(twrt::ProgramIcon());
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setObjectName("mdiArea");
  setCentralWidget(mdiArea_);
  mdiArea_->viewport()->installEventFilter(this);
  BuildActions();
  BuildMenus();
  SetChildFactory("frmBakenSimulation", [](TfrmMain&) { return NewBakenSimulationWindow(); });
  SetChildFactory("frmShushiKanri", [](TfrmMain&) { return new TfrmShushiKanri(); });
  SetChildFactory("frmAutoHandle", [](TfrmMain&) { return new TfrmAutoHandle(); });
  frmMain = this;
  FormCreate();
}

void TfrmMain::CloseForShutdown() {
  terminating_ = true;
  close();
  terminating_ = false;
}

TfrmMain::~TfrmMain() {
  if (frmMain == this) frmMain = nullptr;
  // The working windows go while the lock is still held: a window destroyed unclosed saves its files as it goes.
  QMdiArea* area = mdiArea_;
  mdiArea_ = nullptr;
  delete area;
  // A window destroyed without its shutdown (never closed, or its close refused) still frees what its start
  // made, unsaved, so that the next start does not find them.
  if (ErrorLog && ErrorLog == madeErrorLog_) {
    delete ErrorLog;
    ErrorLog = nullptr;
  }
  if (Config && Config == madeConfig_) {
    delete Config;
    Config = nullptr;
  }
}

void TfrmMain::ApplyMainLayout() {
  const bool toolbar = Config->MainToolBarVisible;
  toolbarMain_->setVisible(toolbar);
  mnuMainStart_->menuAction()->setVisible(!toolbar);
  Item("mnuBakenSimulation")->setVisible(true);
  Item("mnuAutoHandle")->setVisible(true);
  const bool jv = Config->JVLinkInstalled == 1, nv = Config->NVLinkInstalled == 1;
  // A menu item is usable when its link is there and its action can run.
  auto enable = [this](const char* name, bool on) {
    QAction* item = Item(name);
    QAction* act = Act(item->property("action").toString().toStdString());
    item->setEnabled(on && act && act->isEnabled());
  };
  enable("mnuJVImport", jv);
  enable("mnuJvLinkProperties", jv);
  for (const char* name : {"mnuNVImport", "mnuNvLinkProperties", "mnuRakutenNyukin", "mnuRakutenNinshoCode"})
    enable(name, nv);
}

void TfrmMain::FormCreate() {
  setEnabled(false);
  // A second start on the same program folder ends here, before any file is read or written; so does a start
  // where the lock cannot be taken, since nothing would then keep a second program off the folder.
  const std::string lockPath = paths::join(paths::appPath(), kInstanceLockFile);
  instanceLock_ = InstanceLock::Acquire(lockPath);
  if (instanceLock_->state() == InstanceLock::State::Busy) {
    dialogs().message(MsgType::Information, kAlreadyRunning);
    startup_ = Startup::AlreadyRunning;
    return;
  }
  if (!instanceLock_->held()) {
    dialogs().message(MsgType::Error, LockUnavailableText(lockPath, instanceLock_->reason()));
    startup_ = Startup::LockUnavailable;
    return;
  }
  setFont(twrt::ProgramFont());
  SetJapaneseFormatSettings();

  Config = madeConfig_ = new TConfig();
  Config->LoadFromFile();
  Config->JVLinkInstalled = canCreateDataLink(LinkKind::JVLink) ? 1 : 0;

  if (!shell().isAdministrator()) {
    dialogs().message(MsgType::Plain, "Turfwrightを右クリックして「管理者として実行」で起動し直してください");
    startup_ = Startup::NotAdministrator;
    delete Config;  // nothing of this start is kept
    Config = madeConfig_ = nullptr;
    return;
  }

  QPointer<TfrmSplash> splash = TfrmSplash::Start(this, splashMsecs_);

  ErrorLog = madeErrorLog_ = new TErrorLog(Config->LogOutput);
  if (!ProbeLocalLink()) return;
  Config->FlushPendingLog();
  LogMissingLinkFolders();

  ApplyMainLayout();
  if (dmdHL)
    ConnectDatabases(*dmdHL, Config->DBPath, Config->DBFileName[0], Config->DBFileName[1], Config->DBFileName[2]);

  for (const char* name : kWorkFolders) paths::makeFolders(paths::join(Config->AppPath, name));
  // Temporaries that a write cut off by the end of its process left behind.
  removeStaleTemporariesUnder(Config->AppPath);
  removeStaleTemporariesUnder(paths::configDir());

  if (splash) splash->StartupFinished();
  Config->RakutenLoggedIn = 0;
  ErrorLog->AddLog("アプリケーション起動");
}

bool TfrmMain::ProbeLocalLink() {
  Config->NVLinkInstalled = canCreateDataLink(LinkKind::NVLink) ? 1 : 0;
  if (Config->NVLinkInstalled == 1) return true;
  const std::string month = fmt::ym(today());
  if (month <= Config->UmaConnCheckMonth) return true;
  MsgResult r = dialogs().message(
      MsgType::Information,
      "UmaConnをインストールすることにより、地方競馬でもご利用いただけます。\r\nUmaConnをダウンロードしますか？",
      MsgButtons::YesNo);
  Config->UmaConnCheckMonth = month;
  if (r != MsgResult::Yes) return true;

  startup_ = Startup::InstallerOpened;
  OpenWebAddress(kUmaConnInstallerUrl);
  Config->SaveToFile();
  delete Config;
  Config = madeConfig_ = nullptr;
  // This run's log holds nothing yet and is not written.
  delete ErrorLog;
  ErrorLog = madeErrorLog_ = nullptr;
  return false;
}

void TfrmMain::LogMissingLinkFolders() {
  for (LinkKind kind : {LinkKind::JVLink, LinkKind::NVLink}) {
    const bool jra = kind == LinkKind::JVLink;
    if ((jra ? Config->JVLinkInstalled : Config->NVLinkInstalled) == 1) continue;
    const FolderSetting s = linkFolderSetting(kind);
    if (s.folder.empty() || paths::isFolder(s.folder)) continue;
    const std::string link = std::string(linkIdentity(kind).displayName) + (jra ? "（中央競馬）" : "（地方競馬）");
    const std::string how =
        s.fromVariable
            ? "環境変数 " + s.variable + " のフォルダです。別のフォルダは " + s.variable + " で設定してください"
            : "別のフォルダは " + dataLinkSettingsFile() + " の [" + s.section +
                  "] Folder で設定してください（環境変数 " + s.variable + " があればそちらが優先されます）";
    ErrorLog->AddErrorLogNoDialog(rc::Invalid, "メインフォーム - データリンク確認",
                                  link + "のデータフォルダがありません : " + s.folder, how);
  }
}

void TfrmMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shown_ && startup_ == Startup::Running) {
    shown_ = true;
    RunHandler([this] { FormShow(); });
  }
}

void TfrmMain::FormShow() {
  frmProgress = new TfrmProgress(this);
  setWindowState(Qt::WindowNoState);
  stored_ = QRect(Config->FormMainLeft, Config->FormMainTop, Config->FormMainWidth, Config->FormMainHeight);
  KeepInAvailableArea();
  placedMaximised_ = Config->FormMainMaximize;
  if (placedMaximised_) setWindowState(Qt::WindowMaximized);
  WatchForToldFrame();
}

QMargins TfrmMain::FrameMargins(bool& assumed) const {
  // The native window's, which Qt reads again once the window manager tells a frame; the widget's frameGeometry()
  // keeps the frame of its last move or resize, which may be from before the window manager had one.
  QMargins m;
  if (const QWindow* native = windowHandle()) {
    m = native->frameMargins();
  } else {
    const QRect outer = frameGeometry(), inner = geometry();
    m = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                 outer.bottom() - inner.bottom());
  }
  // None, or one made up from a frame window the window manager has not sized yet, is not a frame told.
  assumed = m.isNull() || m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0;
  return assumed ? twrt::kTypicalFrameMargins : m;
}

void TfrmMain::KeepInAvailableArea() {
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  const QRect area = twrt::availableArea(this, stored_.center());
  if (area.isEmpty()) return;
  bool assumed = false;
  const QMargins frame = FrameMargins(assumed);
  const QRect fitted = twrt::fitInArea(stored_, frame, minimumSizeHint().expandedTo(minimumSize()), area);
  frameAssumed_ = assumed;
  placed_ = fitted;
  // By the client area: the frame assumed is larger than the usual ones, so the frame told lies inside as well.
  if (fitted != geometry()) setGeometry(fitted);
}

void TfrmMain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && frameAssumed_ && !closed_ &&
      !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
    WatchForToldFrame();
}

void TfrmMain::WatchForToldFrame() {
  if (!frameAssumed_) return;
  if (!frameWatch_) {
    frameWatch_ = new QTimer(this);
    frameWatch_->setInterval(50);
    connect(frameWatch_, &QTimer::timeout, this, [this] { RunHandler([this] { CheckToldFrame(); }); });
  }
  frameWatchTicks_ = 0;
  watchedFrame_ = {};
  watchedGeometry_ = {};
  frameWatch_->start();
}

bool TfrmMain::FramedWherePlaced(const QRect& g, const QMargins& frame) const {
  // A window manager that draws another frame than the one assumed moves the window so that its own frame fits the
  // work area, or puts it below its own title bar, and shrinks it where the frame is larger: by no more, across and
  // down, than the frames differ.
  const QMargins& a = twrt::kTypicalFrameMargins;
  const int across = std::abs(frame.left() - a.left()) + std::abs(frame.right() - a.right());
  const int down = std::abs(frame.top() - a.top()) + std::abs(frame.bottom() - a.bottom());
  return std::abs(g.left() - placed_.left()) <= across && std::abs(g.right() - placed_.right()) <= across &&
         std::abs(g.top() - placed_.top()) <= down && std::abs(g.bottom() - placed_.bottom()) <= down;
}

void TfrmMain::CheckToldFrame() {
  // A window manager that never tells its frame keeps the placement by the assumed one (after 5 s).
  if (closed_ || ++frameWatchTicks_ > 100) {
    frameWatch_->stop();
    return;
  }
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  bool assumed = false;
  const QMargins frame = FrameMargins(assumed);
  // Placed again once frame and place have held for one tick: the window manager has put the window by then. Only
  // while it is still where the program put it, or where the window manager moved it to fit the frame it drew
  // instead of the one assumed: one moved or sized further (by the user, or by a window manager maximising it before
  // Qt knows the state) keeps its place. A window first framed maximised comes back from it where the window manager
  // chose, which may be nowhere near the place the program gave it before.
  const bool settled = !assumed && frame == watchedFrame_ && geometry() == watchedGeometry_ &&
                       (placedMaximised_ || FramedWherePlaced(geometry(), frame));
  watchedFrame_ = assumed ? QMargins() : frame;
  watchedGeometry_ = geometry();
  if (!settled) return;
  frameWatch_->stop();
  KeepInAvailableArea();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (mdiArea_ && watched == mdiArea_->viewport() && event->type() == QEvent::Resize)
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) KeepChildInArea(*sub);
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  // A running automatic mode is asked first: the user is refused, the end of the session waits for the run.
  for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
    auto* autoHandle = qobject_cast<TfrmAutoHandle*>(ChildForm(sub));
    if (!autoHandle || !autoHandle->Busy()) continue;
    if (terminating_)
      autoHandle->CancelAndClose(this);
    else
      sub->close();
    terminating_ = false;
    e->ignore();
    return;
  }
  for (TfrmLinkImport* f : {static_cast<TfrmLinkImport*>(frmJVLink), static_cast<TfrmLinkImport*>(frmNVLink)})
    if (f && f->Running()) {
      // An import is under way: it stops at its next step, and the window closes once it has ended.
      f->StopAndClose(this);
      e->ignore();
      return;
    }
  if (!closed_ && startup_ == Startup::Running && Config) {
    closed_ = true;
    RunHandler([this] { FormClose(); });
  }
  e->accept();
}

void TfrmMain::FormClose() {
  ErrorLog->AddLog("アプリケーション終了");
  if (Config->AutoDelete)
    DeleteOldFiles(Config->AppPath, today(), Config->LogHozonKikan, Config->SokuhoDataHozonKikan, ErrorLog->fileName());

  const auto children = mdiArea_->subWindowList();
  for (auto* child : children)
    if (child) child->close();

  if (isMaximized()) {
    Config->FormMainMaximize = true;
  } else if (geometry() == placed_) {
    // Where the program put it: what the user gave stays.
    Config->FormMainMaximize = false;
  } else {
    Config->FormMainTop = geometry().y();
    Config->FormMainLeft = geometry().x();
    Config->FormMainHeight = geometry().height();
    Config->FormMainWidth = geometry().width();
    Config->FormMainMaximize = false;
  }
  Config->SaveToFile();
  if (frmNVLink && Config->RakutenLoggedIn == 1) {
    try {
      frmNVLink->RakutenLogout();
    } catch (const std::exception& e) {
      ErrorLog->AddLog(twrt::errorText(e));
    }
  }

  delete frmProgress;
  frmProgress = nullptr;
  delete ErrorLog;
  ErrorLog = madeErrorLog_ = nullptr;
  delete Config;
  Config = madeConfig_ = nullptr;
  delete frmJVLink;
  delete frmNVLink;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) { setFont(twrt::ProgramFont()); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // The last guard. Qt's widget and GUI libraries are built without unwind cleanups, so an exception that
  // reaches it through them has stranded their locals (the event copies of a mouse event, for one): the
  // program's own handlers catch at their edge (RunHandler) and never get here.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    evtMainException(twrt::errorText(e));
  } catch (...) {
    evtMainException("不明な例外が発生しました");
  }
  return false;
}

void evtMainException(const std::string& message) { LogUncaughtException(message); }

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  char c = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}
}  // namespace

void InstallTerminationHandlers() {
  if (signalPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char c;
    [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
    RunHandler([] {
      if (frmMain) frmMain->CloseForShutdown();
    });
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  // The end of the desktop session closes the main window the same way.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) {
    RunHandler([] {
      if (frmMain) frmMain->CloseForShutdown();
    });
  });
}

std::unique_ptr<QTranslator> LoadQtTranslation(const QLocale& system, const QString& folder) {
  auto tr = std::make_unique<twrt::QtTexts>();
  if (system.language() != QLocale::C && tr->load(system, "qtbase", "_", folder)) return tr;
  if (tr->load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_", folder)) return tr;
  return nullptr;
}

int ProgramMain(int argc, char** argv) {
  TApplication app(argc, argv);
  const auto qtTexts = LoadQtTranslation(QLocale::system(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (qtTexts) QApplication::installTranslator(qtTexts.get());
  QApplication::setApplicationName(QString::fromUtf8(kMainCaption));
  QApplication::setQuitOnLastWindowClosed(true);
  dmdHL = new TdmdHL();
  auto* main = new TfrmMain();
  if (main->startup() != TfrmMain::Startup::Running) {
    delete main;
    delete dmdHL;
    dmdHL = nullptr;
    return 0;
  }
  frmWebOpen = new TfrmWebOpen();
  InstallTerminationHandlers();
  main->show();
  int code = app.exec();
  delete frmWebOpen;
  frmWebOpen = nullptr;
  delete main;
  delete dmdHL;
  dmdHL = nullptr;
  return code;
}
