// The parameter frame between the controls, the simulated sensor's RAM and
// EEPROM and parameter files: SEND, GET, the memory-target radio buttons and
// what showing a frame does to the window.
#include "fileSizeLimit.h"
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/hardwareInfo.h"
#include "core/parameterFile.h"
#include "core/parameterFrame.h"
#include "core/programFiles.h"
#include "display/videoData.h"
#include "link/runState.h"
#include "params/parameterTransfer.h"

#include <QRadioButton>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

using paneltest::PanelTest;

namespace
{

// Inside every range, every field away from its default, and each value one
// the controls offer.
ParameterFrame sampleFrame()
{
    ParameterFrame f;
    f.power = 700;
    f.powerMode = 0;
    f.polarity = 0;
    f.evalMode = 2;
    f.evalBegin = 20;
    f.evalEnd = 6000;
    f.teachValue = 3000;
    f.upperTolerance = 150;
    f.lowerTolerance = 120;
    f.average = 16;
    f.extTriggerMode = 2;
    f.analogOutMode = 3;
    f.ccdOperationMode = 1;
    f.hardwareMode = 2;
    // Mode 0 makes the fixed threshold the active one. 55 and 65 differ so that a control or curve
    // built from the wrong one of the two fields shows up in the tests.
    f.videoThdMode = 0;
    f.videoThdFix = 55;
    f.videoThdAuto = 65;
    f.rs232Mode = 3;
    f.rs232Baudrate = 3;
    f.filterType = 4;
    f.analogZoomMode = 2;
    f.intTriggerMode = 2;
    f.triggerPixel = 30;
    f.digitalOutMode = 2;
    f.para24 = 7;
    f.para25 = 8;
    f.para26 = 9;
    return f;
}

// The slope is a fixed-point number scaled by 16384: 130056 / 16384 is about 7.938. The negative
// offset makes a file round trip that loses the sign fail.
CalibrationData sampleCalibration()
{
    CalibrationData c;
    c.hwType = 5001;
    c.serNo = 4711;
    c.xfDivisor = 3;
    c.xfSize = 2048;
    c.umSlopeX16384 = 130056;
    c.umOffset = -250;
    c.umRange = 48768;
    return c;
}

// Tests compare frames in their packed form, so one comparison covers all 27 fields of two bytes.
// A failure prints bytes instead of field names: the field at index n starts at byte 2n.
std::array<uint8_t, 54> bytesOf(const ParameterFrame &f)
{
    return packParameterFrame(f);
}

// The expected bytes come from the program's own encoder. A frame without data is 8 bytes long,
// and one carrying a packed parameter frame is 8 + 54 = 62, which the tests check separately as
// plain numbers.
QByteArray frameOnLine(uint8_t order, uint16_t param, std::span<const uint8_t> data = {})
{
    const std::vector<uint8_t> bytes = frame::encodeFrame(order, param, data);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// isVisibleTo answers whether the widget would be seen if mainPanel were shown, so the result does
// not depend on the window being on screen. A hidden parent between the two counts as hidden.
bool shownInWindow(const QWidget *w)
{
    return w->isVisibleTo(mainPanel);
}

// The divisor joins two steps: 16384 removes the fixed-point scale and 1000 turns micrometres into
// millimetres. A slope of 130056 and 150 pixels give 19508400 / 16384000, about 1.191 mm. The
// product is formed in int, so at this slope the pixel count must stay at or below 16511.
double pixelsInMm(int32_t slopeX16384, uint16_t pixels)
{
    return slopeX16384 * pixels / 16384000.0;
}

// A file that cannot be opened yields the same empty array as an empty file, so callers that need
// to tell them apart must check existence themselves.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Drives the program through its controls while looking at the simulated sensor from behind. The
// helpers reach the device object directly, so preparing or inspecting sensor memory leaves no
// trace in onLine; what appears there was sent by the program over the connection.
class ParameterTransferTest : public PanelTest
{
  protected:
    // The base set-up must come first, and the simulator must be running before its endpoint can
    // be looked up. A fatal assertion here makes the test framework skip the test body, so tests
    // may rely on a working connection.
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(startProgramWithTcpSimulator());
        // Two or three outputs decide what the output-mode ring does; tests
        // that care set it themselves.
        session().model.outputVariant = 2;
        // The endpoint is also the context object of the connection, so the recording lambda,
        // which holds a pointer to this fixture, is disconnected when the endpoint is destroyed.
        auto *endpoint = simulator->findChild<sim::Endpoint *>();
        ASSERT_NE(endpoint, nullptr);
        QObject::connect(endpoint, &sim::Endpoint::received, endpoint,
                         [this](const QByteArray &bytes) { onLine += bytes; });
    }

    sim::SensorDevice &sensor() { return simulator->device(); }

    // The sensor powered up with this frame in EEPROM, and so in RAM.
    void storeInSensor(const ParameterFrame &f)
    {
        // The simulator has a ParameterFrame type of its own, so the 54 packed bytes are the
        // common form between it and the program. The result of fromBytes is dereferenced
        // unchecked, which relies on the packed frame having the size it expects.
        sensor().loadEeprom(*sim::ParameterFrame::fromBytes(bytesOf(f)));
    }
    // Hands the write order straight to the device, as if it had arrived on the line. RAM changes
    // while EEPROM keeps its frame, which is how a test gives the two memories different contents;
    // storeInSensor has to come first, since it fills both.
    void writeSensorRam(const ParameterFrame &f)
    {
        const auto data = bytesOf(f);
        sensor().handle(frame::makeHeader(ORDER_WRITE_PARA_RAM, 0, data), data, 0.0);
    }
    ParameterFrame sensorRam() { return unpackParameterFrame(sensor().ram().toBytes()); }
    ParameterFrame sensorEeprom() { return unpackParameterFrame(sensor().eeprom().toBytes()); }

    // Clicks only when the target is not yet chosen, because a second click on a chosen EEPROM or
    // file button falls back to RAM. The assertion ends this helper, not the calling test, which
    // runs on with the failure recorded.
    static void select(QRadioButton *target)
    {
        if (!target->isChecked())
            click(target);
        ASSERT_TRUE(target->isChecked());
    }
    // The record is emptied after the target is chosen and just before the button is clicked, so
    // onLine afterwards holds the traffic of this GET alone.
    void clickGet(QRadioButton *target)
    {
        select(target);
        onLine.clear();
        click(mainPanel->main.BTNGet);
    }
    void clickSend(QRadioButton *target)
    {
        select(target);
        onLine.clear();
        click(mainPanel->main.BTNSend);
    }
    // The frame the sensor serves from RAM, fetched by GET.
    void getFromSensorRam(const ParameterFrame &f)
    {
        // Suits frames with a fixed threshold. With the automatic one, GET goes on to fetch the
        // threshold curve and ends with another status text, so the assertion below would fail;
        // that test makes the two calls itself.
        writeSensorRam(f);
        clickGet(mainPanel->main.RBTRam);
        ASSERT_EQ(statusLineText(), "Parameter-frame received! - Line Ok!");
    }
    // The frame shown in the controls as a GET from a file would, with the
    // link's baud ring chosen at the frame's rate.
    static void showInControls(const ParameterFrame &f)
    {
        // showParameters works from the session's frame, so that is assigned first. The baud ring
        // needs its own step because showing a frame this way leaves it alone, and a later
        // collectParameters would then put the old rate into the frame.
        session().parameterFrame = f;
        showParameters();
        setValue(mainPanel->connect.DROPBaudRate, f.rs232Baudrate);
    }

    // Grows from set-up onward and is emptied by clickGet and clickSend. A test that sends in
    // another way must clear it itself before comparing.
    QByteArray onLine; // every byte the sensor received from the program
};

// The two memories hold the same frame except for the teach value, 2222 in EEPROM and 1111 in RAM,
// so reading from the wrong one cannot go unnoticed.
TEST_F(ParameterTransferTest, GetAsksRamWithOrder2AndEepromWithOrder4)
{
    ParameterFrame inEeprom = sampleFrame();
    inEeprom.teachValue = 2222;
    ParameterFrame inRam = sampleFrame();
    inRam.teachValue = 1111;
    storeInSensor(inEeprom);
    writeSensorRam(inRam);

    const auto &m = mainPanel->main;
    struct Case {
        QRadioButton *target;
        uint8_t order;
        ParameterFrame served;
    };
    for (const Case &c : {Case{m.RBTEeprom, ORDER_READ_PARA_EEPROM, inEeprom},
                          Case{m.RBTRam, ORDER_READ_PARA_RAM, inRam}}) {
        // Back to defaults before each click, so that a GET which fetched nothing could not pass
        // on the frame left by the case before.
        session().parameterFrame = ParameterFrame{};
        clickGet(c.target);
        EXPECT_EQ(onLine, frameOnLine(c.order, 0));
        EXPECT_EQ(onLine.size(), 8);
        EXPECT_EQ(bytesOf(session().parameterFrame), bytesOf(c.served));
        EXPECT_EQ(getInt(mainPanel->para.NEDITTeach), c.served.teachValue);
        EXPECT_EQ(statusLineText(), "Parameter-frame received! - Line Ok!");
        EXPECT_FALSE(session().deferred.asked(DeferredRequest::Get));
    }
}

TEST_F(ParameterTransferTest, SendWritesTheControlsToRamWithOrder1AndToEepromWithOrder3)
{
    // The sensor starts with default frames in both memories. Whatever differs from them later was
    // put there by SEND, and the untouched memory can be checked against a known state.
    storeInSensor(ParameterFrame{});
    showInControls(sampleFrame());
    auto &para = mainPanel->para;
    auto &video = mainPanel->video;

    // Fixed threshold mode: the slider is the fixed threshold.
    setValue(para.NEDITTeach, 2500);
    setValue(video.SLIDEVideoThreshold, 80);
    ParameterFrame toRam = sampleFrame();
    toRam.teachValue = 2500;
    toRam.videoThdFix = 80;
    clickSend(mainPanel->main.RBTRam);
    EXPECT_EQ(onLine, frameOnLine(ORDER_WRITE_PARA_RAM, 0, bytesOf(toRam)));
    EXPECT_EQ(onLine.size(), 62);
    EXPECT_EQ(bytesOf(sensorRam()), bytesOf(toRam));
    EXPECT_EQ(bytesOf(sensorEeprom()), bytesOf(ParameterFrame{}));
    EXPECT_EQ(statusLineText(), "Transmission successful - Line Ok!");
    EXPECT_EQ(panelState().fixedThresholdCurve, flatCurve(session().model.videoMax, 80));

    // Automatic mode: the slider is the automatic threshold, the fixed one stays.
    setValue(video.DROPvthdmode, 1);
    setValue(video.SLIDEVideoThreshold, 90);
    // Built on the frame sent before, so videoThdFix is expected to stay at 80 while the slider's
    // 90 goes to videoThdAuto. The RAM check further down shows that a write to EEPROM leaves RAM
    // at the earlier frame.
    ParameterFrame toEeprom = toRam;
    toEeprom.videoThdMode = 1;
    toEeprom.videoThdAuto = 90;
    clickSend(mainPanel->main.RBTEeprom);
    EXPECT_EQ(onLine, frameOnLine(ORDER_WRITE_PARA_EEPROM, 0, bytesOf(toEeprom)));
    EXPECT_EQ(onLine.size(), 62);
    EXPECT_EQ(bytesOf(sensorEeprom()), bytesOf(toEeprom));
    EXPECT_EQ(bytesOf(sensorRam()), bytesOf(toRam));
    EXPECT_EQ(statusLineText(), "Transmission successful - Line Ok!");
    EXPECT_FALSE(session().deferred.asked(DeferredRequest::Send));
}

TEST_F(ParameterTransferTest, AFrameSentToRamOrEepromComesBackByGetUnchanged)
{
    const auto &m = mainPanel->main;
    for (QRadioButton *target : {m.RBTRam, m.RBTEeprom}) {
        storeInSensor(ParameterFrame{});
        showInControls(sampleFrame());
        clickSend(target);
        ASSERT_EQ(statusLineText(), "Transmission successful - Line Ok!");

        // The controls and the session go back to defaults between SEND and GET, so the sample
        // values compared below can only have come from the sensor.
        showInControls(ParameterFrame{});
        clickGet(target);
        EXPECT_EQ(bytesOf(session().parameterFrame), bytesOf(sampleFrame()))
            << target->objectName().toStdString();
        // The controls hold it too: collecting them gives the same frame.
        collectParameters();
        EXPECT_EQ(bytesOf(session().parameterFrame), bytesOf(sampleFrame()))
            << target->objectName().toStdString();
    }
}

// Mixes fields that are out of range with one extreme but allowed value, the lower tolerance of
// 60000, to show that correction works field by field and leaves valid ones alone.
TEST_F(ParameterTransferTest, AnOutOfRangeFrameFromTheSensorIsCorrectedInFrameAndControls)
{
    const auto pixels = static_cast<uint16_t>(session().model.pixelCount);
    ParameterFrame wild = sampleFrame();
    // One past the last pixel, the smallest value that is too large. It is taken from the model
    // because the line length depends on it.
    wild.evalBegin = pixels + 1;
    wild.evalEnd = 0;
    wild.upperTolerance = 0;
    wild.lowerTolerance = 60000;
    wild.filterType = 65;
    wild.rs232Baudrate = 5;
    wild.intTriggerMode = 3;
    wild.evalMode = 9;
    wild.power = 1001;
    wild.videoThdFix = 5;
    getFromSensorRam(wild);

    const ParameterFrame &f = session().parameterFrame;
    // A bad value is not simply moved to the nearest limit: power 1001 becomes 500 and filter type
    // 65 becomes 2, while an upper tolerance of 0 becomes 1 and a fixed threshold of 5 becomes 10.
    // The end of the range is corrected from 0 to 256, which keeps it behind the corrected
    // beginning of 1.
    EXPECT_EQ(f.evalBegin, 1);
    EXPECT_EQ(f.evalEnd, 256);
    EXPECT_EQ(f.upperTolerance, 1);
    EXPECT_EQ(f.lowerTolerance, 60000);
    EXPECT_EQ(f.filterType, 2);
    EXPECT_EQ(f.rs232Baudrate, 1);
    EXPECT_EQ(f.intTriggerMode, 0);
    EXPECT_EQ(f.evalMode, 4);
    EXPECT_EQ(f.power, 500);
    EXPECT_EQ(f.videoThdFix, 10);

    const auto &m = mainPanel->main;
    const auto &para = mainPanel->para;
    const auto &video = mainPanel->video;
    EXPECT_EQ(getInt(m.NEDITEdgeLeft), 1);
    EXPECT_EQ(getInt(m.NEDITEdgeRight), 256);
    EXPECT_EQ(getInt(para.NEDITToleranceUP), 1);
    EXPECT_EQ(getInt(para.NEDITToleranceLO), 60000);
    EXPECT_EQ(getInt(video.DROP_FilterType), 2);
    // Unlike a frame read from a file, one read from the sensor does move the link's baud ring,
    // and it does so with the corrected rate 1 instead of the received 5.
    EXPECT_EQ(getInt(mainPanel->connect.DROPBaudRate), 1);
    EXPECT_EQ(getInt(para.DROPintrgMode), 0);
    EXPECT_EQ(getInt(para.DROPevalmode), 4);
    EXPECT_EQ(getInt(video.SLIDEpower), 500);
    EXPECT_EQ(getInt(video.SLIDEVideoThreshold), 10);
    // The sensor keeps what it had: correcting is the program's business.
    EXPECT_EQ(bytesOf(sensorRam()), bytesOf(wild));
}

// The output-mode ring shows the mode the sensor holds, whatever the internal
// trigger, so that SEND after GET with nothing touched writes back what the
// sensor holds (as get-params keeps it). With two outputs and the internal
// trigger on, OUT0 is the trigger output: the ring is dimmed.
TEST_F(ParameterTransferTest, GetThenSendWritesBackTheOutputModeTheSensorHolds)
{
    const auto &para = mainPanel->para;
    const auto &m = mainPanel->main;
    // The last two columns follow from the first two. The ring is dimmed when outputVariant is 1
    // and intTriggerMode is not 0; the trigger controls are shown for any intTriggerMode other
    // than 0. So {2, 2} leaves the ring enabled but shows the trigger controls.
    struct Case {
        int16_t outputVariant;
        uint16_t intTriggerMode;
        uint16_t digitalOutMode;
        bool ringDimmed;
        bool triggerShown;
    };
    const Case cases[] = {
        {1, 0, 2, false, false}, {1, 0, 3, false, false}, {1, 1, 0, true, true},
        {1, 1, 3, true, true},   {2, 1, 2, false, true},  {2, 2, 1, false, true},
        {2, 0, 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "outputVariant " << c.outputVariant << ", intTriggerMode "
                     << c.intTriggerMode << ", digitalOutMode " << c.digitalOutMode);
        session().model.outputVariant = c.outputVariant;
        ParameterFrame f = sampleFrame();
        f.intTriggerMode = c.intTriggerMode;
        f.digitalOutMode = c.digitalOutMode;
        getFromSensorRam(f);
        EXPECT_EQ(ringValue(para.DROPoutmode), c.digitalOutMode);
        EXPECT_EQ(para.DROPoutmode->isEnabled(), !c.ringDimmed);
        EXPECT_EQ(para.NUMtrgPix->isEnabled(), c.triggerShown);
        EXPECT_EQ(shownInWindow(m.NUMDarkPixels), c.triggerShown);
        EXPECT_EQ(shownInWindow(m.LEDTrigger), c.triggerShown);

        // Defaults overwrite the sensor's RAM between GET and SEND. Without this the final
        // comparison would hold even if SEND wrote nothing.
        writeSensorRam(ParameterFrame{});
        clickSend(m.RBTRam);
        ASSERT_EQ(statusLineText(), "Transmission successful - Line Ok!");
        EXPECT_EQ(bytesOf(sensorRam()), bytesOf(f));
    }
}

TEST_F(ParameterTransferTest, AnalogGroupTolerancesAndRecorderIntervalFollowTheFrame)
{
    const auto &m = mainPanel->main;
    const auto &para = mainPanel->para;
    // Three independent rules are tested at once. The analog group is shown when analogOutMode is
    // not 0, the tolerances can be edited in hardware modes 0 and 2 but not in 1 and 3, and the
    // recorder interval can be edited when rs232Mode is 0.
    struct Case {
        uint16_t analogOutMode;
        uint16_t hardwareMode;
        uint16_t rs232Mode;
        bool analogShown;
        bool tolerancesEditable;
        bool intervalEditable;
    };
    const Case cases[] = {
        {0, 1, 0, false, false, true},
        {3, 0, 2, true, true, false},
        {7, 3, 1, true, false, false},
        {1, 2, 3, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "analogOutMode " << c.analogOutMode << ", hardwareMode "
                                        << c.hardwareMode << ", rs232Mode " << c.rs232Mode);
        ParameterFrame f = sampleFrame();
        f.analogOutMode = c.analogOutMode;
        f.hardwareMode = c.hardwareMode;
        f.rs232Mode = c.rs232Mode;
        getFromSensorRam(f);
        // The casts give the list one element type; a mix of display and button pointers could not
        // be deduced as a single initializer list.
        for (const QWidget *w : {static_cast<const QWidget *>(m.NUMMeasValue),
                                 static_cast<const QWidget *>(m.NUMMinValue),
                                 static_cast<const QWidget *>(m.NUMMaxValue),
                                 static_cast<const QWidget *>(m.ButtonReset)})
            EXPECT_EQ(shownInWindow(w), c.analogShown) << w->objectName().toStdString();
        EXPECT_EQ(para.NEDITToleranceUP->isEnabled(), c.tolerancesEditable);
        EXPECT_EQ(para.NEDITToleranceLO->isEnabled(), c.tolerancesEditable);
        EXPECT_EQ(mainPanel->recorder.NUMinctime->isEnabled(), c.intervalEditable);
    }
}

TEST_F(ParameterTransferTest, TheResolutionLineFollowsTheCcdOperationMode)
{
    const QString sixteen = QStringLiteral("resolution    = +/- 16 \u00B5m");
    const QString thirtyTwo = QStringLiteral("resolution    = +/- 32 \u00B5m");
    const QString eight = QStringLiteral("resolution    = +/- 8 \u00B5m");
    const std::pair<uint16_t, QString> cases[] = {
        {2, sixteen}, {4, thirtyTwo}, {0, eight}, {1, eight}, {3, eight}};
    QWidget *box = mainPanel->calib.modelInfoBox;
    for (const auto &[mode, line] : cases) {
        // The box is refilled for each case, so the old resolution line is back before every GET.
        // The neighbouring lines check that the fourth line is replaced in place and the fifth
        // survives.
        setText(box, QStringLiteral("model\nrange\npixels\nold resolution\nmore"));
        ParameterFrame f = sampleFrame();
        f.ccdOperationMode = mode;
        getFromSensorRam(f);
        EXPECT_EQ(getText(box),
                  QStringLiteral("model\nrange\npixels\n") + line + QStringLiteral("\nmore"))
            << "ccdOperationMode " << mode;
    }
}

TEST_F(ParameterTransferTest, ShowingAFixedThresholdFrameDrawsVideoGraphAndPositionBar)
{
    // Set before the GET, because the millimetre displays checked at the end are computed with
    // this slope when the frame is shown.
    session().calibrationData.umSlopeX16384 = 130056;
    const ParameterFrame f = sampleFrame();
    getFromSensorRam(f);

    QCustomPlot *graph = mainPanel->main.GRAPHVideo;
    ASSERT_EQ(graph->graphCount(), 2);
    EXPECT_EQ(graph->graph(0)->pen().color(), QColor(0xFF0000));
    EXPECT_EQ(graph->graph(1)->pen().color(), QColor(0x008000));
    // The threshold is a percentage of the video maximum with the fraction cut off: a maximum of
    // 1023, for example, would give 1023 * 55 / 100 = 562. The cast must cut in the same way as
    // the drawing, since the points are compared exactly.
    const uint16_t level = static_cast<uint16_t>(session().model.videoMax * f.videoThdFix / 100);
    for (int plot = 0; plot < 2; ++plot) {
        const auto data = graph->graph(plot)->data();
        ASSERT_EQ(data->size(), 256);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(data->at(i)->key, session().model.videoXPositions[i]);
            EXPECT_EQ(data->at(i)->value, plot == 0 ? session().videoProfile[i] : level);
        }
    }
    EXPECT_EQ(getInt(mainPanel->video.SLIDEVideoThreshold), f.videoThdFix);
    EXPECT_FALSE(mainPanel->video.CBTNSaveThreshold->isEnabled());

