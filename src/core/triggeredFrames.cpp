#include "core/triggeredFrames.h"

#include "codec/orders.h"

#include <algorithm>

namespace
{

using frame::kHeaderSize;

// A header that passes its CRC check, is the sensor's triggered frame and fits
// behind its header in the 2048-byte receive buffer.
bool triggeredHeaderAt(std::span<const uint8_t> received, std::size_t at)
{
    const std::span<const uint8_t, kHeaderSize> bytes(received.data() + at, kHeaderSize);
    if (!frame::headerIsValid(bytes))
        return false;
    const frame::FrameHeader header = frame::decodeHeader(bytes);
    return header.order == ORDER_GET_DATA_TRIGGERED && header.length <= frame::kMaxDataLength;
}

// Leading bytes that cannot start a triggered frame. Of a tail too short for a
// header only those before its first sync byte are certain to be noise.
std::size_t leadingNoise(std::span<const uint8_t> received)
{
    std::size_t at = 0;
    while (at + kHeaderSize <= received.size() && !triggeredHeaderAt(received, at))
        ++at;
    while (at + kHeaderSize > received.size() && at < received.size() &&
           received[at] != frame::kSync)
        ++at;
    return at;
}

} // namespace

TriggeredScan scanTriggeredFrame(std::span<const uint8_t> received)
{
    TriggeredScan scan;
    const std::size_t noise = leadingNoise(received);
    if (noise > 0) {
        scan.kind = TriggeredScan::Skip;
        scan.size = noise;
        return scan;
    }
    if (received.size() < kHeaderSize)
        return scan;
    scan.header =
        frame::decodeHeader(std::span<const uint8_t, kHeaderSize>(received.data(), kHeaderSize));
    scan.size = kHeaderSize + scan.header.length;
    if (received.size() < scan.size) {
        scan.kind = TriggeredScan::NeedData;
        return scan;
    }
    if (frame::crc8(received.subspan(kHeaderSize, scan.header.length)) != scan.header.dataCrc) {
        scan.kind = TriggeredScan::Skip;
        scan.size = 1;
        return scan;
    }
    scan.kind = TriggeredScan::Frame;
    return scan;
}

DataRecord withTriggeredValues(DataRecord record, std::span<const uint8_t> data)
{
    const DataRecord carried =
        unpackDataRecord(data.first(std::min(data.size(), kTriggeredRecordSize)));
    record.eLeft = carried.eLeft;
    record.eRight = carried.eRight;
    record.mValue = carried.mValue;
    record.edges = carried.edges;
    record.mValUm = carried.mValUm;
    return record;
}
