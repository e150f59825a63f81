// One data record turned into the displays around the graphs, the teach and
// tolerance displays of the parameter page, the calibration step's live value
// and the position bar; no sensor involved.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "display/measurementDisplays.h"
#include "display/plotRedraw.h"
#include "display/positionBar.h"
#include "display/unitSwitch.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

using paneltest::PanelTest;

namespace
{

// The model's pixel count and also its last position, so positions run from 1 to 2048 and the
// bar's axis must cover the same range.
constexpr int kPixels = 2048;

// Each test edits the record, the session or the panel, calls show() and reads the widgets back.
// The numbers in SetUp() fit together: a set point of 1000 with tolerances 20 and 30 puts the
// limits at 1020 and 970, and the unequal tolerances would expose a mix-up of upper and lower.
class MeasurementDisplaysTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        initState();
        // The session is filled after the two calls above, so these values stand whatever those
        // calls leave in it.
        session().model.pixelCount = kPixels;
        session().model.posMin = 1;
        session().model.posMax = kPixels;
        session().model.mmPrecision = 3;
        session().parameterFrame.hardwareMode = 0; // software tolerances
        session().parameterFrame.upperTolerance = 20;
        session().parameterFrame.lowerTolerance = 30;
        session().parameterFrame.evalMode = 2;
        record.eLeft = 900;
        record.eRight = 1100;
        record.mValue = 1000;
        record.edges = 2;
        // Deliberately out of step with mValue: 1000 pixels at 10 um would be 10.000 mm, so a
        // display of 12.345 can only come from this field.
        record.mValUm = 12345;
        record.setPoint = 1000;
        record.minValue = 950;
        record.maxValue = 1050;
        record.darkPixels = 200;
    }

    // The record reaches the session only here. A test may therefore change one field and call
    // show() again, with the other fields as they were.
    void show()
    {
        session().dataRecord = record;
        showDataRecord();
    }

    // Colours are read from the widget's palette, so no test depends on rendered pixels.
    static QColor background(const QWidget *w) { return w->palette().color(QPalette::Base); }
    static QColor text(const QWidget *w) { return w->palette().color(QPalette::Text); }
    static bool lit(QWidget *led) { return getValue(led) != 0; }

    DataRecord record;
};

TEST_F(MeasurementDisplaysTest, ValuesInPixelsAndTheSensorsMicrometres)
{
    // The slope is held times 16384, so this reads back as 163840 / 16384 = 10.
    session().calibrationData.umSlopeX16384 = 16384 * 10; // 10 um per pixel
    show();
    const auto &m = mainPanel->main;
    EXPECT_EQ(getValue(m.NUMEdgeLeft), 900);
    EXPECT_EQ(getValue(m.NUMEdgeRight), 1100);
    EXPECT_EQ(getValue(m.NUMMeasValuePixel), 1000);
    // In the default pixel mode this display repeats the pixel value; the next test switches it to
    // millimetres.
    EXPECT_EQ(getValue(m.NUMMeasValue), 1000);
    EXPECT_EQ(getValue(m.NUMMinValue), 950);
    EXPECT_EQ(getValue(m.NUMMaxValue), 1050);
    EXPECT_EQ(getValue(m.NUMDarkPixels), 200);
    EXPECT_NEAR(getValue(m.NUMMeasValueMm), 12.345, 1e-9);
    EXPECT_EQ(getValue(mainPanel->para.NEDITTeach), 1000);
    // Tolerances and set point by the record's slope: 10 um per pixel.
    EXPECT_NEAR(getValue(m.NUMTolUpperMm), 0.2, 1e-9);
    // 30 pixels * 10 um = 300 um = 0.3 mm; the set point of 1000 pixels becomes 10 mm in the same
    // way.
    EXPECT_NEAR(getValue(m.NUMTolLowerMm), 0.3, 1e-9);
    EXPECT_NEAR(getValue(mainPanel->para.NUMToleranceUPMm), 0.2, 1e-9);
    EXPECT_NEAR(getValue(mainPanel->para.NUMToleranceLOMm), 0.3, 1e-9);
    EXPECT_NEAR(getValue(mainPanel->para.NUMTeachValueMm), 10.0, 1e-9);
}

