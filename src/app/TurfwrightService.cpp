/*
 * Process entry point: passes the arguments to RefresherMain and returns its result.
 */
#include "refresher/FormMain.h"

int main(int argc, char** argv) { return refresher::RefresherMain(argc, argv); }
