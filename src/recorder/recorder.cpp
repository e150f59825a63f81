#include "recorder/recorder.h"
#include "link/sensorSession.h"

#include "calib/calibrationData.h"
#include "display/dataRecord.h"
#include "display/measurementDisplays.h"
#include "display/runLoop.h"
#include "display/statisticsPage.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/receivedBytes.h"
#include "link/recordExchanges.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "params/parameterFrame.h"
#include "recorder/recordCsv.h"
#include "recorder/recordFormat.h"
#include "recorder/recordWriter.h"
#include "recorder/triggeredFrames.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "toolkit/popups.h"
#include "toolkit/programFiles.h"
#include "window/mainPanel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

QString recordFile;

namespace
{

constexpr unsigned int kBlue = 0x0066FF;
constexpr unsigned int kRed = 0xFF0000;
// The longest a pass waits for its interval or for the sensor's bytes: a STOP
// from any button, the window's close and the running duration are never
// later than this, and between passes nothing runs.
constexpr int kLongestPassMs = 100;
// LEDStatus0 flashes this long after each triggered sample.
constexpr double kLedLitS = 0.1;

constexpr int kHelpGap = 20;
constexpr int kHelpRaise = 10;
constexpr const char *kModeHelp =
    "RS-232-MODE for meas-data output:\nSTATIC(REC):= recorder activates transfer "
    "\nEXT-IN0-L/H:= trigg. transfer with recorder.\nEXT-IN0-L/H(3-BYTE):= triggerd 3-Byte "
    "trans.\nCONTINUOUS := automatic 3-Byte transfer.";
constexpr const char *kSamplesHelp = "SAMPLES [MAX 32000]:\nSpecify the number of samples to \nbe "
                                     "recorded. \nMinimum: 1 sample \nMaximum: 32000 samples ";
constexpr const char *kIntervalHelp =
    "TIME-INTERVAL [0.1 ..3600] sec:\nSpecify time interval between two \nsingle "
    "recording-events.\nMinimum: 0.1 sec (fastest recording)\nMaximum: 3600 sec (store once "
    "per hour) ";

// One recording from its start to its end.
struct Recording {
    int mode = RS232_STATIC_REC; // the sensor's mode: by interval or by trigger
    double intervalS = 1.0;
    int samples = 1;
    std::chrono::steady_clock::time_point startedAt;
    double lastS = 0; // the previous request, or the previous triggered sample
    int counter = 0;
    int notWritten = 0;         // samples whose line a file refused
    bool withCsv = false;       // the CSV beside the data file is written too
    bool lineLost = false;      // the message about a line not written stands
    bool ledLit = false;        // a triggered sample lights LEDStatus0 for a moment
    bool bytesPending = false;  // received bytes are left to look at without waiting
    double dataWaitSinceS = -1; // a triggered header waits for its data part since then