// In millimetre mode the switched displays depend on session().umPerPixel, while NUMMeasValueMm
// takes the sensor's own micrometres and needs no slope.
TEST_F(MeasurementDisplaysTest, MillimetreModeUsesTheSlopeLastRead)
{
    panelState().mmMode = 1;
    setPrecision(mainPanel->main.NUMMeasValue, 3);
    setPrecision(mainPanel->main.NUMMinValue, 3);
    session().umPerPixel = 0.0; // no calibration record read yet
    show();
    // A slope of zero must give a plain 0, not the pixel number under a millimetre heading.
    EXPECT_EQ(getValue(mainPanel->main.NUMMeasValue), 0.0);
    EXPECT_EQ(getValue(mainPanel->main.NUMMinValue), 0.0);
    EXPECT_NEAR(getValue(mainPanel->main.NUMMeasValueMm), 12.345, 1e-9);

    session().umPerPixel = 8.0;
    show();
    // 1000 pixels * 8 um = 8.0 mm, and the minimum of 950 pixels gives 7.6 mm.
    EXPECT_NEAR(getValue(mainPanel->main.NUMMeasValue), 8.0, 1e-9);
    EXPECT_NEAR(getValue(mainPanel->main.NUMMinValue), 7.6, 1e-9);
}

TEST_F(MeasurementDisplaysTest, StatusLedsByStatusBits)
{
    // Bit 0 belongs to LEDStatus0 and bit 1 to LEDStatus1; 4 sets neither. The order matters too:
    // going from 1 to 2 and from 3 to 4 shows that a lit LED goes out again.
    const std::pair<uint16_t, std::pair<bool, bool>> cases[] = {{1, {true, false}},
                                                                {2, {false, true}},
                                                                {3, {true, true}},
                                                                {4, {false, false}},
                                                                {0, {false, false}}};
    for (const auto &[bits, leds] : cases) {
        record.statusBits = bits;
        show();
        EXPECT_EQ(lit(mainPanel->main.LEDStatus0), leds.first) << bits;
        EXPECT_EQ(lit(mainPanel->main.LEDStatus1), leds.second) << bits;
    }
}

TEST_F(MeasurementDisplaysTest, TriggerCheckOnlyWithTheInternalTrigger)
{
    QWidget *dark = mainPanel->main.NUMDarkPixels;
    session().parameterFrame.intTriggerMode = 1;
    session().parameterFrame.triggerPixel = 200;
    show(); // equal is not above
    EXPECT_EQ(background(dark), QColor(0xE0E0E0));
    EXPECT_FALSE(lit(mainPanel->main.LEDTrigger));
    // One pixel above the trigger level of 200 is enough to change both the background and the
    // LED.
    record.darkPixels = 201;
    show();
    EXPECT_EQ(background(dark), QColor(0xC0C0C0));
    EXPECT_TRUE(lit(mainPanel->main.LEDTrigger));
    // Without the internal trigger both keep what they showed.
    session().parameterFrame.intTriggerMode = 0;
    // 0 is far below the level, so a check that still ran would not find it above; the unchanged
    // display shows that the check was skipped.
    record.darkPixels = 0;
    show();
    EXPECT_EQ(background(dark), QColor(0xC0C0C0));
    EXPECT_TRUE(lit(mainPanel->main.LEDTrigger));
}

