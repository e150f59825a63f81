// The controls around the graphs on the real window offscreen, without a
// sensor: the unit switch, the two-level toggle, the evaluation-window inputs
// and the help boxes of the toggles, inputs and graphs.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "display/unitSwitch.h"
#include "display/videoData.h"
#include "link/runState.h"

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <qcustomplot.h>

#include <functional>

using paneltest::PanelTest;

namespace
{

// The position bar's cursors in the order they were made: 1, 2, 3.
QPointF positionBarCursor(int cursor)
{
    // Only tracers are counted, so other items on the bar can't shift the numbering. The count
    // starts at 1: cursor 2 is the second tracer met in item order.
    QCustomPlot *bar = mainPanel->main.GRAPHData;
    int seen = 0;
    for (int i = 0; i < bar->itemCount(); ++i)
        if (auto *tracer = qobject_cast<QCPItemTracer *>(bar->item(i)))
            if (++seen == cursor)
                return tracer->position->coords();
    // A missing cursor gives a point that no test here expects, as their cursor positions start at
    // 1, so the comparison fails instead of passing by chance.
    return {-1.0, -1.0};
}

// Copies a curve into a plain vector so that whole curves compare with ==. The container keeps its
// data sorted by key, so the points come out in ascending x. The plot index must exist, as
// QCustomPlot returns a null graph for a bad one.
std::vector<QPointF> plotPoints(QCustomPlot *graph, int plot)
{
    std::vector<QPointF> points;
    const auto data = graph->graph(plot)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        points.emplace_back(it->key, it->value);
    return points;
}

// Pairs the two arrays index by index, which matches plotPoints only while x ascends, as both
// video scales do.
std::vector<QPointF> expectedPoints(const std::array<double, 256> &x, const Curve &y)
{
    std::vector<QPointF> points;
    for (std::size_t i = 0; i < x.size(); ++i)
        points.emplace_back(x[i], y[i]);
    return points;
}

} // namespace

class DisplayControls : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // A COM port that does not exist: the window starts without a sensor.
        writeSettings("[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 200\r\n\r\n");
        // The result is ignored: the tests need the open window, not a connection.
        startProgram();
    }

    // The constants of a 2048-pixel model with distinct pixel and mm scales.
    static void identifyModel()
    {
        // The last sample lies at 8 * 255 = 2040 pixels, or 25.5 * 2040 / 2048 = about 25.4 mm.
        // Both stay short of the full 2048 pixels and 25.5 mm, so an axis that ended at the last
        // point would fail expectAxes.
        session().model.pixelCount = 2048;
        session().model.rangeMm = 25.5;
        session().model.mmPrecision = 3;
        for (std::size_t i = 0; i < 256; ++i) {
            session().model.videoXPositions[i] = 8.0 * i;
            session().model.videoXPositionsMm[i] = 25.5 * 8.0 * i / 2048;
            session().videoProfile[i] = static_cast<uint16_t>(i % 100);
        }
        // Two flat curves of different height, both above the profile's highest value of 99, show
        // which threshold a redraw has used.
        panelState().fixedThresholdCurve.fill(300);
        session().autoThresholdCurve.fill(400);
    }

    // The switch is a check box whose hit area need not cover its middle.
    static void switchUnit() { mainPanel->main.BINSWmillimeter->click(); }

    // The unit shows on the y axis of the roll graph but on the x axis of the video graph. The
    // roll axis starts at 1.0 in both units, so only its upper end is passed in.
    static void expectAxes(double rollMax, double videoMin, double videoMax)
    {
        const auto &m = mainPanel->main;
        EXPECT_EQ(m.GRAPHRaw->yAxis->range(), QCPRange(1.0, rollMax));
        EXPECT_EQ(m.GRAPHVideo->xAxis->range(), QCPRange(videoMin, videoMax));
    }

    // The object name in the message tells which of the displays has the wrong number of decimals.
    static void expectDisplayDigits(int digits)
    {
        const auto &m = mainPanel->main;
        for (QDoubleSpinBox *display : {m.NUMMeasValue, m.NUMMinValue, m.NUMMaxValue})
            EXPECT_EQ(display->decimals(), digits) << display->objectName().toStdString();
    }

    // Graph 0 must hold the profile and graph 1 the threshold, both over the same x scale. The
    // ASSERT keeps plotPoints from a graph that isn't there; it leaves only this helper, and the
    // calling test goes on.
    static void expectVideoGraph(const std::array<double, 256> &xScale, const Curve &threshold)
    {
        QCustomPlot *graph = mainPanel->main.GRAPHVideo;
        ASSERT_EQ(graph->graphCount(), 2);
        EXPECT_EQ(plotPoints(graph, 0), expectedPoints(xScale, session().videoProfile));
        EXPECT_EQ(plotPoints(graph, 1), expectedPoints(xScale, threshold));
    }
};

