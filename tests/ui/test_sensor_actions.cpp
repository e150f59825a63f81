// The one-shot sensor actions against the simulated sensor over TCP and a
// pseudo-terminal: teach, output reset and the two video-threshold stores,
// with the teach and reset buttons that run them or leave them to a loop.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "app/programState.h"
#include "calib/sensorActions.h"
#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/parameterFrame.h"
#include "link/runState.h"
#include "scriptedPeer.h"

#include <qcustomplot.h>

#include <functional>

using paneltest::PanelTest;
using Medium = peer::ScriptedPeer::Medium;

namespace
{

// The expected bytes come from the codec's own encoder, so a comparison with them checks which
// order and param went out and that no data followed, not the byte layout itself.
QByteArray requestOnLine(uint8_t order, uint16_t param)
{
    const std::vector<uint8_t> bytes = frame::encodeFrame(order, param, {});
    // The explicit size matters because a frame may hold zero bytes, which would end a C string
    // early. The bytes are copied, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Walks the plot's items by index, where the cast yields null for other item kinds. With no tracer
// in the plot it returns (0, 0), which cannot match an expected cursor at height 0.75.
QPointF teachCursor()
{
    QCustomPlot *bar = mainPanel->main.GRAPHData;
    for (int i = 0; i < bar->itemCount(); ++i)
        if (auto *tracer = qobject_cast<QCPItemTracer *>(bar->item(i)))
            return tracer->position->coords(); // the first cursor is the teach cursor
    return {};
}

// NUMTeachValueMm shows three digits after the point.
constexpr double kMmShown = 0.0005;

// One row holds both how to run an action and what it must send and show, so the success and the
// failure test work from the same table.
struct Action {
    const char *name;
    std::function<LinkOutcome()> run;
    uint8_t order;
    // For the threshold rows this must equal the number passed inside run, since the value travels
    // in the header and not as data.
    uint16_t param;
    const char *startText;
    const char *failurePrefix; // followed by the link kind's timeout text
};

// The rows run in this order against one sensor, and the check of the stored thresholds relies on
// the EEPROM row coming last.
const Action kActions[] = {
    {"teach", teachSetpoint, ORDER_TEACH, 0, "TEACH new setpoint value ...", "Teach-Error"},
    {"reset", resetOutputs, ORDER_RESET_OUTPUTS, 0, "RESET analog/digital output ...",
     "Reset-Error"},
    {"thresholdRam", [] { return storeVideoThresholdRam(73); }, ORDER_VTHD_TO_RAM, 73,
     "SAVE video-threshold to RAM ...", "VTHD-Write-Error"},
    {"thresholdEeprom", [] { return storeVideoThresholdEeprom(41); }, ORDER_VTHD_TO_EEPROM, 41,
     "SAVE video-threshold to EEPROM ...", "VTHD-Write-Error"},
};

// For the teach row this gives "Teach-Error:Timeout TCP-Server-error!" over TCP and
// "Teach-Error:Timeout RS232-Line!" over the pseudo-terminal.
QString expectedFailureText(const Action &action, Medium medium)
{
    return QLatin1String(action.failurePrefix) + (medium == Medium::Tcp
                                                      ? QLatin1String(":Timeout TCP-Server-error!")
                                                      : QLatin1String(":Timeout RS232-Line!"));
}

} // namespace

// Each test runs once per medium. The tests open the link themselves through connectSimulator
// instead of starting the whole program.
class SensorActionTest : public PanelTest, public ::testing::WithParamInterface<Medium>
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        initState();
    }

    // As an identified sensor with an analog output leaves the two buttons, in
    // a window laid out on the parameter page so that clicks land on them.
    static void offerButtons()
    {
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
        mainPanel->show();
        setDimmed(mainPanel->para.ButtonTeach, false);
        setDimmed(mainPanel->main.ButtonReset, false);
        // Undimming alone is not enough for this button: it is also hidden while the analog output
        // mode is 0.
        setShown(mainPanel->main.ButtonReset, true);
    }

    // Call it once, at the start of a test. The returned device belongs to the simulator, so a
    // test can read the sensor's memory directly instead of asking over the link.
    sim::SensorDevice &connectSimulator()
    {
        offerButtons();
        // In both branches the simulator starts before the link opens, because the link needs its
        // port or device path.
        if (GetParam() == Medium::Tcp) {
            startTcpSimulator();
            openTcpLink(tcpPort);
        } else {
            startPtySimulator();
            openSerialLink(pty->devicePath(), simComPort);
        }
        auto *endpoint = simulator->findChild<sim::Endpoint *>();
        // ASSERT_NE would not compile here, as it returns without a value and this function
        // returns a reference.
        EXPECT_NE(endpoint, nullptr);
        // Recording starts after the link is open, so bytes exchanged while opening it do not
        // count. With the endpoint as context object, the connection ends together with it.
        QObject::connect(endpoint, &sim::Endpoint::received, endpoint,
                         [this](const QByteArray &bytes) { onLine += bytes; });
        return simulator->device();
    }

    QByteArray onLine; // every byte the sensor received from the program
};

