/*
 * Runs the refresher once and turns the outcome into an exit code. RefresherMain creates the Qt
 * application first, so that message pumping during a download has an instance to work on.
 * FormCreate tests on any day that the link can be created, and on a Saturday hands over to
 * TfrmInitJVLink, which creates its own link.
 */
#include "refresher/FormMain.h"

#include <QCoreApplication>
#include <iostream>

#include "platform/Clock.h"
#include "refresher/FormInitJVLink.h"
#include "refresher/RefresherExitCodes.h"

namespace refresher {

namespace {
constexpr int kSaturday = 6;
}

TfrmMain::TfrmMain(std::ostream& errors) : errors_(errors) {}
TfrmMain::TfrmMain() : TfrmMain(std::cerr) {}
TfrmMain::~TfrmMain() = default;

int TfrmMain::FormCreate() {
  ExitCode = ExitNormal;
  try {
    JVLink = twrt::dataLinks().create(twrt::LinkKind::JVLink);
  } catch (const std::exception& e) {
    errors_ << "TurfwrightService: " << e.what() << std::endl;
    return ExitCode = ExitLinkUnavailable;
  } catch (...) {
    errors_ << "TurfwrightService: JV-Link cannot be created" << std::endl;
    return ExitCode = ExitLinkUnavailable;
  }
  if (twrt::today().dayOfWeek() == kSaturday) {
    TfrmInitJVLink init(errors_);
    init.FormCreate();
    if (init.Failures > 0) ExitCode = ExitKindFailed;
  }
  return ExitCode;
}

int RefresherMain(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TfrmMain main;
  return main.FormCreate();
}

}  // namespace refresher
