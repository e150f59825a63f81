#pragma once
// A stand-in for the byte link: it answers each request written to it with the
// next reply of its script, records every byte, and has time limits short enough
// that a wait running to its end costs milliseconds.

#include "link/linkPort.h"
#include "scriptedPeer.h"

#include <deque>
#include <variant>
#include <vector>

namespace peer
{

// Line-status bits reported by the port (0x01 input lost, 0x10 parity, 0x40 framing).
struct LineStatus {
    int bits;
};
// One step of a fake reply: bytes that arrive, a pause, the peer going away, a line error.
using FakeStep = std::variant<Bytes, Pause, Close, LineStatus>;
// The steps run in order once a request was written; no steps = silence.
using FakeReply = std::vector<FakeStep>;

class FakeLinkPort : public LinkPort
{
    Q_OBJECT
  public:
    static constexpr int kHeaderLimitMs = 40;
    static constexpr int kDataLimitMs = 60;

    // Replies to the next requests, in the order they are written.
    void script(std::vector<FakeReply> replies);
    // Steps that run at once, whether or not a request came.
    void play(FakeReply steps);
    // For a test whose reply waits on the test itself rather than on a pause.
    void setLimits(int headerMs, int dataMs)
    {
        headerLimit = headerMs;
        dataLimit = dataMs;
    }

    // Everything written, in order.
    const Bytes &received() const { return receivedBytes; }
    int requestCount() const { return requests; }
    // Bytes arrived and not yet read.
    std::size_t queued() const { return input.size(); }

    bool isOpen() const override { return open; }
    void close() override { open = false; }
    void write(std::span<const uint8_t> bytes) override;
    std::size_t read(std::span<uint8_t> into) override;
    void discardInput() override { input.clear(); }
    int headerLimitMs() const override { return headerLimit; }
    int dataLimitMs() const override { return dataLimit; }

  private:
    void runSteps();

    bool open = true;
    int headerLimit = kHeaderLimitMs;
    int dataLimit = kDataLimitMs;
    std::deque<FakeReply> replies;
    std::deque<FakeStep> pending;
    bool running = false;
    Bytes input;
    Bytes receivedBytes;
    int requests = 0;
};

} // namespace peer
