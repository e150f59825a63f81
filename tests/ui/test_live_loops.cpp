// The run and video loops against the simulated sensor: records shown and
// rolled into the graph, STOP, the requests other buttons leave to a running
// loop, a device server that goes away, closing the window mid-loop, and the
// loop going on while the window's thread is held.
#include "link/sensorSession.h"
#include "panel/modalDialog.h"
#include "panel/panelFixture.h"

#include "codec/orders.h"
#include "core/dataRecord.h"
#include "display/videoData.h"
#include "link/cycleWorker.h"
#include "link/runState.h"
#include "link/transport.h"
#include "parameterFrame.h"
#include "toolkit/queuedRedraw.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <thread>

using paneltest::PanelTest;

namespace
{

enum class Mode { Run, Video };
enum class Medium { Tcp, Pty };

struct LoopCase {
    Mode mode;
    Medium medium;
};

std::string caseName(const testing::TestParamInfo<LoopCase> &info)
{
    return std::string(info.param.mode == Mode::Run ? "Run" : "Video") +
           (info.param.medium == Medium::Tcp ? "OverTcp" : "OverPty");
}

// The newest value of a roll-graph trace (1..6) as drawn.
double newestRollValue(int trace)
{
    const auto data = mainPanel->main.GRAPHRaw->graph(trace - 1)->data();
    return data->isEmpty() ? -1.0 : (data->constEnd() - 1)->value;
}

QVector<double> rollTraceValues(int trace)
{
    QVector<double> values;
    const auto data = mainPanel->main.GRAPHRaw->graph(trace - 1)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        values.push_back(it->value);
    return values;
}

} // namespace

class LiveLoopTest : public PanelTest, public ::testing::WithParamInterface<LoopCase>
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (GetParam().medium == Medium::Tcp) {
            startTcpSimulator();
            writeTcpSettings(tcpPort);
        } else {
            startPtySimulator();
            writePtySettings();
        }
        QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                         [this](const frame::FrameHeader &h) { orders.push_back(h.order); });
        ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString();
        orders.clear();
        recordStatusLines();
    }

    // Each served request ended well: the status line said so, never a time-out.
    void expectServedWell(std::initializer_list<const char *> okTexts) const
    {
        QStringList notSignsOfLife = statusShown;
        notSignsOfLife.removeIf([](const QString &t) {
            return t.contains(QLatin1String("--->")) || t.contains(QLatin1String("<---"));
        });
        for (const char *text : okTexts)
            EXPECT_TRUE(statusShown.contains(QString::fromLatin1(text)))
                << text << " not among\n"
                << notSignsOfLife.join('\n').toStdString();
    }

    QPushButton *startButton() const
    {
        return GetParam().mode == Mode::Run ? mainPanel->main.BTNRun : mainPanel->main.BTNVideo;
    }
    uint8_t cycleOrder() const
    {
        return GetParam().mode == Mode::Run ? ORDER_GET_DATA : ORDER_GET_VIDEO;
    }
    int cycles() const
    {
        return static_cast<int>(std::count(orders.begin(), orders.end(), cycleOrder()));
    }

    std::vector<uint8_t> orders; // every request the sensor received, in order
};