    QCustomPlot *bar = mainPanel->main.GRAPHData;
    EXPECT_EQ(bar->xAxis->range(), QCPRange(1.0, session().model.pixelCount));
    std::vector<QCPItemTracer *> cursors;
    std::vector<QCPItemRect *> rects;
    // Items are visited in the order in which they were added, so the positions in both lists
    // carry meaning: the second and third tracer are the range cursors, and the last visible
    // rectangle is the newest one. Hidden rectangles are left out.
    for (int i = 0; i < bar->itemCount(); ++i) {
        if (auto *tracer = qobject_cast<QCPItemTracer *>(bar->item(i)))
            cursors.push_back(tracer);
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(i)); rect && rect->visible())
            rects.push_back(rect);
    }
    ASSERT_EQ(cursors.size(), 3u);
    EXPECT_EQ(cursors[1]->position->coords(), QPointF(f.evalBegin, 0.75));
    EXPECT_EQ(cursors[2]->position->coords(), QPointF(f.evalEnd, 0.75));
    ASSERT_FALSE(rects.empty());
    const QCPItemRect *grey = rects.back();
    EXPECT_EQ(grey->brush().color(), QColor(160, 160, 160));
    EXPECT_EQ(grey->pen().color(), QColor(160, 160, 160));
    // The rectangle is normalized because the plot's y axis points up while QRectF expects the top
    // to have the smaller y. Without it, corners at y 1 and y 0 could give a negative height and
    // compare unequal.
    const QRectF area = QRectF(grey->topLeft->coords(), grey->bottomRight->coords()).normalized();
    EXPECT_EQ(area, QRectF(QPointF(0.0, 0.0), QPointF(session().model.pixelCount, 1.0)));

    const auto &m = mainPanel->main;
    const auto &para = mainPanel->para;
    const std::pair<QDoubleSpinBox *, uint16_t> displays[] = {
        {m.NUMTolUpperMm, f.upperTolerance},       {m.NUMTolLowerMm, f.lowerTolerance},
        {para.NUMToleranceUPMm, f.upperTolerance}, {para.NUMToleranceLOMm, f.lowerTolerance},
        {para.NUMTeachValueMm, f.teachValue},
    };
    // The teach value of 3000 gives 130056 * 3000 / 16384000, about 23.814 mm. A display with two
    // decimals would show 23.81, which is off by 0.004 and so within its allowed half digit of
    // 0.005.
    for (const auto &[display, pixels] : displays) {
        // Shown with the display's own number of decimals.
        const double halfDigit = 0.5 * std::pow(10.0, -display->decimals());
        EXPECT_NEAR(display->value(), pixelsInMm(130056, pixels), halfDigit)
            << display->objectName().toStdString();
    }
}

