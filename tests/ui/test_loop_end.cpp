// The end of a run or video loop against the simulated sensor: presses while
// its last request is still unanswered, a served request that fails, requests
// after a loop that a link failure ended, a loop ended by the run state alone,
// and the window closed while a request waits for its reply.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "codec/orders.h"
#include "link/cycleWorker.h"
#include "link/runState.h"
#include "link/transport.h"

#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <vector>

using paneltest::PanelTest;

namespace
{

enum class Mode { Run, Video };

constexpr int kLateReplyMs = 1200;
const QColor kRed(0xFF0000);

} // namespace

class LoopEndTest : public PanelTest, public ::testing::WithParamInterface<Mode>
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(startProgramWithTcpSimulator({}, [this](const frame::FrameHeader &h) {
            orders.push_back(h.order);
            if (onRequest)
                onRequest(h.order);
        }));
        orders.clear();
        recordStatusLines();
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
        setShown(mainPanel->main.ButtonReset, true);
        setDimmed(mainPanel->main.ButtonReset, false);
    }

    bool run() const { return GetParam() == Mode::Run; }
    QPushButton *startButton() const
    {
        return run() ? mainPanel->main.BTNRun : mainPanel->main.BTNVideo;
    }
    // The requests of one whole cycle.
    std::vector<uint8_t> cycle() const
    {
        return run() ? std::vector<uint8_t>{ORDER_GET_DATA}
                     : std::vector<uint8_t>{ORDER_GET_DATA, ORDER_GET_VIDEO};
    }
    int cycles() const
    {
        const uint8_t last = run() ? ORDER_GET_DATA : ORDER_GET_VIDEO;
        return static_cast<int>(std::count(orders.begin(), orders.end(), last));
    }
    std::vector<uint8_t> ordersFrom(std::size_t index) const
    {
        return {orders.begin() + static_cast<long>(std::min(index, orders.size())), orders.end()};
    }
    // The loop's buttons as the user finds them: pressed, with nothing waited for.
    static void press(QWidget *control) { QTest::mouseClick(control, Qt::LeftButton); }

    std::vector<uint8_t> orders;            // every request the sensor received, in order
    std::function<void(uint8_t)> onRequest; // told of each request as it comes in
};

// STOP pressed while the cycle's request waits for its late reply: the loop
// still owns the link. What can be pressed then is served once the cycle has
// ended; what would start another owner stays dimmed until then.
TEST_P(LoopEndTest, PressesWhileTheLastReplyIsLateAreServedOnceItIsIn)
{
    simulator->setFault({sim::FaultKind::Delay, -1, 1.0, kLateReplyMs});
    auto &m = mainPanel->main;
    bool pressed = false;
    bool finishing = false;
    QStringList enabledStarters;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (pressed || orders.empty())
            return;
        pressed = true;
        press(m.BTNStop);
        finishing = loopRunning();
        for (QWidget *starter : std::initializer_list<QWidget *>{
                 m.BTNRun, m.BTNVideo, m.BTNGet, mainPanel->recorder.CBTNStartRecord})
            if (starter->isEnabled())
                enabledStarters << starter->objectName();
        press(m.BTNRun);
        press(m.BTNSend);
        press(mainPanel->para.ButtonTeach);
        press(m.ButtonReset);
    });
    script.start(5);
    click(startButton());
    script.stop();

    ASSERT_TRUE(pressed);
    ASSERT_TRUE(finishing) << "the loop had ended before the presses";
    EXPECT_TRUE(enabledStarters.isEmpty()) << enabledStarters.join(' ').toStdString();
    std::vector<uint8_t> expected = cycle();
    for (uint8_t order : {ORDER_WRITE_PARA_RAM, ORDER_TEACH, ORDER_RESET_OUTPUTS})
        expected.push_back(order);
    EXPECT_EQ(orders, expected);
    for (const char *text :
         {"Transmission successful - Line Ok!", "TEACH new setpoint value ... -> Ok!",
          "RESET analog/digital output ... -> Ok!"})
        EXPECT_TRUE(statusShown.contains(QLatin1String(text)))
            << text << " not among " << statusShown.join('|').toStdString();
    EXPECT_FALSE(statusShown.join('|').contains(QLatin1String("Link busy")));
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
    EXPECT_TRUE(m.BTNRun->isEnabled());
    EXPECT_TRUE(m.BTNVideo->isEnabled());
    EXPECT_FALSE(session().deferred.any());
}

// A loop started in the same turn as the last one ended (the press queued
// behind its end) holds the link for its own end: the earlier loop, deleted
// meanwhile, does not release it. A TEACH pressed after STOP while the last
// reply is late is served then, not refused by the busy link.
TEST_P(LoopEndTest, ALoopStartedAsTheLastEndedKeepsLatePressesForItsEnd)
{
    bool restarted = false;
    const auto show = session().reports.showStatusLine;
    session().reports.showStatusLine = [&, show](const QString &text) {
        show(text);
        if (restarted || text != QStringLiteral("Data-Transfer Stopped!"))
            return;
        restarted = true;
        QMetaObject::invokeMethod(
            mainPanel, [this] { press(startButton()); }, Qt::QueuedConnection);
    };
    press(startButton());
    ASSERT_TRUE(waitFor([this] { return cycles() >= 1; }));
    press(mainPanel->main.BTNStop);
    ASSERT_TRUE(waitFor([&] { return restarted && loopRunning(); }))
        << "the second loop did not start";
    session().reports.showStatusLine = show;
    simulator->setFault({sim::FaultKind::Delay, -1, 1.0, kLateReplyMs});
    const std::size_t from = orders.size();
    ASSERT_TRUE(waitFor([&] { return orders.size() > from; }));
    statusShown.clear();
    press(mainPanel->main.BTNStop);
    press(mainPanel->para.ButtonTeach);
    ASSERT_TRUE(waitFor([] { return !loopRunning(); }, 20000));
    const std::vector<uint8_t> after = ordersFrom(from);
    EXPECT_NE(std::find(after.begin(), after.end(), ORDER_TEACH), after.end());
    EXPECT_TRUE(statusShown.contains(QStringLiteral("TEACH new setpoint value ... -> Ok!")))
        << statusShown.join('|').toStdString();
    EXPECT_FALSE(statusShown.join('|').contains(QLatin1String("Link busy")));
}

