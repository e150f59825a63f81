// The data recorder against the simulated sensor: a recording by interval and
// one by the external trigger write the simulator's records into a file of the
// exact layout; noise and damaged frames on the line are passed over; STOP, a
// lost link and a full disk keep every line written; a recording waits for a
// running loop; and the page's own controls.
#include "fileSizeLimit.h"
#include "link/sensorSession.h"
#include "panel/modalDialog.h"
#include "panel/panelFixture.h"
#include "panel/recordings.h"

#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/recordFormat.h"
#include "link/runState.h"
#include "recorder/recorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

using paneltest::fileBytes;
using paneltest::PanelTest;
using paneltest::sampleLines;
using paneltest::soundFrames;
using paneltest::Values;
using testsupport::FileSizeLimit;

namespace
{

// Reads the text from the recorder page itself, while statusLineText() reads the main status line.
// The two carry different wordings of the same event, so the tests check both.
QString recorderStatus()
{
    return getText(mainPanel->recorder.TEXTRecorderStatus);
}

// The colour comes from the palette's Text role. The tests expect 0x0066FF after a complete
// recording and 0xFF0000 after a stop, an error or an ending with missing lines.
QColor recorderStatusColour()
{
    return mainPanel->recorder.TEXTRecorderStatus->palette().color(QPalette::Text);
}

} // namespace

// Drives the recorder as a user does and compares the file with what went over the line. The order
// matters: start a sensor, then startIdentified(), which hooks into that simulator, then the mode
// and setRecording(), and recordWhile() last. The file's lines are checked against the raw bytes
// in tap, so the expected values do not pass through the recorder.
class RecorderTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Only the path is composed here and no file is created. A test that finds no file at the
        // end can therefore conclude that no recording was started.
        recordPath = dir.filePath(QStringLiteral("RECORD.DAT"));
    }

    void startTcpSensor()
    {
        // The simulator starts before the settings are written, so they carry the tcpPort that
        // stands after its start.
        startTcpSimulator();
        writeTcpSettings(tcpPort);
    }

    void startPtySensor()
    {
        startPtySimulator();
        writePtySettings();
    }

    // Needs a running simulator, since both connections below use it as their sender or context.
    // The recorder's file is set after the program has started, and a test that wants another file
    // has to set it after this call.
    void startIdentified()
    {
        ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString();
        panelState().recordFile = recordPath;
        // Connected after startProgram(), so the requests of the start-up are not in orders. With
        // the simulator as context, both connections end when a test destroys it to cut the link.
        QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                         [this](const frame::FrameHeader &h) { orders.push_back(h.order); });
        // When the program sent each data request, by the link's own stamp: the
        // sensor reading it later, as a loaded machine makes it, changes nothing.
        QObject::connect(&linkTransport(), &LinkTransport::requestSent, simulator.get(), [this] {
            // The second byte of the sent frame is compared with the order, so requests other than
            // ORDER_GET_DATA leave no time stamp and the list holds the spacing of data requests
            // alone.
            if (session().txFrame[1] == ORDER_GET_DATA)
                dataRequestsSent.push_back(linkTransport().lastRequestSent());
        });
    }

    // The sensor and the program both in EXT-IN0-L/H, as a user sets it:
    // the ring, then SEND to RAM.
    void selectTriggeredMode()
    {
        // With the rate at 0 before the mode is switched, the frames come from the tests' own
        // triggerNow() and triggerBurst(). The burst test depends on this, as it expects exactly
        // as many frames as it asked for.
        simulator->setTriggerRate(0);
        choose(mainPanel->recorder.DROPrs232mode, 1);
        click(mainPanel->main.BTNSend);
        // Asks the simulated device, not the panel: the ring alone changes nothing there until
        // SEND has carried the mode over the link.
        ASSERT_TRUE(simulator->device().externalTriggerEnabled()) << statusLineText().toStdString();
    }

    // Takes the interval in seconds. In the triggered mode it does not pace anything, and the
    // file's header then shows an increment of 0 whatever was entered here.
    void setRecording(int samples, double intervalS)
    {
        enter(mainPanel->recorder.NUMsample, samples);
        enter(mainPanel->recorder.NUMinctime, intervalS);
    }

    // Press START RECORD; `step` runs every 5 ms while the recording runs
    // (as a user's clicks do). Returns once it has ended; a
    // recording that never ends is stopped after 20 s and fails the test.
    void recordWhile(const std::function<void()> &step)
    {
        // The timer has to be set up and started before the click, because the click returns only
        // when the recording is over. Its ticks are delivered by the event loop that the recording
        // runs while it waits. As a local object it ends with this function, and so do the
        // references its lambda holds.
        QTimer timer;
        timer.setInterval(5);
        QElapsedTimer running;
        running.start();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Ticks before the recording has become active or after it has ended do nothing, so a
            // step can rely on a running recording.
            if (session().runState != RUN_ACTIVE)
                return;
            // A failure inside this lambda cannot leave the test, so it is only noted, and STOP is
            // pressed to let the blocked click below return.
            if (running.elapsed() > 20000) {
                ADD_FAILURE() << "the recording did not end";
                click(mainPanel->recorder.PICBTNStopRecord);
                return;
            }
            step();
        });
        timer.start();
        // Cleared right before the start, so that soundFrames() later sees the frames of this
        // recording and not those of the start-up or of the mode change.
        tap->clear();
        click(mainPanel->recorder.CBTNStartRecord);
    }

    // Counts what the sensor received since startIdentified(). Unlike tap, the list is not cleared
    // by recordWhile(), so the count runs over all recordings of a test.
    int dataRequests() const
    {
        return static_cast<int>(std::count(orders.begin(), orders.end(), ORDER_GET_DATA));
    }

    QString recordPath;
    std::vector<uint8_t> orders;
    // Steady clock times, so the differences between them are not disturbed by a change of the
    // system time.
    std::vector<std::chrono::steady_clock::time_point> dataRequestsSent;
};

