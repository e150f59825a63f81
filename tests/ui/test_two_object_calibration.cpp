// The two-object calibration on the real window: the step boxes that put the
// sensor into calibration mode and show the object's live value in RUN, the
// accept buttons, the fit, the store of the line in the simulated sensor, the
// discard, the requests left to a running loop and the enabling of the buttons.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "app/programState.h"
#include "calib/twoObjectCalibration.h"
#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "link/recordExchanges.h"
#include "link/runState.h"

#include <QCheckBox>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

using paneltest::PanelTest;
using paneltest::Request;

namespace
{

constexpr Request kData{ORDER_GET_DATA, 0};
constexpr Request kCalibStop{ORDER_CALIBRATION, CALIB_STOP};
constexpr Request kCalibStart{ORDER_CALIBRATION, CALIB_START};
constexpr Request kCalibStore{ORDER_CALIBRATION, CALIB_STORE};

Ui::CalibPage &calib()
{
    return mainPanel->calib;
}

// An object that stands still, so records differ only by the sensor's noise.
sim::ObjectConfig objectAt(double centrePx, double widthPx)
{
    sim::ObjectConfig object;
    object.moving = false;
    object.centrePx = centrePx;
    object.widthPx = widthPx;
    return object;
}

} // namespace

class TwoObjectCalibration : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(startProgramWithTcpSimulator({}, [this](const frame::FrameHeader &h) {
            requests.push_back({h.order, h.param});
        }));
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->calibPage);
        calib().TABcalib->setCurrentWidget(mainPanel->calibStepPage);
        requests.clear();
    }

    void TearDown() override
    {
        script.stop();
        watchdog.stop();
        PanelTest::TearDown();
    }

    long count(const Request &r, std::size_t from = 0) const
    {
        return std::count(requests.begin() + static_cast<long>(from), requests.end(), r);
    }

    // `step` runs every few milliseconds, inside the waits of a loop as a
    // user's clicks do, until it returns true. A loop still running a few
    // seconds later is a failure, ended with STOP.
    void whenever(const std::function<bool()> &step)
    {
        script.disconnect();
        script.setInterval(5);
        QObject::connect(&script, &QTimer::timeout, [this, step] {
            if (step())
                script.stop();
        });
        script.start();
        watchdog.disconnect();
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (session().runState != RUN_ACTIVE)
                return;
            ADD_FAILURE() << "the loop did not end";
            click(mainPanel->main.BTNStop);
        });
        watchdog.start(kLoopLimitMs);
    }

    // Ticks the step box, which runs RUN inside its callback; a few records
    // later the object is accepted, which ends the loop. Returns the requests
    // the step sent.
    std::vector<Request> calibrateObject(QCheckBox *stepBox, QPushButton *accept)
    {
        const std::size_t from = requests.size();
        whenever([&] {
            if (session().runState != RUN_ACTIVE || count(kData, from) < 3)
                return false;
            click(accept);
            return true;
        });
        click(stepBox); // returns once the loop it started has ended
        script.stop();
        return {requests.begin() + static_cast<long>(from), requests.end()};
    }

    // Accepting without a loop takes the record shown last.
    static void acceptShown(QPushButton *accept, QSpinBox *diameter, int pixels, int um)
    {
        session().dataRecord.mValue = static_cast<uint16_t>(pixels);
        setValue(diameter, um);
        setDimmed(accept, false);
        click(accept);
    }

    static constexpr int kLoopLimitMs = 5000;
    std::vector<Request> requests;
    QTimer script;
    QTimer watchdog;
};

