// The video page against the simulated sensor over TCP: the threshold preview
// in both modes, the mode switch, storing a threshold in the sensor with the
// curve read back, the fetch on the slider kept apart from a running loop, the
// hardware-mode and CCD-mode dependencies and the help boxes.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "codec/modelCodes.h"
#include "codec/orders.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "display/videoData.h"
#include "link/runState.h"

#include <qcustomplot.h>

#include <QPushButton>
#include <QTimer>

#include <algorithm>

using paneltest::PanelTest;
using paneltest::Request;

namespace
{

// Order and parameter are compared together, because the video loop sends the same order with
// parameter 0 for the profile and must not be counted as a curve fetch.
const Request kFetchSensorCurve{ORDER_GET_VIDEO, kVideoParamAutoThreshold};

QCustomPlot *videoGraph()
{
    return mainPanel->main.GRAPHVideo;
}

// The values of one plot of the video graph as drawn.
std::vector<uint16_t> plotted(int plot)
{
    // The graph keeps its points sorted by key, so the values come out in pixel order. Callers
    // check graphCount() before they ask for a plot, since an index past the last graph yields a
    // null pointer.
    std::vector<uint16_t> values;
    const auto data = videoGraph()->graph(plot)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        values.push_back(static_cast<uint16_t>(it->value));
    return values;
}

// Turns a panel curve into a plain vector, so that it compares with the sensor's own curve type
// and with what plotted() returns. This overload wins over the template for a Curve.
std::vector<uint16_t> valuesOf(const Curve &curve)
{
    return {curve.begin(), curve.end()};
}

template <typename Sensor> std::vector<uint16_t> valuesOf(const Sensor &curve)
{
    return {curve.begin(), curve.end()};
}

QString resolutionLineShown()
{
    // The resolution is the fourth line of the box, index 3. With fewer lines value(3) gives an
    // empty string, so a comparison fails instead of reading past the end.
    return getText(mainPanel->calib.modelInfoBox).split(QLatin1Char('\n')).value(3);
}

} // namespace

// Drives the video page of the real window against a simulated sensor. Each test calls identify()
// first, because it creates the window and the simulator that the other helpers use. The requests
// the sensor receives gather in one list, which tests empty just before the step they want to
// judge.
class VideoPageTest : public PanelTest
{
  protected:
    // The window after start-up against a sensor of this model, on the video page.
    void identify(const char *modelTitle = "K-ZIR-VK-DUNO-50")
    {
        const ModelCode *code = findModelCode(modelTitle);
        // An unknown title ends identify() here, before the null pointer would be dereferenced
        // below.
        ASSERT_NE(code, nullptr);
        ASSERT_TRUE(startProgramWithTcpSimulator(sim::SensorConfig::forModel(*code),
                                                 [this](const frame::FrameHeader &h) {
                                                     requests.push_back({h.order, h.param});
                                                 }));
        // The page has to be current and the window shown, because the tests ask isVisible() of
        // the graphs and press the slider at coordinates taken from its laid-out size.
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->videoPage);
        mainPanel->show();
        // Start-up itself talks to the sensor through the same callback; emptying the list last
        // leaves the test with its own requests.
        requests.clear();
    }

    sim::SensorDevice &sensor() { return simulator->device(); }

    static void chooseThresholdMode(int mode) { choose(mainPanel->video.DROPvthdmode, mode); }
    // The user moves the slider to `percent`, wherever it stood before.
    static void slideThreshold(int percent)
    {
        QSlider *slider = mainPanel->video.SLIDEVideoThreshold;
        // Starts from an end of the range that differs from the target, so that the entry is a
        // real change. With a range of 10 to 950, a slide to 40 starts at 10 and a slide to 10
        // starts at 950.
        setValue(slider, percent == slider->minimum() ? slider->maximum() : slider->minimum());
        enter(slider, percent);
    }
    // The mouse goes down on the slider and up again where it went down.
    static void pressThresholdSlider()
    {
        QSlider *slider = mainPanel->video.SLIDEVideoThreshold;
        const QPoint at(slider->width() / 2, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    }

    // The save button in AUTO mode with the slider at `percent` and the
    // target switch at `target` (1 RAM, 2 EEPROM).
    void prepareStore(int percent, int target)
    {
        // The mode comes first: switching it puts the slider back to the frame's value and would
        // undo a slide made earlier.
        chooseThresholdMode(1);
        slideThreshold(percent);
        setValue(mainPanel->video.BINSWTarget, target);
        setDimmed(mainPanel->video.BINSWTarget, false);
        ASSERT_TRUE(mainPanel->video.CBTNSaveThreshold->isEnabled());
        requests.clear();
    }

    std::vector<Request> requests; // every request the sensor received, in order
};

