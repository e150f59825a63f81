#include "core/recordingFiles.h"

#include "core/recordCsv.h"
#include "core/recordFormat.h"

#include <QStringList>

namespace
{

QString startRefusalFor(const RecordingFile &failed)
{
    return QStringLiteral("Data-Recorder not started - %1 cannot be written: %2")
        .arg(failed.path, failed.writer.errorText());
}

// The line in `file`; why it was refused, else empty.
QString appendTo(RecordingFile &file, const QByteArray &line)
{
    file.lastLineWritten = file.writer.append(line);
    file.lastLineRefused = !file.lastLineWritten;
    if (file.lastLineWritten)
        return {};
    ++file.linesNotWritten;
    return QStringLiteral("%1 - %2").arg(file.path, file.writer.errorText());
}

void close(RecordingFile &file)
{
    if (!file.writer.finish() && file.lastLineWritten) {
        ++file.linesNotWritten;
        file.lastLineWritten = false;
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

bool RecordingFiles::start(const QString &dataPath, const QByteArray &header, bool csvToo)
{
    data.path = dataPath;
    csv.path = csvPathBeside(dataPath);
    withCsv = csvToo;
    if (!data.writer.start(data.path, header)) {
        refusal = startRefusalFor(data);
        return false;
    }
    if (withCsv && !csv.writer.start(csv.path, recordCsvHeaderBytes())) {
        data.writer.finish();
        refusal = startRefusalFor(csv);
        return false;
    }
    return true;
}

QString RecordingFiles::append(const QDateTime &at, const DataRecord &record)
{
    ++taken;
    QStringList refused;
    if (const QString why = appendTo(data, recordLineBytes(at.time(), record)); !why.isEmpty())
        refused << why;
    if (withCsv) {
        if (const QString why = appendTo(csv, recordCsvLineBytes(at, record)); !why.isEmpty())
            refused << why;
    }
    return refused.join(QStringLiteral("; "));
}

void RecordingFiles::finish()
{
    close(data);
    if (withCsv)
        close(csv);
}
