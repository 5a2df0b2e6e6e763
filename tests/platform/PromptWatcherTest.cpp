#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "support/ScriptedDialogs.h"

using twrt::MsgButtons;
using twrt::MsgType;

namespace {

// Records its calls as "<name> opening" / "<name> closed"; `onOpening` runs inside its opening call.
struct Watcher : twrt::PromptWatcher {
  Watcher(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) { twrt::addPromptWatcher(this); }
  ~Watcher() override { twrt::removePromptWatcher(this); }
  void promptOpening() override {
    log.push_back(name + " opening");
    if (onOpening) onOpening();
  }
  void promptClosed() override { log.push_back(name + " closed"); }
  std::string name;
  std::vector<std::string>& log;
  std::function<void()> onOpening;
};

// Runs `during` while the box is open.
struct DuringPrompt : twrt::test::ScriptedDialogs {
  std::function<void()> during;
  twrt::MsgResult message(MsgType type, const std::string& text, MsgButtons buttons,
                          const std::string& caption) override {
    if (during) during();
    return ScriptedDialogs::message(type, text, buttons, caption);
  }
};

}  // namespace

// A watcher removed while a box is open (a window destroyed behind it), or by another watcher's call, is told
// nothing more; one added while the box is open is told of the next box only.
TEST(PromptWatcher, OnlyWatchersStillRegisteredAreTold) {
  std::vector<std::string> log;
  DuringPrompt dialogs;
  Watcher a("a", log);
  auto b = std::make_unique<Watcher>("b", log);
  std::unique_ptr<Watcher> late;
  dialogs.during = [&] {
    b.reset();
    late = std::make_unique<Watcher>("late", log);
  };
  twrt::dialogs().message(MsgType::Information, "一", MsgButtons::Ok, "");
  EXPECT_EQ(log, (std::vector<std::string>{"a opening", "b opening", "a closed"}));

  log.clear();
  dialogs.during = nullptr;
  auto c = std::make_unique<Watcher>("c", log);
  a.onOpening = [&] { c.reset(); };
  twrt::dialogs().message(MsgType::Information, "二", MsgButtons::Ok, "");
  EXPECT_EQ(log, (std::vector<std::string>{"a opening", "late opening", "a closed", "late closed"}));
}
