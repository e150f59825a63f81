#pragma once
// The messages the MQTT publisher has handed to libmosquitto and the library
// has not yet reported out: a measurement once it is written to the socket,
// a retained message once the broker has answered it. A broker that keeps its
// connection but reads nothing would let that queue grow without end, so at
// most `limit` messages wait; measurements beyond are dropped and counted,
// retained ones never. The dropping ends once the queue has drained to half
// the limit, or with the next connection (the library empties its queue
// before each attempt). Not thread-safe: the publisher guards it.

#include <optional>

class MeasurementBacklog
{
  public:
    explicit MeasurementBacklog(int limit) : limit(limit) {}

    enum class Verdict { Send, Drop, StartDropping };
    // A measurement: Send while connected and fewer than the limit wait. Else
    // dropped: StartDropping for the first one of a stall, which is counted
    // like those after it; while not connected, dropped without a count.
    Verdict offer();
    // A retained message handed over: it waits like a measurement.
    void add();
    // The library reports a message out, or refused it. The count dropped
    // when this ends the dropping.
    std::optional<int> done();
    // The broker has taken the connection. The count dropped when this ends
    // the dropping.
    std::optional<int> connected();
    // The connection is over: nothing waits any more. Whether it had been
    // connected.
    bool disconnected();
    bool isConnected() const { return online; }

  private:
    std::optional<int> endDropping();

    int limit;
    bool online = false;
    bool dropping = false;
    int waiting = 0;
    int dropped = 0;
};
