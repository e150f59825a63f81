#include "core/recordingFiles.h"

#include "core/recordCsv.h"
#include "core/recordFormat.h"

namespace
{

QString startRefusalFor(const QString &path, const RecordWriter &failed)
{
    return QStringLiteral("Data-Recorder not started - %1 cannot be written: %2")
        .arg(path, failed.errorText());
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
        data.finish();
        refusal = startRefusalFor(csvPathBeside(dataPath), csv);
        return false;
    }
    return true;
}

QString RecordingFiles::append(const QDateTime &at, const DataRecord &record)
{
    QString failure;
    if (!data.append(recordLineBytes(at.time(), record)))
        failure = QStringLiteral("%1 - %2").arg(dataPath, data.errorText());
    else if (withCsv && !csv.append(recordCsvLineBytes(at, record)))
        failure = QStringLiteral("%1 - %2").arg(csvPathBeside(dataPath), csv.errorText());
    lastLineWritten = failure.isEmpty();
    ++(lastLineWritten ? written : notWritten);
    return failure;
}

QString RecordingFiles::sync()
{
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
    const bool dataClosed = data.finish();
    const bool csvClosed = csv.finish();
    if (!(dataClosed && csvClosed) && lastLineWritten) {
        --written;
        ++notWritten;
        lastLineWritten = false;
    }
}
