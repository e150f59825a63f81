#include "cli/seriesRecorder.h"

#include "calib/calibrationData.h"
#include "cli/sensorSession.h"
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
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace
{

// The longest single wait for trigger frames; the wait is simply repeated.
constexpr int kTriggerWaitMs = 1000;

struct Series {
    const CliCommand &command;
    RecordWriter writer;
    QElapsedTimer clock;
    SeriesSummary &summary;

    double nowS() const { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }
};

bool storeSample(Series &series)
{
    if (!series.writer.append(recordLineBytes(QTime::currentTime(), dataRecord))) {
        statusText = QStringLiteral("Data-Recorder: sample %1 not written to %2 - %3")
                         .arg(series.summary.samples + 1)
                         .arg(series.command.file, series.writer.errorText());
        return false;
    }
    ++series.summary.samples;
    series.summary.seconds = series.nowS();
    return true;
}

// STATIC(REC): the requests keep to a grid of intervals from the start, as in
// the window's recorder: a late request shortens the next gap.
CliExit recordByInterval(Series &series)
{
    const double interval = series.command.intervalS;
    double lastS = 0;
    while (series.summary.samples < series.command.samples) {
        const double due = lastS + interval;
        if (series.nowS() < due)
            delayMs(static_cast<int>(std::ceil((due - series.nowS()) * 1000.0)));
        lastS = series.nowS() - due < interval ? due : series.nowS();
        if (!readDataRecord(LinkOperation::Command))
            return EXIT_LINK_FAILURE;
        if (!storeSample(series))
            return EXIT_BAD_ARGUMENTS;
    }
    return EXIT_OK;
}

void waitForMoreBytes(int limitMs)
{
    const uint32_t seen = sensorLink.rxCount;
    linkTransport().waitUntil([seen] { return sensorLink.rxCount > seen; }, limitMs);
}

// EXT-IN0-L/H: one sample per triggered frame with data; without triggers it
// waits until it is ended from outside.
CliExit recordByTrigger(Series &series)
{
    // Frames sent before the start belong to no recording.
    linkTransport().discardInput();
    sensorLink.rxCount = 0;
    double dataWaitSinceS = -1;
    while (series.summary.samples < series.command.samples && !quitRequest) {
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
                dataRecord = withTriggeredValues(
                    dataRecord, receivedBytes().subspan(frame::kHeaderSize, scan.header.length));
                if (!storeSample(series))
                    return EXIT_BAD_ARGUMENTS;
            }
        }
        dropReceivedBytes(scan.size);
    }
    return EXIT_OK;
}

} // namespace

CliExit recordSeries(const CliCommand &command, SeriesSummary &summary)
{
    const int mode = parameterFrame.rs232Mode;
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
    header.umOffset = calibrationData.umOffset;
    header.umSlopeX16384 = calibrationData.umSlopeX16384;
    Series series{command, {}, {}, summary};
    if (!series.writer.start(command.file, recordHeaderBytes(header))) {
        statusText = QStringLiteral("Data-Recorder not started - %1 cannot be written: %2")
                         .arg(command.file, series.writer.errorText());
        return EXIT_BAD_ARGUMENTS;
    }
    series.clock.start();
    const CliExit exit =
        mode == RS232_STATIC_REC ? recordByInterval(series) : recordByTrigger(series);
    series.writer.finish();
    return exit;
}
