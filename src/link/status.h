#pragma once
// The two values every sensor operation and every wait share, and the seam
// through which the link reports to the window without knowing its widgets.

#include <QString>

#include <functional>

// The latest status or error message; every sensor operation writes it.
extern QString statusText;
// 1 once the window is closing: every wait and loop ends at once. Never reset.
extern int quitRequest;

// What the window provides to show link messages. Tests install their own.
struct StatusSink {
    std::function<void(const QString &)> showStatusLine;
    std::function<void(const QString &)> appendConnLog;
    std::function<void(bool)> setBusyCursor;
};
void setStatusSink(StatusSink sink);

// Replace the text of the status line.
void showStatusLine(const QString &text);
// Add a message to the connection log; a trailing line feed ends its line.
void appendConnLog(const QString &text);
void setBusyCursor(bool busy);

// Set quitRequest and end every wait that is running.
void requestQuit();
