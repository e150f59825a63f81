#pragma once
// The seam through which the link reports to the window without knowing its
// widgets. The latest status text itself is the session's (statusText).

#include <QString>

#include <functional>

// What the window provides to show what the link reports. Tests install their own;
// a missing member drops that report.
struct StatusSink {
    std::function<void(const QString &)> showStatusLine;
    std::function<void(const QString &)> appendConnLog;
    std::function<void(bool)> setBusyCursor;
    // The COM port number an open is attempted on.
    std::function<void(int)> showComPort;
    // The other end went away outside the program's control.
    std::function<void()> linkLost;
};
// Where the active session's reports go from now on.
void setStatusSink(StatusSink sink);

// Replace the text of the status line.
void showStatusLine(const QString &text);
// Add a message to the connection log; a trailing line feed ends its line.
void appendConnLog(const QString &text);
void setBusyCursor(bool busy);
void showComPort(int port);
void reportLinkLost();