// Relative luminance and contrast ratio as the web's accessibility guidelines
// define them: 4.5:1 is the least for text of the displays' size.
double luminance(const QColor &c)
{
    // Undoes the sRGB transfer curve for one channel in the range 0 to 1. For example 0x80 is
    // 0.502 and becomes about 0.216, so the green 0x008000 has a luminance of about 0.154.
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the ratio
    // runs from 1 to 21. The 0.05 also keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(MeasurementDisplaysTest, ToleranceColourWithTheLimitsInsideAndItsTextReadable)
{
    // Both limits count as inside: 1000 + 20 = 1020 and 1000 - 30 = 970 are green, one pixel
    // further is red. The final 1000 follows a red case and shows that the colour returns.
    const std::pair<uint16_t, unsigned int> cases[] = {
        {1020, 0x008000}, {1021, 0xFF0000}, {970, 0x008000}, {969, 0xFF0000}, {1000, 0x008000}};
    for (const auto &[value, colour] : cases) {
        // mValUm stays at 12345 throughout, so the millimetre display must take its colour from
        // the pixel value.
        record.mValue = value;
        show();
        for (const QWidget *display : {static_cast<QWidget *>(mainPanel->main.NUMMeasValuePixel),
                                       static_cast<QWidget *>(mainPanel->main.NUMMeasValueMm)}) {
            const std::string what =
                display->objectName().toStdString() + " at " + std::to_string(value);
            EXPECT_EQ(background(display), QColor(colour)) << what;
            // Neither black nor white text would do for both colours: white reaches about 5.1 on
            // the green but only 4.0 on the red, black about 5.3 on the red but only 4.1 on the
            // green.
            EXPECT_GE(contrast(text(display), background(display)), 4.5) << what;
        }
    }
}

TEST_F(MeasurementDisplaysTest, TheTickedCalibrationStepFollowsTheLiveValue)
{
    auto &c = mainPanel->calib;
    // Values unlike each other and unlike the live 1000, so an overwritten input can be told from
    // an untouched one.
    setValue(c.NUMPixelObject1, 7);
    setValue(c.NUMPixelObject2, 8);
    setValue(c.CheckStep2, 1);
    show();
    EXPECT_EQ(getValue(c.NUMPixelObject1), 7);
    EXPECT_EQ(getValue(c.NUMPixelObject2), 1000);
}

TEST_F(MeasurementDisplaysTest, PositionBarShowsShadowWindowsAndCursors)
{
    session().parameterFrame.evalBegin = 17;
    session().parameterFrame.evalEnd = 2001;
    record.setPoint = 200; // a width in evaluation mode 2
    show();
    QCustomPlot *bar = mainPanel->main.GRAPHData;
    // Items are collected by type in the order the bar holds them, and the checks below rely on
    // that order: position, start and end of the evaluation window, then shadow before tolerance
    // windows.
    std::vector<QPointF> cursors;
    std::vector<std::pair<QRectF, QColor>> rects;
    for (int i = 0; i < bar->itemCount(); ++i) {
        if (auto *tracer = qobject_cast<QCPItemTracer *>(bar->item(i)))
            cursors.push_back(tracer->position->coords());
        // Rectangles can stay on the bar hidden, so only visible ones count.
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(i)); rect && rect->visible())
            rects.emplace_back(
                QRectF(rect->topLeft->coords(), rect->bottomRight->coords()).normalized(),
                rect->brush().color());
    }
    EXPECT_EQ(bar->xAxis->range(), QCPRange(1, kPixels));
    ASSERT_EQ(cursors.size(), 3u);
    EXPECT_EQ(cursors[0], QPointF(1000, 0.5));
    EXPECT_EQ(cursors[1], QPointF(17, 0.5));
    EXPECT_EQ(cursors[2], QPointF(2001, 0.5));
    // Shadow between the edges; one window around each expected edge (E -+ S/2).
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0],
              std::make_pair(QRectF(QPointF(900, 0.5), QPointF(1100, 1.0)), QColor(0xFF0000)));
    // With S = 200 around 1000 the edges are expected at 900 and 1100. An object 20 wider moves
    // each edge out by 10, one 30 narrower moves each in by 15: 900 - 10 = 890 and 900 + 15 = 915.
    EXPECT_EQ(rects[1],
              std::make_pair(QRectF(QPointF(890, 0.0), QPointF(915, 0.5)), QColor(0x00FF00)));
    // Mirrored for the right edge: 1100 - 15 = 1085 and 1100 + 10 = 1110.
    EXPECT_EQ(rects[2],
              std::make_pair(QRectF(QPointF(1085, 0.0), QPointF(1110, 0.5)), QColor(0x00FF00)));

    // The next record replaces every plot.
    record.edges = 0;
    show();
    int visible = 0;
    for (int i = 0; i < bar->itemCount(); ++i)
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(i)); rect && rect->visible())
            ++visible;
    // eLeft and eRight still hold 900 and 1100, so the edge count alone must hide the shadow and
    // both windows.
    EXPECT_EQ(visible, 0);
}