TEST_F(VideoPageTest, SliderPreviewsTheThresholdOfItsMode)
{
    identify();
    // The expected counts below are worked out from this full scale, so another model would need
    // other numbers.
    ASSERT_EQ(session().model.videoMax, 1024);
    const ParameterFrame before = session().parameterFrame;
    // An odd level shows the rounding: 50 % of 1001 is 500.5, which must become 500. The zero at
    // pixel 7 shows that the preview scales each pixel by its own profile value.
    session().videoProfile.fill(1001);
    session().videoProfile[7] = 0;
    // The other graph is brought to the front beforehand, so that the visibility checks prove the
    // slider swapped them.
    setShown(mainPanel->main.GRAPHRaw, true);
    setShown(videoGraph(), false);

    chooseThresholdMode(0);
    slideThreshold(40);
    EXPECT_TRUE(videoGraph()->isVisible());
    EXPECT_FALSE(mainPanel->main.GRAPHRaw->isVisible());
    // 1024 x 40 / 100 is 409.6, cut down to 409 for all 256 pixels; the fixed threshold does not
    // depend on the profile.
    EXPECT_EQ(valuesOf(panelState().fixedThresholdCurve), std::vector<uint16_t>(256, 409));
    ASSERT_EQ(videoGraph()->graphCount(), 2);
    EXPECT_EQ(plotted(0), valuesOf(session().videoProfile));
    EXPECT_EQ(plotted(1), valuesOf(panelState().fixedThresholdCurve));

    chooseThresholdMode(1);
    // Copied after the mode switch and before the slide, so that the comparison below shows the
    // preview going to its own curve and leaving the stored one as it was.
    const Curve stored = panelState().storedThresholdCurve;
    slideThreshold(50);
    std::vector<uint16_t> preview(256, 500);
    preview[7] = 0;
    EXPECT_EQ(valuesOf(panelState().thresholdPreviewCurve), preview);
    EXPECT_EQ(panelState().storedThresholdCurve, stored);
    // The profile, the stored automatic curve and the preview as a hairline.
    ASSERT_EQ(videoGraph()->graphCount(), 3);
    EXPECT_EQ(plotted(0), valuesOf(session().videoProfile));
    EXPECT_EQ(plotted(1), valuesOf(stored));
    EXPECT_EQ(plotted(2), preview);
    // The stored curve and the preview share one colour, so the pen width is what tells them
    // apart.
    for (int plot : {1, 2})
        EXPECT_EQ(videoGraph()->graph(plot)->pen().color(), QColor(0, 128, 0)) << plot;
    EXPECT_EQ(videoGraph()->graph(0)->pen().color(), QColor(255, 0, 0));
    EXPECT_LT(videoGraph()->graph(2)->pen().widthF(), videoGraph()->graph(1)->pen().widthF());

    // The next ordinary drawing shows two curves again.
    chooseThresholdMode(0);
    EXPECT_EQ(videoGraph()->graphCount(), 2);
    // The percentages reach the frame only with the next SEND.
    EXPECT_EQ(session().parameterFrame.videoThdFix, before.videoThdFix);
    EXPECT_EQ(session().parameterFrame.videoThdAuto, before.videoThdAuto);
    EXPECT_TRUE(requests.empty());
}