TEST_F(ParameterTransferTest, GetsWhileIdleDrawOneGreyBarNotOneMorePerGet)
{
    // The grey bar covers the whole line: what lay under it is gone for good,
    // or every GET without a record in between would leave one more behind.
    QCustomPlot *bar = mainPanel->main.GRAPHData;
    getFromSensorRam(sampleFrame());
    // Counted after the first GET, which may add the items it needs. The five that follow have to
    // leave the number unchanged.
    const int items = bar->itemCount();
    for (int i = 0; i < 5; ++i)
        getFromSensorRam(sampleFrame());
    EXPECT_EQ(bar->itemCount(), items);
    int shownRects = 0;
    for (int i = 0; i < bar->itemCount(); ++i)
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(i)); rect && rect->visible())
            ++shownRects;
    EXPECT_EQ(shownRects, 1);
}

TEST_F(ParameterTransferTest, AnAutomaticThresholdFrameBringsTheSensorsCurve)
{
    ParameterFrame f = sampleFrame();
    f.videoThdMode = 1;
    writeSensorRam(f);
    // The window starts with the raw graph in front, so the visibility checks below prove that
    // fetching the curve switches to the video graph.
    setShown(mainPanel->main.GRAPHVideo, false);
    setShown(mainPanel->main.GRAPHRaw, true);
    clickGet(mainPanel->main.RBTRam);

    const sim::VideoCurve expected = sensor().autoThresholdCurve();
    // Guards the comparison that follows: if all 256 values were zero, a stored curve that had
    // never been filled could match as well.
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 256);
    EXPECT_TRUE(
        std::equal(expected.begin(), expected.end(), panelState().storedThresholdCurve.begin()));
    EXPECT_EQ(panelState().thresholdPreviewCurve, panelState().storedThresholdCurve);
    // The order 2 request, then the order 9 request for the threshold curve.
    EXPECT_EQ(onLine, frameOnLine(ORDER_READ_PARA_RAM, 0) +
                          frameOnLine(ORDER_GET_VIDEO, kVideoParamAutoThreshold));
    // This text, with its two spaces, belongs to the curve transfer that runs last and replaces
    // the message about the received frame.
    EXPECT_EQ(statusLineText(), "Transmission successful  - Line Ok!");

    EXPECT_TRUE(shownInWindow(mainPanel->main.GRAPHVideo));
    EXPECT_FALSE(shownInWindow(mainPanel->main.GRAPHRaw));
    QCustomPlot *graph = mainPanel->main.GRAPHVideo;
    ASSERT_EQ(graph->graphCount(), 2);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(graph->graph(1)->data()->at(i)->value, panelState().storedThresholdCurve[i]);
    EXPECT_EQ(getInt(mainPanel->video.SLIDEVideoThreshold), f.videoThdAuto);
    EXPECT_TRUE(mainPanel->video.CBTNSaveThreshold->isEnabled());
}

