#pragma once
// One exchange on the link, advanced by events: the request goes out, the reply
// header and its data part are checked as their bytes arrive, and the time limit
// of each part ends it. Nothing in it waits, so a modal dialog or a resize in the
// window cannot hold it up; whoever started it hears of its end through
// `finished`, from whatever event loop runs at the time.

#include "link/com232.h"
#include "link/cycleWorker.h"
#include "link/replyCheck.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <span>
#include <vector>

class SensorSession;

class FrameExchange : public QObject
{
    Q_OBJECT
  public:
    explicit FrameExchange(SensorSession &session);

    // Send the first txLength bytes of txFrame. False when an exchange is in
    // flight, here or on the thread of a loop's cycles: then nothing is sent
    // and the one in flight goes on.
    bool start(uint16_t txLength);
    // An exchange of a loop's cycles, `request` sent and ended on their own
    // thread as `report` says: the session takes its reply as if it had come
    // here, and its end is told as any other's.
    void takeOver(const CycleReport &report, std::span<const uint8_t> request);
    bool inFlight() const { return phase != Phase::Idle; }
    // End the exchange in flight as a quit: the program is closing.
    void abandon();
    // How the last exchange ended.
    const LinkOutcome &outcome() const { return lastOutcome; }

  signals:
    // Once per started exchange. Ok: a valid reply is in rxFrame and currentHeader.
    void finished(const LinkOutcome &outcome);

  private:
    enum class Phase { Idle, Header, Data };

    // Bytes arrived, the line changed or the program is closing.
    void advance();
    // The check of the bytes received, once the triggered frames ahead of the
    // reply are dropped and kept for the trace.
    ReplyCheck checkReceived();
    void timeUp();
    // The reply's order, param, length and data CRC into the session's currentHeader.
    void takeReplyHeader();
    void finish(LinkOutcome outcome, qint64 endedAtMs = QDateTime::currentMSecsSinceEpoch());

    SensorSession &sensor;
    QTimer limit;
    Phase phase = Phase::Idle;
    std::span<const uint8_t> request;
    qint64 sentAtMs = 0;
    std::vector<StrayFrame> strays;
    // Dropping a frame fetches the bytes the port still holds, which reports
    // activity: the check under way looks at them itself.
    bool droppingStrays = false;
    LinkOutcome lastOutcome;
};
