// The automatic reconnect: the simulated sensor is stopped during RUN and
// started again a little later, over TCP on the same port and behind a
// pseudo-terminal reached through the same symlink (a USB adapter unplugged
// and plugged back). The loop must resume without a click.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "codec/orders.h"
#include "connection/reconnect.h"
#include "link/runState.h"

#include <QTimer>

using paneltest::PanelTest;

namespace
{

enum class Medium { Tcp, Pty };

// A second of the countdown, as the tests let it pass: the texts are the same,
// the waits for the attempts a tenth.
constexpr int kSecondMs = 100;

} // namespace

class ReconnectTest : public PanelTest, public ::testing::WithParamInterface<Medium>
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        session().times.secondMs = kSecondMs;
        linkPath = dir.filePath(QStringLiteral("vk-sensor"));
        startSensor();
        if (GetParam() == Medium::Tcp)
            writeTcpSettings(tcpPort);
        else
            writeSettings(
                "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 9\r\nRS232 BAUDRATE = 4\r\n"
                "\r\n[COM PORTS]\r\nCOM9 = \"" +
                linkPath.toLatin1() + "\"\r\n\r\n");
        ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString();
    }

    // A fresh sensor where the program looks for it: the same TCP port, or a
    // new pseudo-terminal behind the same symlink.
    void startSensor()
    {
        if (GetParam() == Medium::Tcp) {
            simulator = std::make_unique<sim::Simulator>(sim::SensorConfig{});
            auto *endpoint = new sim::TcpEndpoint;
            QString error;
            ASSERT_TRUE(endpoint->listen(tcpPort, error)) << error.toStdString();
            tcpPort = endpoint->port();
            simulator->attach(endpoint);
        } else {
            simulator = std::make_unique<sim::Simulator>(sim::SensorConfig{});
            pty = new sim::PtyEndpoint;
            QString error;
            ASSERT_TRUE(pty->open(linkPath, error)) << error.toStdString();
            simulator->attach(pty);
        }
        dataRequests = 0;
        QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                         [this](const frame::FrameHeader &h) {
                             if (h.order == ORDER_GET_DATA)
                                 ++dataRequests;
                         });
    }

    QString linkPath;
    int dataRequests = 0;
};

TEST_P(ReconnectTest, ALostSensorIsReconnectedAndTheRunLoopResumes)
{
    setValue(mainPanel->connect.CHECKAutoReconnect, 1);
    QStringList shown; // the status line's texts, each change once
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (shown.isEmpty() || shown.last() != statusLineText())
            shown << statusLineText();
    });
    watcher.start(5);
    QTimer::singleShot(0, [&] {
        waitFor([&] { return dataRequests >= 5; });
        simulator.reset(); // the sensor is gone
    });
    click(mainPanel->main.BTNRun);

    // The loop ended on the failure; the countdown runs in the status line.
    ASSERT_EQ(session().runState, RUN_FAILED);
    EXPECT_EQ(mainPanel->main.TABmain->currentWidget(), mainPanel->connectPage);
    EXPECT_EQ(statusLineText(),
              QStringLiteral("LINK LOST! Reconnecting in %1 s ...").arg(kReconnectSeconds));

    // Attempts while the sensor is away fail and count down again.
    ASSERT_TRUE(
        waitFor([&] { return connLogText().count(QStringLiteral("TRY TO RECONNECT!")) >= 2; },
                kReconnectSeconds * 2 * kSecondMs + 6000));
    EXPECT_EQ(session().runState, RUN_FAILED);
    // Each wait counts the seconds down to the attempt, which comes in place of a "0 s".
    const QStringList countdown = shown.filter(QStringLiteral("Reconnecting in"));
    ASSERT_GE(countdown.size(), 4) << shown.join('|').toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(countdown[i].toStdString(), QStringLiteral("LINK LOST! Reconnecting in %1 s ...")
                                                  .arg(kReconnectSeconds - i % kReconnectSeconds)
                                                  .toStdString());

    startSensor();
    // The resumed loop runs inside the reconnect; STOP ends it once the new
    // sensor has served a few records, as a user would.
    QTimer stopper;
    QColor statusColour;
    QColor logColour;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (session().runState != RUN_ACTIVE || dataRequests < 10)
            return;
        statusColour = mainPanel->main.statusLine->palette().color(QPalette::Text);
        logColour = mainPanel->connect.connLog->palette().color(QPalette::Text);
        click(mainPanel->main.BTNStop);
    });
    stopper.start(20);
    ASSERT_TRUE(waitFor([&] { return dataRequests >= 10 && !loopRunning(); },
                        kReconnectSeconds * kSecondMs + 10000))
        << statusLineText().toStdString();
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
    // The resumed loop no longer speaks of a failure: the red of the loss is gone.
    EXPECT_EQ(statusColour, QColor(Qt::black));
    EXPECT_EQ(logColour, QColor(Qt::black));
}

TEST_P(ReconnectTest, OffByDefaultAndStopEndsTheAttempts)
{
    QTimer::singleShot(0, [&] {
        waitFor([&] { return dataRequests >= 5; });
        simulator.reset();
    });
    click(mainPanel->main.BTNRun);
    ASSERT_EQ(session().runState, RUN_FAILED);
    const QString failure = statusLineText();
    EXPECT_FALSE(failure.startsWith(QStringLiteral("LINK LOST!"))) << failure.toStdString();
    QTest::qWait(kReconnectSeconds * kSecondMs + 500);
    EXPECT_EQ(connLogText().count(QStringLiteral("TRY TO RECONNECT!")), 0);

    // Ticked, a second loss starts the countdown; STOP ends it for good.
    startSensor();
    click(mainPanel->connect.CBTNTryToConnect);
    setValue(mainPanel->connect.CHECKAutoReconnect, 1);
    QTimer::singleShot(0, [&] {
        waitFor([&] { return dataRequests >= 5; });
        simulator.reset();
    });
    click(mainPanel->main.BTNRun);
    ASSERT_TRUE(statusLineText().startsWith(QStringLiteral("LINK LOST!")));
    click(mainPanel->main.BTNStop);
    QTest::qWait(kReconnectSeconds * kSecondMs + 500);
    EXPECT_EQ(connLogText().count(QStringLiteral("TRY TO RECONNECT!")), 0);
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
}

INSTANTIATE_TEST_SUITE_P(Media, ReconnectTest, testing::Values(Medium::Tcp, Medium::Pty),
                         [](const auto &info) {
                             return std::string(info.param == Medium::Tcp ? "Tcp" : "Pty");
                         });