TEST_F(RecorderTest, IntervalRecordingWritesTheHeaderAndTheSimulatorsRecords)
{
    startTcpSensor();
    startIdentified();
    // The slope is kept as an integer scaled by 16384: 130056 / 16384 = 7.93798828125, the exact
    // text expected in the header below. Another value here would make that text wrong, so the
    // test stops at once.
    ASSERT_EQ(session().calibrationData.umSlopeX16384, 130056);
    setRecording(20, 0.1);
    recordWhile([] {});

    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER COMPLETED!"));
    EXPECT_EQ(recorderStatusColour(), QColor(0x0066FF));
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Recorder completed successfully!"));
    EXPECT_EQ(session().runState, RUN_IDLE);
    EXPECT_EQ(getInt(mainPanel->recorder.NUMSampleCount), 20);
    // These controls have to be usable again once the recording has released the link.
    for (QWidget *w : {static_cast<QWidget *>(mainPanel->main.BTNRun),
                       static_cast<QWidget *>(mainPanel->main.BTNVideo),
                       static_cast<QWidget *>(mainPanel->para.ButtonTeach),
                       static_cast<QWidget *>(mainPanel->recorder.CBTNStartRecord)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    const QByteArray file = fileBytes(recordPath);
    // Date and time are taken from the page, not from the clock, so a second that passes between
    // recording and check does no harm. The file is Latin-1: the micro sign is the single byte B5,
    // and a UTF-8 text would not match.
    const QByteArray header = "Date:\t" + getText(mainPanel->recorder.TEXTRecordDate).toLatin1() +
                              "\r\nTime:\t" +
                              getText(mainPanel->recorder.TEXTRecordTime).toLatin1() +
                              "\r\nTime-Increment[s]:\t0.1\r\n"
                              "Number of Samples:\t20\r\n"
                              "Offset-Value [\xB5m]:\t" +
                              QByteArray::number(session().calibrationData.umOffset) +
                              "\r\n"
                              "Slope-Value [\xB5m/pixel]:\t7.93798828125\r\n"
                              "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n";
    EXPECT_TRUE(file.startsWith(header)) << file.left(300).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}$"))
                    .match(getText(mainPanel->recorder.TEXTRecordDate))
                    .hasMatch());

    const std::vector<Values> lines = sampleLines(file);
    // The expected records are decoded from the bytes on the line. Equal vectors prove number,
    // order and values in one comparison.
    const std::vector<Values> replies = soundFrames(*tap, ORDER_GET_DATA);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines, replies);
    // The object moves: the records are not all alike.
    EXPECT_NE(lines.front(), lines.back());

    // One request for each sample: none is repeated and none is sent after the last.
    EXPECT_EQ(dataRequestsSent.size(), 20u);
}