    double nowS() const { return atS(std::chrono::steady_clock::now()); }
    double atS(std::chrono::steady_clock::time_point t) const
    {
        return std::chrono::duration<double>(t - startedAt).count();
    }
};

RecordWriter writer;
RecordWriter csvWriter;

Ui::RecorderPage &page()
{
    return mainPanel->recorder;
}

void showRecorderStatus(const QString &text, unsigned int colour)
{
    setText(page().TEXTRecorderStatus, text);
    setTextColor(page().TEXTRecorderStatus, rgb(colour));
}

// A progress text; a standing message about a lost line is not overwritten.
void showProgress(const Recording &rec, const char *text)
{
    if (!rec.lineLost)
        setText(page().TEXTRecorderStatus, QString::fromLatin1(text));
}

void showDuration(int64_t seconds)
{
    const DurationParts parts = splitDuration(seconds);
    setValue(page().NUMDurationDays, parts.days);
    setValue(page().NUMDurationHours, parts.hours);
    setValue(page().NUMDurationMinutes, parts.minutes);
    setValue(page().NUMDurationSeconds, parts.seconds);
}

void showExpectedDuration()
{
    showDuration(expectedDurationS(getInt(page().NUMsample), getValue(page().NUMinctime)));
}

void dimLoopStarters(bool dimmed)
{
    for (QWidget *w : {static_cast<QWidget *>(mainPanel->main.BTNRun),
                       static_cast<QWidget *>(mainPanel->main.BTNVideo),
                       static_cast<QWidget *>(mainPanel->para.ButtonTeach),
                       static_cast<QWidget *>(page().CBTNStartRecord)})
        setDimmed(w, dimmed);
}

void openServiceControls()
{
    auto &calib = mainPanel->calib;
    setShown(calib.WriteXFLASH, true);
    setDimmed(calib.WriteXFLASH, false);
    setDimmed(calib.NUMDiameter1, false);
    setDimmed(calib.ButtonSaveCalValues, false);
}

void chooseRecordFile()
{
    FileSelectRequest request;
    request.title = QStringLiteral("K-ZIR-Series Recorder-File:");
    request.startFolder = programDirectory();
    request.defaultName = QStringLiteral("RECORD.DAT");
    request.filter = QStringLiteral("*.dat");
    request.forSaving = true;
    request.restrictToFilter = true;
    const std::optional<QString> path = fileSelectPopup(request);
    if (!path || path->isEmpty())
        return;
    recordFile = *path;
    if (QFileInfo::exists(recordFile)) {
        if (!confirmPopup(QStringLiteral("ATTENTION!"),
                          QStringLiteral("Output-File already exist! - Overwrite ?")))
            return;
        QFile::remove(recordFile);
    }
    setText(page().TEXTRecordFile, recordFile);
}

// Why a recording cannot start now; empty when it can.
QString startRefusal()
{
    // A second owner of the link would take the replies meant for the first.
    if (session().runState == RUN_ACTIVE || transactionActive())
        return QStringLiteral("Data-Recorder not started - RUN or VIDEO is using the sensor link!");
    if (session().parameterFrame.rs232Mode != RS232_STATIC_REC &&
        session().parameterFrame.rs232Mode != RS232_EXT_TRIGGER)
        return QStringLiteral("Data-Recorder not started - the sensor's RS-232-MODE sends "
                              "nothing to record!");
    return {};
}

// STATIC(REC): one record per interval, each interval measured from the
// moment the previous request went out, so no two requests are closer than the
// interval; a late reply delays the next request instead of bringing the one
// after it closer.
bool requestDueSample(Recording &rec)
{
    if (rec.nowS() < rec.lastS + rec.intervalS)
        return false;
    showProgress(rec, "DATA-RECORDER: RS-232-BUSY ...");
    const LinkOutcome outcome = requestDataRecord();
    rec.lastS = rec.atS(linkTransport().lastRequestSent());
    if (outcome.ok()) {
        showDataRecord();
        return true;
    }
    if (outcome.result == LinkResult::Quit) {
        session().runState = RUN_IDLE;
        return false;
    }
    showStatusLine(failureText(LinkOperation::Command, session().link.commType));
    session().runState = RUN_FAILED;
    return false;
}

// A triggered header whose data part does not come in time was noise that
// looked like a header: its first byte goes, and the search goes on behind it.
void dropStalledHeader(Recording &rec)
{
    if (rec.dataWaitSinceS < 0)
        rec.dataWaitSinceS = rec.nowS();
    if ((rec.nowS() - rec.dataWaitSinceS) * 1000.0 <= linkTransport().port().dataLimitMs())
        return;
    dropReceivedBytes(1);
    rec.dataWaitSinceS = -1;
    rec.bytesPending = true;
}

// EXT-IN0-L/H: the next triggered frame among the bytes the sensor sent.
bool takeTriggeredSample(Recording &rec)
{
    showProgress(rec, "WAITING FOR EXT.-TRIGGER ...");
    const TriggeredScan scan = scanTriggeredFrame(receivedBytes());
    rec.bytesPending = scan.kind == TriggeredScan::Skip || scan.kind == TriggeredScan::Frame;
    bool sampled = false;
    if (scan.kind == TriggeredScan::NeedData) {
        dropStalledHeader(rec);
    } else {
        rec.dataWaitSinceS = -1;
        if (scan.kind == TriggeredScan::Frame && scan.header.length > 0) {
            session().dataRecord = withTriggeredValues(
                session().dataRecord,
                receivedBytes().subspan(frame::kHeaderSize, scan.header.length));
            showDataRecord();
            rec.lastS = rec.nowS();
            sampled = true;
        }
        dropReceivedBytes(scan.size);
    }
    if (rec.ledLit && rec.nowS() - rec.lastS >= kLedLitS) {
        setValue(mainPanel->main.LEDStatus0, 0);
        rec.ledLit = false;
    }
    return sampled;
}

// The sample's line in the data file and, when asked for, in the CSV, both
// stamped with the same moment; the file that refused it and why, else empty.
QString appendSample(const Recording &rec)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!writer.append(recordLineBytes(now.time(), session().dataRecord)))
        return QStringLiteral("%1 - %2").arg(recordFile, writer.errorText());
    if (rec.withCsv && !csvWriter.append(recordCsvLineBytes(now, session().dataRecord)))
        return QStringLiteral("%1 - %2").arg(csvPathBeside(recordFile), csvWriter.errorText());
    return {};
}

