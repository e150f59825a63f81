#include "recorder/recorder.h"
#include "link/sensorSession.h"

#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/parameterFrame.h"
#include "core/programFiles.h"
#include "core/recordCsv.h"
#include "core/recordFormat.h"
#include "core/recordingFiles.h"
#include "display/loopControl.h"
#include "display/measurementDisplays.h"
#include "display/runLoop.h"
#include "display/statisticsPage.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/runState.h"
#include "link/samplingMode.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "toolkit/popups.h"
#include "window/mainPanel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace
{

// Blue marks normal progress and completion; red marks lost lines, a timeout or a stop.
constexpr unsigned int kBlue = 0x0066FF;
constexpr unsigned int kRed = 0xFF0000;
// How often the running duration is shown again.
constexpr int kDurationRefreshMs = 100;
// LEDStatus0 flashes this long after each triggered sample.
constexpr int kLedLitMs = 100;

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

// What the page shows of the recording that runs.
struct RecordingView {
    bool triggered = false; // one sample per frame of the sensor's external trigger
    bool lineLost = false;  // the message about a line not written stands
    QTimer ledOff;          // a triggered sample lights LEDStatus0 for a moment
    QTimer clock;           // the running duration
};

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
void showProgress(const RecordingView &view, const char *text)
{
    if (!view.lineLost)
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
                       static_cast<QWidget *>(mainPanel->para.ButtonTeach)})
        setDimmed(w, dimmed);
}

// Called when the interval is set to exactly kServiceIntervalS. Setting another interval
// afterwards does not dim these controls again.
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
    // A refused file is never taken: START records into the file the box shows.
    if (QFileInfo::exists(*path)) {
        if (!confirmPopup(QStringLiteral("ATTENTION!"),
                          QStringLiteral("Output-File already exist! - Overwrite ?")))
            return;
        QFile::remove(*path);
    }
    mainPanel->state.recordFile = *path;
    setText(page().TEXTRecordFile, *path);
}

// Why a recording cannot start now; empty when it can.
QString startRefusal()
{
    // A second owner of the link would take the replies meant for the first.
    if (session().runState == RUN_ACTIVE || transactionActive() || loopRunning())
        return QStringLiteral("Data-Recorder not started - RUN or VIDEO is using the sensor link!");
    if (session().parameterFrame.rs232Mode != RS232_STATIC_REC &&
        session().parameterFrame.rs232Mode != RS232_EXT_TRIGGER)
        return QStringLiteral("Data-Recorder not started - the sensor's RS-232-MODE sends "
                              "nothing to record!");
    return {};
}

// "DATA-FILE", "CSV-FILE" or both: the files that refused the sample just taken.
QString refusingFiles(const RecordingFiles &files)
{
    QStringList names;
    if (files.dataLosses().lastLineRefused)
        names << QStringLiteral("DATA-FILE");
    if (const FileLosses *csv = files.csvLosses(); csv && csv->lastLineRefused)
        names << QStringLiteral("CSV-FILE");
    return names.join(QStringLiteral(" AND "));
}

void storeSample(RecordingView &view, RecordingFiles &files, int number)
{
    showDataRecord();
    countDataRecord();
    const QString failure = files.append(QDateTime::currentDateTime(), session().dataRecord);
    setValue(page().NUMSampleCount, number);
    view.lineLost = !failure.isEmpty();
    if (failure.isEmpty()) {
        showRecorderStatus(QStringLiteral("APPEND TO DATA-FILE..."), kBlue);
        session().statusText = QStringLiteral("Data-Recorder active!   Sample: %1").arg(number);
    } else {
        showRecorderStatus(QStringLiteral("%1 ERROR - SAMPLE %2 NOT WRITTEN!")
                               .arg(refusingFiles(files), QString::number(number)),
                           kRed);
        session().statusText = QStringLiteral("Data-Recorder: sample %1 not written to %2")
                                   .arg(QString::number(number), failure);
    }
    showStatusLine(session().statusText);
    if (view.triggered) {
        setValue(mainPanel->main.LEDStatus0, 1);
        view.ledOff.start();
    }
}