TEST_F(TwoObjectCalibration, StepsAcceptAndWriteStoreTheFittedLineInTheSensor)
{
    auto &c = calib();
    setValue(c.NUMDiameter1, 2000);
    setValue(c.NUMDiameter2, 6000);

    simulator->device().setObject(objectAt(1000, 300));
    const std::vector<Request> step1 = calibrateObject(c.CheckStep1, c.ButtonAcceptObject1);
    ASSERT_GE(step1.size(), 5u) << testing::PrintToString(step1);
    EXPECT_EQ(step1.front(), kCalibStart);
    EXPECT_EQ(step1[1], kData);
    // The stop is served after the record in flight, and nothing follows it.
    EXPECT_EQ(step1.back(), kCalibStop);
    EXPECT_EQ(step1[step1.size() - 2], kData);
    EXPECT_EQ(count(kCalibStop), 1);
    EXPECT_FALSE(simulator->device().calibrationModeActive());
    EXPECT_EQ(session().runState, RUN_IDLE);
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
    // The test presses and releases at once, so the cycle in flight may end
    // after the accept: the record accepted is the last one or the one before.
    const auto pixels1 = static_cast<uint16_t>(panelState().twoObject.points[0].pixels);
    EXPECT_GT(pixels1, 0);
    EXPECT_NEAR(pixels1, session().dataRecord.mValue, 2);
    EXPECT_EQ(getInt(c.NUMPixelObject1), pixels1) << "the step's box shows the accepted record";
    EXPECT_EQ(panelState().twoObject.points[0].um, 2000);

    simulator->device().setObject(objectAt(1600, 300));
    const std::vector<Request> step2 = calibrateObject(c.CheckStep2, c.ButtonAcceptObject2);
    ASSERT_GE(step2.size(), 5u);
    EXPECT_EQ(step2.front(), kCalibStart);
    EXPECT_EQ(step2.back(), kCalibStop);
    const auto pixels2 = static_cast<uint16_t>(panelState().twoObject.points[1].pixels);
    EXPECT_NEAR(pixels2, session().dataRecord.mValue, 2);
    EXPECT_EQ(getInt(c.NUMPixelObject2), pixels2);
    ASSERT_GT(pixels2, pixels1 + 100) << "the second object should stand further right";

    click(c.ButtonDoFit);
    const double slope = 4000.0 / (pixels2 - pixels1);
    EXPECT_NEAR(getValue(c.NUMCalSlope), slope, 1e-6);
    EXPECT_NEAR(getValue(c.NUMCalOffset), 2000 - slope * pixels1, 0.5);

    const std::size_t beforeStore = requests.size();
    click(c.ButtonSaveCalValues);
    EXPECT_EQ(
        std::vector<Request>(requests.begin() + static_cast<long>(beforeStore), requests.end()),
        std::vector<Request>{kCalibStore});
    EXPECT_EQ(statusLineText(), QStringLiteral("SAVE calibration ... -> Ok!"));
    const int32_t storedSlope = simulator->device().slopeX16384();
    EXPECT_EQ(storedSlope, session().calibrationData.umSlopeX16384);
    EXPECT_NEAR(storedSlope / 16384.0, slope, 1e-4);
    EXPECT_EQ(simulator->device().offsetUm(), getInt(c.NUMCalOffset));

    // The sensor's own micrometre value now follows the new line.
    ASSERT_TRUE(requestDataRecord().ok());
    EXPECT_NEAR(
        static_cast<int32_t>(session().dataRecord.mValUm),
        storedSlope / 16384.0 * session().dataRecord.mValue + simulator->device().offsetUm(), 1.0);
}

TEST_F(TwoObjectCalibration, TheExampleObjectsGiveTheLineTheSensorThenReportsMicrometresWith)
{
    auto &c = calib();
    acceptShown(c.ButtonAcceptObject1, c.NUMDiameter1, 241, 7960);
    acceptShown(c.ButtonAcceptObject2, c.NUMDiameter2, 662, 21960);
    click(c.ButtonDoFit);
    EXPECT_NEAR(getValue(c.NUMCalSlope), 33.2541567, 1e-6);
    EXPECT_EQ(getInt(c.NUMCalOffset), -54);

    click(c.ButtonSaveCalValues);
    EXPECT_EQ(simulator->device().slopeX16384(), 544836);
    EXPECT_EQ(simulator->device().offsetUm(), -54);
    for (QWidget *slope : std::initializer_list<QWidget *>{c.NUMCalSlope, c.NUMUmSlope})
        EXPECT_NEAR(getValue(slope), 33.25415039, 1e-6);
    EXPECT_EQ(getInt(c.NUMUmOffset), -54);

    // The accepts left a stop for the next loop: it sends it after one record and ends.
    const std::size_t from = requests.size();
    click(mainPanel->main.BTNRun);
    EXPECT_EQ(std::vector<Request>(requests.begin() + static_cast<long>(from), requests.end()),
              (std::vector<Request>{kData, kCalibStop}));
    EXPECT_NEAR(static_cast<int32_t>(session().dataRecord.mValUm),
                33.25415039 * session().dataRecord.mValue - 54, 1.0);
}

