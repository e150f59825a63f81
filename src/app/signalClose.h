#pragma once
// SIGTERM and SIGINT (a service manager, a script, Ctrl+C in the terminal)
// close the main window as the user's close would: the settings are written,
// every wait ends and the program ends with exit code 0.

class QWidget;

// Call once, after the application object exists. Signals that arrive after
// `window` is gone do nothing.
void closeWindowOnTerminationSignals(QWidget *window);