TEST_F(ParameterTransferTest, TheRadioButtonsKeepExactlyOneTargetAndFallBackToRam)
{
    const auto &m = mainPanel->main;
    // Checks the stored target and the three buttons together, so a click that updates one side
    // but not the other fails here.
    auto expectTarget = [&](uint16_t target) {
        EXPECT_EQ(panelState().memoryTarget, target);
        EXPECT_EQ(m.RBTRam->isChecked(), target == TARGET_RAM);
        EXPECT_EQ(m.RBTEeprom->isChecked(), target == TARGET_EEPROM);
        EXPECT_EQ(m.RBTFile->isChecked(), target == TARGET_FILE);
    };
    expectTarget(TARGET_RAM);
    click(m.RBTRam); // RAM cannot be switched off
    expectTarget(TARGET_RAM);
    click(m.RBTEeprom);
    expectTarget(TARGET_EEPROM);
    click(m.RBTFile);
    expectTarget(TARGET_FILE);
    // Clicking a chosen file or EEPROM button switches it off, and RAM takes over; there is no
    // state without a target. That is why the select helper looks before it clicks.
    click(m.RBTFile);
    expectTarget(TARGET_RAM);
    click(m.RBTEeprom);
    click(m.RBTEeprom);
    expectTarget(TARGET_RAM);
    click(m.RBTFile);
    click(m.RBTRam);
    expectTarget(TARGET_RAM);
}