// The sensor never gets two requests within one interval, also when a reply
// comes later than the next request was due: that request follows the late
// reply at once, and the one after it one interval later, not sooner.
TEST_F(RecorderTest, RequestsAreNeverCloserThanTheIntervalAfterALateReply)
{
    startTcpSensor();
    startIdentified();
    constexpr int kSamples = 30;
    setRecording(kSamples, 0.1);
    // A delay of 150 ms outlasts the interval of 100 ms. With a request sent at 0 ms, the next is
    // due at 100 but waits for the reply at about 150. The one after that may then go out at 250
    // at the earliest, not at 200 as a fixed grid would have it.
    sim::FaultPlan late{sim::FaultKind::Delay};
    late.probability = 0.3;
    late.delayMs = 150;
    simulator->setFault(late);
    recordWhile([] {});

    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER COMPLETED!"));
    // Without some late replies the spacing check would pass without having tested the case, so at
    // least 3 of them must have occurred.
    EXPECT_GE(simulator->faults().hits(sim::FaultKind::Delay), 3) << "late replies came";
    ASSERT_EQ(dataRequestsSent.size(), static_cast<std::size_t>(kSamples));
    EXPECT_EQ(std::count(orders.begin(), orders.end(), ORDER_GET_DATA), kSamples);
    // Starts at 1 because each request is compared with the one before it: 30 requests give 29
    // gaps.
    for (std::size_t i = 1; i < dataRequestsSent.size(); ++i)
        EXPECT_GE(dataRequestsSent[i] - dataRequestsSent[i - 1], std::chrono::milliseconds(100))
            << "request " << i;
}

// The parameter chooses the medium: true for TCP, false for the pseudo-terminal. The fixture adds
// nothing else to RecorderTest.
class TriggeredRecordingTest : public RecorderTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(TriggeredRecordingTest, TakesTheSoundTriggeredFramesPastNoiseAndDamage)
{
    const bool overTcp = GetParam();
    overTcp ? startTcpSensor() : startPtySensor();
    startIdentified();
    selectTriggeredMode();
    setRecording(15, 0.5);
    // Noise in front of every other frame, now and then a damaged header or
    // data part, the same on every run (the faults are seeded).
    sim::FaultPlan garbage{sim::FaultKind::Garbage};
    garbage.probability = 0.5;
    garbage.garbageBytes = 23;
    sim::FaultPlan header{sim::FaultKind::HeaderCrc};
    header.probability = 0.2;
    sim::FaultPlan data{sim::FaultKind::DataCrc};
    data.probability = 0.2;
    for (const auto &plan : {garbage, header, data})
        simulator->setFault(plan);

    int triggers = 0;
    QElapsedTimer sinceTrigger;
    sinceTrigger.start();
    recordWhile([&] {
        // The step is called every 5 ms, but triggers are kept at least 30 ms apart, so that the
        // frames arrive one by one. The burst test covers frames without a pause.
        if (sinceTrigger.elapsed() < 30)
            return;
        sinceTrigger.restart();
        simulator->triggerNow();
        ++triggers;
    });

    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER COMPLETED!"));
    EXPECT_EQ(getInt(mainPanel->recorder.NUMSampleCount), 15);
    EXPECT_EQ(dataRequests(), 0) << "a triggered recording asks for nothing";
    EXPECT_EQ(getValue(mainPanel->main.LEDStatus0), 0);

    const QByteArray file = fileBytes(recordPath);
    EXPECT_TRUE(file.contains("\r\nTime-Increment[s]:\t0\r\nNumber of Samples:\t15\r\n"))
        << file.left(200).toStdString();
    const std::vector<Values> lines = sampleLines(file);
    std::vector<Values> sound = soundFrames(*tap, ORDER_GET_DATA_TRIGGERED);
    // Damaged frames do not count as samples, so more than 15 triggers are needed. Further sound
    // frames may still arrive around the end of the recording, hence at least 15 here and the cut
    // to the first 15 before the comparison.
    ASSERT_GE(sound.size(), 15u) << triggers << " triggers";
    // The faults did strike: frames went bad and noise came between them.
    EXPECT_LT(static_cast<int>(sound.size()), triggers);
    EXPECT_GT(tap->size(), triggers * 44);
    sound.resize(15);
    EXPECT_EQ(lines, sound);
}