void storeSample(Recording &rec)
{
    ++rec.counter;
    countDataRecord();
    const QString failure = appendSample(rec);
    setValue(page().NUMSampleCount, rec.counter);
    rec.lineLost = !failure.isEmpty();
    if (rec.lineLost)
        ++rec.notWritten;
    if (failure.isEmpty()) {
        showRecorderStatus(QStringLiteral("APPEND TO DATA-FILE..."), kBlue);
        statusText = QStringLiteral("Data-Recorder active!   Sample: %1").arg(rec.counter);
    } else {
        showRecorderStatus(
            QStringLiteral("DATA-FILE ERROR - SAMPLE %1 NOT WRITTEN!").arg(rec.counter), kRed);
        statusText = QStringLiteral("Data-Recorder: sample %1 not written to %2")
                         .arg(QString::number(rec.counter), failure);
    }
    showStatusLine(statusText);
    if (rec.mode == RS232_EXT_TRIGGER) {
        setValue(mainPanel->main.LEDStatus0, 1);
        rec.ledLit = true;
    }
}

// How long the pass may wait for its interval, the sensor's next bytes, the
// end of the LED's flash or the data part of a triggered frame.
int passWaitMs(const Recording &rec)
{
    double waitS = kLongestPassMs / 1000.0;
    if (rec.mode == RS232_STATIC_REC)
        waitS = std::min(waitS, rec.lastS + rec.intervalS - rec.nowS());
    else if (rec.bytesPending)
        waitS = 0;
    if (rec.ledLit)
        waitS = std::min(waitS, rec.lastS + kLedLitS - rec.nowS());
    return std::max(0, static_cast<int>(std::ceil(waitS * 1000.0)));
}

// The end of a pass: events are dispatched, and the loop sleeps on the link and
// a timer until the next pass has something to do.
void awaitNextPass(const Recording &rec)
{
    const int waitMs = passWaitMs(rec);
    if (waitMs == 0) {
        QCoreApplication::processEvents();
        return;
    }
    const uint32_t seen = session().link.rxCount;
    const bool wantsBytes = rec.mode == RS232_EXT_TRIGGER;
    linkTransport().waitUntil(
        [&] {
            return session().runState != RUN_ACTIVE ||
                   (wantsBytes && session().link.rxCount > seen);
        },
        waitMs);
}

void recordingLoop(Recording &rec)
{
    if (rec.mode == RS232_EXT_TRIGGER) {
        // Frames sent before the start belong to no recording.
        linkTransport().discardInput();
        session().link.rxCount = 0;
    }
    rec.startedAt = std::chrono::steady_clock::now();
    session().runState = RUN_ACTIVE;
    do {
        const bool sampled =
            rec.mode == RS232_STATIC_REC ? requestDueSample(rec) : takeTriggeredSample(rec);
        if (session().runState == RUN_FAILED)
            break;
        if (sampled)
            storeSample(rec);
        showDuration(static_cast<int64_t>(rec.nowS()));
        if (rec.counter >= rec.samples || rec.counter >= kMaxRecordSamples)
            session().runState = RUN_RECORDED;
        else
            awaitNextPass(rec);
        if (session().quitRequested)
            session().runState = RUN_IDLE;
    } while (session().runState == RUN_ACTIVE);
}