TEST_P(LiveLoopTest, ShowsRecordsUntilStopAndNothingFollows)
{
    QVector<double> earlyTrace;
    runLoopUntil(startButton(), [&] {
        if (cycles() < 15)
            return false;
        if (earlyTrace.isEmpty())
            earlyTrace = rollTraceValues(4);
        return cycles() >= 40;
    });
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
    EXPECT_EQ(session().runState, RUN_IDLE);
    EXPECT_TRUE(mainPanel->main.BTNRun->isEnabled());
    EXPECT_TRUE(mainPanel->main.BTNVideo->isEnabled());
    EXPECT_TRUE(mainPanel->main.BTNGet->isEnabled());

    const std::size_t requestsAtStop = orders.size();
    QTest::qWait(300);
    EXPECT_EQ(orders.size(), requestsAtStop) << "a request followed STOP";

    // The displays show the last record; the object moves, so records differ.
    EXPECT_EQ(getInt(mainPanel->main.NUMMeasValuePixel), session().dataRecord.mValue);
    EXPECT_EQ(getInt(mainPanel->main.NUMEdgeLeft), session().dataRecord.eLeft);
    EXPECT_EQ(getInt(mainPanel->para.NEDITTeach), session().dataRecord.setPoint);
    if (GetParam().mode == Mode::Run) {
        ASSERT_TRUE(waitFor([] { return newestRollValue(4) == session().dataRecord.mValue; }));
        EXPECT_NE(rollTraceValues(4), earlyTrace) << "the roll graph did not move";
        EXPECT_TRUE(mainPanel->main.GRAPHRaw->isVisible());
        EXPECT_FALSE(mainPanel->main.GRAPHVideo->isVisible());
    } else {
        const auto profile = mainPanel->main.GRAPHVideo->graph(0)->data();
        ASSERT_EQ(profile->size(), 256);
        EXPECT_EQ(profile->at(100)->value, session().videoProfile[100]);
        EXPECT_TRUE(mainPanel->main.GRAPHVideo->isVisible());
        EXPECT_FALSE(mainPanel->main.GRAPHRaw->isVisible());
    }
}

// A modal dialog opened during the loop, as the "INFO!" popup of a right click
// is, runs an event loop of its own on top of the loop's: the sensor is asked
// on while it is open, and the loop still stops at STOP afterwards.
TEST_P(LiveLoopTest, GoesOnWhileAModalDialogIsOpen)
{
    constexpr int kCyclesUnderDialog = 20;
    enum class Dialog { NotYet, Open, Closed } dialog = Dialog::NotYet;
    int cyclesWhileOpen = 0;
    runLoopUntil(startButton(), [&] {
        if (dialog != Dialog::NotYet)
            return dialog == Dialog::Closed;
        if (cycles() < 5)
            return false;
        dialog = Dialog::Open;
        cyclesWhileOpen =
            paneltest::growthUnderModalDialog([this] { return cycles(); }, kCyclesUnderDialog);
        dialog = Dialog::Closed;
        return false;
    });
    EXPECT_EQ(dialog, Dialog::Closed);
    EXPECT_GE(cyclesWhileOpen, kCyclesUnderDialog);
    EXPECT_EQ(session().runState, RUN_IDLE);
}

TEST_P(LiveLoopTest, RequestsPressedDuringTheLoopAreServedAfterTheCurrentCycleInOrder)
{
    setShown(mainPanel->main.ButtonReset, true);
    setDimmed(mainPanel->main.ButtonReset, false);
    std::size_t pressedAt = 0;
    int cyclesAtPress = 0;
    runLoopUntil(startButton(), [&] {
        if (pressedAt == 0 && cycles() >= 3) {
            // Pressed in reverse order inside one wait of the loop.
            mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
            click(mainPanel->main.ButtonReset);
            click(mainPanel->para.ButtonTeach);
            click(mainPanel->main.BTNGet); // dimmed while a loop owns the link
            click(mainPanel->main.BTNSend);
            pressedAt = orders.size();
            cyclesAtPress = cycles();
            return false;
        }
        return pressedAt != 0 && cycles() >= cyclesAtPress + 4;
    });
    ASSERT_NE(pressedAt, 0u);
    std::vector<uint8_t> after(orders.begin() + static_cast<long>(pressedAt), orders.end());
    // The rest of the cycle in flight comes first: the request whose reply is
    // awaited (the simulator may not have read it yet) and, in VIDEO, the video
    // exchange that follows; or a whole video cycle when the presses fell into
    // the event dispatch that ends a cycle after its requests were served.
    const auto firstServed = std::find_if(after.begin(), after.end(), [](uint8_t order) {
        return order != ORDER_GET_DATA && order != ORDER_GET_VIDEO;
    });
    ASSERT_LE(firstServed - after.begin(), GetParam().mode == Mode::Run ? 1 : 2)
        << testing::PrintToString(orders) << " pressed at " << pressedAt;
    after.erase(after.begin(), firstServed);
    ASSERT_GE(after.size(), 4u) << testing::PrintToString(orders) << " pressed at " << pressedAt;
    const std::vector<uint8_t> served(after.begin(), after.begin() + 3);
    EXPECT_EQ(served,
              (std::vector<uint8_t>{ORDER_WRITE_PARA_RAM, ORDER_TEACH, ORDER_RESET_OUTPUTS}));
    EXPECT_EQ(after[3], ORDER_GET_DATA);
    EXPECT_EQ(std::count(after.begin(), after.end(), ORDER_READ_PARA_RAM), 0);
    EXPECT_FALSE(session().deferred.any());
    expectServedWell({"Transmission successful - Line Ok!", "TEACH new setpoint value ... -> Ok!",
                      "RESET analog/digital output ... -> Ok!"});
}

