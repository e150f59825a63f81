#pragma once
// Random bytes almost never carry a sound CRC, so byte mutation alone stays in
// the header check. After each mutation most inputs get one frame made sound
// again (sync byte, length that fits, both CRCs), which leads the fuzzer past
// the checks into what lies behind them; the rest stay as mutated to keep the
// failure paths busy.

#include "codec/frameCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

extern "C" std::size_t LLVMFuzzerMutate(uint8_t *data, std::size_t size, std::size_t maxSize);

namespace fuzz
{

// The frame at `at` made sound with the bytes behind it as its data part, cut to
// the length its header announces when that is shorter.
// When an order is given the frame gets it too.
inline void repairFrameAt(std::span<uint8_t> bytes, std::size_t at,
                          std::optional<uint8_t> order = std::nullopt)
{
    if (at + frame::kHeaderSize > bytes.size())
        return;
    const std::span<uint8_t> header = bytes.subspan(at, frame::kHeaderSize);
    const std::size_t available =
        std::min(bytes.size() - at - frame::kHeaderSize, frame::kMaxDataLength);
    const auto length =
        static_cast<uint16_t>(std::min<std::size_t>(frame::getU16(header, 4), available));
    header[0] = frame::kSync;
    if (order)
        header[1] = *order;
    frame::putU16(header, 4, length);
    header[6] = frame::crc8(bytes.subspan(at + frame::kHeaderSize, length));
    header[7] = frame::crc8(header.first(frame::kHeaderSize - 1));
}

} // namespace fuzz
