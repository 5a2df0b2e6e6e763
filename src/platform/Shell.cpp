/*
 * Gives the program one way to the desktop, through shell(): user rights, browser, trash and
 * sound. Calls go to the instance set with setShell, or else to a DesktopShell built on first use.
 * The installed pointer is not owned, so its object must live until another one or nullptr is set.
 */
#include "platform/Shell.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <vector>

namespace twrt {
namespace {
Shell* installed = nullptr;
}

Shell& shell() {
  static DesktopShell desktop;
  return installed ? *installed : desktop;
}

void setShell(Shell* s) { installed = s; }

bool isWebAddress(const std::string& url) {
  QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (!u.isValid() || u.host().isEmpty()) return false;
  QString scheme = u.scheme().toLower();
  return scheme == "http" || scheme == "https";
}

bool DesktopShell::isAdministrator() {
  if (::geteuid() == 0) return true;
  int n = ::getgroups(0, nullptr);
  if (n < 0) return false;
  // The first getgroups call only asks for the count. The extra element keeps the buffer from
  // being empty when that count is 0.
  std::vector<gid_t> groups(static_cast<size_t>(n) + 1);
  n = ::getgroups(n, groups.data());
  groups.resize(n < 0 ? 0 : static_cast<size_t>(n));
  // POSIX leaves open whether getgroups includes the effective group, so it is added; a duplicate
  // only costs a second lookup.
  groups.push_back(::getegid());
  for (gid_t g : groups) {
    if (const group* gr = ::getgrgid(g)) {
      std::string name = gr->gr_name;
      if (name == "sudo" || name == "wheel" || name == "admin") return true;
    }
  }
  return false;
}

bool DesktopShell::openUrl(const std::string& url) {
  if (!isWebAddress(url)) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool DesktopShell::moveToTrash(const std::string& path) {
  // QFile::moveToTrash renames the entry itself, so a link goes to the trash, not its target.
  return QFile::moveToTrash(QString::fromStdString(path));
}

bool DesktopShell::playSound(const std::string& file) {
  const QFileInfo info(QString::fromStdString(file));
  if (file.empty() || !info.isFile() || !info.isReadable()) return false;
  QString player;
  for (const char* name : kSoundPlayers) {
    player = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!player.isEmpty()) break;
  }
  if (player.isEmpty()) return false;
  // An absolute path never starts with "-", so the player cannot take the name for an option.
  QProcess p;
  p.setProgram(player);
  p.setArguments({info.absoluteFilePath()});
  // The player outlives this call, so its streams are cut off from the program's own input and
  // output.
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  // True only says that the process started; a player that then cannot decode the file changes
  // nothing here.
  return p.startDetached();
}

}  // namespace twrt