TEST_F(RecorderTest, ABurstLargerThanTheReceiveBufferIsRecordedWhole)
{
    // 120 frames back to back are more than twice the receive buffer: what
    // does not fit waits in the port and must be fetched once there is room.
    constexpr int kFrames = 120;
    startTcpSensor();
    startIdentified();
    selectTriggeredMode();
    setRecording(kFrames, 0.5);
    bool burst = false;
    recordWhile([&] {
        // std::exchange returns the old value and sets the flag in one go: the first step sees
        // false and fires the burst, later steps see true and do nothing. The burst has to come
        // from a step, because only then is the recording running.
        if (!std::exchange(burst, true))
            simulator->triggerBurst(kFrames);
    });

    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER COMPLETED!"));
    EXPECT_EQ(getInt(mainPanel->recorder.NUMSampleCount), kFrames);
    std::vector<Values> sound = soundFrames(*tap, ORDER_GET_DATA_TRIGGERED);
    // Exactly 120, not at least: no faults are set here, so a smaller number would mean that bytes
    // were lost before they reached the tap.
    ASSERT_EQ(sound.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(sampleLines(fileBytes(recordPath)), sound);
}

INSTANTIATE_TEST_SUITE_P(Recorder, TriggeredRecordingTest, testing::Values(true, false),
                         [](const auto &info) { return info.param ? "OverTcp" : "OverPty"; });

TEST_F(RecorderTest, KeepsItsIntervalWhileAModalDialogIsOpen)
{
    constexpr int kSamplesUnderDialog = 8;
    startTcpSensor();
    startIdentified();
    // 1000 samples at 0.1 s would take 100 s, far beyond the 20 s limit of recordWhile(), so this
    // recording ends by STOP and not by its count.
    setRecording(1000, 0.1);
    enum class Dialog { NotYet, Open, Closed } dialog = Dialog::NotYet;
    int samplesWhileOpen = 0;
    const auto samples = [] { return getInt(mainPanel->recorder.NUMSampleCount); };
    recordWhile([&] {
        if (dialog == Dialog::Closed)
            click(mainPanel->recorder.PICBTNStopRecord);
        if (dialog != Dialog::NotYet || samples() < 3)
            return;
        // The state changes before the dialog opens, because the call below returns only after it
        // has closed. A step that runs meanwhile finds Open and does nothing. The first step after
        // it finds Closed and presses STOP.
        dialog = Dialog::Open;
        samplesWhileOpen = paneltest::growthUnderModalDialog(samples, kSamplesUnderDialog);
        dialog = Dialog::Closed;
    });
    EXPECT_GE(samplesWhileOpen, kSamplesUnderDialog);
    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER STOPPED!"));
    const std::vector<Values> lines = sampleLines(fileBytes(recordPath));
    EXPECT_EQ(static_cast<int>(lines.size()), samples());
    EXPECT_EQ(lines, soundFrames(*tap, ORDER_GET_DATA));
}

TEST_F(RecorderTest, StopKeepsEveryLineWrittenAndNothingFollows)
{
    startTcpSensor();
    startIdentified();
    setRecording(1000, 0.1);
    recordWhile([&] {
        if (getInt(mainPanel->recorder.NUMSampleCount) >= 4)
            click(mainPanel->recorder.PICBTNStopRecord);
    });

    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER STOPPED!"));
    EXPECT_EQ(recorderStatusColour(), QColor(0xFF0000));
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Recorder stopped!"));
    EXPECT_EQ(session().runState, RUN_IDLE);
    const int counted = getInt(mainPanel->recorder.NUMSampleCount);
    // Takes orders of every kind, not only data requests. The 300 ms that follow are three
    // intervals, time enough for a request still pending to show up.
    const std::size_t requests = orders.size();
    QTest::qWait(300);
    EXPECT_EQ(orders.size(), requests) << "a request followed STOP";
    const std::vector<Values> lines = sampleLines(fileBytes(recordPath));
    EXPECT_EQ(static_cast<int>(lines.size()), counted);
    EXPECT_GE(counted, 4);
    // Every sound reply that came in is also in the file, including one that arrived close to
    // STOP.
    EXPECT_EQ(lines, soundFrames(*tap, ORDER_GET_DATA));
}

TEST_F(RecorderTest, ALostLinkEndsTheRecordingWithItsLinesKept)
{
    startTcpSensor();
    startIdentified();
    setRecording(1000, 0.1);
    recordWhile([&] {
        // Steps go on until the timeout is noticed, so the pointer is checked first: after the
        // reset it is null. The running recording then waits for a reply that cannot come.
        if (simulator && getInt(mainPanel->recorder.NUMSampleCount) >= 3)
            simulator.reset();
    });
    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-REC. ERROR - TIMEOUT!"));
    EXPECT_EQ(recorderStatusColour(), QColor(0xFF0000));
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Recorder error - rs232 timeout!"));
    // A recording that loses the link goes back to RUN_IDLE, while the RUN loop ends in RUN_FAILED
    // on the same loss.
    EXPECT_EQ(session().runState, RUN_IDLE);
    EXPECT_EQ(static_cast<int>(sampleLines(fileBytes(recordPath)).size()),
              getInt(mainPanel->recorder.NUMSampleCount));
}

TEST_F(RecorderTest, ALineTheDiskRefusesIsReportedAndTheRecordingGoesOn)
{
    startTcpSensor();
    startIdentified();
    setRecording(8, 0.1);
    std::optional<FileSizeLimit> full;
    int fullAt = 0;
    QStringList recorderTexts, statusLines;
    recordWhile([&] {
        const int count = getInt(mainPanel->recorder.NUMSampleCount);
        if (!full && fullAt == 0 && count == 2) {
            // The medium fills up: the file may not grow any more.
            full.emplace(static_cast<rlim_t>(QFileInfo(recordPath).size()));
            fullAt = count;
        } else if (full && count == fullAt + 2) {
            full.reset();
        }
        if (!recorderTexts.contains(recorderStatus()))
            recorderTexts << recorderStatus();
        if (!statusLines.contains(statusLineText()))
            statusLines << statusLineText();
    });
    full.reset();

    EXPECT_TRUE(recorderTexts.contains(QStringLiteral("DATA-FILE ERROR - SAMPLE 3 NOT WRITTEN!")))
        << recorderTexts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(std::any_of(statusLines.begin(), statusLines.end(), [&](const QString &s) {
        return s.startsWith(QStringLiteral("Data-Recorder: sample 3 not written to ") + recordPath);
    })) << statusLines.join(QStringLiteral(" | ")).toStdString();
    // The end says that lines are missing, and stays.
    const QString ending =
        QStringLiteral("DATA-RECORDER COMPLETED - 2 OF 8 SAMPLES NOT WRITTEN TO RECORD.DAT!");
    EXPECT_EQ(recorderStatus(), ending);
    EXPECT_EQ(recorderStatusColour(), QColor(0xFF0000));
    EXPECT_EQ(statusLineText(),
              QStringLiteral("Data-Recorder completed - 2 of 8 samples not written to %1!")
                  .arg(recordPath));
    QTest::qWait(200);
    EXPECT_EQ(recorderStatus(), ending);
    EXPECT_EQ(getInt(mainPanel->recorder.NUMSampleCount), 8);
    // Samples 3 and 4 are lost whole; the others are there, in order.
    std::vector<Values> expected = soundFrames(*tap, ORDER_GET_DATA);
    ASSERT_EQ(expected.size(), 8u);
    expected.erase(expected.begin() + 2, expected.begin() + 4);
    EXPECT_EQ(sampleLines(fileBytes(recordPath)), expected);
}

// A CSV that stops taking lines while the data file still does: the CSV's
// losses are told under its name with its count, the data file's never.
TEST_F(RecorderTest, ACsvTheDiskRefusesIsReportedUnderItsOwnName)
{
    startTcpSensor();
    startIdentified();
    constexpr int kSamples = 60;
    setRecording(kSamples, 0.1);
    mainPanel->recorder.CheckWriteCsv->setChecked(true);
    const QString csvPath = dir.filePath(QStringLiteral("RECORD.csv"));
    std::optional<FileSizeLimit> full;
    int fullAt = 0;
    QStringList recorderTexts;
    recordWhile([&] {
        const int count = getInt(mainPanel->recorder.NUMSampleCount);
        // Each CSV line is 21 bytes longer than its data line: by now the CSV
        // is the larger by more than the data lines still to come, so only
        // the CSV is full, however late this step runs.
        if (!full && fullAt == 0 && count >= 50) {
            full.emplace(static_cast<rlim_t>(QFileInfo(csvPath).size()));
            fullAt = count;
        } else if (full && count >= fullAt + 3) {
            full.reset();
        }
        if (!recorderTexts.contains(recorderStatus()))
            recorderTexts << recorderStatus();
    });
    full.reset();

    const std::vector<Values> sent = soundFrames(*tap, ORDER_GET_DATA);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kSamples));
    EXPECT_EQ(sampleLines(fileBytes(recordPath)), sent) << "the data file holds every sample";
    const int csvLost = kSamples - (static_cast<int>(fileBytes(csvPath).count('\n')) - 1);
    ASSERT_GE(csvLost, 3);
    EXPECT_TRUE(recorderTexts.contains(
        QStringLiteral("CSV-FILE ERROR - SAMPLE %1 NOT WRITTEN!").arg(fullAt + 1)))
        << recorderTexts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(std::any_of(recorderTexts.begin(), recorderTexts.end(), [](const QString &s) {
        return s.contains(QStringLiteral("DATA-FILE ERROR"));
    }));
    EXPECT_EQ(
        recorderStatus(),
        QStringLiteral("DATA-RECORDER COMPLETED - %1 OF %2 SAMPLES NOT WRITTEN TO RECORD.csv!")
            .arg(csvLost)
            .arg(kSamples));
    EXPECT_EQ(statusLineText(),
              QStringLiteral("Data-Recorder completed - %1 of %2 samples not written to %3!")
                  .arg(csvLost)
                  .arg(kSamples)
                  .arg(csvPath));
}

