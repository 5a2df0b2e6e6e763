#pragma once
// The automatic-mode window as the program shows it: an MDI child of a main window, for the window tests.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/FormAutoHandle.h"

namespace twrt::test {

struct AutoHandleWindowHost {
  QMainWindow host;
  QMdiArea* mdi = nullptr;
  TfrmAutoHandle* win = nullptr;
  QMdiSubWindow* sub = nullptr;

  AutoHandleWindowHost() {
    mdi = new QMdiArea(&host);
    host.setCentralWidget(mdi);
    host.resize(1400, 1000);
    host.show();
  }
  ~AutoHandleWindowHost() { CloseWindow(); }

  // Opens the window (its creation reads the settings, the race days and the condition list).
  void Open() {
    win = new TfrmAutoHandle();
    sub = mdi->addSubWindow(win);
    sub->show();
    QApplication::processEvents();
  }
  // Stops a run that is still going and closes the window.
  void CloseWindow() {
    if (win) {
      win->timAuto->stop();
      win->SetRunState(TAutoHandleState::Idle);
    }
    if (sub) sub->close();
    delete sub;
    sub = nullptr;
    win = nullptr;
  }
  TAutoHandleRun& run() { return *win->Run(); }
};

}  // namespace twrt::test
