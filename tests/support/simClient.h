#pragma once
// Helpers for tests that talk to the sensor simulator at byte level: decode a
// reply frame, and collect what arrives on a socket or serial port while the
// event loop (and with it the simulator) keeps running.

#include "codec/frameCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>

#include <optional>
#include <span>
#include <vector>

namespace simtest
{

struct Reply {
    frame::FrameHeader header;
    std::vector<uint8_t> data;
    bool headerValid = false; // sync byte and header CRC
    bool dataValid = false;   // CRC of the data part matches the header

    std::size_t frameSize() const { return frame::kHeaderSize + data.size(); }
};

// The frame at the start of `bytes`; nullopt while it is incomplete.
std::optional<Reply> parseReply(std::span<const uint8_t> bytes);
std::optional<Reply> parseReply(const QByteArray &bytes);

QByteArray toBytes(std::span<const uint8_t> bytes);
// A request frame as the program builds it.
QByteArray request(uint8_t order, uint16_t param = 0, std::span<const uint8_t> data = {});

// Collects every byte a device receives, with the time each read arrived.
class ByteCollector
{
  public:
    explicit ByteCollector(QIODevice &device);

    // Waits (running the event loop) until at least `count` bytes are in.
    bool waitForBytes(qsizetype count, int timeoutMs);
    // Waits for one whole frame and removes it from the collected bytes.
    std::optional<Reply> takeReply(int timeoutMs);

    const QByteArray &bytes() const { return bytes_; }
    void clear();
    // Milliseconds since construction at which each read delivered bytes,
    // with the total count after it.
    struct Arrival {
        double ms;
        qsizetype total;
    };
    const std::vector<Arrival> &arrivals() const { return arrivals_; }

  private:
    QIODevice &device_;
    QByteArray bytes_;
    std::vector<Arrival> arrivals_;
    QElapsedTimer clock_;
};

} // namespace simtest