TEST_F(DisplayControls, UnitSwitchChangesScalesAxesLabelAndDigitsBothWays)
{
    identifyModel();
    switchUnit();
    EXPECT_EQ(panelState().mmMode, 1);
    // Addresses are compared: the panel state must point at the session's own table, and an equal
    // copy would not do.
    EXPECT_EQ(panelState().videoXScale, &session().model.videoXPositionsMm);
    // The roll axis ends at 26.0 and the video axis at the model's exact 25.5, so the two maxima
    // can't stand in for each other.
    expectAxes(26.0, 0.0, 25.5);
    EXPECT_EQ(getText(mainPanel->main.TEXTVideoUnit), "CCD-position [mm]");
    expectDisplayDigits(3);

    switchUnit();
    EXPECT_EQ(panelState().mmMode, 0);
    EXPECT_EQ(panelState().videoXScale, &session().model.videoXPositions);
    expectAxes(2048.0, 1.0, 2048.0);
    EXPECT_EQ(getText(mainPanel->main.TEXTVideoUnit), "CCD-position [pixel]");
    expectDisplayDigits(0);
}

TEST_F(DisplayControls, UnitSwitchWhileIdleRedrawsTheVideoGraphWithTheRingsThreshold)
{
    identifyModel();
    switchUnit();
    expectVideoGraph(session().model.videoXPositionsMm, panelState().fixedThresholdCurve);

    // With the ring at 1 the next redraw must take the automatic curve of 400 instead of the fixed
    // one of 300. The second switch also returns to pixels, so scale and threshold change in the
    // same redraw.
    setValue(mainPanel->video.DROPvthdmode, 1);
    switchUnit();
    expectVideoGraph(session().model.videoXPositions, session().autoThresholdCurve);
}

TEST_F(DisplayControls, UnitSwitchDuringALoopLeavesTheVideoGraphToTheLoop)
{
    identifyModel();
    // Emptying the graph first makes a redraw visible: a single curve drawn by the switch would
    // raise the count above 0.
    mainPanel->main.GRAPHVideo->clearGraphs();
    // The run state is active for the click alone. Mode and axes must still follow the switch at
    // once; just the curves are left out.
    session().runState = RUN_ACTIVE;
    switchUnit();
    session().runState = RUN_IDLE;
    EXPECT_EQ(mainPanel->main.GRAPHVideo->graphCount(), 0);
    EXPECT_EQ(panelState().mmMode, 1);
    expectAxes(26.0, 0.0, 25.5);
}

TEST_F(DisplayControls, TwoLevelToggleOnFillsFlatCurvesAndOffKeepsThem)
{
    session().model.videoMax = 1024;
    session().parameterFrame.videoThdFix = 50;
    session().parameterFrame.videoThdAuto = 70;
    // A marker value that differs from the result, so the check for 716 can't pass on old
    // contents.
    panelState().thresholdPreviewCurve.fill(3);
    QPushButton *toggle = mainPanel->main.TOGGButtonRaw;
    setShown(toggle, true);

    click(toggle);
    ASSERT_TRUE(toggle->isChecked());
    EXPECT_EQ(panelState().fixedThresholdCurve, flatCurve(1024, 50));
    // The threshold is a percentage of videoMax: 1024 * 50 / 100 = 512. For the preview, 1024 * 70
    // / 100 = 716.8 is cut to 716, not rounded.
    EXPECT_EQ(panelState().fixedThresholdCurve[255], 512);
    EXPECT_EQ(panelState().thresholdPreviewCurve[0], 716);

    // Recomputing with 10 percent would give 102, so finding 512 after the second click proves
    // that switching off leaves the curves alone.
    session().parameterFrame.videoThdFix = 10;
    click(toggle);
    ASSERT_FALSE(toggle->isChecked());
    EXPECT_EQ(panelState().fixedThresholdCurve[0], 512);
    EXPECT_EQ(panelState().thresholdPreviewCurve[255], 716);
}

