/*
 * Turns dates, intervals, samples and modes into the recorder's texts and bytes, and keeps the
 * small rules about intervals and modes. The functions hold no state, so each result depends on
 * the arguments alone. Header and sample lines share the time text, and both end in CR LF.
 */
#include "core/recordFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace
{

// Shortest text that reads back as the same double: 0.1 stays "0.1", and the
// slope (a multiple of 1/16384) is written with every digit it has.
QByteArray decimal(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString recordDateText(const QDate &date)
{
    return date.toString(QStringLiteral("MM-dd-yyyy"));
}

QString recordTimeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

double acceptedIntervalS(double enteredS)
{
    // The exact comparison lets 7531 through although it exceeds 3600; 7530 becomes 3600. There is
    // no lower limit here.
    return enteredS == kServiceIntervalS ? enteredS : std::min(enteredS, kMaxRecordIntervalS);
}

double headerIntervalS(int ringMode, double intervalS)
{
    return ringMode == RS232_EXT_TRIGGER ? 0.0 : intervalS;
}

QByteArray recordHeaderBytes(const RecordHeader &header)
{
    QByteArray bytes;
    bytes += "Date:\t" + recordDateText(header.date).toLatin1() + "\r\n";
    bytes += "Time:\t" + recordTimeText(header.time).toLatin1() + "\r\n";
    bytes += "Time-Increment[s]:\t" + decimal(header.intervalS) + "\r\n";
    bytes += "Number of Samples:\t" + QByteArray::number(header.samples) + "\r\n";
    bytes += "Offset-Value [\xB5m]:\t" + QByteArray::number(header.umOffset) + "\r\n";
    // The slope is held in units of 1/16384, so 24576 is written as 1.5. Dividing by a double
    // keeps the fraction.
    bytes += "Slope-Value [\xB5m/pixel]:\t" + decimal(header.umSlopeX16384 / 16384.0) + "\r\n";
    bytes += "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n";
    return bytes;
}

QByteArray recordLineBytes(const QTime &time, const DataRecord &record)
{
    QByteArray line = recordTimeText(time).toLatin1();
    for (int value : {int(record.mValue), int(record.eLeft), int(record.eRight), int(record.edges)})
        line += '\t' + QByteArray::number(value);
    line += '\t' + QByteArray::number(static_cast<int32_t>(record.mValUm)) + "\r\n";
    return line;
}

int expectedDurationS(int samples, double intervalS)
{
    // Tenths are exact integers, so 41 x 0.1 s gives 4 s and 10 x 4.1 s gives 41 s.
    const int64_t tenths = std::llround(intervalS * 10.0);
    // The product is formed in 64 bits: 32000 samples at 7531 s make 2409920000 tenths, more than
    // a 32-bit int holds.
    return static_cast<int>(int64_t(samples) * tenths / 10);
}

DurationParts splitDuration(int64_t seconds)
{
    // A negative duration counts as zero, since the unsigned parts would wrap. 90061 s gives 1
    // day, 1 hour, 1 minute and 1 second.
    const int64_t s = std::max<int64_t>(seconds, 0);
    return {static_cast<uint16_t>(s / 86400), static_cast<uint16_t>(s % 86400 / 3600),
            static_cast<uint16_t>(s % 3600 / 60), static_cast<uint16_t>(s % 60)};
}

RecorderModeControls recorderModeControls(int ringMode)
{
    const bool threeByte = ringMode == RS232_EXT_TRIGGER_3BYTE || ringMode == RS232_CONTINUOUS;
    // Static mode gives both controls, the external trigger only recording, the 3-byte modes
    // neither. An unknown mode is treated like static.
    return {ringMode != RS232_EXT_TRIGGER && !threeByte, !threeByte};
}
