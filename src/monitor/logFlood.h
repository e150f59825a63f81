#pragma once
// The monitor's log without a flood: a failure that repeats (a sensor that
// stays away, a disk that stays full) is told once, then counted, and the
// count is told when something else happens or a while has passed.

#include <QString>
#include <QStringList>

class LogFlood
{
  public:
    // Seconds after which an event that still repeats is told again, with its count.
    explicit LogFlood(double reminderS = 600) : reminderAfterS(reminderS) {}

    // The lines to write now for an event of kind `key`, worded `text`, at
    // `nowS` (any clock that does not go back).
    QStringList note(const QString &key, const QString &text, double nowS);
    // The count of the repeats not told yet, as a line; empty when there is none.
    QStringList flush();

  private:
    double reminderAfterS;
    QString runKey;
    QString runText;
    int untold = 0;
    double toldAtS = 0;
};
