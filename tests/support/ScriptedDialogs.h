#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace twrt::test {

// Dialogs answered from a script; every prompt is recorded. Installed for its lifetime.
// A message box without a scripted answer gets Ok for an Ok box and otherwise the last
// button (Cancel or No), and counts as unanswered.
class ScriptedDialogs : public Dialogs {
 public:
  struct Prompt {
    MsgType type;
    std::string text;
    MsgButtons buttons;
    std::string caption;
  };

  ScriptedDialogs() { setDialogs(this); }
  ~ScriptedDialogs() override { setDialogs(nullptr); }
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // A box of choices: the buttons offered and the default one.
  struct ChoicePrompt {
    MsgType type;
    std::string text;
    std::vector<std::string> choices;
    std::size_t fallback;
    std::string caption;
  };

  void answer(MsgResult r) { answers.push_back(r); }
  // The next box of choices: the index of the button pressed. A box without a scripted answer gets its default
  // button and counts as unanswered.
  void answerChoice(std::size_t index) { choiceAnswers.push_back(index); }
  // The next list of choices: the choice of each item (items beyond those given keep the fallback). A list
  // without a scripted answer is closed, every item at its fallback, and counts as unanswered.
  void answerChoiceList(std::vector<std::size_t> each) { choiceListAnswers.push_back(std::move(each)); }
  void answerFile(std::optional<std::string> f) { files.push_back(std::move(f)); }
  // The next login form's answer (nullopt: the user cancels).
  void answerLogin(std::optional<LoginInput> l) { logins.push_back(std::move(l)); }

  MsgResult message(MsgType type, const std::string& text, MsgButtons buttons, const std::string& caption) override;
  std::size_t choose(MsgType type, const std::string& text, const std::vector<std::string>& choices,
                     std::size_t fallback, const std::string& caption) override;
  std::vector<std::size_t> chooseEach(MsgType type, const ChoiceList& list) override;
  std::optional<std::string> openFileName(const std::string& title, const std::string& folder,
                                          const std::string& filter) override;
  std::optional<std::string> saveFileName(const std::string& title, const std::string& folder,
                                          const std::string& filter) override;
  std::optional<std::string> folderName(const std::string& title, const std::string& folder) override;
  // A form without a scripted answer is cancelled and counts as unanswered.
  std::optional<LoginInput> loginForm(const std::string& title, const std::string& message) override;
  void beep() override { ++beeps; }

  // Run while each message box is up, before it is answered (a box of a window of its own takes the focus).
  std::function<void()> whileShown;

  // Texts of all message boxes shown, in order.
  std::vector<std::string> texts() const;

  std::vector<Prompt> prompts;
  std::vector<std::string> fileTitles;
  // Starting folder and filter of each open-file dialog, in order.
  std::vector<std::string> openFolders, openFilters;
  std::deque<MsgResult> answers;
  std::vector<ChoicePrompt> choicePrompts;
  std::deque<std::size_t> choiceAnswers;
  struct ChoiceListPrompt {
    MsgType type;
    ChoiceList list;
  };
  std::vector<ChoiceListPrompt> choiceListPrompts;
  std::deque<std::vector<std::size_t>> choiceListAnswers;
  std::deque<std::optional<std::string>> files;
  // Title and message of each login form, in order (what was typed is not kept).
  std::vector<Prompt> loginForms;
  std::deque<std::optional<LoginInput>> logins;
  int unanswered = 0;
  int beeps = 0;

 private:
  template <class T>
  std::optional<T> next(std::deque<std::optional<T>>& scripted);
  std::optional<std::string> nextFile(const std::string& title);
};

}  // namespace twrt::test