TEST_F(VideoPageTest, ModeSwitchPutsTheSliderBackToTheFramesValue)
{
    identify();
    // The two percentages differ from each other and from the 85 used below, so a value taken from
    // the wrong field or left over from the slide shows up.
    session().parameterFrame.videoThdFix = 30;
    session().parameterFrame.videoThdAuto = 70;
    auto &video = mainPanel->video;
    struct Case {
        int mode;
        bool twoLevel;
        int slider;
        bool saveEnabled;
        uint16_t drawn;
    };
    // In AUTO mode the drawn value tells which curve was picked: 222 marks the stored curve and
    // 333 the preview, and the two-level button decides between them. In FIXED mode 307.2 is cut
    // to 307.
    const Case cases[] = {
        {0, false, 30, false, 307}, // 1024 x 30 / 100
        {1, false, 70, true, 222},
        {1, true, 70, true, 333},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " two-level " << c.twoLevel);
        // Goes to the opposite mode first, 1 - 0 = 1 or 1 - 1 = 0, so that choosing the mode under
        // test is a real switch.
        chooseThresholdMode(1 - c.mode);
        slideThreshold(85); // moved but not sent
        // The markers are filled in after the slide, because a slide in AUTO mode recomputes the
        // preview curve and would overwrite them.
        panelState().storedThresholdCurve.fill(222);
        panelState().thresholdPreviewCurve.fill(333);
        setValue(mainPanel->main.TOGGButtonRaw, c.twoLevel);
        chooseThresholdMode(c.mode);
        EXPECT_EQ(getInt(video.SLIDEVideoThreshold), c.slider);
        EXPECT_EQ(video.CBTNSaveThreshold->isEnabled(), c.saveEnabled);
        ASSERT_EQ(videoGraph()->graphCount(), 2);
        EXPECT_EQ(plotted(1), std::vector<uint16_t>(256, c.drawn));
    }
    EXPECT_EQ(session().parameterFrame.videoThdFix, 30);
    EXPECT_EQ(session().parameterFrame.videoThdAuto, 70);
    EXPECT_TRUE(requests.empty());
}

TEST_F(VideoPageTest, SavedThresholdGoesToTheChosenMemoryAndItsCurveIsReadBack)
{
    identify();
    // The percentages differ between the two passes, so that the second store changes the sensor's
    // curve again and the comparison of new with old means something.
    const std::pair<int, Request> cases[] = {{1, {ORDER_VTHD_TO_RAM, 55}},
                                             {2, {ORDER_VTHD_TO_EEPROM, 45}}};
    for (const auto &[target, store] : cases) {
        SCOPED_TRACE(target);
        const auto oldCurve = valuesOf(sensor().autoThresholdCurve());
        prepareStore(store.param, target);
        // The answer has to be in place before the click, because the confirmation comes up while
        // the click is being handled.
        popups.confirmAnswers = {true};
        click(mainPanel->video.CBTNSaveThreshold);

        EXPECT_TRUE(
            popups.wasShown("ATTENTION!", "Laser-Light measureing section must be uncovered!"));
        // The order matters: a fetch ahead of the store would bring back the old curve.
        EXPECT_EQ(requests, (std::vector<Request>{store, kFetchSensorCurve}));
        EXPECT_EQ(session().parameterFrame.videoThdAuto, store.param);
        const auto newCurve = valuesOf(sensor().autoThresholdCurve());
        EXPECT_NE(newCurve, oldCurve);
        // Compared with the sensor's own curve rather than with a computed one, which proves the
        // read-back. Two graphs afterwards mean that the preview hairline has gone.
        EXPECT_EQ(valuesOf(panelState().storedThresholdCurve), newCurve);
        ASSERT_EQ(videoGraph()->graphCount(), 2);
        EXPECT_EQ(plotted(1), newCurve);
        EXPECT_EQ(statusLineText(), target == 1 ? "SAVE video-threshold to RAM ... -> Ok!"
                                                : "SAVE video-threshold to EEPROM ... -> Ok!");
    }
}

// The readout beside the slider follows the hand while it drags, the value
// it lands on, and the frame's value when the mode puts the slider back; what
// SAVE V-THD sends is the percentage it shows.
TEST_F(VideoPageTest, ThresholdReadoutShowsWhereTheSliderStandsAndWhatIsStored)
{
    identify();
    ASSERT_EQ(session().model.videoMax, 1024);
    session().parameterFrame.videoThdFix = 30;
    session().parameterFrame.videoThdAuto = 70;
    QSlider *slider = mainPanel->video.SLIDEVideoThreshold;
    const auto readout = [] { return getText(mainPanel->video.TEXTVideoThreshold); };

    chooseThresholdMode(0);
    EXPECT_EQ(readout(), "30 % = 307 of 1024 counts");
    // Holding the slider down while its position moves imitates a drag. The value stays at 30
    // until the release, yet the readout must already follow the position.
    slider->setSliderDown(true);
    slider->setSliderPosition(313);
    EXPECT_EQ(getInt(slider), 30) << "still dragging";
    // 1024 x 313 / 100 is 3205.12, shown as 3205. Percentages above 100 pass the full scale, and
    // the readout does not clamp them.
    EXPECT_EQ(readout(), "313 % = 3205 of 1024 counts");
    slider->setSliderDown(false);
    EXPECT_EQ(getInt(slider), 313);
    EXPECT_EQ(readout(), "313 % = 3205 of 1024 counts");

    chooseThresholdMode(1);
    // The unsent 313 is dropped and the frame's 70 returns. AUTO mode shows no counts, because the
    // threshold then differs from pixel to pixel with the profile.
    EXPECT_EQ(readout(), "70 % of the profile");
    slider->setSliderDown(true);
    slider->setSliderPosition(343);
    slider->setSliderDown(false);
    EXPECT_EQ(readout(), "343 % of the profile");
    setValue(mainPanel->video.BINSWTarget, 1);
    setDimmed(mainPanel->video.BINSWTarget, false);
    requests.clear();
    popups.confirmAnswers = {true};
    click(mainPanel->video.CBTNSaveThreshold);
    // Stops the test on an empty list, since front() needs at least one request.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), (Request{ORDER_VTHD_TO_RAM, 343}));
    EXPECT_EQ(readout(), "343 % of the profile");
}