// WRITE-XF stays enabled after a store: pressing it again must send the very
// line the sensor already holds, not one recomputed from a rounded display.
struct WriteBackCase {
    int pixels1;
    int um1;
    int pixels2;
    int um2;
    int32_t slopeX16384; // the fit's slope x 16384, truncated toward zero
};

class CalibrationWriteBack : public TwoObjectCalibration,
                             public ::testing::WithParamInterface<WriteBackCase>
{
};

TEST_P(CalibrationWriteBack, ASecondWriteSendsTheSameLine)
{
    const WriteBackCase &fit = GetParam();
    auto &c = calib();
    acceptShown(c.ButtonAcceptObject1, c.NUMDiameter1, fit.pixels1, fit.um1);
    acceptShown(c.ButtonAcceptObject2, c.NUMDiameter2, fit.pixels2, fit.um2);
    click(c.ButtonDoFit);

    click(c.ButtonSaveCalValues);
    const int32_t firstOffset = simulator->device().offsetUm();
    EXPECT_EQ(simulator->device().slopeX16384(), fit.slopeX16384);
    ASSERT_TRUE(c.ButtonSaveCalValues->isEnabled());
    click(c.ButtonSaveCalValues);

    EXPECT_EQ(count(kCalibStore), 2);
    EXPECT_EQ(simulator->device().slopeX16384(), fit.slopeX16384);
    EXPECT_EQ(simulator->device().offsetUm(), firstOffset);
    for (QWidget *slope : std::initializer_list<QWidget *>{c.NUMCalSlope, c.NUMUmSlope})
        EXPECT_EQ(getValue(slope), fit.slopeX16384 / 16384.0) << slope->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fits, CalibrationWriteBack,
                         ::testing::Values(WriteBackCase{241, 7960, 662, 21960, 544836},
                                           WriteBackCase{1000, 2000, 1600, 6000, 109226},
                                           WriteBackCase{100, 1000, 300, 5000, 327680},
                                           WriteBackCase{500, 9000, 1500, 3000, -98304},
                                           WriteBackCase{20, 5000, 23, 4000, -5461333}),
                         [](const auto &info) {
                             const int32_t x16384 = info.param.slopeX16384;
                             return (x16384 < 0 ? "Minus" : "X16384_") +
                                    std::to_string(std::abs(static_cast<int64_t>(x16384)));
                         });

// A slope typed by hand is cut to the sensor's 1/16384 steps toward zero.
TEST_F(TwoObjectCalibration, ATypedSlopeIsTruncatedTowardZero)
{
    auto &c = calib();
    const std::pair<double, int32_t> typed[] = {
        {1.00006, 16384}, {-1.00006, -16384}, {33.2541567, 544836}, {0.00006, 0}};
    for (const auto &[slope, x16384] : typed) {
        enter(c.NUMCalSlope, slope);
        setDimmed(c.ButtonSaveCalValues, false);
        click(c.ButtonSaveCalValues);
        EXPECT_EQ(simulator->device().slopeX16384(), x16384) << slope;
        EXPECT_EQ(getValue(c.NUMCalSlope), x16384 / 16384.0) << slope;
    }
}

TEST_F(TwoObjectCalibration, ASecondFitKeepsObjectOnesEarlierPointAfterADiscard)
{
    auto &c = calib();
    acceptShown(c.ButtonAcceptObject1, c.NUMDiameter1, 241, 7960);
    acceptShown(c.ButtonAcceptObject2, c.NUMDiameter2, 662, 21960);
    click(c.ButtonDoFit);
    click(c.CBTNDiscardCalib);
    EXPECT_FALSE(c.ButtonDoFit->isEnabled());

    acceptShown(c.ButtonAcceptObject2, c.NUMDiameter2, 441, 14960);
    click(c.ButtonDoFit);
    EXPECT_NEAR(getValue(c.NUMCalSlope), 35.0, 1e-9);
    EXPECT_EQ(getInt(c.NUMCalOffset), -475);
}

