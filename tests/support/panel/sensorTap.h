#pragma once
// What the simulated sensor sent, as the tests see it: an endpoint that keeps
// a copy of every byte, and the sound frames found in that copy. Header-only:
// it is used by tests that link the simulator.

#include "link/frameCodec.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sensortap
{

// An endpoint that keeps a copy of every byte the sensor sends.
template <typename Endpoint> class Tapped : public Endpoint
{
  public:
    void send(const QByteArray &bytes) override
    {
        sent += bytes;
        Endpoint::send(bytes);
    }
    QByteArray sent;
};

struct SentFrame {
    frame::FrameHeader header;
    std::vector<uint8_t> data;
};

// Every sound frame of this order in what the sensor sent, found by trying
// every position, so noise and damaged frames between them do not matter.
inline std::vector<SentFrame> sentFrames(const QByteArray &sent, uint8_t order)
{
    const auto *b = reinterpret_cast<const uint8_t *>(sent.constData());
    const std::size_t n = static_cast<std::size_t>(sent.size());
    std::vector<SentFrame> frames;
    for (std::size_t at = 0; at + frame::kHeaderSize <= n; ++at) {
        const std::span<const uint8_t, frame::kHeaderSize> head(b + at, frame::kHeaderSize);
        if (!frame::headerIsValid(head))
            continue;
        const frame::FrameHeader h = frame::decodeHeader(head);
        const uint8_t *data = b + at + frame::kHeaderSize;
        if (h.order != order || at + frame::kHeaderSize + h.length > n ||
            frame::crc8(std::span<const uint8_t>(data, h.length)) != h.dataCrc)
            continue;
        frames.push_back({h, std::vector<uint8_t>(data, data + h.length)});
    }
    return frames;
}

// The five values a recorder line holds, in the line's order.
using Values = std::array<int64_t, 5>;

// The values of every sound data record of this order the sensor sent: what
// the recorder should have taken.
inline std::vector<Values> soundFrames(const QByteArray &sent, uint8_t order)
{
    std::vector<Values> values;
    for (const SentFrame &f : sentFrames(sent, order)) {
        if (f.data.size() < 12)
            continue;
        const std::span<const uint8_t> d(f.data);
        values.push_back({frame::getU16(d, 4), frame::getU16(d, 0), frame::getU16(d, 2),
                          frame::getU16(d, 6), frame::getI32(d, 8)});
    }
    return values;
}

} // namespace sensortap