// Requests pressed in the cycle whose reply comes damaged are left when the
// loop fails: nothing goes out on the failed link for them, and the log names
// them. A request pressed after the failure is served at once, alone; the next
// loop serves the ones left, after its first cycle, in their order, SEND with
// what the page showed at its press although a GET has replaced the frame since.
TEST_P(LiveLoopTest, RequestsLeftFromAFailedLoopWaitForTheNextWhileLaterOnesGoAtOnce)
{
    setShown(mainPanel->main.ButtonReset, true);
    setDimmed(mainPanel->main.ButtonReset, false);
    mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
    QSpinBox *teach = mainPanel->para.NEDITTeach;
    const int pressedTeach = teach->value() == 100 ? 200 : 100;
    QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                     [&, this](const frame::FrameHeader &h) {
                         if (h.order != cycleOrder() || cycles() != 3)
                             return;
                         simulator->setFault({sim::FaultKind::HeaderCrc, 1});
                         QTest::mouseClick(mainPanel->main.ButtonReset, Qt::LeftButton);
                         QTest::mouseClick(mainPanel->para.ButtonTeach, Qt::LeftButton);
                         enter(teach, pressedTeach);
                         QTest::mouseClick(mainPanel->main.BTNSend, Qt::LeftButton);
                     });
    std::optional<int> writtenTeach;
    QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                     [&](const frame::FrameHeader &h, const QByteArray &data) {
                         if (h.order != ORDER_WRITE_PARA_RAM)
                             return;
                         const auto frame = sim::ParameterFrame::fromBytes(std::span<const uint8_t>(
                             reinterpret_cast<const uint8_t *>(data.constData()),
                             static_cast<std::size_t>(data.size())));
                         if (frame)
                             writtenTeach = frame->get(sim::Param::TeachValue);
                     });
    click(startButton());
    ASSERT_EQ(session().runState, RUN_FAILED) << statusLineText().toStdString();
    ASSERT_EQ(cycles(), 3);
    EXPECT_TRUE(connLogText().endsWith(
        QStringLiteral("SEND, TEACH, RESET not sent - waiting for the next RUN or VIDEO!")))
        << connLogText().toStdString();
    const auto served = [this](std::size_t from) {
        std::vector<uint8_t> after(orders.begin() + static_cast<long>(from), orders.end());
        std::erase_if(after, [](uint8_t o) { return o == ORDER_GET_DATA || o == ORDER_GET_VIDEO; });
        return after;
    };
    EXPECT_EQ(served(0), std::vector<uint8_t>{});

    const std::size_t beforeGet = orders.size();
    click(mainPanel->main.BTNGet);
    EXPECT_EQ(served(beforeGet), std::vector<uint8_t>{ORDER_READ_PARA_RAM});
    EXPECT_EQ(statusLineText(), QStringLiteral("Parameter-frame received! - Line Ok!"));

    const std::size_t beforeLoop = orders.size();
    runLoopUntil(startButton(), [&] { return cycles() >= 5; });
    std::vector<uint8_t> expected = GetParam().mode == Mode::Run
                                        ? std::vector<uint8_t>{ORDER_GET_DATA}
                                        : std::vector<uint8_t>{ORDER_GET_DATA, ORDER_GET_VIDEO};
    for (uint8_t order : {ORDER_WRITE_PARA_RAM, ORDER_TEACH, ORDER_RESET_OUTPUTS})
        expected.push_back(order);
    ASSERT_GE(orders.size(), beforeLoop + expected.size());
    EXPECT_EQ(
        std::vector<uint8_t>(orders.begin() + static_cast<long>(beforeLoop),
                             orders.begin() + static_cast<long>(beforeLoop + expected.size())),
        expected);
    EXPECT_EQ(writtenTeach, pressedTeach);
    expectServedWell({"Transmission successful - Line Ok!", "TEACH new setpoint value ... -> Ok!",
                      "RESET analog/digital output ... -> Ok!"});
}

