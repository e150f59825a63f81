#pragma once
// The monitor's log on standard error, as the systemd journal takes it: one
// line per event, its priority as the "<N>" prefix of sd-daemon(3), no time
// stamp (the journal adds its own). Repeats are counted by LogFlood.

#include "monitor/logFlood.h"

#include <QElapsedTimer>
#include <QString>

enum class LogPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

class JournalLog
{
  public:
    JournalLog();
    // `key` names the kind of event: repeats of one kind in a row are counted.
    void write(LogPriority priority, const QString &key, const QString &text);
    // Tells the repeats not told yet; at the end of the program.
    void flush();

  private:
    void print(LogPriority priority, const QString &line);

    LogFlood flood;
    QElapsedTimer clock;
    LogPriority runPriority = LogPriority::Info;
};