TEST_F(ParameterTransferTest, DuringARunSendAndGetLeaveRequestsForTheLoop)
{
    auto &para = mainPanel->para;
    const ParameterFrame before = sensorRam();
    // The state is set by hand and no measuring loop is running, so the requests stay pending and
    // the test can play the loop's part itself further down.
    session().runState = RUN_ACTIVE;

    setValue(para.NEDITTeach, 1234);
    clickSend(mainPanel->main.RBTRam);
    // The click collects the controls into the session's frame even though nothing is sent yet.
    // This stored frame is what the loop will transmit.
    EXPECT_EQ(session().parameterFrame.teachValue, 1234);
    EXPECT_TRUE(session().deferred.asked(DeferredRequest::Send));
    EXPECT_TRUE(onLine.isEmpty());
    clickGet(mainPanel->main.RBTRam);
    EXPECT_TRUE(session().deferred.asked(DeferredRequest::Get));
    EXPECT_TRUE(onLine.isEmpty());
    EXPECT_EQ(bytesOf(sensorRam()), bytesOf(before));

    // What the loop sends after its cycle is what the controls held at the click.
    setValue(para.NEDITTeach, 999);
    session().runState = RUN_IDLE;
    // Sends the session's frame without collecting the controls again. The teach control already
    // reads 999, yet the sensor receives the 1234 held since the click.
    sendParameterFrame(panelState().memoryTarget);
    EXPECT_EQ(sensorRam().teachValue, 1234);

    // Idle again: the click sends at once and clears the request.
    clickSend(mainPanel->main.RBTRam);
    EXPECT_FALSE(session().deferred.asked(DeferredRequest::Send));
    EXPECT_EQ(sensorRam().teachValue, 999);
}