// A teach served between two cycles whose reply never comes: its failure goes
// into the log, both turn red, and the status line keeps it while the loop
// goes on, until the user presses something (here STOP).
TEST_P(LoopEndTest, AServedRequestsFailureStaysInViewUntilTheUserActs)
{
    session().times.tcpHeaderMs = 1500;
    const QString failure = QStringLiteral("Teach-Error:Timeout TCP-Server-error!");
    onRequest = [this](uint8_t order) {
        if (order == ORDER_TEACH)
            simulator->setFault({sim::FaultKind::Drop, 1});
    };
    bool teachPressed = false;
    int cyclesAtFailure = -1;
    QStringList overwrittenBy;
    runLoopUntil(startButton(), [&] {
        if (cycles() < 3)
            return false;
        if (!teachPressed) {
            teachPressed = true;
            press(mainPanel->para.ButtonTeach);
            return false;
        }
        if (cyclesAtFailure < 0 && connLogText().contains(failure))
            cyclesAtFailure = cycles();
        if (cyclesAtFailure < 0)
            return false;
        if (statusLineText() != failure)
            overwrittenBy << statusLineText();
        return cycles() >= cyclesAtFailure + 10;
    });
    ASSERT_GE(cyclesAtFailure, 0) << connLogText().toStdString();
    EXPECT_TRUE(overwrittenBy.isEmpty()) << overwrittenBy.join('|').toStdString();
    EXPECT_TRUE(connLogText().endsWith(failure)) << connLogText().toStdString();
    EXPECT_EQ(mainPanel->connect.connLog->palette().color(QPalette::Text), kRed);
    EXPECT_EQ(mainPanel->main.statusLine->palette().color(QPalette::Text), kRed);
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
}

// RUN or VIDEO ended because the server closed the connection: a GET pressed
// then is no request for a loop nobody starts; it goes at once and fails with
// the parameter read's own text.
TEST_P(LoopEndTest, ARequestAfterALoopThatLostTheLinkGoesAtOnceAndFailsWithItsOwnText)
{
    onRequest = [this](uint8_t order) {
        if (order == (run() ? ORDER_GET_DATA : ORDER_GET_VIDEO) && cycles() == 3)
            simulator->setFault({sim::FaultKind::Close});
    };
    click(startButton());
    ASSERT_EQ(session().runState, RUN_FAILED) << statusLineText().toStdString();
    session().times.tcpHeaderMs = 500;
    click(mainPanel->main.BTNGet);
    EXPECT_EQ(statusLineText(), QStringLiteral("Timeout-RS-232..."));
    EXPECT_FALSE(session().deferred.any());
}

// Nothing but the run state says the loop is over, as the connection page's
// buttons do: the loop ends after its cycle all the same.
TEST_P(LoopEndTest, ALoopEndsWhenOnlyTheRunStateChanges)
{
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (cycles() >= 3 && session().runState == RUN_ACTIVE)
            session().runState = RUN_IDLE;
    });
    script.start(5);
    press(startButton());
    EXPECT_TRUE(waitFor([] { return !loopRunning(); }, 20000));
    script.stop();
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
    EXPECT_TRUE(startButton()->isEnabled());
    const std::size_t requestsAtEnd = orders.size();
    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    ASSERT_TRUE(transact(8).ok());
    EXPECT_EQ(ordersFrom(requestsAtEnd), std::vector<uint8_t>{ORDER_ECHO})
        << "the loop went on asking";
}

// Closed while the cycle's request waits for a reply that never comes (and
// whose time limit lies far beyond the test's): the loop does not wait for
// it, and the port is back from the loop's thread.
TEST_P(LoopEndTest, ClosingTheWindowWhileARequestWaitsEndsTheLoopAtOnce)
{
    session().times.tcpHeaderMs = 120000;
    session().times.tcpDataMs = 120000;
    onRequest = [this](uint8_t) {
        if (cycles() == 3)
            simulator->setFault({sim::FaultKind::Drop});
    };
    QTimer script;
    bool closed = false;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!closed && cycles() >= 3 && session().runState == RUN_ACTIVE) {
            closed = true;
            mainPanel->close();
        }
    });
    script.start(5);
    press(startButton());
    EXPECT_TRUE(waitFor(
        [] {
            return !loopRunning() && !session().exchange.inFlight() &&
                   !session().transport.cycles().holdsPort();
        },
        20000));
    script.stop();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(session().quitRequested);
    EXPECT_EQ(session().runState, RUN_IDLE);
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopEndTest, testing::Values(Mode::Run, Mode::Video),
                         [](const auto &info) {
                             return std::string(info.param == Mode::Run ? "Run" : "Video");
                         });
