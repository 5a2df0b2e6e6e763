#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Message boxes and file dialogs. Every prompt of the program goes through the installed instance,
// so tests answer them from a script and no test ever blocks on a modal box.
namespace twrt {

enum class MsgType { Plain, Information, Warning, Error, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

// A list of items that each get one of a few choices: the text above it, the titles of the items' fields, the
// fields of each item, the choices (all items start at `fallback`, which every item gets when the list is closed
// without OK) and the title of the column that shows each item's choice.
struct ChoiceList {
  std::string text;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> items;
  std::vector<std::string> choices;
  std::size_t fallback = 0;
  std::string choiceColumn;
  std::string caption;
};

// What a login form answers: the texts typed, never written to any log.
struct LoginInput {
  std::string loginId;
  std::string password;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows a modal message box and returns the button pressed.
  virtual MsgResult message(MsgType type, const std::string& text, MsgButtons buttons = MsgButtons::Ok,
                            const std::string& caption = {}) = 0;
  // A modal box with one button for each of `choices`, left to right; returns the index of the button pressed.
  // `fallback` is the default button and the answer when the box is closed without a button (Esc).
  virtual std::size_t choose(MsgType type, const std::string& text, const std::vector<std::string>& choices,
                             std::size_t fallback, const std::string& caption = {}) = 0;
  // A modal list of `list`'s items, scrolling within the screen, one choice for each (several rows may be given
  // one at once); returns the choice of each item in their order.
  virtual std::vector<std::size_t> chooseEach(MsgType type, const ChoiceList& list) = 0;
  // File dialogs; nullopt when the user cancels. `filter` in Qt's form ("Condition files (*.sim)").
  virtual std::optional<std::string> openFileName(const std::string& title, const std::string& folder,
                                                  const std::string& filter) = 0;
  virtual std::optional<std::string> saveFileName(const std::string& title, const std::string& folder,
                                                  const std::string& filter) = 0;
  virtual std::optional<std::string> folderName(const std::string& title, const std::string& folder) = 0;
  // A login form (login id and a masked password); nullopt when the user cancels.
  virtual std::optional<LoginInput> loginForm(const std::string& title, const std::string& message) = 0;
  virtual void beep() = 0;
};

// Message boxes and file dialogs of Qt.
class QtDialogs : public Dialogs {
 public:
  MsgResult message(MsgType type, const std::string& text, MsgButtons buttons, const std::string& caption) override;
  std::size_t choose(MsgType type, const std::string& text, const std::vector<std::string>& choices,
                     std::size_t fallback, const std::string& caption) override;
  std::vector<std::size_t> chooseEach(MsgType type, const ChoiceList& list) override;
  std::optional<std::string> openFileName(const std::string& title, const std::string& folder,
                                          const std::string& filter) override;
  std::optional<std::string> saveFileName(const std::string& title, const std::string& folder,
                                          const std::string& filter) override;
  std::optional<std::string> folderName(const std::string& title, const std::string& folder) override;
  std::optional<LoginInput> loginForm(const std::string& title, const std::string& message) override;
  void beep() override;
};

// The instance in use (Qt's unless one was installed). Its prompts are announced to the prompt watchers.
Dialogs& dialogs();
// Installs an instance (nullptr restores Qt's). The caller keeps ownership.
void setDialogs(Dialogs* d);

// Told before and after every prompt (message box, file dialog or login form) made through dialogs(): a window that
// would cover the prompt, like the start-up splash, steps aside for it.
class PromptWatcher {
 public:
  virtual ~PromptWatcher() = default;
  virtual void promptOpening() = 0;
  virtual void promptClosed() = 0;
};
// Registers a watcher until it is removed; the caller keeps ownership.
void addPromptWatcher(PromptWatcher* w);
void removePromptWatcher(PromptWatcher* w);

// Busy cursor while an instance lives (hourglass of long operations); does nothing without an application.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool active_ = false;
};
// Drops every busy cursor (before a modal box).
void resetCursor();

}  // namespace twrt
