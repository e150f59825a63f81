#include "link/status.h"

QString statusText;

namespace
{

StatusSink sink;

template <typename Report, typename... Args> void deliver(const Report &report, Args &&...args)
{
    if (report)
        report(std::forward<Args>(args)...);
}

} // namespace

void setStatusSink(StatusSink newSink)
{
    sink = std::move(newSink);
}

void showStatusLine(const QString &text)
{
    deliver(sink.showStatusLine, text);
}

void appendConnLog(const QString &text)
{
    deliver(sink.appendConnLog, text);
}

void setBusyCursor(bool busy)
{
    deliver(sink.setBusyCursor, busy);
}

void showComPort(int port)
{
    deliver(sink.showComPort, port);
}

void reportLinkLost()
{
    deliver(sink.linkLost);
}
