#pragma once
// A test fixture holding the real main window offscreen, with popups answered
// by the test and, on request, an in-process simulated sensor behind TCP or a
// pseudo-terminal. Header-only: it is used by tests that link the panel library.

#include "app/callbackTables.h"
#include "app/programState.h"
#include "app/startup.h"
#include "display/loopControl.h"
#include "link/com232.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "link/transport.h"
#include "ptyEndpoint.h"
#include "settings/settings.h"
#include "simulator.h"
#include "tappedEndpoint.h"
#include "tcpEndpoint.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "toolkit/popups.h"
#include "window/mainPanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace paneltest
{

using testsupport::Tapped;

// A request the simulated sensor received: its order and param.
struct Request {
    uint8_t order;
    uint16_t param;
    bool operator==(const Request &) const = default;
};

inline void PrintTo(const Request &r, std::ostream *os)
{
    *os << "order " << int(r.order) << " param " << r.param;
}

// Where a shown help box stands that its control places at `offsetPlace`:
// there, or left and up from there as far as it must go to lie wholly inside
// the window.
inline QPoint placeInsideWindow(QPoint offsetPlace, const QWidget *box)
{
    const QSize window = box->parentWidget()->size();
    return {std::max(0, std::min(offsetPlace.x(), window.width() - box->width())),
            std::max(0, std::min(offsetPlace.y(), window.height() - box->height()))};
}

// Settings of an RS-232 link on COM200, a port no machine has. Its device is
// named after the test's process: the serial port's lock file is named after
// the device, and tests side by side would find each other's lock.
inline QByteArray noSensorSettings()
{
    return "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 200\r\n\r\n[COM PORTS]\r\nCOM200 = "
           "\"/dev/vk-absent-tty-" +
           QByteArray::number(QCoreApplication::applicationPid()) + "\"\r\n\r\n";
}

// Answers every popup at once and remembers what was asked.
class ScriptedPopups : public PopupHandler
{
  public:
    struct Shown {
        QString kind; // "message", "confirm" or "file"
        QString title;
        QString text;
    };

    void message(const QString &title, const QString &text) override
    {
        shown.push_back({QStringLiteral("message"), title, text});
    }
    bool confirm(const QString &title, const QString &text) override
    {
        shown.push_back({QStringLiteral("confirm"), title, text});
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    std::optional<QString> selectFile(const FileSelectRequest &request) override
    {
        shown.push_back({QStringLiteral("file"), request.title, request.defaultName});
        fileRequests.push_back(request);
        if (fileAnswers.empty())
            return std::nullopt;
        // Unpacked by hand: GCC 12 at -O2 takes a copied optional<QString> for
        // possibly uninitialised.
        const bool cancelled = !fileAnswers.front().has_value();
        const QString path = fileAnswers.front().value_or(QString());
        fileAnswers.pop_front();
        if (cancelled)
            return std::nullopt;
        return path;
    }
    bool wasShown(const QString &title, const QString &text) const
    {
        for (const Shown &s : shown)
            if (s.title == title && s.text == text)
                return true;
        return false;
    }

    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<QString>> fileAnswers;
    std::vector<FileSelectRequest> fileRequests;
};

class PanelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        createMainWindow();
        setPopupHandler(&popups);
        panelState().settingsPath = dir.filePath(QStringLiteral("VK-Divor.ini"));
    }

    // What the window under test keeps beside its controls.
    static PanelState &panelState() { return mainPanel->state; }

    void TearDown() override
    {
        if (session().quitRequested)
            endApplicationLoop();
        closeLink();
        setPopupHandler(nullptr);
        setStatusSink({});
        delete mainPanel;
        mainPanel = nullptr;
        simulator.reset();
    }

    // A close of the window asks the application's event loop to end, as the
    // program's exec() then does; until that loop has run, every nested wait of
    // a later test would end at once.
    static void endApplicationLoop()
    {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    // A simulated sensor of this model behind TCP on a free local port.
    sim::Simulator &startTcpSimulator(const sim::SensorConfig &config = {})
    {
        simulator = std::make_unique<sim::Simulator>(config);
        auto *endpoint = new Tapped<sim::TcpEndpoint>;
        QString error;
        EXPECT_TRUE(endpoint->listen(0, error)) << error.toStdString();
        tcpPort = endpoint->port();
        tap = &endpoint->sent;
        simulator->attach(endpoint);
        return *simulator;
    }

    // A simulated sensor behind a pseudo-terminal; COM port `comPort` maps to it.
    sim::Simulator &startPtySimulator(const sim::SensorConfig &config = {}, int comPort = 9)
    {
        simulator = std::make_unique<sim::Simulator>(config);
        auto *endpoint = new Tapped<sim::PtyEndpoint>;
        QString error;
        EXPECT_TRUE(endpoint->open(QString(), error)) << error.toStdString();
        pty = endpoint;
        tap = &endpoint->sent;
        simulator->attach(pty);
        simComPort = comPort;
        return *simulator;
    }

    // The settings file the program reads at start-up, in its own layout.
    void writeSettings(const QByteArray &text)
    {
        QFile file(panelState().settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void writeTcpSettings(quint16 port)
    {
        writeSettings("[CONNECTION]\r\nCOMM TYPE = 1\r\nRS232 PORT = 1\r\nRS232 BAUDRATE = 4\r\n"
                      "IP ADDRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" +
                      QByteArray::number(port) + "\"\r\n\r\n");
    }

    void writePtySettings()
    {
        writeSettings(
            "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = " + QByteArray::number(simComPort) +
            "\r\nRS232 BAUDRATE = 4\r\n\r\n[COM PORTS]\r\nCOM" + QByteArray::number(simComPort) +
            " = \"" + pty->devicePath().toLatin1() + "\"\r\n\r\n");
    }

    // Start-up as the program runs it, against whatever the settings file names.
    int startProgram() { return startUp(); }

    using RequestWatch = std::function<void(const frame::FrameHeader &)>;

    // Start-up against a simulated sensor behind TCP, with `watch` told of
    // every request from the first one on. A start-up that does not identify
    // the sensor fails with what the status line said.
    ::testing::AssertionResult startProgramWithTcpSimulator(const sim::SensorConfig &config = {},
                                                            const RequestWatch &watch = {})
    {
        startTcpSimulator(config);
        writeTcpSettings(tcpPort);
        if (watch)
            QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                             watch);
        if (startProgram() == 1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << statusLineText().toStdString();
    }

    // From now on every text the status line is given lands in `statusShown` too.
    void recordStatusLines()
    {
        const auto show = session().reports.showStatusLine;
        session().reports.showStatusLine = [this, show](const QString &text) {
            statusShown << text;
            show(text);
        };
    }

    // The link opened the way the connection page leaves it, without the
    // identification: for tests that drive single exchanges.
    void openTcpLink(quint16 port)
    {
        session().link.commType = COMM_TCP;
        session().link.ipAddress = QStringLiteral("127.0.0.1");
        session().link.portNumberText = QString::number(port);
        session().link.tcpPort = port;
        session().link.tcpConnected = connectTcp();
        ASSERT_EQ(session().link.tcpConnected, 1) << session().statusText.toStdString();
    }
    void openSerialLink(const QString &devicePath, int comPort = 9, int baudIndex = 4)
    {
        session().link.commType = COMM_RS232;
        session().link.comPort = static_cast<uint16_t>(comPort);
        session().link.baudIndex = static_cast<uint16_t>(baudIndex);
        session().comPortDevices[comPort] = devicePath;
        ASSERT_EQ(openComPort(comPort, baudIndex), 1) << session().statusText.toStdString();
    }

    // User actions.
    // As a user who waits until a loop the click started has ended.
    static void click(QWidget *control)
    {
        const bool loopBefore = loopRunning();
        QTest::mouseClick(control, Qt::LeftButton);
        if (!loopBefore)
            waitFor([] { return !loopRunning(); }, 60000);
    }
    static void rightClick(QWidget *control)
    {
        QTest::mousePress(control, Qt::RightButton);
        QTest::mouseRelease(control, Qt::RightButton);
    }
    static void rightDoubleClick(QWidget *control) { QTest::mouseDClick(control, Qt::RightButton); }
    static void choose(QComboBox *ring, int value)
    {
        const int index = ring->findData(value);
        ASSERT_GE(index, 0) << ring->objectName().toStdString() << " has no item " << value;
        ring->setCurrentIndex(index);
        emit ring->activated(index);
    }
    // A value typed or stepped by the user: fires the control's callbacks.
    template <typename SpinOrSlider> static void enter(SpinOrSlider *control, double value)
    {
        control->setValue(static_cast<decltype(control->value())>(value));
    }

    // Presses `start`; `step` runs every few milliseconds while the loop runs
    // (as a user's clicks do) until it returns true, then STOP is pressed.
    // Returns once the loop has ended. A loop that does not get there
    // within the limit is stopped and fails the test.
    static void runLoopUntil(QPushButton *start, const std::function<bool()> &step,
                             int limitMs = 30000)
    {
        QTimer timer;
        timer.setInterval(5);
        QElapsedTimer running;
        bool stopped = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (stopped || session().runState != RUN_ACTIVE)
                return;
            const bool late = running.elapsed() > limitMs;
            if (!late && !step())
                return;
            if (late)
                ADD_FAILURE() << start->objectName().toStdString() << " did not get there in time";
            stopped = true;
            click(mainPanel->main.BTNStop);
        });
        running.start();
        timer.start();
        click(start);
    }

    // Keep the event loop running until `done` holds or the limit passes.
    template <typename Pred> static bool waitFor(Pred done, int limitMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    static QString statusLineText() { return getText(mainPanel->main.statusLine); }
    static QString connLogText() { return getText(mainPanel->connect.connLog); }

    // Each test starts with a session of its own: a link never opened, no sensor known.
    ActiveSession sensorSession;
    QTemporaryDir dir;
    ScriptedPopups popups;
    std::unique_ptr<sim::Simulator> simulator;
    sim::PtyEndpoint *pty = nullptr; // owned by the simulator
    QByteArray *tap = nullptr;       // every byte the simulator's sensor sent
    quint16 tcpPort = 0;
    int simComPort = 9;
    QStringList statusShown; // every text the status line showed, in order
};

} // namespace paneltest
