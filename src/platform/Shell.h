#pragma once
#include <string>

// Services of the desktop shell. Tests install a double that records the calls.
namespace twrt {

class Shell {
 public:
  virtual ~Shell() = default;
  // Effective user id 0, or a member of the group sudo, wheel or admin.
  virtual bool isAdministrator() = 0;
  // Opens an http or https address in the browser; other schemes are refused (false).
  virtual bool openUrl(const std::string& url) = 0;
  // Moves a file or folder to the trash; a symbolic link is moved itself, never its target.
  virtual bool moveToTrash(const std::string& path) = 0;
  // Plays a sound file without waiting: a player program (paplay, pw-play or aplay, the first found on the
  // PATH) is started as a child process with the file's absolute path as its only argument, never through a
  // shell. True when a player was started; a file that does not exist or cannot be read, or no player,
  // does nothing (false).
  virtual bool playSound(const std::string& file) = 0;
};

class DesktopShell : public Shell {
 public:
  bool isAdministrator() override;
  bool openUrl(const std::string& url) override;
  bool moveToTrash(const std::string& path) override;
  bool playSound(const std::string& file) override;
};

// The player programs playSound tries, in order.
inline constexpr const char* kSoundPlayers[] = {"paplay", "pw-play", "aplay"};

// True for an address whose scheme is http or https.
bool isWebAddress(const std::string& url);

Shell& shell();
// Installs an instance (nullptr restores the desktop's). The caller keeps ownership.
void setShell(Shell* s);

}  // namespace twrt