TEST_F(DisplayControls, EdgeInputsStartWithTheFramesValues)
{
    EXPECT_EQ(getInt(mainPanel->main.NEDITEdgeLeft), 1);
    EXPECT_EQ(getInt(mainPanel->main.NEDITEdgeRight), 1024);
    // Cursor 2 marks the left edge and cursor 3 the right one. Both must agree with the inputs
    // before anything is entered.
    EXPECT_EQ(positionBarCursor(2), QPointF(1.0, 1.0));
    EXPECT_EQ(positionBarCursor(3), QPointF(1024.0, 1.0));
}

// One value typed into an evaluation edge and its outcome. The input and its cursor must both show
// the result, even when the frame field keeps its old value.
struct EdgeEntry {
    const char *name;
    bool right;
    int lower, upper; // the hardware record's limits
    int entered;
    int shown;
    bool fieldTakesIt; // a value inside the limits waits for the next SEND
};

// GoogleTest finds this overload by argument lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const EdgeEntry &e, std::ostream *os)
{
    *os << e.name;
}

class EdgeInput : public DisplayControls, public ::testing::WithParamInterface<EdgeEntry>
{
};

TEST_P(EdgeInput, ShowsTheCorrectedValueAndMovesItsCursor)
{
    const EdgeEntry &e = GetParam();
    // No sensor has been identified, so the test sets the limits itself. Rows with 16 and 2032
    // show that they are read from the record and are not fixed at 1 and 6144.
    session().hardwareInfo.evalMinPixel = static_cast<int16_t>(e.lower);
    session().hardwareInfo.evalMaxPixel = static_cast<int16_t>(e.upper);
    QSpinBox *input = e.right ? mainPanel->main.NEDITEdgeRight : mainPanel->main.NEDITEdgeLeft;
    uint16_t &field =
        e.right ? session().parameterFrame.evalEnd : session().parameterFrame.evalBegin;
    // Read before the entry, because rows with fieldTakesIt false expect the field to be
    // unchanged.
    const uint16_t before = field;

    enter(input, e.entered);

    EXPECT_EQ(input->value(), e.shown);
    EXPECT_EQ(field, e.fieldTakesIt ? e.shown : before);
    EXPECT_EQ(positionBarCursor(e.right ? 3 : 2), QPointF(e.shown, 1.0));
}