// START RECORD is dimmed while RUN or VIDEO owns the link, so a press cannot
// seem to do nothing; after STOP it is back, except in the two 3-byte modes.
TEST_F(RecorderTest, StartRecordIsDimmedWhileALoopRuns)
{
    startTcpSensor();
    startIdentified();
    setRecording(3, 0.1);
    QPushButton *start = mainPanel->recorder.CBTNStartRecord;
    struct Case {
        QPushButton *loop;
        int ringMode;
        bool enabledAfter;
    };
    // Modes 0 and 1 allow recording, so the button has to come back after the loop. In mode 2 it
    // is dimmed already before the loop, and the end of the loop must not enable it.
    for (const Case c :
         {Case{mainPanel->main.BTNRun, 0, true}, Case{mainPanel->main.BTNVideo, 1, true},
          Case{mainPanel->main.BTNRun, 2, false}}) {
        SCOPED_TRACE(c.loop->objectName().toStdString() + " mode " + std::to_string(c.ringMode));
        choose(mainPanel->recorder.DROPrs232mode, c.ringMode);
        ASSERT_EQ(start->isEnabled(), c.ringMode < 2);
        bool dimmedWhileRunning = false;
        // The condition is evaluated while the loop runs, and returning true at once ends it. The
        // click on the dimmed button must have no effect, which the missing file at the end
        // confirms.
        runLoopUntil(c.loop, [&] {
            dimmedWhileRunning = !start->isEnabled();
            click(start);
            return true;
        });
        EXPECT_TRUE(dimmedWhileRunning);
        EXPECT_EQ(start->isEnabled(), c.enabledAfter);
        EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
    }
    EXPECT_FALSE(QFile::exists(recordPath));
    EXPECT_EQ(session().runState, RUN_IDLE);
}