TEST_F(VideoPageTest, DecliningTheConfirmationSendsNothing)
{
    identify();
    prepareStore(60, 2);
    // Both reference values are taken after prepareStore(), so they hold the state just before the
    // question is declined.
    const uint16_t frameValue = session().parameterFrame.videoThdAuto;
    const Curve stored = panelState().storedThresholdCurve;
    // With the other graph in front, the checks at the end show that the button brings up the
    // video graph even when the answer is no.
    setShown(mainPanel->main.GRAPHRaw, true);
    setShown(videoGraph(), false);
    popups.confirmAnswers = {false};
    click(mainPanel->video.CBTNSaveThreshold);

    EXPECT_TRUE(popups.wasShown("ATTENTION!", "Laser-Light measureing section must be uncovered!"));
    // Runs the event loop for a moment, so that a request sent late would still arrive and be
    // caught.
    QTest::qWait(50);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(session().parameterFrame.videoThdAuto, frameValue);
    EXPECT_EQ(panelState().storedThresholdCurve, stored);
    EXPECT_TRUE(videoGraph()->isVisible());
    EXPECT_FALSE(mainPanel->main.GRAPHRaw->isVisible());
}

TEST_F(VideoPageTest, AFailedStoreStillFetchesAndAFailedFetchKeepsThePreview)
{
    identify();
    prepareStore(65, 2);
    const Curve preview = panelState().thresholdPreviewCurve;
    // Set after prepareStore(), so that start-up and the slide run undisturbed and the error
    // replies meet the requests of the click.
    simulator->setFault({sim::FaultKind::ErrorReply});
    popups.confirmAnswers = {true};
    click(mainPanel->video.CBTNSaveThreshold);

    EXPECT_EQ(requests, (std::vector<Request>{{ORDER_VTHD_TO_EEPROM, 65}, kFetchSensorCurve}));
    // The message of the failed store must still stand after the fetch that follows it. The
    // preview then takes the place of the stored curve, and the frame keeps the 65 although the
    // sensor refused it.
    EXPECT_EQ(statusLineText(), "VTHD-Write-Error:Timeout TCP-Server-error!");
    EXPECT_EQ(panelState().storedThresholdCurve, preview);
    EXPECT_EQ(session().parameterFrame.videoThdAuto, 65);
}

