// Window and file routines.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/UnitChildWindow.h"
#include "frame/UnitGeneral.h"
#include "platform/AppPaths.h"
#include "platform/Shell.h"

namespace {

// Read anew by each WaitWithMessages call and not owned here, so a waiter must be taken out with
// SetWaiter before it is destroyed.
Waiter* installedWaiter = nullptr;

// The path without trailing "/" (which would make the system follow a final link).
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

struct Entry {
  std::string name;
  bool folder;  // a real folder, never a link
};

// The entries of a folder other than "." and "..", read without following a link: when `folder`
// itself is a link or no folder, there are none.
class FolderEntries {
 public:
  explicit FolderEntries(const std::string& folder) {
    // O_NOFOLLOW makes the open fail on a link. The descriptor stays open for the object's life,
    // so later checks and removals act on this same folder even if its path is renamed meanwhile.
    fd_ = ::open(withoutTrailingSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) return;
    // closedir also closes the descriptor handed to fdopendir, so the listing runs on a duplicate
    // and fd_ remains usable for fstatat and unlinkat.
    const int readFd = ::dup(fd_);
    DIR* dir = readFd < 0 ? nullptr : ::fdopendir(readFd);
    if (!dir) {
      if (readFd >= 0) ::close(readFd);
      return;
    }
    // The names are all collected before a caller removes anything, so deletions cannot disturb
    // the directory reading.
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      // An entry that cannot be examined is left out and so never deleted. A link to a folder is
      // judged as a link and gets folder = false.
      if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      entries_.push_back({name, S_ISDIR(st.st_mode)});
    }
    ::closedir(dir);
  }
  ~FolderEntries() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  // Removes a non-folder entry (a link itself); failures are ignored.
  void unlink(const std::string& name) const { ::unlinkat(fd_, name.c_str(), 0); }

 private:
  int fd_ = -1;
  std::vector<Entry> entries_;
};

bool nameIs(const QWidget* w, const QString& name) { return w && w->objectName() == name; }

}  // namespace

bool IsFormOpen(const std::string& name) {
  if (!qApp) return false;
  const QString n = QString::fromStdString(name);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (nameIs(top, n)) return true;
    for (QMdiArea* area : top->findChildren<QMdiArea*>()) {
      for (QMdiSubWindow* sub : area->subWindowList()) {
        if (nameIs(sub, n) || nameIs(twrt::ChildForm(sub), n)) return true;
      }
    }
  }
  return false;
}

void SetWaiter(Waiter* waiter) { installedWaiter = waiter; }

void WaitWithMessages(int ms) {
  if (installedWaiter) {
    installedWaiter->wait(ms);
    return;
  }
  if (!QCoreApplication::instance()) {
    // Without an application object there are no events to process, so a plain sleep does.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  if (ms <= 0) {
    QCoreApplication::processEvents();
    return;
  }
  QElapsedTimer elapsed;
  elapsed.start();
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  // If the loop ends early, the timer is restarted for the remainder: with ms 500 and 480 elapsed,
  // it runs 20 more.
  for (qint64 left = ms; left > 0; left = ms - elapsed.elapsed()) {
    timer.start(static_cast<int>(left));
    loop.exec();
  }
}

int ForceFile(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so anything at the path counts as existing, even a folder or a
  // dangling link.
  if (::lstat(path.c_str(), &st) == 0) return 1;
  const std::string::size_type slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) twrt::paths::makeFolders(path.substr(0, slash));
  // O_EXCL never opens or truncates a file that appeared since the check above; the open then
  // fails and the last lstat still yields 1.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return 1;
  }
  return ::lstat(path.c_str(), &st) == 0 ? 1 : 0;
}

void DeleteFolderFiles(const std::string& folder) {
  const FolderEntries dir(folder);
  for (const Entry& e : dir.entries()) {
    if (e.folder || e.name.front() == '.') continue;
    dir.unlink(e.name);
  }
}

void ClearFolder(const std::string& folder) {
  const FolderEntries dir(folder);
  const std::string base = withoutTrailingSlash(folder);
  for (const Entry& e : dir.entries()) {
    // Hidden entries go too, unlike in DeleteFolderFiles.
    if (e.folder)
      DeleteFolder(base + "/" + e.name);
    else
      dir.unlink(e.name);
  }
}

void DeleteFolder(const std::string& folder) {
  // With a trailing slash lstat would report the link's target, and the link test below would miss
  // it.
  const std::string path = withoutTrailingSlash(folder);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  // A path that is neither link nor folder is left untouched.
  if (S_ISDIR(st.st_mode)) twrt::shell().moveToTrash(path);
}