// CALC fits the objects accepted so far, whatever CALC came between: '1' and
// '2' accept the example's objects, 'C' is CALC. The line through the origin
// after one object does not replace that object's point.
class CalibrationOrder : public TwoObjectCalibration,
                         public ::testing::WithParamInterface<const char *>
{
};

TEST_P(CalibrationOrder, CalcAfterAnyStepFitsTheAcceptedObjects)
{
    auto &c = calib();
    bool accepted1 = false;
    bool accepted2 = false;
    for (const char *step = GetParam(); *step; ++step) {
        SCOPED_TRACE(std::string(GetParam()) + " at " + *step);
        if (*step == '1') {
            acceptShown(c.ButtonAcceptObject1, c.NUMDiameter1, 241, 7960);
            accepted1 = true;
            continue;
        }
        if (*step == '2') {
            acceptShown(c.ButtonAcceptObject2, c.NUMDiameter2, 662, 21960);
            accepted2 = true;
            continue;
        }
        ASSERT_TRUE(c.ButtonDoFit->isEnabled());
        click(c.ButtonDoFit);
        const auto [slope, offset] = accepted1 && accepted2 ? std::pair{33.2541567, -54}
                                     : accepted1            ? std::pair{33.0290456, 0}
                                                            : std::pair{33.1722054, 0};
        EXPECT_NEAR(getValue(c.NUMCalSlope), slope, 1e-6);
        EXPECT_EQ(getInt(c.NUMCalOffset), offset);
    }
    click(c.ButtonSaveCalValues);
    EXPECT_EQ(simulator->device().slopeX16384(), 544836);
    EXPECT_EQ(simulator->device().offsetUm(), -54);
}

INSTANTIATE_TEST_SUITE_P(Steps, CalibrationOrder,
                         ::testing::Values("12C", "21C", "1C2C", "2C1C", "1C1C2C", "2C2C1C",
                                           "1C2C1C"),
                         [](const auto &info) { return std::string("Steps_") + info.param; });

// A fit the sensor's record cannot hold is refused with a message: the slope
// and offset shown stay, so WRITE-XF cannot send a clamped or zeroed line.
struct UnstorableFit {
    const char *name;
    int pixels1;
    int um1;
    int pixels2;
    int um2;
};

class CalibrationUnstorable : public TwoObjectCalibration,
                              public ::testing::WithParamInterface<UnstorableFit>
{
};

TEST_P(CalibrationUnstorable, IsRefusedAndNothingChanges)
{
    const UnstorableFit &fit = GetParam();
    auto &c = calib();
    acceptShown(c.ButtonAcceptObject1, c.NUMDiameter1, 241, 7960);
    acceptShown(c.ButtonAcceptObject2, c.NUMDiameter2, 662, 21960);
    click(c.ButtonDoFit);
    click(c.ButtonSaveCalValues);
    ASSERT_EQ(simulator->device().slopeX16384(), 544836);
    const double slope = getValue(c.NUMCalSlope);
    const int offset = getInt(c.NUMCalOffset);

    acceptShown(c.ButtonAcceptObject1, c.NUMDiameter1, fit.pixels1, fit.um1);
    acceptShown(c.ButtonAcceptObject2, c.NUMDiameter2, fit.pixels2, fit.um2);
    requests.clear();
    click(c.ButtonDoFit);
    EXPECT_TRUE(
        statusLineText().startsWith(QStringLiteral("CALC: SLOPE ")) &&
        statusLineText().endsWith(QStringLiteral(" cannot be stored at the sensor - not taken!")))
        << statusLineText().toStdString();
    EXPECT_EQ(getValue(c.NUMCalSlope), slope);
    EXPECT_EQ(getInt(c.NUMCalOffset), offset);
    click(c.ButtonSaveCalValues);
    EXPECT_EQ(simulator->device().slopeX16384(), 544836);
    EXPECT_EQ(simulator->device().offsetUm(), -54);
}

