/*
 * Declares the entry function, which takes the command-line arguments.
 */
#pragma once

int ProgramMain(int argc, char** argv);