TEST_F(ParameterTransferTest, SendToANewFileSavesWithoutAskingAndTouchesNoSensor)
{
    const QString path = dir.filePath(QStringLiteral("new.ini"));
    popups.fileAnswers.push_back(path);
    showInControls(sampleFrame());
    clickSend(mainPanel->main.RBTFile);

    EXPECT_EQ(statusLineText(), "Parameter saved to file!");
    ASSERT_EQ(popups.fileRequests.size(), 1u);
    const FileSelectRequest &request = popups.fileRequests.front();
    EXPECT_EQ(request.title, "K-ZIR-VK-DUNO-Series Parameter-File");
    EXPECT_EQ(request.startFolder, programDirectory());
    EXPECT_EQ(request.defaultName, "K-ZIR-VKpara.ini");
    EXPECT_EQ(request.filter, "*.ini");
    EXPECT_TRUE(request.forSaving);
    EXPECT_TRUE(request.restrictToFilter);
    // A path that does not exist yet must not raise the overwrite question, so no popup of the
    // confirm kind may have been shown.
    for (const auto &shown : popups.shown)
        EXPECT_NE(shown.kind, "confirm");
    EXPECT_TRUE(onLine.isEmpty());

    ParameterFrame loaded;
    CalibrationData calib;
    ASSERT_TRUE(loadParameterFile(path, loaded, calib));
    EXPECT_EQ(bytesOf(loaded), bytesOf(sampleFrame()));
}

