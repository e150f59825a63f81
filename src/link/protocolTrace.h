#pragma once
// The protocol trace: every frame on the line as one text line, for finding out
// what the program and a sensor said to each other. A line holds, separated by
// tabs: the time (yyyy-MM-ddThh:mm:ss.zzz, local), TX or RX, the order's name
// (its number when the order is unknown, "-" when fewer than 8 bytes came),
// the param and the data length of the header (decimal, "-" likewise), the
// frame's bytes in hex separated by blanks, and how the exchange ended.
// A request is stamped when it is sent, its reply when the exchange ends;
// the RX line holds what was received, whatever it was. A triggered frame the
// sensor sent on its own while the reply was awaited, and that the exchange
// dropped, has an RX line of its own between the two, stamped when it was
// dropped.

#include "link/com232.h"
#include "link/replyCheck.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>

enum class TraceDirection { Sent, Received };

// The trace of one session's link, off until started.
class ProtocolTrace
{
  public:
    // Lines are appended to `path`, each handed to the system at once. False,
    // with the reason in `error`, when the file cannot be opened; a trace
    // running before ends. A line the file refuses later ends the trace and
    // `writeFailed` gets the path and the reason.
    bool start(const QString &path, QString &error,
               std::function<void(const QString &)> writeFailed = {});
    void stop();
    bool active() const { return file_.isOpen(); }

    // A request sent at `sentAtMs`, the triggered frames dropped meanwhile and
    // what came back until the exchange ended at `endedAtMs`.
    void exchange(qint64 sentAtMs, qint64 endedAtMs, std::span<const uint8_t> request,
                  std::span<const StrayFrame> strays, std::span<const uint8_t> received,
                  LinkResult result);
    // A frame the sensor sent without a request (a triggered frame).
    void receivedFrame(std::span<const uint8_t> bytes);

  private:
    void writeLine(const QString &line);

    QFile file_;
    std::function<void(const QString &)> onWriteFailure_;
};

// The active session's trace.
bool startProtocolTrace(const QString &path, QString &error,
                        std::function<void(const QString &)> writeFailed = {});
void stopProtocolTrace();
bool protocolTraceActive();

// The name of an order as the trace shows it.
QString traceOrderName(uint8_t order);
// The line of one frame, without its line end.
QString traceLine(qint64 atMsSinceEpoch, TraceDirection direction, std::span<const uint8_t> bytes,
                  LinkResult result);