TEST_P(LiveLoopTest, ClosingTheWindowEndsTheLoopAndWritesTheSettingsOnce)
{
    QFile::remove(panelState().settingsPath);
    bool writtenAtClose = false;
    runLoopUntil(startButton(), [&] {
        if (cycles() < 3)
            return false;
        mainPanel->close();
        writtenAtClose = QFile::exists(panelState().settingsPath);
        // Any later write would bring the file back.
        QFile::remove(panelState().settingsPath);
        return true;
    });
    EXPECT_TRUE(writtenAtClose);
    EXPECT_EQ(session().quitRequested, 1);
    EXPECT_EQ(session().runState, RUN_IDLE);
    QTest::qWait(100);
    EXPECT_FALSE(QFile::exists(panelState().settingsPath))
        << "the settings were written a second time";
}

INSTANTIATE_TEST_SUITE_P(Loops, LiveLoopTest,
                         testing::Values(LoopCase{Mode::Run, Medium::Tcp},
                                         LoopCase{Mode::Run, Medium::Pty},
                                         LoopCase{Mode::Video, Medium::Tcp},
                                         LoopCase{Mode::Video, Medium::Pty}),
                         caseName);

class LinkLossTest : public PanelTest, public ::testing::WithParamInterface<Mode>
{
};

TEST_P(LinkLossTest, ADeviceServerThatGoesAwayLandsOnTheConnectionPageInRed)
{
    ASSERT_TRUE(startProgramWithTcpSimulator());
    QPushButton *start =
        GetParam() == Mode::Run ? mainPanel->main.BTNRun : mainPanel->main.BTNVideo;
    // The server closes the connection instead of its sixth reply to the loop's
    // last request of a cycle, RUN's record or VIDEO's profile (a failed record
    // of VIDEO ends its loop without the connection page), and is gone after.
    const uint8_t lastOfCycle = GetParam() == Mode::Run ? ORDER_GET_DATA : ORDER_GET_VIDEO;
    int cycles = 0;
    QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                     [&](const frame::FrameHeader &h) {
                         if (h.order == lastOfCycle && ++cycles == 6)
                             simulator->setFault({sim::FaultKind::Close});
                     });
    click(start);
    simulator.reset();

    EXPECT_EQ(mainPanel->main.TABmain->currentWidget(), mainPanel->connectPage);
    EXPECT_EQ(statusLineText(), QStringLiteral("Timeout TCP-Server-error!"));
    EXPECT_EQ(mainPanel->main.statusLine->palette().color(QPalette::WindowText), QColor(0xFF0000));
    EXPECT_EQ(session().runState, RUN_FAILED);
    EXPECT_TRUE(start->isEnabled());

    // The program lives on: RUN can be pressed again and fails the same way.
    click(mainPanel->main.BTNRun);
    EXPECT_EQ(statusLineText(), QStringLiteral("Timeout TCP-Server-error!"));
    EXPECT_EQ(session().runState, RUN_FAILED);
    EXPECT_TRUE(mainPanel->main.BTNRun->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Loops, LinkLossTest, testing::Values(Mode::Run, Mode::Video),
                         [](const auto &info) {
                             return std::string(info.param == Mode::Run ? "Run" : "Video");
                         });

