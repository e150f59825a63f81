#include "core/recordCsv.h"

#include <QDir>
#include <QFileInfo>

QString csvPathBeside(const QString &dataPath)
{
    const QFileInfo data(dataPath);
    return data.dir().filePath(data.completeBaseName() + QStringLiteral(".csv"));
}

QString isoTimeWithOffset(const QDateTime &at)
{
    // An explicit offset: a file read in another time zone still names the moment.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray recordCsvHeaderBytes()
{
    return "TIME,M-VALUE,E-LEFT,E-RIGHT,EDGES,M-VAL[um]\r\n";
}

QByteArray recordCsvLineBytes(const QDateTime &at, const DataRecord &record)
{
    QByteArray line = isoTimeWithOffset(at).toLatin1();
    for (int value : {int(record.mValue), int(record.eLeft), int(record.eRight), int(record.edges)})
        line += ',' + QByteArray::number(value);
    // As the data file writes it.
    line += ',' + QByteArray::number(static_cast<int32_t>(record.mValUm)) + "\r\n";
    return line;
}
