/*
 * Runs the data file and the optional CSV of a recording side by side, each through its own
 * RecordWriter and with its own loss counts. A start must succeed on both files, whereas later a
 * failure in one does not stop the other. Samples are counted once, apart from the losses, so the
 * written lines follow by subtraction.
 */
#include "core/recordingFiles.h"

#include "core/recordCsv.h"
#include "core/recordFormat.h"

#include <QStringList>

namespace
{

QString startRefusalFor(const QString &path, const RecordWriter &failed)
{
    return QStringLiteral("Data-Recorder not started - %1 cannot be written: %2")
        .arg(path, failed.errorText());
}

// The line in the file at `path`; why it was refused, else empty.
QString appendTo(RecordWriter &file, FileLosses &losses, const QString &path,
                 const QByteArray &line)
{
    losses.lastLineWritten = file.append(line);
    // Kept apart from lastLineWritten because both are false before the first sample, and a failed
    // close clears only the other one.
    losses.lastLineRefused = !losses.lastLineWritten;
    if (losses.lastLineWritten)
        return {};
    ++losses.linesNotWritten;
    return QStringLiteral("%1 - %2").arg(path, file.errorText());
}

void close(RecordWriter &file, FileLosses &losses)
{
    // A last line that was refused is already counted, so a failing close adds nothing for it.
    // Clearing the flag keeps a second close from counting the same line again.
    if (!file.finish() && losses.lastLineWritten) {
        ++losses.linesNotWritten;
        losses.lastLineWritten = false;
    }
}

} // namespace

RecordHeader recordingHeader(const QDateTime &start, double headerIntervalS, int samples,
                             const CalibrationData &calibration)
{
    RecordHeader header;
    header.date = start.date();
    header.time = start.time();
    header.intervalS = headerIntervalS;
    header.samples = samples;
    header.umOffset = calibration.umOffset;
    header.umSlopeX16384 = calibration.umSlopeX16384;
    return header;
}

bool RecordingFiles::start(const QString &path, const QByteArray &header, bool csvToo,
                           Durability lines)
{
    dataPath = path;
    withCsv = csvToo;
    if (!data.start(dataPath, header, lines)) {
        refusal = startRefusalFor(dataPath, data);
        return false;
    }
    if (withCsv && !csv.start(csvPathBeside(dataPath), recordCsvHeaderBytes(), lines)) {
        // The data file is already open with its header; it is closed here but stays on the disk.
        data.finish();
        refusal = startRefusalFor(csvPathBeside(dataPath), csv);
        return false;
    }
    return true;
}

QString RecordingFiles::append(const QDateTime &at, const DataRecord &record)
{
    // Counted even when every file refuses the sample: 10 taken with 2 refused by the data file
    // gives 8 lines written.
    ++taken;
    QStringList refused;
    if (const QString why = appendTo(data, dataLoss, dataPath, recordLineBytes(at.time(), record));
        !why.isEmpty())
        refused << why;
    if (withCsv) {
        if (const QString why =
                appendTo(csv, csvLoss, csvPathBeside(dataPath), recordCsvLineBytes(at, record));
            !why.isEmpty())
            refused << why;
    }
    return refused.join(QStringLiteral("; "));
}

QString RecordingFiles::sync()
{
    // Both files are synced before either result is looked at, so a failing data file does not
    // keep the CSV off the disk. If both fail, only the data file is reported.
    const bool dataSynced = data.sync();
    const bool csvSynced = !withCsv || csv.sync();
    if (!dataSynced)
        return QStringLiteral("%1 - %2").arg(dataPath, data.errorText());
    if (!csvSynced)
        return QStringLiteral("%1 - %2").arg(csvPathBeside(dataPath), csv.errorText());
    return {};
}

void RecordingFiles::finish()
{
    close(data, dataLoss);
    // Without a CSV no line was ever written to it, so its losses stay at zero.
    close(csv, csvLoss);
}