TEST_F(ParameterTransferTest, SendToAnExistingFileOverwritesOnlyAfterConfirmation)
{
    const QString path = dir.filePath(QStringLiteral("existing.ini"));
    showInControls(sampleFrame());
    struct Case {
        bool confirmed;
        const char *status;
    };
    for (const Case &c :
         {Case{false, "Parameter not saved to file!"}, Case{true, "Parameter saved to file!"}}) {
        {
            // The inner scope closes the file, so the old content is written out before SEND looks
            // at the path. It is rewritten for each case, because a confirmed save replaces it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old\r\n");
        }
        popups.shown.clear();
        popups.fileAnswers.push_back(path);
        popups.confirmAnswers.push_back(c.confirmed);
        clickSend(mainPanel->main.RBTFile);
        EXPECT_TRUE(popups.wasShown("ATTENTION!", "Parameter-File already exists - overwrite ?"));
        EXPECT_EQ(statusLineText(), c.status);
        // Both sides are truth values: the old bytes must still be there exactly when overwriting
        // was refused.
        EXPECT_EQ(fileBytes(path) == "old\r\n", !c.confirmed);
    }
}

TEST_F(ParameterTransferTest, SendToFileReportsACancelledDialogAndAnUnwritablePathAsFailures)
{
    const QString unwritable = dir.filePath(QStringLiteral("no-such-folder/para.ini"));
    // The empty optional plays the cancelled dialog, the other one a path in a folder that does
    // not exist. Both have to end in the same message.
    for (const std::optional<QString> &answer :
         {std::optional<QString>(), std::optional(unwritable)}) {
        // Cleared first, since both cases expect the same text and the one left by the first would
        // let the second pass.
        showStatusLine(QString());
        popups.fileAnswers.push_back(answer);
        clickSend(mainPanel->main.RBTFile);
        EXPECT_EQ(statusLineText(), "Parameter saving to file failed!");
    }
    EXPECT_FALSE(QFile::exists(unwritable));

    // A full disk: no success, and no empty file where none was.
    const QString onFullDisk = dir.filePath(QStringLiteral("full.ini"));
    popups.fileAnswers.push_back(onFullDisk);
    {
        // The limit lasts as long as this object, so the block holds nothing but the click, and
        // the checks after it run without the limit.
        const testsupport::FileSizeLimit full(0);
        clickSend(mainPanel->main.RBTFile);
    }
    EXPECT_EQ(statusLineText(), "Parameter saving to file failed!");
    EXPECT_FALSE(QFile::exists(onFullDisk));
}

TEST_F(ParameterTransferTest, GetFromFileRestoresEveryFieldAndCalibrationValueSavedBefore)
{
    const QString path = dir.filePath(QStringLiteral("saved.ini"));
    const CalibrationData calib = sampleCalibration();
    session().calibrationData = calib;
    showInControls(sampleFrame());
    popups.fileAnswers.push_back(path);
    clickSend(mainPanel->main.RBTFile);
    ASSERT_EQ(statusLineText(), "Parameter saved to file!");

    // Calibration and controls are reset after saving, so the values found later must come from
    // the file.
    session().calibrationData = CalibrationData{};
    showInControls(ParameterFrame{});
    const int linkRate = getInt(mainPanel->connect.DROPBaudRate);
    // The link's rate has to differ from the one in the file; if they were equal, the test could
    // not tell a ring that kept its rate from one that took the file's.
    ASSERT_NE(linkRate, sampleFrame().rs232Baudrate);
    popups.fileAnswers.push_back(path);
    clickGet(mainPanel->main.RBTFile);

    EXPECT_EQ(statusLineText(), "Parameter-frame received from file!");
    EXPECT_TRUE(onLine.isEmpty());
    EXPECT_FALSE(popups.fileRequests.back().forSaving);
    EXPECT_EQ(bytesOf(session().parameterFrame), bytesOf(sampleFrame()));
    EXPECT_EQ(packCalibrationData(session().calibrationData), packCalibrationData(calib));
    // The file's baud rate is one the sensor may not speak: the link's ring
    // keeps its rate, and the frame carries that rate from the controls on.
    EXPECT_EQ(getInt(mainPanel->connect.DROPBaudRate), linkRate);
    collectParameters();
    ParameterFrame withLinkRate = sampleFrame();
    withLinkRate.rs232Baudrate = static_cast<uint16_t>(linkRate);
    EXPECT_EQ(bytesOf(session().parameterFrame), bytesOf(withLinkRate));

    const auto &cal = mainPanel->calib;
    const double slope = calib.umSlopeX16384 / 16384.0;
    // Both displays show the slope as a plain factor, 130056 / 16384 = 7.93798828, and the second
    // is held to a looser tolerance.
    EXPECT_NEAR(getValue(cal.NUMCalSlope), slope, 1e-6);
    EXPECT_NEAR(getValue(cal.NUMUmSlope), slope, 1e-5);
    EXPECT_EQ(getInt(cal.NUMCalOffset), calib.umOffset);
    EXPECT_EQ(getInt(cal.NUMUmOffset), calib.umOffset);
    EXPECT_EQ(getInt(cal.NUMSerNo), calib.serNo);
    EXPECT_EQ(getInt(cal.DROPhwtype), calib.hwType);
    EXPECT_EQ(getInt(cal.NUMXfSize), calib.xfSize);
    EXPECT_EQ(getInt(cal.NUMXfDivisor), calib.xfDivisor);
}