// While a recording runs the RS-232 ring names the sensor's next mode, not the
// link's owner: no mode offers a second START RECORD, none dims the stop of
// the recording. STOP and ■ each end it at once between two requests, not
// when the next falls due an hour later.
TEST_F(RecorderTest, EitherStopEndsARecordingAtOnceAndTheRingOffersNoSecondStart)
{
    startTcpSensor();
    startIdentified();
    setRecording(1000, 3600);
    QPushButton *start = mainPanel->recorder.CBTNStartRecord;
    QAbstractButton *stop = mainPanel->recorder.PICBTNStopRecord;
    // The chooser would offer to overwrite the file being written.
    QAbstractButton *chooser = mainPanel->recorder.PICBTNrecfile;
    for (QAbstractButton *ending :
         {static_cast<QAbstractButton *>(mainPanel->main.BTNStop), stop}) {
        SCOPED_TRACE(ending->objectName().toStdString());
        QFile::remove(recordPath);
        orders.clear();
        std::vector<int> modesOfferingStart;
        std::vector<int> modesDimmingStop;
        bool stopped = false;
        recordWhile([&] {
            if (stopped)
                return;
            stopped = true;
            for (int mode : {0, 1, 2, 3}) {
                choose(mainPanel->recorder.DROPrs232mode, mode);
                if (start->isEnabled() || chooser->isEnabled())
                    modesOfferingStart.push_back(mode);
                if (!stop->isEnabled())
                    modesDimmingStop.push_back(mode);
            }
            choose(mainPanel->recorder.DROPrs232mode, 0);
            QTest::mouseClick(ending, Qt::LeftButton);
        });
        EXPECT_EQ(modesOfferingStart, std::vector<int>{});
        EXPECT_EQ(modesDimmingStop, std::vector<int>{});
        EXPECT_FALSE(loopRunning());
        EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER STOPPED!"));
        EXPECT_EQ(dataRequests(), 0);
        EXPECT_TRUE(start->isEnabled());
        EXPECT_TRUE(chooser->isEnabled());
    }
}