void prepareRecorderPage(const QDateTime &start)
{
    dimLoopStarters(true);
    for (QWidget *w : {static_cast<QWidget *>(page().TEXTRecordDate),
                       static_cast<QWidget *>(page().TEXTRecordTime),
                       static_cast<QWidget *>(page().NUMSampleCount),
                       static_cast<QWidget *>(page().NUMDurationDays),
                       static_cast<QWidget *>(page().NUMDurationHours),
                       static_cast<QWidget *>(page().NUMDurationMinutes),
                       static_cast<QWidget *>(page().NUMDurationSeconds)})
        setDimmed(w, false);
    setText(page().TEXTRecordDate, recordDateText(start.date()));
    setText(page().TEXTRecordTime, recordTimeText(start.time()));
    setValue(page().NUMSampleCount, 0);
    setTextColor(page().TEXTRecorderStatus, rgb(kBlue));
}

// The last words of a recording; they stay until the next one starts. A
// recording that lost lines says how many, in red, whatever ended it.
void showRecordingEnd(const Recording &rec)
{
    struct Ending {
        const char *status;
        unsigned int colour;
        const char *line;
        const char *statusWithLoss; // %1 samples not written of %2 taken
        const char *lineWithLoss;   // the same, %3 the data file
    };
    const Ending ending =
        session().runState == RUN_RECORDED
            ? Ending{"DATA-RECORDER COMPLETED!", kBlue, "Data-Recorder completed successfully!",
                     "DATA-RECORDER COMPLETED - %1 OF %2 SAMPLES NOT WRITTEN!",
                     "Data-Recorder completed - %1 of %2 samples not written to %3!"}
        : session().runState == RUN_FAILED
            ? Ending{"DATA-REC. ERROR - TIMEOUT!", kRed, "Data-Recorder error - rs232 timeout!",
                     "DATA-REC. ERROR - TIMEOUT - %1 OF %2 SAMPLES NOT WRITTEN!",
                     "Data-Recorder error - rs232 timeout - %1 of %2 samples not written to %3!"}
            : Ending{"DATA-RECORDER STOPPED!", kRed, "Data-Recorder stopped!",
                     "DATA-RECORDER STOPPED - %1 OF %2 SAMPLES NOT WRITTEN!",
                     "Data-Recorder stopped - %1 of %2 samples not written to %3!"};
    if (rec.notWritten == 0) {
        showRecorderStatus(QString::fromLatin1(ending.status), ending.colour);
        showStatusLine(QString::fromLatin1(ending.line));
        return;
    }
    const QString lost = QString::number(rec.notWritten);
    const QString taken = QString::number(rec.counter);
    showRecorderStatus(QString::fromLatin1(ending.statusWithLoss).arg(lost, taken), kRed);
    showStatusLine(QString::fromLatin1(ending.lineWithLoss).arg(lost, taken, recordFile));
}

// A file whose close fails cannot vouch for its last line.
void closeFiles(Recording &rec)
{
    const bool dataClosed = writer.finish();
    const bool csvClosed = csvWriter.finish();
    if (!(dataClosed && csvClosed) && !rec.lineLost && rec.counter > 0)
        ++rec.notWritten;
}

bool refuseStart(const QString &path, const RecordWriter &failed)
{
    showStatusLine(QStringLiteral("Data-Recorder not started - %1 cannot be written: %2")
                       .arg(path, failed.errorText()));
    return false;
}

// The data file with its header and, when asked for, the CSV with its titles.
bool startFiles(const Recording &rec, const QByteArray &header)
{
    if (!writer.start(recordFile, header))
        return refuseStart(recordFile, writer);
    if (rec.withCsv && !csvWriter.start(csvPathBeside(recordFile), recordCsvHeaderBytes())) {
        writer.finish();
        return refuseStart(csvPathBeside(recordFile), csvWriter);
    }
    return true;
}