INSTANTIATE_TEST_SUITE_P(
    Fits, CalibrationUnstorable,
    ::testing::Values(UnstorableFit{"SlopeBeyond32Bits", 1, 1, 2, 2000000001},
                      UnstorableFit{"SlopeBelowTheRecordsStep", 1, 0, 65535, 1},
                      UnstorableFit{"OffsetBeyond32Bits", 65535, 0, 65534, 100000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TwoObjectCalibration, OneObjectFitsThroughTheOriginAndTwoEqualValuesKeepTheLastLine)
{
    auto &c = calib();
    acceptShown(c.ButtonAcceptObject1, c.NUMDiameter1, 241, 7960);
    click(c.ButtonDoFit);
    EXPECT_NEAR(getValue(c.NUMCalSlope), 33.029046, 1e-6);
    EXPECT_EQ(getInt(c.NUMCalOffset), 0);

    acceptShown(c.ButtonAcceptObject1, c.NUMDiameter1, 500, 1000);
    acceptShown(c.ButtonAcceptObject2, c.NUMDiameter2, 500, 2000);
    click(c.ButtonDoFit);
    EXPECT_NEAR(getValue(c.NUMCalSlope), 33.029046, 1e-6);
    EXPECT_EQ(getInt(c.NUMCalOffset), 0);
    EXPECT_TRUE(statusLineText().contains(QStringLiteral("same pixel value")))
        << statusLineText().toStdString();
    EXPECT_TRUE(c.ButtonSaveCalValues->isEnabled());
}

TEST_F(TwoObjectCalibration, DiscardStopsCalibrationModeAtOnceOrThroughTheRunningLoop)
{
    auto &c = calib();
    // While step 1 runs, a press shows the stop, the release leaves it to the loop.
    const std::size_t from = requests.size();
    whenever([&] {
        if (session().runState != RUN_ACTIVE || count(kData, from) < 3)
            return false;
        QTest::mousePress(c.CBTNDiscardCalib, Qt::LeftButton);
        EXPECT_EQ(statusLineText(), QStringLiteral("STOP calibration..."));
        QTest::mouseRelease(c.CBTNDiscardCalib, Qt::LeftButton);
        EXPECT_EQ(count(kCalibStop, from), 0) << "sent while the loop owned the link";
        return true;
    });
    click(c.CheckStep1);
    EXPECT_EQ(requests.back(), kCalibStop);
    EXPECT_EQ(count(kCalibStop, from), 1);
    EXPECT_EQ(session().runState, RUN_IDLE);
    EXPECT_FALSE(simulator->device().calibrationModeActive());
    EXPECT_FALSE(c.CheckStep1->isChecked());

    // Without a loop the stop goes out at once.
    const std::size_t idleFrom = requests.size();
    click(c.CBTNDiscardCalib);
    EXPECT_EQ(std::vector<Request>(requests.begin() + static_cast<long>(idleFrom), requests.end()),
              std::vector<Request>{kCalibStop});
    EXPECT_EQ(statusLineText(), QStringLiteral("STOP calibration ... -> Ok!"));
    EXPECT_FALSE(session().deferred.asked(DeferredRequest::CalibStop));
}

TEST_F(TwoObjectCalibration, AStoreDuringRunWaitsForTheEndOfTheCycleAndTheLoopGoesOn)
{
    auto &c = calib();
    setDimmed(c.ButtonSaveCalValues, false);
    std::size_t pressedAt = 0;
    whenever([&] {
        if (session().runState != RUN_ACTIVE || count(kData) < 3)
            return false;
        if (pressedAt == 0) {
            // A slope typed by hand truncates toward zero.
            enter(c.NUMCalSlope, -1.00001);
            enter(c.NUMCalOffset, 123);
            click(c.ButtonSaveCalValues);
            EXPECT_TRUE(session().deferred.asked(DeferredRequest::CalibStore));
            pressedAt = requests.size();
            return false;
        }
        // The loop's cycles run while this waits: three records after the
        // store itself, not after the press, whose cycle may still be in flight.
        const auto store =
            std::find(requests.begin() + static_cast<long>(pressedAt), requests.end(), kCalibStore);
        if (store == requests.end() ||
            count(kData, static_cast<std::size_t>(store - requests.begin())) < 3)
            return false;
        click(mainPanel->main.BTNStop);
        return true;
    });
    click(mainPanel->main.BTNRun);
    ASSERT_NE(pressedAt, 0u);
    const std::vector<Request> after(requests.begin() + static_cast<long>(pressedAt),
                                     requests.end());
    // At most the record in flight comes first; the loop goes on after the store.
    const auto store = std::find(after.begin(), after.end(), kCalibStore);
    ASSERT_NE(store, after.end()) << testing::PrintToString(after);
    EXPECT_LE(store - after.begin(), 1);
    EXPECT_GE(std::count(store, after.end(), kData), 3);
    EXPECT_FALSE(session().deferred.asked(DeferredRequest::CalibStore));
    EXPECT_EQ(simulator->device().slopeX16384(), -16384);
    EXPECT_EQ(simulator->device().offsetUm(), 123);
    EXPECT_EQ(getValue(c.NUMCalSlope), -1.0);
}

TEST_F(TwoObjectCalibration, AStepUntickedWithoutALoopStopsTheNextRunAfterItsFirstRecord)
{
    auto &c = calib();
    setValue(c.CheckStep1, 1);
    click(c.CheckStep1);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(session().deferred.asked(DeferredRequest::CalibStop));

    click(mainPanel->main.BTNRun);
    EXPECT_EQ(requests, (std::vector<Request>{kData, kCalibStop}));
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
    EXPECT_FALSE(session().deferred.asked(DeferredRequest::CalibStop));
}

TEST_F(TwoObjectCalibration, AFailedCommandSaysSoAndTheControlsChangeAnyway)
{
    auto &c = calib();
    simulator.reset(); // the server goes away
    setDimmed(c.ButtonDoFit, false);
    click(c.CBTNDiscardCalib);
    EXPECT_EQ(statusLineText(), QStringLiteral("Timeout TCP-Server-error!"));
    EXPECT_FALSE(c.ButtonDoFit->isEnabled());
    EXPECT_EQ(sendCalibrationCommand(CALIB_START).result, LinkResult::Timeout);
}

TEST_F(TwoObjectCalibration, HelpTextsStandBesideTheirControls)
{
    auto &c = calib();
    struct Help {
        QWidget *control;
        int dx;
        int dy;
        const char *firstLine;
    };
    for (const Help &h :
         {Help{c.CheckStep1, 160, 90, "DIAMETER-1 CHECK"},
          Help{c.CheckStep2, 160, 100, "DIAMETER-2 CHECK"}, Help{c.ButtonDoFit, 50, 100, "CALC"},
          Help{c.ButtonSaveCalValues, 50, 80, "WRITE-XF"}}) {
        setDimmed(h.control, false);
        const QRect r = rectInWindow(h.control);
        rightClick(h.control);
        QLabel *box = mainPanel->main.helpBox1;
        EXPECT_TRUE(box->isVisible()) << h.firstLine;
        EXPECT_EQ(box->pos(), paneltest::placeInsideWindow(
                                  QPoint(r.left() + r.width() + h.dx, r.top() + h.dy), box))
            << h.firstLine;
        EXPECT_TRUE(getText(box).startsWith(QLatin1String(h.firstLine) + QLatin1Char('\n')));
        rightClick(h.control);
        EXPECT_FALSE(box->isVisible()) << h.firstLine;
    }
    EXPECT_TRUE(getText(mainPanel->main.helpBox1)
                    .contains(QStringLiteral("SLOPE [µm/pixel] and Offset[µm]. ")));
}

namespace
{

// What one action does to the buttons and step boxes while a loop owns the
// link. Buttons accept 1, accept 2, CALC, WRITE-XF: 'E' enabled, 'D' dimmed,
// '-' as before. Step boxes 1 and 2: ticked 'T' or unticked 'U', then
// enabled 'E' or dimmed 'D'.
struct DimCase {
    const char *name;
    QAbstractButton *(*actor)();
    bool actorTickedBefore;
    const char *buttons;
    const char *boxes;
    std::optional<DeferredRequest> pending; // the request left to the loop, if any
};

void PrintTo(const DimCase &c, std::ostream *os)
{
    *os << c.name;
}

QAbstractButton *step1Box()
{
    return calib().CheckStep1;
}
QAbstractButton *step2Box()
{
    return calib().CheckStep2;
}

std::array<QWidget *, 4> calibButtons()
{
    auto &c = calib();
    return {c.ButtonAcceptObject1, c.ButtonAcceptObject2, c.ButtonDoFit, c.ButtonSaveCalValues};
}

} // namespace

class CalibrationButtonStates : public PanelTest, public ::testing::WithParamInterface<DimCase>
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        initState();
    }

    // Every button enabled or every button dimmed, both step boxes ticked and
    // dimmed; the control the user works is enabled. A loop owns the link.
    static void prepare(bool buttonsEnabled, QAbstractButton *actor, bool actorTicked)
    {
        for (QWidget *button : calibButtons())
            setDimmed(button, !buttonsEnabled);
        for (QAbstractButton *box : {step1Box(), step2Box()}) {
            setValue(box, 1);
            setDimmed(box, true);
        }
        setDimmed(actor, false);
        if (actor->isCheckable())
            setValue(actor, actorTicked ? 1 : 0);
        session().runState = RUN_ACTIVE;
        session().deferred = DeferredRequests{};
    }
};

