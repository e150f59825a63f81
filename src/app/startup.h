#pragma once
// Program entry and exit.

// Runs the program: window, start values, settings, link, identification,
// event loop, shutdown. Returns the exit code: 0 after a normal end, -1 when
// the window cannot be built.
int runProgram(int argc, char **argv);

// The main window with its help boxes, every callback and the link's reports
// connected: what a window needs before start-up runs on it.
void createMainWindow();

// Start-up steps 4 to 8 on an existing window: start values, connection and
// identification, first page, dependent controls, window shown. Returns the
// identification's result (1 = a sensor answered).
int startUp();

// Steps after the event loop: link closed, window discarded.
void shutDown();
