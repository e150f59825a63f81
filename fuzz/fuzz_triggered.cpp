// The recorder's search for triggered frames in the bytes the sensor sends on
// its own, driven as the recorder drives it: scan the front, drop what the scan
// says, and give a header whose data never comes up after its first byte.

#include "frameRepair.h"

#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/triggeredFrames.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace
{

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Decided without the scanner: the front is a whole, sound triggered frame.
bool soundTriggeredFrameAtFront(std::span<const uint8_t> bytes)
{
    if (bytes.size() < frame::kHeaderSize)
        return false;
    const frame::FrameHeader header = frame::decodeHeader(
        std::span<const uint8_t, frame::kHeaderSize>(bytes.data(), frame::kHeaderSize));
    if (header.order != ORDER_GET_DATA_TRIGGERED || header.length > frame::kMaxDataLength ||
        bytes.size() < frame::kHeaderSize + header.length)
        return false;
    const std::vector<uint8_t> rebuilt = frame::encodeFrame(
        header.order, header.param, bytes.subspan(frame::kHeaderSize, header.length));
    return std::equal(rebuilt.begin(), rebuilt.end(), bytes.begin());
}

// How many bytes the recorder drops after this scan of `rest`.
std::size_t consumed(const TriggeredScan &scan, std::span<const uint8_t> rest)
{
    require(soundTriggeredFrameAtFront(rest) == (scan.kind == TriggeredScan::Frame));
    switch (scan.kind) {
    case TriggeredScan::NeedHeader:
        require(rest.size() < frame::kHeaderSize);
        require(rest.empty() || rest[0] == frame::kSync);
        return rest.size();
    case TriggeredScan::Skip:
        require(scan.size > 0 && scan.size <= rest.size());
        return scan.size;
    case TriggeredScan::NeedData:
        require(scan.size > rest.size() && scan.size <= frame::kBufferSize);
        return 1;
    case TriggeredScan::Frame:
        require(scan.size <= rest.size());
        (void)withTriggeredValues(DataRecord{},
                                  rest.subspan(frame::kHeaderSize, scan.header.length));
        return scan.size;
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, std::size_t size)
{
    std::span<const uint8_t> rest(bytes, size);
    while (!rest.empty())
        rest = rest.subspan(consumed(scanTriggeredFrame(rest), rest));
    return 0;
}

// The frame made sound starts at a sync byte chosen by the seed, so frames
// behind noise and behind other frames are reached as well as the first.
extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t *bytes, std::size_t size,
                                               std::size_t maxSize, unsigned int seed)
{
    size = LLVMFuzzerMutate(bytes, size, maxSize);
    if (seed % 4 == 0 || size == 0)
        return size;
    const std::span<uint8_t> mutated(bytes, size);
    std::size_t at = (seed / 4) % size;
    while (at > 0 && mutated[at] != frame::kSync)
        --at;
    fuzz::repairFrameAt(mutated, at,
                        seed % 8 < 4 ? std::nullopt
                                     : std::optional(uint8_t{ORDER_GET_DATA_TRIGGERED}));
    return size;
}
