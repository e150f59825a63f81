#pragma once
// Programs a test runs beside itself: a tool it needs, a child process that
// is gone when the test ends however it ends, and the waiting for them with
// the event loop (and an in-process simulator with it) running.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>

namespace testsupport
{

// Long enough for a sanitizer build on a loaded machine.
constexpr int kChildWaitMs = 20000;

// Runs the event loop until `done` holds; false when `limitMs` passed first.
bool waitUntil(const std::function<bool()> &done, int limitMs = kChildWaitMs);

// A program the test needs: missing, the test fails (the test command installs it).
QString requiredTool(const char *name);

struct ChildProcess {
    QProcess process;
    QByteArray out;
    QByteArray err;

    ~ChildProcess() { stop(SIGKILL); }
    void start(const QString &program, const QStringList &arguments);
    // What it wrote since the last call, added to out and err.
    void collect();
    // Sends `signal` and waits for the end; killed and false when it does not end.
    bool stop(int signal);
};

} // namespace testsupport