// ■ stops a recording only: pressed while RUN runs, RUN goes on with its
// starters dimmed, and STOP ends it.
TEST_F(RecorderTest, TheRecordersStopLeavesARunningLoopAlone)
{
    startTcpSensor();
    startIdentified();
    bool pressed = false;
    bool runsAfter = false;
    bool runDimmedAfter = false;
    int requestsAtPress = 0;
    runLoopUntil(mainPanel->main.BTNRun, [&] {
        if (!pressed && dataRequests() >= 2) {
            pressed = true;
            requestsAtPress = dataRequests();
            QTest::mouseClick(mainPanel->recorder.PICBTNStopRecord, Qt::LeftButton);
            runsAfter = session().runState == RUN_ACTIVE;
            runDimmedAfter = !mainPanel->main.BTNRun->isEnabled();
        }
        return pressed && dataRequests() >= requestsAtPress + 2;
    });
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(runsAfter);
    EXPECT_TRUE(runDimmedAfter);
    EXPECT_GE(dataRequests(), requestsAtPress + 2);
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
}

TEST_F(RecorderTest, StartingOnAnExistingFileAsksAndNoLeavesItUntouched)
{
    startTcpSensor();
    startIdentified();
    setRecording(1, 0.1);
    {
        QFile old(recordPath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier recording\r\n");
    }
    // The answers have to be in place before the click, as the question is asked and answered
    // inside it.
    popups.confirmAnswers = {false};
    click(mainPanel->recorder.CBTNStartRecord);
    EXPECT_TRUE(popups.wasShown(QStringLiteral("ATTENTION !"),
                                QStringLiteral("File already exist - overwrite ?")));
    EXPECT_EQ(fileBytes(recordPath), QByteArray("earlier recording\r\n"));
    EXPECT_EQ(dataRequests(), 0);

    // Yes starts from an empty file; one sample ends the recording.
    popups.confirmAnswers = {true};
    // Needs no recordWhile(): a single sample ends the recording by itself, and the click returns
    // after that.
    click(mainPanel->recorder.CBTNStartRecord);
    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER COMPLETED!"));
    const QByteArray file = fileBytes(recordPath);
    EXPECT_TRUE(file.startsWith("Date:\t")) << file.toStdString();
    EXPECT_EQ(sampleLines(file).size(), 1u);
}

TEST_F(RecorderTest, ChoosingTheFile)
{
    const QString existing = dir.filePath(QStringLiteral("OLD.DAT"));
    const QString fresh = dir.filePath(QStringLiteral("NEW.DAT"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    panelState().recordFile = recordPath;
    setText(mainPanel->recorder.TEXTRecordFile, recordPath);
    auto choose = [&](std::optional<QString> answer, std::optional<bool> overwrite) {
        popups.fileAnswers = {answer};
        popups.confirmAnswers.clear();
        if (overwrite)
            popups.confirmAnswers = {*overwrite};
        click(mainPanel->recorder.PICBTNrecfile);
    };

    choose(std::nullopt, std::nullopt);
    ASSERT_EQ(popups.fileRequests.size(), 1u);
    const FileSelectRequest &request = popups.fileRequests.front();
    EXPECT_EQ(request.title, QStringLiteral("K-ZIR-Series Recorder-File:"));
    EXPECT_EQ(request.defaultName, QStringLiteral("RECORD.DAT"));
    EXPECT_EQ(request.filter, QStringLiteral("*.dat"));
    EXPECT_EQ(panelState().recordFile, recordPath);

    choose(existing, false);
    EXPECT_TRUE(popups.wasShown(QStringLiteral("ATTENTION!"),
                                QStringLiteral("Output-File already exist! - Overwrite ?")));
    EXPECT_TRUE(QFile::exists(existing));
    EXPECT_EQ(panelState().recordFile, recordPath);
    EXPECT_EQ(getText(mainPanel->recorder.TEXTRecordFile), recordPath);

    choose(existing, true);
    EXPECT_FALSE(QFile::exists(existing));
    EXPECT_EQ(getText(mainPanel->recorder.TEXTRecordFile), existing);

    choose(fresh, std::nullopt);
    EXPECT_EQ(panelState().recordFile, fresh);
    EXPECT_EQ(getText(mainPanel->recorder.TEXTRecordFile), fresh);
}

// "No" to the chooser's question keeps the file the box shows: the refused
// file is never written, also after START RECORD and "Yes" to its own question.
TEST_F(RecorderTest, AFileRefusedInTheChooserIsNeverRecordedInto)
{
    startTcpSensor();
    startIdentified();
    setRecording(1, 0.1);
    setText(mainPanel->recorder.TEXTRecordFile, recordPath);
    const QString keep = dir.filePath(QStringLiteral("KEEP.DAT"));
    for (const QString &path : {keep, recordPath}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept\r\n");
    }
    popups.fileAnswers = {keep};
    popups.confirmAnswers = {false};
    click(mainPanel->recorder.PICBTNrecfile);
    ASSERT_EQ(getText(mainPanel->recorder.TEXTRecordFile), recordPath);

    popups.confirmAnswers = {true};
    click(mainPanel->recorder.CBTNStartRecord);
    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER COMPLETED!"));
    EXPECT_EQ(fileBytes(keep), QByteArray("kept\r\n"));
    EXPECT_EQ(sampleLines(fileBytes(recordPath)).size(), 1u);
}

TEST_F(RecorderTest, ModeDurationServiceValueAndHelp)
{
    auto &rec = mainPanel->recorder;
    struct Case {
        int mode;
        bool interval;
        bool recording;
    };
    for (const Case c : {Case{2, false, false}, Case{0, true, true}, Case{3, false, false},
                         Case{1, false, true}}) {
        choose(rec.DROPrs232mode, c.mode);
        EXPECT_EQ(rec.NUMinctime->isEnabled(), c.interval) << c.mode;
        for (QWidget *w :
             {static_cast<QWidget *>(rec.NUMsample), static_cast<QWidget *>(rec.CBTNStartRecord),
              static_cast<QWidget *>(rec.PICBTNrecfile),
              static_cast<QWidget *>(rec.PICBTNStopRecord)})
            EXPECT_EQ(w->isEnabled(), c.recording)
                << c.mode << " " << w->objectName().toStdString();
    }

    enter(rec.NUMinctime, 1.5);
    enter(rec.NUMsample, 100);
    EXPECT_EQ((std::array{getInt(rec.NUMDurationDays), getInt(rec.NUMDurationHours),
                          getInt(rec.NUMDurationMinutes), getInt(rec.NUMDurationSeconds)}),
              (std::array{0, 0, 2, 30}));

    auto &calib = mainPanel->calib;
    setShown(calib.WriteXFLASH, false);
    setDimmed(calib.WriteXFLASH, true);
    setDimmed(calib.NUMDiameter1, true);
    setDimmed(calib.ButtonSaveCalValues, true);
    const auto duration = [&] {
        return std::array{getInt(rec.NUMDurationDays), getInt(rec.NUMDurationHours),
                          getInt(rec.NUMDurationMinutes), getInt(rec.NUMDurationSeconds)};
    };
    // Any entry above an hour but the service value is an hour, and so is the
    // duration shown: 100 x 3600 s.
    enter(rec.NUMinctime, kServiceIntervalS + 1);
    EXPECT_EQ(getValue(rec.NUMinctime), 3600);
    EXPECT_EQ(duration(), (std::array{4, 4, 0, 0}));
    EXPECT_TRUE(calib.WriteXFLASH->isHidden());
    enter(rec.NUMinctime, 5000);
    EXPECT_EQ(getValue(rec.NUMinctime), 3600);
    enter(rec.NUMinctime, 1.5);
    enter(rec.NUMinctime, kServiceIntervalS);
    EXPECT_EQ(getValue(rec.NUMinctime), kServiceIntervalS);
    EXPECT_FALSE(calib.WriteXFLASH->isHidden());
    EXPECT_TRUE(calib.WriteXFLASH->isEnabled());
    EXPECT_TRUE(calib.NUMDiameter1->isEnabled());
    EXPECT_TRUE(calib.ButtonSaveCalValues->isEnabled());
    // At the service value the duration is no longer shown: 100 x 1.5 s stays.
    EXPECT_EQ(duration(), (std::array{0, 0, 2, 30}));

    rightClick(rec.NUMsample);
    EXPECT_FALSE(mainPanel->main.helpBox1->isHidden());
    EXPECT_EQ(mainPanel->main.helpBox1->text(),
              QStringLiteral("SAMPLES [MAX 32000]:\nSpecify the number of samples to \nbe "
                             "recorded. \nMinimum: 1 sample \nMaximum: 32000 samples "));
    const QRect r = rectInWindow(rec.NUMsample);
    EXPECT_EQ(mainPanel->main.helpBox1->pos(), QPoint(r.left() + r.width() + 20, r.top() - 10));
}