// A left edge beyond the upper limit is corrected to one pixel below it, 9000 to 6143, and a right
// edge under the lower limit to one above it, 3 to 17 with a limit of 16. The other two
// corrections land on the limit itself. A value equal to a limit counts as inside: 6144 on the
// left stays and is not written to the field.
INSTANTIATE_TEST_SUITE_P(
    Entries, EdgeInput,
    ::testing::Values(EdgeEntry{"leftZero", false, 1, 6144, 0, 1, true},
                      EdgeEntry{"leftAboveUpper", false, 1, 6144, 9000, 6143, true},
                      EdgeEntry{"leftUpperItself", false, 1, 6144, 6144, 6144, false},
                      EdgeEntry{"leftInsideRecord", false, 16, 2032, 300, 300, false},
                      EdgeEntry{"leftBelowRecord", false, 16, 2032, 5, 16, true},
                      EdgeEntry{"rightAboveUpper", true, 1, 6144, 9000, 6144, true},
                      EdgeEntry{"rightZero", true, 1, 6144, 0, 2, true},
                      EdgeEntry{"rightLowerItself", true, 1, 6144, 1, 1, false},
                      EdgeEntry{"rightAboveRecord", true, 16, 2032, 2040, 2032, true},
                      EdgeEntry{"rightBelowRecord", true, 16, 2032, 3, 17, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The widgets are reached through functions because the table is built when the tests are
// registered, before a fixture has opened the window.
struct HelpCase {
    const char *name;
    std::function<QWidget *()> control;
    std::function<void()> show; // brings the control up as its mode shows it
    bool graphBox;              // helpBox2, placed over the roll graph
    std::function<QPoint(QRect)> place;
    const char *text;
};

void PrintTo(const HelpCase &c, std::ostream *os)
{
    *os << c.name;
}

const char *const kVideoGraphText =
    "VIDEO-GRAPH-WINDOW:\nVisualizes the actual video signal\nof the CCD-sensor. The video "
    "signal\nrepresents the analog-value of each pixel.\nBecause of the limited baudrate of "
    "the\nserial RS232 interface, the graph is\nrefreshed slowly.\n";

// The clicked control's rectangle is ignored: the boxes of all three graphs share one place, 80
// right of and 40 below the roll graph's corner, even while that graph is hidden.
QPoint overRollGraph(QRect)
{
    const QRect roll = rectInWindow(mainPanel->main.GRAPHRaw);
    return roll.topLeft() + QPoint(80, 40);
}

void videoMode()
{
    setShown(mainPanel->main.GRAPHRaw, false);
    setShown(mainPanel->main.GRAPHVideo, true);
}

class HelpBox : public DisplayControls, public ::testing::WithParamInterface<HelpCase>
{
};

TEST_P(HelpBox, RightClickShowsItsTextInPlaceAndASecondHidesIt)
{
    const HelpCase &c = GetParam();
    c.show();
    QWidget *control = c.control();
    QLabel *box = c.graphBox ? mainPanel->main.helpBox2 : mainPanel->main.helpBox1;
    // Taken after show(), which may change what is visible, and before the click. The position is
    // still the wished one; placeInsideWindow adjusts it below, once the box is open with its
    // text.
    const QPoint expected = c.place(rectInWindow(control));

    rightClick(control);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->pos(), paneltest::placeInsideWindow(expected, box));
    EXPECT_EQ(getText(box), c.text);

    rightClick(control);
    EXPECT_FALSE(box->isVisible());
}

// For a control at left 500, top 200 and width 60, the zoom box is wished at (570, 190), the left
// edge's at (570, 180) and the right edge's at 500 - 60 - 100 = 340, so that one opens to the
// left.
INSTANTIATE_TEST_SUITE_P(
    Controls, HelpBox,
    ::testing::Values(
        HelpCase{"TOGGButtonZoom", [] { return mainPanel->main.TOGGButtonZoom; },
                 [] { setShown(mainPanel->main.TOGGButtonZoom, true); }, false,
                 [](QRect r) { return QPoint(r.left() + r.width() + 10, r.top() - 10); },
                 "ZOOM-TOGGLE-BUTTON:\nActivate / Deactivate automatic\nzoom function for "
                 "y-axis of \nmeasurement-values. RUN-mode"},
        HelpCase{"NEDITEdgeLeft", [] { return mainPanel->main.NEDITEdgeLeft; }, [] {}, false,
                 [](QRect r) { return QPoint(r.left() + r.width() + 10, r.top() - 20); },
                 "E-BEG:\nSet evaluation begin at the sensor\nEvaluation starts with this "
                 "pixel ..."},
        HelpCase{"NEDITEdgeRight", [] { return mainPanel->main.NEDITEdgeRight; }, [] {}, false,
                 [](QRect r) { return QPoint(r.left() - r.width() - 100, r.top() - 20); },
                 "E-END:\nSet evaluation end at the sensor\nEvaluation ends with this pixel "
                 "..."},
        HelpCase{"GRAPHRaw", [] { return mainPanel->main.GRAPHRaw; }, [] {}, true, overRollGraph,
                 "ROLL-GRAPH-WINDOW:\nVisualizes the actual measurement value\nin pixel. The "
                 "Graph is displayed in a\n'roll-mode', the latest value is rolling from\nthe "
                 "left (index=100) to the right.\nThe baudrate of the serial rs232-interface\n"
                 "limits the update-rate of this graph."},
        HelpCase{"GRAPHVideo", [] { return mainPanel->main.GRAPHVideo; }, videoMode, true,
                 overRollGraph, kVideoGraphText},
        HelpCase{"GRAPHData", [] { return mainPanel->main.GRAPHData; }, [] {}, true, overRollGraph,
                 kVideoGraphText}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DisplayControls, AClickOnEitherHelpBoxHidesBoth)
{
    // Each pass opens both boxes afresh, then closes them through a different box with a different
    // mouse button.
    for (auto [box, hide] :
         {std::pair{1, &PanelTest::click}, std::pair{2, &PanelTest::rightClick}}) {
        SCOPED_TRACE(box);
        rightClick(mainPanel->main.NEDITEdgeLeft);
        rightClick(mainPanel->main.GRAPHRaw);
        // Opening the second box must leave the first one open, or the checks below would prove
        // nothing about hiding both.
        ASSERT_TRUE(mainPanel->main.helpBox1->isVisible() && mainPanel->main.helpBox2->isVisible());
        hide(box == 1 ? mainPanel->main.helpBox1 : mainPanel->main.helpBox2);
        EXPECT_FALSE(mainPanel->main.helpBox1->isVisible());
        EXPECT_FALSE(mainPanel->main.helpBox2->isVisible());
    }
}