// The sensor on a thread of its own, so that the test can hold the window's
// thread still, as a long repaint or a slow accessibility client does, and
// see what the loop does meanwhile.
class LoopBesideABusyWindow : public PanelTest, public ::testing::WithParamInterface<Mode>
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        sensorThread.start();
        sensorHome.moveToThread(&sensorThread);
        onSensorThread([this] {
            sensor = new sim::Simulator(sim::SensorConfig{});
            auto *endpoint = new sim::TcpEndpoint;
            QString error;
            if (endpoint->listen(0, error))
                port = endpoint->port();
            sensor->attach(endpoint);
            QObject::connect(sensor, &sim::Simulator::requestReceived, sensor,
                             [this](const frame::FrameHeader &h) {
                                 if (h.order == ORDER_GET_DATA)
                                     ++dataRequests;
                             });
        });
        ASSERT_NE(port, 0);
        writeTcpSettings(port);
        ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString();
    }
    void TearDown() override
    {
        PanelTest::TearDown();
        onSensorThread([this] { delete sensor; });
        sensorThread.quit();
        sensorThread.wait();
    }
    void onSensorThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&sensorHome, work, Qt::BlockingQueuedConnection);
    }

    QThread sensorThread;
    QObject sensorHome;
    sim::Simulator *sensor = nullptr;
    quint16 port = 0;
    std::atomic<int> dataRequests{0};
};

TEST_P(LoopBesideABusyWindow, GoesOnWhileTheWindowsThreadIsHeldAndShowsEveryRecordAfterwards)
{
    const bool run = GetParam() == Mode::Run;
    const int64_t countedBefore = panelState().statistics.pixels.count;
    int requestsWhileHeld = -1;
    runLoopUntil(run ? mainPanel->main.BTNRun : mainPanel->main.BTNVideo, [&] {
        if (dataRequests < 5)
            return false;
        if (requestsWhileHeld < 0) {
            // Held until the sensor has answered what the test counts, or
            // long past what a loaded machine needs for it.
            constexpr int kWanted = 10;
            constexpr auto kLongest = std::chrono::seconds(20);
            const int before = dataRequests;
            const auto heldSince = std::chrono::steady_clock::now();
            while (dataRequests - before < kWanted &&
                   std::chrono::steady_clock::now() - heldSince < kLongest)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            requestsWhileHeld = dataRequests - before;
            return false;
        }
        return true;
    });
    // Held in the window's own thread, the requests would stop at the one in flight.
    EXPECT_GE(requestsWhileHeld, 10);
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
    // Every record the sensor sent was taken, none lost while the window was held.
    if (run) {
        EXPECT_EQ(panelState().statistics.pixels.count - countedBefore, dataRequests.load());
    }
}

// An unpaced sensor answers far faster than a screen refreshes: the window is
// woken for its records once per refresh, not once per record, and still
// takes every one of them.
TEST_P(LoopBesideABusyWindow, WakesTheWindowOncePerScreenRefreshAndLosesNoRecord)
{
    const bool run = GetParam() == Mode::Run;
    const int64_t countedBefore = panelState().statistics.pixels.count;
    int notices = 0;
    QObject counting;
    QObject::connect(&session().transport.cycles(), &CycleWorker::reportsWaiting, &counting,
                     [&notices] { ++notices; });
    QElapsedTimer loop;
    loop.start();
    runLoopUntil(run ? mainPanel->main.BTNRun : mainPanel->main.BTNVideo,
                 [&] { return loop.elapsed() >= 500; });
    const qint64 elapsedMs = loop.elapsed();
    ASSERT_GE(dataRequests, 100);
    EXPECT_LE(notices, elapsedMs / frameIntervalMs() + 2)
        << dataRequests << " records in " << elapsedMs << " ms";
    if (run) {
        EXPECT_EQ(panelState().statistics.pixels.count - countedBefore, dataRequests.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopBesideABusyWindow, testing::Values(Mode::Run, Mode::Video),
                         [](const auto &info) {
                             return std::string(info.param == Mode::Run ? "Run" : "Video");
                         });