TEST_F(ParameterTransferTest, GetFromAFileThatIsNotChosenOrCannotBeReadChangesNothing)
{
    showInControls(sampleFrame());
    const QString missing = dir.filePath(QStringLiteral("missing.ini"));
    // An INI file that names no parameter, as the settings file.
    const QString settings = dir.filePath(QStringLiteral("VK-Divor-copy.ini"));
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[CONNECTION]\r\nCOMM TYPE = 1\r\nRS232 PORT = 3\r\n");
    }
    // Covers a cancelled dialog, a path without a file, and a readable INI file with no parameters
    // in it. The last one matters because its missing values must not be taken as defaults that
    // replace the current frame.
    for (const std::optional<QString> &answer :
         {std::optional<QString>(), std::optional(missing), std::optional(settings)}) {
        popups.fileAnswers.push_back(answer);
        clickGet(mainPanel->main.RBTFile);
        EXPECT_EQ(statusLineText(), "Parameter not read from file!");
        EXPECT_TRUE(onLine.isEmpty());
        EXPECT_EQ(bytesOf(session().parameterFrame), bytesOf(sampleFrame()));
        EXPECT_EQ(getInt(mainPanel->para.NEDITTeach), sampleFrame().teachValue);
    }
}

TEST_F(ParameterTransferTest, AFailedTransferKeepsFrameAndControlsAndSaysSo)
{
    getFromSensorRam(sampleFrame());
    // The sensor now holds a teach value of 4321 while the program holds 3000. If the damaged
    // reply were accepted, both the frame and the control would show it.
    ParameterFrame other = sampleFrame();
    other.teachValue = 4321;
    writeSensorRam(other);
    // The fault stays in force for the rest of the test, so it hits the SEND as well as the GET.
    // The two report it differently: GET as a timeout, SEND as a transmission error.
    simulator->setFault(sim::FaultPlan{sim::FaultKind::HeaderCrc});

    clickGet(mainPanel->main.RBTRam);
    EXPECT_EQ(statusLineText(), "Timeout-RS-232...");
    EXPECT_EQ(bytesOf(session().parameterFrame), bytesOf(sampleFrame()));
    EXPECT_EQ(getInt(mainPanel->para.NEDITTeach), sampleFrame().teachValue);

    clickSend(mainPanel->main.RBTEeprom);
    EXPECT_EQ(statusLineText(), "Transmission error [SEND]!");
}

TEST_F(ParameterTransferTest, LeftClicksAnnounceAndRightClicksToggleTheHelpTexts)
{
    const auto &m = mainPanel->main;
    // Press and release are sent separately because the announcement appears on the press. The
    // release completes the click and starts the transfer, whose own message would replace the
    // text before it could be checked.
    QTest::mousePress(m.BTNGet, Qt::LeftButton);
    EXPECT_EQ(statusLineText(), "Waiting for parameter-frame ...");
    QTest::mouseRelease(m.BTNGet, Qt::LeftButton);
    QTest::mousePress(m.BTNSend, Qt::LeftButton);
    EXPECT_EQ(statusLineText(), "Transmit parameter-frame ...");
    QTest::mouseRelease(m.BTNSend, Qt::LeftButton);

    // The raise is how far above the button's top edge the help box starts, in pixels; it differs
    // between the buttons, while the gap of 20 to the right is shared.
    struct Case {
        QPushButton *button;
        int raise;
        const char *text;
    };
    const Case cases[] = {
        {m.BTNSend, 20,
         "SEND-BUTTON:\nSend parameter-frame to EEPROM- or\nRAM-memory of the sensor!"},
        {m.BTNGet, 40,
         "GET-BUTTON:\nGet parameter-frame of sensor\nfrom EEPROM- or RAM-memory ..."},
    };
    for (const Case &c : cases) {
        rightClick(c.button);
        // The corner is converted to window coordinates because the button's own position is
        // relative to its parent. placeInsideWindow is applied to the expected point too, so the
        // check also holds where the box would not fit beside the button.
        const QPoint corner = c.button->mapTo(mainPanel, QPoint(0, 0));
        EXPECT_TRUE(shownInWindow(m.helpBox1));
        EXPECT_EQ(
            m.helpBox1->pos(),
            paneltest::placeInsideWindow(
                QPoint(corner.x() + c.button->width() + 20, corner.y() - c.raise), m.helpBox1));
        EXPECT_EQ(m.helpBox1->text(), c.text);
        // The same right click that opened the box closes it, which also leaves it hidden for the
        // next button in the list.
        rightClick(c.button);
        EXPECT_FALSE(shownInWindow(m.helpBox1));
    }
}