void record()
{
    if (const QString refusal = startRefusal(); !refusal.isEmpty()) {
        showStatusLine(refusal);
        return;
    }
    if (QFileInfo::exists(recordFile)) {
        if (!confirmPopup(QStringLiteral("ATTENTION !"),
                          QStringLiteral("File already exist - overwrite ?")))
            return;
        QFile::remove(recordFile);
    }
    Recording rec;
    rec.mode = session().parameterFrame.rs232Mode;
    rec.intervalS = getValue(page().NUMinctime);
    rec.samples = getInt(page().NUMsample);
    const QDateTime start = QDateTime::currentDateTime();
    RecordHeader header;
    header.date = start.date();
    header.time = start.time();
    header.intervalS = headerIntervalS(ringValue(page().DROPrs232mode), rec.intervalS);
    header.samples = rec.samples;
    header.umOffset = session().calibrationData.umOffset;
    header.umSlopeX16384 = session().calibrationData.umSlopeX16384;
    rec.withCsv = getInt(page().CheckWriteCsv) == 1;
    if (!startFiles(rec, recordHeaderBytes(header)))
        return;
    prepareRecorderPage(start);
    recordingLoop(rec);
    closeFiles(rec);
    dimLoopStarters(false);
    setValue(mainPanel->main.LEDStatus0, 0);
    showRecordingEnd(rec);
    session().runState = RUN_IDLE;
}

} // namespace

void applyRecorderMode(int ringMode)
{
    const RecorderModeControls controls = recorderModeControls(ringMode);
    setDimmed(page().NUMinctime, !controls.intervalEnabled);
    for (QWidget *w :
         {static_cast<QWidget *>(page().NUMsample), static_cast<QWidget *>(page().CBTNStartRecord),
          static_cast<QWidget *>(page().PICBTNrecfile),
          static_cast<QWidget *>(page().PICBTNStopRecord)})
        setDimmed(w, !controls.recordingEnabled);
}

int CC_PICBTNrecfile(QWidget *, QWidget *, Event event)
{
    if (event == Event::Commit)
        chooseRecordFile();
    return 0;
}

int CC_CBTNStartRecord(QWidget *, QWidget *, Event event)
{
    if (event == Event::Commit)
        record();
    return 0;
}

int CC_PICBTNStopRecord(QWidget *, QWidget *, Event event)
{
    if (event != Event::Commit)
        return 0;
    session().runState = RUN_IDLE;
    dimLoopStarters(false);
    // The loop sleeps on the link: let it see the stop now.
    linkTransport().wake();
    return 0;
}

int CC_DROPrs232mode(QWidget *, QWidget *control, Event event)
{
    if (event == Event::ValueChanged)
        applyRecorderMode(ringValue(page().DROPrs232mode));
    else if (event == Event::RightClick)
        toggleHelpBesideControl(control, kHelpGap, kHelpRaise, kModeHelp);
    return 0;
}

int CC_NUMsample(QWidget *, QWidget *control, Event event)
{
    if (event == Event::ValueChanged && getInt(page().NUMsample) < kMaxRecordSamples)
        showExpectedDuration();
    else if (event == Event::RightClick)
        toggleHelpBesideControl(control, kHelpGap, kHelpRaise, kSamplesHelp);
    return 0;
}

int CC_NUMinctime(QWidget *, QWidget *control, Event event)
{
    if (event == Event::ValueChanged) {
        const double interval = getValue(page().NUMinctime);
        if (interval < 3600)
            showExpectedDuration();
        if (interval == kServiceIntervalS)
            openServiceControls();
    } else if (event == Event::RightClick) {
        toggleHelpBesideControl(control, kHelpGap, kHelpRaise, kIntervalHelp);
    }
    return 0;
}

std::span<const CallbackEntry> recorderCallbacks()
{
    static constexpr std::array<CallbackEntry, 6> table{{
        {"PICBTNrecfile", CC_PICBTNrecfile},
        {"CBTNStartRecord", CC_CBTNStartRecord},
        {"PICBTNStopRecord", CC_PICBTNStopRecord},
        {"DROPrs232mode", CC_DROPrs232mode},
        {"NUMsample", CC_NUMsample},
        {"NUMinctime", CC_NUMinctime},
    }};
    return table;
}
