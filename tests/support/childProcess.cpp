/*
 * Starts and ends child programs for tests and gathers their output. Waiting goes through
 * waitUntil(), which keeps events running, so QProcess can notice an exit while stop() polls for
 * it. stop() collects once more after the end, so the last output is kept.
 */
#include "childProcess.h"
#include "deviceServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace testsupport
{

bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    // `done` is tested before the clock, so a condition that already holds succeeds even with a
    // limit of 0.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QString requiredTool(const char *name)
{
    const QString path = findTool(QLatin1String(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is not installed (scripts/install-deps.sh)";
    return path;
}

void ChildProcess::start(const QString &program, const QStringList &arguments)
{
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
}

void ChildProcess::collect()
{
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
}

bool ChildProcess::stop(int signal)
{
    // Without a running process the id is 0, and kill() would signal the test's own process group.
    if (process.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(process.processId()), signal);
    const bool ended = waitUntil([this] { return process.state() == QProcess::NotRunning; });
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    collect();
    return ended;
}

} // namespace testsupport
