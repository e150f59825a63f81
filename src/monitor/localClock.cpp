/*
 * Keeps the UTC offset of the last second asked for, so moments within one second share a zone
 * lookup.
 */
#include "monitor/localClock.h"

QDateTime LocalClock::at(int64_t msSinceEpoch)
{
    const int64_t thisSecond = msSinceEpoch / 1000;
    if (thisSecond != second) {
        second = thisSecond;
        offsetS = QDateTime::fromMSecsSinceEpoch(thisSecond * 1000, Qt::LocalTime).offsetFromUtc();
    }
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::OffsetFromUTC, offsetS);
}
