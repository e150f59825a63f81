#pragma once
// vk-divor without its window: one verb against one sensor, for test benches
// and scripts. Driven by a QCoreApplication; no widget is created.

// True when the arguments call for the command line rather than the window.
bool commandLineRequested(int argc, char **argv);

// Runs the verb and returns the process's exit code (CliExit).
int runCommandLine(int argc, char **argv);
