#pragma once
// Reassembles request frames from a byte stream that may arrive in pieces.
// Bytes that cannot start a valid header (garbage, a damaged header) are
// skipped one at a time until a sync byte with a valid header CRC is found.

#include "codec/frameCodec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sim
{

struct RequestFrame {
    frame::FrameHeader header;
    std::vector<uint8_t> data;
};

class FrameReader
{
  public:
    // A frame still incomplete after this long is abandoned when more bytes
    // come: a sender never pauses that long inside one frame.
    static constexpr double kStaleAfterS = 0.5;

    std::vector<RequestFrame> feed(std::span<const uint8_t> bytes, double nowS);
    void clear() { buffer_.clear(); }
    std::size_t skippedBytes() const { return skipped_; }

  private:
    void skip(std::size_t count);

    std::vector<uint8_t> buffer_;
    double lastByteS_ = 0;
    std::size_t skipped_ = 0;
};

} // namespace sim
