#include "link/status.h"

#include "link/transport.h"

QString statusText;
int quitRequest = 0;

namespace {
StatusSink sink;
}

void setStatusSink(StatusSink newSink) { sink = std::move(newSink); }

void showStatusLine(const QString &text)
{
    if (sink.showStatusLine)
        sink.showStatusLine(text);
}

void appendConnLog(const QString &text)
{
    if (sink.appendConnLog)
        sink.appendConnLog(text);
}

void setBusyCursor(bool busy)
{
    if (sink.setBusyCursor)
        sink.setBusyCursor(busy);
}

void requestQuit()
{
    quitRequest = 1;
    linkTransport().wake();
}