TEST_P(SensorActionTest, EachActionSendsItsHeaderAndReportsOk)
{
    connectSimulator();
    for (const Action &a : kActions) {
        SCOPED_TRACE(a.name);
        onLine.clear();
        EXPECT_TRUE(a.run().ok());
        // Equality of the whole buffer also rules out a repeated request or stray bytes after the
        // frame.
        EXPECT_EQ(onLine, requestOnLine(a.order, a.param));
        EXPECT_EQ(statusLineText(), QLatin1String(a.startText) + " -> Ok!");
        EXPECT_EQ(session().statusText, statusLineText());
    }
    // The threshold went as the param: the sensor holds it where the order says.
    EXPECT_EQ(simulator->device().ram().get(sim::Param::VideoThdAuto), 41);
    // RAM held 73 after the RAM store. The EEPROM store of 41 came last and changed both memories,
    // so both now read 41.
    EXPECT_EQ(simulator->device().eeprom().get(sim::Param::VideoThdAuto), 41);
}

TEST_P(SensorActionTest, AFailedActionShowsItsTextForTheLinkKindAndTeachesNothing)
{
    connectSimulator();
    // Set once, the fault has to hold for all four actions. The sensor does answer, but with an
    // error, and the status line is still expected to show the link's timeout text.
    simulator->setFault({sim::FaultKind::ErrorReply});
    // A marker value in the field: had a failed action written to it, 777 would be gone after the
    // loop.
    setValue(mainPanel->para.NEDITTeach, 777);
    const QPointF cursorBefore = teachCursor();
    for (const Action &a : kActions) {
        SCOPED_TRACE(a.name);
        // A copy taken anew for each action, so a changed teach value is reported under the action
        // that caused it.
        const ParameterFrame before = session().parameterFrame;
        onLine.clear();
        EXPECT_FALSE(a.run().ok());
        EXPECT_EQ(onLine, requestOnLine(a.order, a.param));
        EXPECT_EQ(statusLineText(), expectedFailureText(a, GetParam()));
        EXPECT_EQ(session().parameterFrame.teachValue, before.teachValue);
    }
    EXPECT_EQ(getInt(mainPanel->para.NEDITTeach), 777);
    EXPECT_EQ(teachCursor(), cursorBefore);
}

TEST_P(SensorActionTest, TheTeachButtonTeachesTheSensorsSetPointEverywhere)
{
    sim::SensorDevice &sensor = connectSimulator();
    session().calibrationData.umSlopeX16384 = 16384; // 1 um per pixel

    click(mainPanel->para.ButtonTeach);

    ASSERT_EQ(statusLineText(), "TEACH new setpoint value ... -> Ok!");
    const uint16_t taught = sensor.ram().get(sim::Param::TeachValue);
    // If the taught value equalled the default of a fresh frame, the comparisons below could pass
    // without anything having been stored.
    ASSERT_NE(taught, ParameterFrame{}.teachValue);
    EXPECT_EQ(onLine, requestOnLine(ORDER_TEACH, 0));
    EXPECT_EQ(session().parameterFrame.teachValue, taught);
    EXPECT_EQ(getInt(mainPanel->para.NEDITTeach), taught);
    // At 1 um per pixel the position in mm is the pixel value divided by 1000.
    EXPECT_NEAR(getValue(mainPanel->para.NUMTeachValueMm), taught / 1000.0, kMmShown);
    EXPECT_EQ(teachCursor(), QPointF(taught, 0.75));
    EXPECT_FALSE(session().deferred.asked(DeferredRequest::Teach));
}