TEST_F(VideoPageTest, SliderPressFetchesTheSensorCurveOnlyWhileTheLinkIsFree)
{
    identify();
    chooseThresholdMode(1);
    // A curve of ones serves as a marker: if it is still there, no fetch has replaced it.
    Curve untouched;
    untouched.fill(1);
    panelState().storedThresholdCurve = untouched;

    // During a video loop the loop owns the link: the press fetches nothing,
    // the loop goes on and the save button waits for its end.
    int pressesInLoop = 0;
    bool loopWentOn = true;
    bool saveOfferedInLoop = false;
    // The click on BTNVideo returns when the loop has ended, so everything done during the loop
    // has to come from this timer, which must run before the click.
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks before the loop has started or after it has stopped do nothing.
        if (session().runState != RUN_ACTIVE)
            return;
        // Five ticks press the slider and the next one stops the loop.
        if (pressesInLoop == 5) {
            click(mainPanel->main.BTNStop);
            return;
        }
        if (pressesInLoop == 0) {
            // Back to AUTO mid-loop: the save button stays with the loop.
            chooseThresholdMode(0);
            chooseThresholdMode(1);
            saveOfferedInLoop = mainPanel->video.CBTNSaveThreshold->isEnabled();
        }
        pressThresholdSlider();
        ++pressesInLoop;
        // Once false it stays false, so a loop that broke off after any of the presses is noticed
        // at the end.
        loopWentOn = loopWentOn && session().runState == RUN_ACTIVE;
    });
    timer.start();
    click(mainPanel->main.BTNVideo);
    timer.stop();
    EXPECT_EQ(pressesInLoop, 5);
    EXPECT_TRUE(loopWentOn);
    EXPECT_FALSE(saveOfferedInLoop);
    EXPECT_TRUE(mainPanel->video.CBTNSaveThreshold->isEnabled());
    EXPECT_EQ(std::count(requests.begin(), requests.end(), kFetchSensorCurve), 0);
    EXPECT_EQ(statusLineText(), "Data-Transfer Stopped!");
    EXPECT_EQ(panelState().storedThresholdCurve, untouched);

    // Idle: the press takes the sensor's curve and draws nothing.
    requests.clear();
    // Remembered because this fetch must be silent: it replaces the curve but leaves the status
    // text alone.
    const QString status = statusLineText();
    pressThresholdSlider();
    EXPECT_EQ(requests, std::vector<Request>{kFetchSensorCurve});
    EXPECT_EQ(valuesOf(panelState().storedThresholdCurve), valuesOf(sensor().autoThresholdCurve()));
    EXPECT_EQ(statusLineText(), status);

    // FIXED mode has no sensor curve to take.
    chooseThresholdMode(0);
    requests.clear();
    pressThresholdSlider();
    EXPECT_TRUE(requests.empty());
}

TEST_F(VideoPageTest, HardwareModesWithThePotentiometerDimTheTolerances)
{
    identify();
    auto &para = mainPanel->para;
    // The order alternates between dimmed and enabled, so that each choice has to change the state
    // left by the one before.
    for (const auto &[mode, dimmed] : {std::pair{1, true}, {0, false}, {3, true}, {2, false}}) {
        choose(mainPanel->video.DROPhardware, mode);
        EXPECT_EQ(para.NEDITToleranceUP->isEnabled(), !dimmed) << mode;
        EXPECT_EQ(para.NEDITToleranceLO->isEnabled(), !dimmed) << mode;
    }
}

TEST_F(VideoPageTest, CcdModeRewritesTheResolutionLineOfSwitchingFamilies)
{
    identify("K-ZIR-VK-DUNO-50");
    QComboBox *ccdMode = mainPanel->video.DROPopMode;
    // The window's own ring offers two speeds with the values 0 and 1; these items give the values
    // 1, 2 and 4 that the expected lines belong to.
    setRingItems(ccdMode, {{"NORMAL-SPEED", 1}, {"DOUBLE-SPEED", 2}, {"QUAD-SPEED", 4}});
    // The figure grows with the item value: 8 µm x 1, x 2 and x 4 give 8, 16 and 32.
    const std::pair<int, const char *> cases[] = {{4, "resolution    = +/- 32 µm"},
                                                  {2, "resolution    = +/- 16 µm"},
                                                  {1, "resolution    = +/- 8 µm"}};
    for (const auto &[mode, line] : cases) {
        choose(ccdMode, mode);
        EXPECT_EQ(resolutionLineShown(), QString::fromUtf8(line)) << mode;
    }
    // The title line must survive, which shows that the rewrite touches one line and not the whole
    // box.
    EXPECT_EQ(getText(mainPanel->calib.modelInfoBox).split('\n').value(0),
              "-------- K-ZIR-VK-DUNO-50 --------");
}

TEST_F(VideoPageTest, CcdModeLeavesTheResolutionLineOfOtherFamilies)
{
    identify("K-ZIR-VK-8");
    const QString before = getText(mainPanel->calib.modelInfoBox);
    QComboBox *ccdMode = mainPanel->video.DROPopMode;
    setRingItems(ccdMode, {{"NORMAL-SPEED", 1}, {"DOUBLE-SPEED", 2}, {"QUAD-SPEED", 4}});
    for (int mode : {4, 2})
        choose(ccdMode, mode);
    EXPECT_EQ(getText(mainPanel->calib.modelInfoBox), before);
}

