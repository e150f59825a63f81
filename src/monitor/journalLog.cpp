#include "monitor/journalLog.h"

#include <cstdio>

JournalLog::JournalLog()
{
    clock.start();
}

void JournalLog::write(LogPriority priority, const QString &key, const QString &text)
{
    const LogPriority before = runPriority;
    const QStringList lines = flood.note(key, text, clock.elapsed() / 1000.0);
    // A count of repeats carries the priority of what repeated.
    for (qsizetype i = 0; i < lines.size(); ++i)
        print(i + 1 < lines.size() ? before : priority, lines[i]);
    runPriority = priority;
}

void JournalLog::flush()
{
    for (const QString &line : flood.flush())
        print(runPriority, line);
}

void JournalLog::print(LogPriority priority, const QString &line)
{
    // One write per line, flushed: the journal reads whole lines as they happen.
    const QByteArray bytes = QStringLiteral("<%1>%2\n").arg(int(priority)).arg(line).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
