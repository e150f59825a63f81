/*
 * Forwards the link's reports to the callbacks stored in the active session. The session is looked
 * up anew at each call, so a report reaches the sink installed by then, and the callback runs
 * before the caller goes on.
 */
#include "link/status.h"

#include "link/sensorSession.h"

namespace
{

template <typename Report, typename... Args> void deliver(const Report &report, Args &&...args)
{
    if (report)
        report(std::forward<Args>(args)...);
}

} // namespace

void setStatusSink(StatusSink newSink)
{
    session().reports = std::move(newSink);
}

void showStatusLine(const QString &text)
{
    deliver(session().reports.showStatusLine, text);
}

void appendConnLog(const QString &text)
{
    deliver(session().reports.appendConnLog, text);
}

void setBusyCursor(bool busy)
{
    deliver(session().reports.setBusyCursor, busy);
}

void showComPort(int port)
{
    deliver(session().reports.showComPort, port);
}

void reportLinkLost()
{
    deliver(session().reports.linkLost);
}