TEST_F(VideoPageTest, HelpBoxesToggleBesideTheirControl)
{
    identify();
    auto &v = mainPanel->video;
    // Each row holds the control, the gap to the right of it, the distance above its top edge and
    // the beginning of its help text.
    const std::tuple<QWidget *, int, int, const char *> cases[] = {
        {v.SLIDEpower, 160, 10, "POWER:\nWith this slider"},
        {v.DROPopMode, 20, 10, "CCD-OPERATION-MODE:\n"},
        {v.DROPhardware, 20, 10, "HARDWARE OPERATION-MODE:\n"},
        {v.DROP_FilterType, 20, 10, "SMOOTH-VIDEO-SIGNAL:\n"},
        {v.DROP_TrigMode, 20, 10, "EXT-IN0-TRIG-MODE:\n"},
        {v.SLIDEVideoThreshold, 45, 10, "V-THD:\n"},
        {v.DROPvthdmode, 20, 10, "VIDEO-THD-MODE:\n"},
        {v.CBTNSaveThreshold, 165, 10, "REFRESH VIDEO-THD:\n"},
        {v.BINSWTarget, 55, 10, "TARGET SWITCH\nSelect storage location"},
    };
    QLabel *box = mainPanel->main.helpBox1;
    for (const auto &[control, dx, dy, start] : cases) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Qt delivers no mouse events to a disabled widget, and the save button, for one, is
        // disabled in FIXED mode.
        setDimmed(control, false);
        rightClick(control);
        ASSERT_TRUE(box->isVisible());
        EXPECT_TRUE(box->text().startsWith(QLatin1String(start)));
        // The horizontal start is left() + width(), because QRect::right() lies one pixel short of
        // the edge. For the power slider the box begins 160 pixels beyond that edge and 10 above
        // the top.
        const QRect r = rectInWindow(control);
        EXPECT_EQ(box->pos(), paneltest::placeInsideWindow(
                                  QPoint(r.left() + r.width() + dx, r.top() - dy), box));
        // The second click closes the box and also leaves it closed for the next control, whose
        // first click must open it.
        rightClick(control);
        EXPECT_FALSE(box->isVisible());
    }
    EXPECT_FALSE(mainPanel->main.helpBox2->isVisible());
    EXPECT_TRUE(requests.empty());
}

// The profile and the threshold stand on the scale however the drawing starts:
// the keyboard's Space on VIDEO starts the loop without a mouse press, and the
// threshold slider draws with no loop at all.
TEST_F(VideoPageTest, TheVideoAxesFitTheModelWhateverStartsTheDrawing)
{
    identify();
    const QCPRange intensities(1.0, session().model.videoMax);
    const QCPRange pixels(1.0, session().model.pixelCount);
    const QCPRange layout(0.0, 5.0); // as the window's layout leaves the axis

    // A wrong range is set on purpose, so that the right one afterwards can come from the drawing
    // alone.
    videoGraph()->yAxis->setRange(layout);
    slideThreshold(40);
    EXPECT_EQ(videoGraph()->yAxis->range(), intensities);

    videoGraph()->yAxis->setRange(layout);
    QPushButton *video = mainPanel->main.BTNVideo;
    // Shows that the checks inside the timer ran; without it the test could pass when the loop
    // never got that far.
    bool checked = false;
    QElapsedTimer running;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (session().runState != RUN_ACTIVE)
            return;
        // After 30 seconds the loop is stopped without checks, so the test fails at the end
        // instead of hanging. The outer wait of 60 seconds is longer to leave room for this.
        const bool late = running.elapsed() > 30000;
        // The second profile request is taken as the sign that the loop has gone round once and
        // drawn.
        if (!late && std::count(requests.begin(), requests.end(), Request{ORDER_GET_VIDEO, 0}) < 2)
            return;
        // Stopped before the checks and the click, so that no further tick can repeat them.
        script.stop();
        if (late) {
            click(mainPanel->main.BTNStop);
            return;
        }
        checked = true;
        EXPECT_EQ(videoGraph()->yAxis->range(), intensities);
        EXPECT_EQ(videoGraph()->xAxis->range(), pixels);
        click(mainPanel->main.BTNStop);
    });
    script.start(5);
    // Starting it after the script timer is fine, because no tick is delivered until events are
    // processed, and by then the clock is valid.
    running.start();
    video->setFocus();
    // Sends key press and release to the button, which triggers it without any mouse event.
    QTest::keyClick(video, Qt::Key_Space);
    waitFor([] { return !loopRunning(); }, 60000);
    script.stop();
    EXPECT_TRUE(checked) << "the loop never drew";
}