TEST_P(CalibrationButtonStates, FollowTheAction)
{
    const DimCase &c = GetParam();
    for (const bool buttonsEnabled : {true, false}) {
        SCOPED_TRACE(buttonsEnabled ? "from all enabled" : "from all dimmed");
        QAbstractButton *actor = c.actor();
        prepare(buttonsEnabled, actor, c.actorTickedBefore);
        click(actor);

        const auto buttons = calibButtons();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const bool before = buttonsEnabled || buttons[i] == actor;
            const bool expected = c.buttons[i] == '-' ? before : c.buttons[i] == 'E';
            EXPECT_EQ(buttons[i]->isEnabled(), expected) << buttons[i]->objectName().toStdString();
        }
        const QAbstractButton *boxes[] = {step1Box(), step2Box()};
        for (std::size_t i = 0; i < 2; ++i) {
            const char *expected = c.boxes + 3 * i;
            EXPECT_EQ(boxes[i]->isChecked(), expected[0] == 'T') << "step box " << i + 1;
            EXPECT_EQ(boxes[i]->isEnabled(), expected[1] == 'E') << "step box " << i + 1;
        }
        for (const DeferredRequest request :
             {DeferredRequest::CalibStart, DeferredRequest::CalibStore, DeferredRequest::CalibStop})
            EXPECT_EQ(session().deferred.asked(request), request == c.pending)
                << static_cast<int>(request);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, CalibrationButtonStates,
    ::testing::Values(
        DimCase{"step1Ticked", step1Box, false, "ED--", "TE UD", DeferredRequest::CalibStart},
        DimCase{"step2Ticked", step2Box, false, "DE--", "UD TE", DeferredRequest::CalibStart},
        DimCase{"stepUnticked", step1Box, true, "DD--", "UE TD", DeferredRequest::CalibStop},
        DimCase{"accept1",
                [] { return static_cast<QAbstractButton *>(calib().ButtonAcceptObject1); }, false,
                "D-E-", "UD TD", DeferredRequest::CalibStop},
        DimCase{"accept2",
                [] { return static_cast<QAbstractButton *>(calib().ButtonAcceptObject2); }, false,
                "-DE-", "TD UD", DeferredRequest::CalibStop},
        DimCase{"calc", [] { return static_cast<QAbstractButton *>(calib().ButtonDoFit); }, false,
                "--DE", "TD TD", std::nullopt},
        DimCase{"writeXf",
                [] { return static_cast<QAbstractButton *>(calib().ButtonSaveCalValues); }, false,
                "----", "UE UE", DeferredRequest::CalibStore},
        DimCase{"discard", [] { return static_cast<QAbstractButton *>(calib().CBTNDiscardCalib); },
                false, "DDD-", "UE UE", DeferredRequest::CalibStop}),
    [](const auto &info) { return std::string(info.param.name); });