// Replots of the bar once what `change` queued has been drawn.
int replotsOf(QCustomPlot *bar, const std::function<void()> &change)
{
    // Draws whatever is still pending before counting starts, so an earlier change is not counted
    // as the work of `change`.
    replotNow(bar);
    int replots = 0;
    const QMetaObject::Connection counting =
        QObject::connect(bar, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    change();
    replotNow(bar);
    // The lambda refers to the local counter, so the connection must not outlive this function.
    QObject::disconnect(counting);
    return replots;
}

// The visible rectangles in item order, each as its corners and colour.
std::vector<BarRect> shownRects(QCustomPlot *bar)
{
    std::vector<BarRect> rects;
    // Corners are taken in the model's order of left, lower, right, upper. rgb() sets the alpha
    // byte to 0xFF, and the mask removes it so that the value compares equal to a BarColour.
    for (int i = 0; i < bar->itemCount(); ++i)
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(i)); rect && rect->visible())
            rects.push_back({rect->topLeft->coords().x(), rect->bottomRight->coords().y(),
                             rect->bottomRight->coords().x(), rect->topLeft->coords().y(),
                             static_cast<BarColour>(rect->brush().color().rgb() & 0xFFFFFF)});
    return rects;
}

// Shadow first, then tolerance windows, as the items lie on the bar; the comparison with
// shownRects() depends on this order.
std::vector<BarRect> rectsOf(const PositionBarModel &m)
{
    std::vector<BarRect> rects(m.shadow.begin(), m.shadow.end());
    rects.insert(rects.end(), m.toleranceWindows.begin(), m.toleranceWindows.end());
    return rects;
}

// A record that leaves the bar as it was (an object at rest) is not drawn
// again; any change of what it shows is, and leaves exactly the record's plots.
TEST_F(MeasurementDisplaysTest, PositionBarIsDrawnAgainOnlyWhenWhatItShowsChanges)
{
    PositionBarModel base;
    base.xMin = 1;
    base.xMax = kPixels;
    base.position = {1000, 0.5};
    base.evalBegin = {17, 0.5};
    base.evalEnd = {2001, 0.5};
    base.shadow.add({900, 0.5, 1100, 1.0, BarColour::Shadow});
    base.toleranceWindows.add({890, 0.0, 915, 0.5, BarColour::Tolerance});
    base.toleranceWindows.add({1085, 0.0, 1110, 0.5, BarColour::Tolerance});

    // `change` is applied to a copy of the base, so the cases do not build on each other.
    struct Case {
        const char *what;
        std::function<void(PositionBarModel &)> change;
        bool drawn;
    };
    const Case cases[] = {
        {"nothing", [](PositionBarModel &) {}, false},
        {"the position", [](PositionBarModel &m) { m.position.x = 1001; }, true},
        {"the end of the evaluation window", [](PositionBarModel &m) { m.evalEnd.x = 2000; }, true},
        {"the range", [](PositionBarModel &m) { m.xMax = kPixels - 1; }, true},
        {"an edge of the shadow",
         [](PositionBarModel &m) {
             // add() appends, so the old shadow is cleared first; otherwise this would be a case
             // of two shadows.
             m.shadow = {};
             m.shadow.add({901, 0.5, 1100, 1.0, BarColour::Shadow});
         },
         true},
        {"the colour of a window",
         [](PositionBarModel &m) {
             // The corners equal those of the base, leaving the colour as the only difference.
             m.shadow = {};
             m.shadow.add({900, 0.5, 1100, 1.0, BarColour::Tolerance});
         },
         true},
        {"one window fewer",
         [](PositionBarModel &m) {
             m.toleranceWindows = {};
             m.toleranceWindows.add({890, 0.0, 915, 0.5, BarColour::Tolerance});
         },
         true},
        {"no shadow", [](PositionBarModel &m) { m.shadow = {}; }, true},
        {"a second shadow",
         [](PositionBarModel &m) {
             m.shadow.add({1200, 0.5, 1300, 1.0, BarColour::Shadow});
         },
         true},
    };
    QCustomPlot *bar = mainPanel->main.GRAPHData;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the bar back to the base for every case; its replot is drained at the start of
        // replotsOf().
        showPositionBar(bar, base);
        PositionBarModel next = base;
        c.change(next);
        EXPECT_EQ(replotsOf(bar, [&] { showPositionBar(bar, next); }) == 1, c.drawn);
        EXPECT_EQ(bar->xAxis->range(), QCPRange(next.xMin, next.xMax));
        // Checked for the undrawn case as well: skipping the replot must still leave the right
        // rectangles.
        EXPECT_EQ(shownRects(bar), rectsOf(next));
    }
}

} // namespace
