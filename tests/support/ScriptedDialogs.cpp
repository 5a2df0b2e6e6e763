/*
 * Each dialog call records what it was asked, then takes the oldest answer from the queue of its
 * kind. With an empty queue it returns a cancel or the default and counts as unanswered, except
 * for a plain Ok box. Open, save and folder dialogs share one queue, so their answers must be
 * scripted in the order the dialogs appear.
 */
#include "support/ScriptedDialogs.h"

namespace twrt::test {

MsgResult ScriptedDialogs::message(MsgType type, const std::string& text, MsgButtons buttons,
                                   const std::string& caption) {
  prompts.push_back({type, text, buttons, caption});
  // Runs before the queue is looked at, so the hook can still script the answer to this very box.
  if (whileShown) whileShown();
  if (!answers.empty()) {
    MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
  if (buttons == MsgButtons::Ok) return MsgResult::Ok;
  ++unanswered;
  return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
}

std::size_t ScriptedDialogs::choose(MsgType type, const std::string& text, const std::vector<std::string>& choices,
                                    std::size_t fallback, const std::string& caption) {
  choicePrompts.push_back({type, text, choices, fallback, caption});
  if (choiceAnswers.empty()) {
    ++unanswered;
    return fallback;
  }
  const std::size_t r = choiceAnswers.front();
  choiceAnswers.pop_front();
  return r;
}

std::vector<std::size_t> ScriptedDialogs::chooseEach(MsgType type, const ChoiceList& list) {
  choiceListPrompts.push_back({type, list});
  std::vector<std::size_t> out(list.items.size(), list.fallback);
  if (choiceListAnswers.empty()) {
    ++unanswered;
    return out;
  }
  const std::vector<std::size_t> each = choiceListAnswers.front();
  choiceListAnswers.pop_front();
  // A short answer leaves the remaining items at the fallback and surplus entries are ignored: {0}
  // for three items with fallback 2 gives 0, 2, 2.
  for (std::size_t k = 0; k < each.size() && k < out.size(); ++k) out[k] = each[k];
  return out;
}

// A scripted nullopt and an empty queue both return nullopt, but only the empty queue counts as
// unanswered. The body is in this source file, so the calls that instantiate it belong here too.
template <class T>
std::optional<T> ScriptedDialogs::next(std::deque<std::optional<T>>& scripted) {
  if (scripted.empty()) {
    ++unanswered;
    return std::nullopt;
  }
  auto answer = scripted.front();
  scripted.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDialogs::nextFile(const std::string& title) {
  fileTitles.push_back(title);
  return next(files);
}

std::optional<std::string> ScriptedDialogs::openFileName(const std::string& title, const std::string& folder,
                                                         const std::string& filter) {
  openFolders.push_back(folder);
  openFilters.push_back(filter);
  return nextFile(title);
}

std::optional<std::string> ScriptedDialogs::saveFileName(const std::string& title, const std::string&,
                                                         const std::string&) {
  return nextFile(title);
}

std::optional<std::string> ScriptedDialogs::folderName(const std::string& title, const std::string&) {
  return nextFile(title);
}

std::optional<LoginInput> ScriptedDialogs::loginForm(const std::string& title, const std::string& message) {
  loginForms.push_back({MsgType::Plain, message, MsgButtons::OkCancel, title});
  return next(logins);
}

std::vector<std::string> ScriptedDialogs::texts() const {
  std::vector<std::string> out;
  for (const auto& p : prompts) out.push_back(p.text);
  return out;
}

}  // namespace twrt::test
