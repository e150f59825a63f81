/*
 * Returns the first event of a run at once and counts its repeats until another key, the reminder
 * time or flush() tells them.
 */
#include "monitor/logFlood.h"

QStringList LogFlood::note(const QString &key, const QString &text, double nowS)
{
    if (key == runKey) {
        ++untold;
        runText = text;
        // With 600 s, a repeat at 599 s is only counted; one at 600 s tells the count.
        if (nowS - toldAtS < reminderAfterS)
            return {};
        toldAtS = nowS;
        return flush();
    }
    QStringList lines = flush();
    lines << text;
    runKey = key;
    runText = text;
    toldAtS = nowS;
    return lines;
}

QStringList LogFlood::flush()
{
    if (untold == 0)
        return {};
    const QString line = QStringLiteral("%1 (%2 more %3)")
                             .arg(runText, QString::number(untold),
                                  untold == 1 ? QStringLiteral("time") : QStringLiteral("times"));
    untold = 0;
    return {line};
}