TEST_P(SensorActionTest, WhileALoopOwnsTheLinkTheButtonsOnlyLeaveARequestOtherwiseTheyGoAtOnce)
{
    connectSimulator();
    struct Case {
        QWidget *button;
        DeferredRequest pending;
    };
    for (const Case &c : {Case{mainPanel->para.ButtonTeach, DeferredRequest::Teach},
                          Case{mainPanel->main.ButtonReset, DeferredRequest::Reset}}) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // Only the state is set and no loop runs, so nothing picks up the request and it can still
        // be seen after the click.
        session().runState = RUN_ACTIVE;
        session().deferred.clear(c.pending);
        onLine.clear();
        click(c.button);
        EXPECT_TRUE(session().deferred.asked(c.pending));
        EXPECT_TRUE(onLine.isEmpty());
        // After a loop that a link failure ended, no loop would serve it.
        for (const RunState state : {RUN_FAILED, RUN_IDLE}) {
            // The request left by the click above is still pending in the first round. Running the
            // action at once must therefore also withdraw it, or a later loop would run it again.
            session().runState = state;
            onLine.clear();
            click(c.button);
            EXPECT_FALSE(session().deferred.asked(c.pending)) << state;
            EXPECT_FALSE(onLine.isEmpty()) << state;
        }
    }
    // The last click was on the reset button in the idle state, so its text is the one that
    // remains.
    EXPECT_EQ(statusLineText(), "RESET analog/digital output ... -> Ok!");
}

INSTANTIATE_TEST_SUITE_P(Links, SensorActionTest, ::testing::Values(Medium::Tcp, Medium::Pty),
                         [](const auto &info) { return std::string(peer::nameOf(info.param)); });

// Uses a scripted peer instead of the simulator, so that each test decides the exact data bytes of
// the reply.
class TeachReplyTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        initState();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // listening peer.
        ASSERT_TRUE(peer.isReady());
        openTcpLink(peer.tcpPort());
    }
    // The member has the same name as the namespace. Before "::" only namespaces, types and
    // templates are looked up, so peer::Bytes still works inside the tests.
    peer::ScriptedPeer peer{Medium::Tcp};
};

TEST_F(TeachReplyTest, TheSetPointIsTakenLowByteFirstAndAReplyWithoutDataTeachesZero)
{
    struct Case {
        peer::Bytes data;
        int32_t slopeX16384;
        uint16_t teachValue;
        double mm;
    };
    // E8 03 reads as 0x03E8, which is 1000. In the second row the third byte is ignored, and
    // 130056 * 4660 / 16384000 gives about 36.991 mm. A slope of 0 zeroes only the mm display,
    // while the teach value stays 1000.
    const Case cases[] = {
        {{0xE8, 0x03}, 16384, 1000, 1.0},
        {{0x34, 0x12, 0xFF}, 130056, 0x1234, 130056 * 0x1234 / 16384000.0},
        {{0xE8, 0x03}, 0, 1000, 0.0},
        {{}, 16384, 0, 0.0},
    };
    // The cases share one session, so the last one starts from a teach value of 1000 and its zero
    // shows that an empty reply overwrites the old value.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.teachValue);
        session().calibrationData.umSlopeX16384 = c.slopeX16384;
        // The reply must be scripted before the call, because teachSetpoint returns only once the
        // exchange is over.
        peer.script({{peer::frame(ORDER_TEACH, 0, c.data)}});
        EXPECT_TRUE(teachSetpoint().ok());
        EXPECT_EQ(session().parameterFrame.teachValue, c.teachValue);
        EXPECT_EQ(getInt(mainPanel->para.NEDITTeach), c.teachValue);
        EXPECT_NEAR(getValue(mainPanel->para.NUMTeachValueMm), c.mm, kMmShown);
        EXPECT_EQ(teachCursor(), QPointF(c.teachValue, 0.75));
    }
}

TEST_F(TeachReplyTest, TheButtonsShowTheirHelpNextToThemselves)
{
    mainPanel->show();
    QWidget *teach = mainPanel->para.ButtonTeach;
    QWidget *reset = mainPanel->main.ButtonReset;
    setShown(reset, true);
    struct Case {
        QWidget *button;
        int left;
        const char *text;
    };
    const QRect t = rectInWindow(teach);
    const QRect r = rectInWindow(reset);
    for (const Case &c :
         {Case{teach, t.left() + 240,
               "TEACH-BUTTON:\nStart teach procedure at sensor.\nThe actual pixel-position == "
               "teach value"},
          Case{reset, r.left() + r.width() + 10,
               "RESET-BUTTON:\nReset the actual maxima und minima\nvalues at the analog output "
               "of the sensor.\nNo software/hardware reset is done !"}}) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // Both buttons use the same box, so it is hidden first to make sure that this click
        // brought it up.
        hideHelpBoxes(mainPanel);
        rightClick(c.button);
        QLabel *box = mainPanel->main.helpBox1;
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->pos(), paneltest::placeInsideWindow(
                                  QPoint(c.left, rectInWindow(c.button).top() - 10), box));
        EXPECT_EQ(box->text(), QString::fromLatin1(c.text));
    }
    // A right click only explains the button. It must not run the action, so the peer has seen no
    // request.
    EXPECT_EQ(peer.requestCount(), 0);
}