// Each file that lost lines, with its own count: `form` takes the lines lost,
// the samples taken and the file's name.
QString lossesOfEachFile(const RecordingFiles &files, const char *form, bool fullPath)
{
    const QString &dataPath = mainPanel->state.recordFile;
    const std::pair<const FileLosses *, QString> eachFile[] = {
        {&files.dataLosses(), dataPath}, {files.csvLosses(), csvPathBeside(dataPath)}};
    QStringList losses;
    for (const auto &[file, path] : eachFile) {
        if (!file || file->linesNotWritten == 0)
            continue;
        losses << QString::fromLatin1(form).arg(QString::number(file->linesNotWritten),
                                                QString::number(files.samplesTaken()),
                                                fullPath ? path : QFileInfo(path).fileName());
    }
    return losses.join(QStringLiteral(", "));
}

// The last words of a recording; they stay until the next one starts. A
// recording that lost lines says how many each file lost, in red, whatever
// ended it.
void showRecordingEnd(const RecordingFiles &files)
{
    struct Ending {
        const char *status;
        unsigned int colour;
        const char *line;
        const char *statusBeforeLoss;
        const char *lineBeforeLoss;
    };
    const Ending ending =
        session().runState == RUN_RECORDED
            ? Ending{"DATA-RECORDER COMPLETED!", kBlue, "Data-Recorder completed successfully!",
                     "DATA-RECORDER COMPLETED", "Data-Recorder completed"}
        : session().runState == RUN_FAILED
            ? Ending{"DATA-REC. ERROR - TIMEOUT!", kRed, "Data-Recorder error - rs232 timeout!",
                     "DATA-REC. ERROR - TIMEOUT", "Data-Recorder error - rs232 timeout"}
            : Ending{"DATA-RECORDER STOPPED!", kRed, "Data-Recorder stopped!",
                     "DATA-RECORDER STOPPED", "Data-Recorder stopped"};
    const QString statusLosses =
        lossesOfEachFile(files, "%1 OF %2 SAMPLES NOT WRITTEN TO %3", false);
    if (statusLosses.isEmpty()) {
        showRecorderStatus(QString::fromLatin1(ending.status), ending.colour);
        showStatusLine(QString::fromLatin1(ending.line));
        return;
    }
    showRecorderStatus(
        QStringLiteral("%1 - %2!").arg(QString::fromLatin1(ending.statusBeforeLoss), statusLosses),
        kRed);
    showStatusLine(QStringLiteral("%1 - %2!")
                       .arg(QString::fromLatin1(ending.lineBeforeLoss),
                            lossesOfEachFile(files, "%1 of %2 samples not written to %3", true)));
}

// A recording from its start on the page to its last words: a child of the
// window, which it goes with, driven by the series' events; nothing waits.
class Recording : public QObject
{
  public:
    Recording(bool triggeredMode, double intervalS, int samples)
        : QObject(mainPanel),
          sampling(session(),
                   triggeredMode ? SamplingMode::Source::Trigger : SamplingMode::Source::Interval,
                   intervalS, samples)
    {
        view.triggered = triggeredMode;
    }
    // The window goes before the recording's end was told (the program
    // closed): the files are closed all the same.
    ~Recording() override
    {
        if (finished)
            return;
        files.finish();
        session().deferred.holdForLoop(false);
    }

    RecordingFiles files;

    void begin()
    {
        view.ledOff.setSingleShot(true);
        view.ledOff.setInterval(kLedLitMs);
        connect(&view.ledOff, &QTimer::timeout, this, [this] {
            setValue(mainPanel->main.LEDStatus0, 0);
            showProgress(view, "WAITING FOR EXT.-TRIGGER ...");
        });
        view.clock.setInterval(kDurationRefreshMs);
        connect(&view.clock, &QTimer::timeout, this,
                [this] { showDuration(static_cast<int64_t>(sampling.secondsRunning())); });
        connect(&sampling, &SamplingMode::requesting, this,
                [this] { showProgress(view, "DATA-RECORDER: RS-232-BUSY ..."); });
        connect(&sampling, &SamplingMode::sampleTaken, this, [this](int number) {
            storeSample(view, files, number);
            showDuration(static_cast<int64_t>(sampling.secondsRunning()));
        });
        connect(&sampling, &SamplingMode::ended, this, &Recording::finish);
        if (view.triggered)
            showProgress(view, "WAITING FOR EXT.-TRIGGER ...");
        view.clock.start();
        mainPanel->state.runningLoop = this;
        // A press from now until the end, also after ■ while the last request
        // is on the line, waits for the recording's end.
        session().deferred.holdForLoop(true);
        sampling.begin();
    }

