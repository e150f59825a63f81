#pragma once
// The main window and the program-wide start-up state.

#include <QString>

class MainPanel;

// The main window with its pages; exists from start-up to shutdown.
extern MainPanel *mainPanel;
// Where the settings file is read from and written to.
extern QString settingsPath;

// The program's own directory.
QString programDirectory();

// Every start value, and the window prepared for them.
void initState();
// Dependent controls brought into line with the current values, once after the
// connection attempt.
void setupControlStates();
// Route the link's status messages to statusLine and connLog.
void connectStatusToWindow();
