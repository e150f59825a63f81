#pragma once
// The moment of each record in local time, without asking the time zone for
// every record: its offset from UTC is looked up once a second. Offsets change
// on whole seconds (daylight saving), so every record gets its zone's offset;
// a new zone for the machine shows from the next second on.

#include <QDateTime>

#include <cstdint>
#include <limits>

class LocalClock
{
  public:
    QDateTime now() { return at(QDateTime::currentMSecsSinceEpoch()); }
    // The local time of `msSinceEpoch`, with its offset from UTC.
    QDateTime at(int64_t msSinceEpoch);

  private:
    int64_t second = std::numeric_limits<int64_t>::min();
    int offsetS = 0;
};