  private:
    void finish()
    {
        finished = true;
        view.clock.stop();
        view.ledOff.stop();
        showDuration(static_cast<int64_t>(sampling.secondsRunning()));
        if (session().runState == RUN_FAILED)
            showStatusLine(failureText(LinkOperation::Command, session().link.commType));
        files.finish();
        setValue(mainPanel->main.LEDStatus0, 0);
        showRecordingEnd(files);
        // What was pressed meanwhile goes out now, the starters still dimmed.
        if (session().runState != RUN_FAILED)
            session().runState = RUN_IDLE;
        serveRequestsLeftAtEnd();
        session().deferred.holdForLoop(false);
        session().runState = RUN_IDLE;
        mainPanel->state.runningLoop = nullptr;
        dimLoopStarters(false);
        applyRecorderMode(ringValue(page().DROPrs232mode));
        deleteLater();
    }

    RecordingView view;
    SamplingMode sampling;
    bool finished = false;
};

bool recordingRuns()
{
    return dynamic_cast<Recording *>(mainPanel->state.runningLoop.data()) != nullptr;
}

void prepareRecorderPage(const QDateTime &start)
{
    dimLoopStarters(true);
    setDimmed(page().CBTNStartRecord, true);
    setDimmed(page().PICBTNrecfile, true);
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

void record()
{
    if (const QString refusal = startRefusal(); !refusal.isEmpty()) {
        showStatusLine(refusal);
        return;
    }
    const QString &recordFile = mainPanel->state.recordFile;
    if (QFileInfo::exists(recordFile)) {
        if (!confirmPopup(QStringLiteral("ATTENTION !"),
                          QStringLiteral("File already exist - overwrite ?")))
            return;
        QFile::remove(recordFile);
    }
    const int mode = session().parameterFrame.rs232Mode;
    const double intervalS = getValue(page().NUMinctime);
    const int samples = std::min(getInt(page().NUMsample), kMaxRecordSamples);
    const QDateTime start = QDateTime::currentDateTime();
    const RecordHeader header =
        recordingHeader(start, headerIntervalS(ringValue(page().DROPrs232mode), intervalS),
                        getInt(page().NUMsample), session().calibrationData);
    auto recording = std::make_unique<Recording>(mode == RS232_EXT_TRIGGER, intervalS, samples);
    RecordingFiles &files = recording->files;
    if (!files.start(recordFile, recordHeaderBytes(header), getInt(page().CheckWriteCsv) == 1)) {
        showStatusLine(files.startRefusal());
        return;
    }
    prepareRecorderPage(start);
    recording.release()->begin();
}

} // namespace

void applyRecorderMode(int ringMode)
{
    const RecorderModeControls controls = recorderModeControls(ringMode);
    setDimmed(page().NUMinctime, !controls.intervalEnabled);
    setDimmed(page().NUMsample, !controls.recordingEnabled);
    // The ring names the sensor's next mode, not the owner of the link: a
    // second owner is never offered, a recording can always be stopped, and
    // the file being written is never offered for overwriting.
    setDimmed(page().PICBTNrecfile, !controls.recordingEnabled || recordingRuns());
    setDimmed(page().CBTNStartRecord, !controls.recordingEnabled || loopRunning());
    setDimmed(page().PICBTNStopRecord, !controls.recordingEnabled && !recordingRuns());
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
    // A run or video loop is ended by STOP, not by the recorder's stop.
    if (event != Event::Commit || !recordingRuns())
        return 0;
    // The starters come back at the recording's end: by interval its last
    // request may still be on the line.
    session().runState = RUN_IDLE;
    // The recording's wait for its end looks again.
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
        const double interval = acceptedIntervalS(getValue(page().NUMinctime));
        setValue(page().NUMinctime, interval);
        if (interval <= kMaxRecordIntervalS)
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
    // The strings are control names and must match them exactly to be found; the callbacks that
    // ignore their panel argument reach the page through mainPanel.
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
