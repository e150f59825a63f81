#include "cli/seriesRecorder.h"
#include "link/sensorSession.h"

#include "calib/calibrationData.h"
#include "cli/commandLineSensor.h"
#include "display/dataRecord.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/protocolTrace.h"
#include "link/receivedBytes.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "params/parameterFrame.h"
#include "recorder/recordFormat.h"
#include "recorder/recordWriter.h"
#include "recorder/triggeredFrames.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{

// The longest single wait for trigger frames; the wait is simply repeated.
constexpr int kTriggerWaitMs = 1000;

struct Series {
    const CliCommand &command;
    RecordWriter writer;
    std::chrono::steady_clock::time_point startedAt;
    SeriesSummary &summary;

    double nowS() const { return atS(std::chrono::steady_clock::now()); }
    double atS(std::chrono::steady_clock::time_point t) const
    {
        return std::chrono::duration<double>(t - startedAt).count();
    }
};

int samplesTaken(const Series &series)
{
    return series.summary.samples + series.summary.notWritten;
}

void storeSample(Series &series)
{
    if (series.writer.append(recordLineBytes(QTime::currentTime(), session().dataRecord))) {
        ++series.summary.samples;
        series.summary.seconds = series.nowS();
    } else {
        ++series.summary.notWritten;
    }
}

// STATIC(REC): as in the window's recorder, each interval is measured from the
// moment the previous request went out; a late reply delays the next request.
CliExit recordByInterval(Series &series)
{
    const double interval = series.command.intervalS;
    double lastS = 0;
    while (samplesTaken(series) < series.command.samples) {
        // The timer may fire a little early: the wait is repeated until the interval is over.
        while (series.nowS() < lastS + interval)
            delayMs(static_cast<int>(std::ceil((lastS + interval - series.nowS()) * 1000.0)));
        if (!readDataRecord(LinkOperation::Command))
            return EXIT_LINK_FAILURE;
        lastS = series.atS(linkTransport().lastRequestSent());
        storeSample(series);
    }
    return EXIT_OK;
}

void waitForMoreBytes(int limitMs)
{
    const uint32_t seen = session().link.rxCount;
    linkTransport().waitUntil([seen] { return session().link.rxCount > seen; }, limitMs);
}

// EXT-IN0-L/H: one sample per triggered frame with data; without triggers it
// waits until it is ended from outside.
CliExit recordByTrigger(Series &series)
{
    // Frames sent before the start belong to no recording.
    linkTransport().discardInput();
    session().link.rxCount = 0;
    double dataWaitSinceS = -1;
    while (samplesTaken(series) < series.command.samples && !session().quitRequested) {
        const TriggeredScan scan = scanTriggeredFrame(receivedBytes());
        if (scan.kind == TriggeredScan::NeedData) {
            // A header whose data part does not come in time was noise: its first byte goes.
            if (dataWaitSinceS < 0)
                dataWaitSinceS = series.nowS();
            const double waitedMs = (series.nowS() - dataWaitSinceS) * 1000.0;
            const int limitMs = linkTransport().port().dataLimitMs();
            if (waitedMs > limitMs) {
                dropReceivedBytes(1);
                dataWaitSinceS = -1;
            } else {
                waitForMoreBytes(limitMs - static_cast<int>(waitedMs) + 1);
            }
            continue;
        }
        dataWaitSinceS = -1;
        if (scan.kind == TriggeredScan::NeedHeader) {
            waitForMoreBytes(kTriggerWaitMs);
            continue;
        }
        if (scan.kind == TriggeredScan::Frame) {
            traceReceivedFrame(receivedBytes().first(scan.size));
            if (scan.header.length > 0) {
                session().dataRecord = withTriggeredValues(
                    session().dataRecord,
                    receivedBytes().subspan(frame::kHeaderSize, scan.header.length));
                storeSample(series);
            }
        }
        dropReceivedBytes(scan.size);
    }
    return EXIT_OK;
}

} // namespace

CliExit recordSeries(const CliCommand &command, SeriesSummary &summary)
{
    const int mode = session().parameterFrame.rs232Mode;
    if (mode != RS232_STATIC_REC && mode != RS232_EXT_TRIGGER) {
        statusText = QStringLiteral(
            "Data-Recorder not started - the sensor's RS-232-MODE sends nothing to record!");
        return EXIT_LINK_FAILURE;
    }
    const QDateTime start = QDateTime::currentDateTime();
    RecordHeader header;
    header.date = start.date();
    header.time = start.time();
    header.intervalS = headerIntervalS(mode, command.intervalS);
    header.samples = command.samples;
    header.umOffset = session().calibrationData.umOffset;
    header.umSlopeX16384 = session().calibrationData.umSlopeX16384;
    Series series{command, {}, {}, summary};
    if (!series.writer.start(command.file, recordHeaderBytes(header))) {
        statusText = QStringLiteral("Data-Recorder not started - %1 cannot be written: %2")
                         .arg(command.file, series.writer.errorText());
        return EXIT_BAD_ARGUMENTS;
    }
    summary.started = true;
    series.startedAt = std::chrono::steady_clock::now();
    CliExit exit = mode == RS232_STATIC_REC ? recordByInterval(series) : recordByTrigger(series);
    // A file whose close fails cannot vouch for its last line.
    if (!series.writer.finish() && summary.samples > 0) {
        --summary.samples;
        ++summary.notWritten;
    }
    if (summary.notWritten == 0)
        return exit;
    const QString lost =
        QStringLiteral("%1 of %2 samples not written to %3 - %4")
            .arg(QString::number(summary.notWritten), QString::number(samplesTaken(series)),
                 command.file, series.writer.errorText());
    statusText = exit == EXIT_OK ? QStringLiteral("Data-Recorder: ") + lost
                                 : statusText.trimmed() + QStringLiteral(" - ") + lost;
    return EXIT_LINK_FAILURE;
}
