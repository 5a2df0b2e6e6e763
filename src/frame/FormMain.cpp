/*
 * Constructs the Qt application object and returns 0.
 */
#include "frame/FormMain.h"

#include <QApplication>

int ProgramMain(int argc, char** argv) {
  QApplication app(argc, argv);
  return 0;
}
