#pragma once
// One exchange on the link, advanced by events: the request goes out, the reply
// header and its data part are checked as their bytes arrive, and the time limit
// of each part ends it. Nothing in it waits, so a modal dialog or a resize in the
// window cannot hold it up; whoever started it hears of its end through
// `finished`, from whatever event loop runs at the time.

#include "link/com232.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <span>

class SensorSession;

class FrameExchange : public QObject
{
    Q_OBJECT
  public:
    explicit FrameExchange(SensorSession &session);

    // Send the first txLength bytes of txFrame. False when an exchange is in
    // flight: then nothing is sent and the one in flight goes on.
    bool start(uint16_t txLength);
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
    void timeUp();
    // The header is in: the outcome when it ends the exchange.
    std::optional<LinkOutcome> checkHeader();
    LinkOutcome checkData();
    void expectData();
    void finish(LinkOutcome outcome);

    SensorSession &sensor;
    QTimer limit;
    Phase phase = Phase::Idle;
    std::span<const uint8_t> request;
    qint64 sentAtMs = 0;
    LinkOutcome lastOutcome;
};
