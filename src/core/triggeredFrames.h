#pragma once
// Finding the sensor's externally triggered frames (order 18) in the bytes it
// sends on its own. Nothing asks for these frames, so nothing says where one
// begins: after noise on the line or a damaged frame, the bytes that cannot
// start a valid triggered frame are dropped one at a time until a header is
// found again.

#include "codec/frameCodec.h"
#include "core/dataRecord.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct TriggeredScan {
    enum Kind {
        NeedHeader, // fewer than 8 bytes that could start a header: wait for more
        Skip,       // `size` leading bytes cannot start a triggered frame: drop them
        NeedData,   // a triggered frame's header whose data part is still coming
        Frame,      // a whole triggered frame with a sound data part
    };
    Kind kind = NeedHeader;
    std::size_t size = 0; // Skip: bytes to drop; NeedData and Frame: the whole frame
    frame::FrameHeader header;
};

// What the front of `received` holds. A header that passes its check but
// belongs to another order, announces more than a reply can carry, or whose
// data part fails its CRC counts as a dropped byte, so that a frame hidden
// behind it is still found.
TriggeredScan scanTriggeredFrame(std::span<const uint8_t> received);

// `record` with the fields a triggered frame carries, eLeft to mValUm, taken
// from the frame's first 12 data bytes; the rest of the record is kept. Bytes
// a short frame did not carry read as 0.
DataRecord withTriggeredValues(DataRecord record, std::span<const uint8_t> data);
