#pragma once
// What the benchmarks of the main window share: the program started up as it
// runs, offscreen, from a settings file that points at the simulator; the link
// opened and closed on the connection page; what the window may be busy with
// while a loop runs; and the processor time it uses.

#include "app/callbackTables.h"
#include "app/programState.h"
#include "app/startup.h"
#include "connection/connectionPage.h"
#include "link/status.h"
#include "settings/settings.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace bench
{

// User and system time of this process so far.
inline double cpuSecondsUsed()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A failure that ends the benchmark: what and why on standard error; exit code 2.
inline int fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    return 2;
}

// The COM port that names the simulator's pseudo-terminal.
constexpr int kSimComPort = 9;

// What the window's status line says.
inline QString statusLineText()
{
    return getText(mainPanel->main.statusLine);
}

// The settings file the program reads at start-up: TCP to the simulator's
// port, and COM9 mapped to its pseudo-terminal when it has one.
inline bool writeSettings(const QString &path, quint16 port, const QString &ptyPath = {})
{
    QByteArray text =
        "[CONNECTION]\r\nCOMM TYPE = 1\r\nRS232 PORT = " + QByteArray::number(kSimComPort) +
        "\r\nRS232 BAUDRATE = 4\r\nIP ADDRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" +
        QByteArray::number(port) + "\"\r\n\r\n";
    if (!ptyPath.isEmpty())
        text += "[COM PORTS]\r\nCOM" + QByteArray::number(kSimComPort) + " = \"" +
                ptyPath.toLocal8Bit() + "\"\r\n\r\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A click on a button as the window delivers it: the left click, then the commit.
inline void press(Callback callback, QWidget *control)
{
    callback(mainPanel, control, Event::LeftClick);
    callback(mainPanel, control, Event::Commit);
}

// Runs the events until `done` holds or `limitMs` have passed: a loop's
// callback only starts it, and the benchmark waits here for its end.
inline bool runEventsUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // the wait below returns at least this often
    wake.start(10);
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// The connection page pointed at the simulator, over TCP to `tcpPort` or over
// its pseudo-terminal at COM9, and TRY TO CONNECT pressed; true once the
// sensor is identified and RUN is enabled.
inline bool connectThroughPage(bool tcp, quint16 tcpPort)
{
    auto &c = mainPanel->connect;
    setRingValue(c.DROPComType, tcp ? 1 : 0);
    CC_DROPComType(mainPanel, c.DROPComType, Event::Commit);
    setText(c.STRINGipAddress, QStringLiteral("127.0.0.1"));
    setText(c.StringPortNumber, QString::number(tcpPort));
    setValue(c.NUMrs232comport, kSimComPort);
    setRingValue(c.DROPBaudRate, 4); // 115200
    press(CC_CBTNTryToConnect, c.CBTNTryToConnect);
    return runEventsUntil([] { return mainPanel->main.BTNRun->isEnabled(); }, 10000);
}

inline void disconnectThroughPage()
{
    press(CC_CBTNDisconnect, mainPanel->connect.CBTNDisconnect);
}

// What the window may be busy with while a loop runs.
enum class Disturbance {
    None,
    Popup,  // a modal message box with its own event loop, as the "INFO!" popup
            // that a right click on a tab opens
    Resize, // the window resized every 20 ms, as a user drags its corner
};

inline const char *disturbanceName(Disturbance d)
{
    return d == Disturbance::Popup ? "popup" : d == Disturbance::Resize ? "resize" : "plain";
}

// Starts and ends a disturbance of the window from timers, as a user would.
class Disturber
{
  public:
    Disturber()
    {
        QObject::connect(&resizing_, &QTimer::timeout, &context_, [this] { resizeStep(); });
    }
    void begin(Disturbance kind)
    {
        if (kind == Disturbance::Popup) {
            QTimer::singleShot(0, &context_, [this] { showPopup(); });
        } else if (kind == Disturbance::Resize) {
            base_ = mainPanel->size();
            step_ = 0;
            resizing_.start(20);
        }
    }
    void end()
    {
        if (popup_)
            popup_->done(QMessageBox::Ok);
        if (resizing_.isActive()) {
            resizing_.stop();
            mainPanel->resize(base_);
        }
    }
    // Popups shown and sizes the window took: 0 when the disturbance never happened.
    int applied() const { return applied_; }

  private:
    void showPopup()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("INFO!"),
                        QStringLiteral("TabInfoMain"), QMessageBox::Ok, mainPanel);
        popup_ = &box;
        ++applied_;
        box.exec();
    }
    // Wider and taller by up to 160 and 80 pixels and back, 8 pixels a step.
    void resizeStep()
    {
        const int offset = 8 * std::abs((step_++ % 40) - 20);
        const QSize size = base_ + QSize(offset, offset / 2);
        mainPanel->resize(size);
        if (mainPanel->size() == size)
            ++applied_;
    }

    QObject context_;
    QTimer resizing_;
    QSize base_;
    int step_ = 0;
    QPointer<QMessageBox> popup_;
    int applied_ = 0;
};

// Start-up as the program runs it, up to the event loop; true once the sensor
// is identified.
inline bool startProgram(const QString &settingsFile)
{
    createMainWindow();
    mainPanel->state.settingsPath = settingsFile;
    return startUp() == 1;
}

} // namespace bench
