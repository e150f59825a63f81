/*
 * Builds and checks the frames of the sensor protocol in memory. Encoding runs from encodeFrame
 * through makeHeader, which fills in both checksums, to encodeHeader, which fixes the byte
 * positions; decodeHeader reads those positions back without checking them, so headerIsValid has
 * to be asked separately.
 */
#include "codec/frameCodec.h"

#include <algorithm>

namespace frame
{

namespace
{

// Each entry is the CRC of one byte from a start value of 0, lowest bit first: entry 1 comes out
// as 0x5E. The counter is an int because a uint8_t would wrap to 0 before reaching 256.
constexpr std::array<uint8_t, 256> makeCrcTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = static_cast<uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C)
                            : static_cast<uint8_t>(crc >> 1);
        table[static_cast<std::size_t>(i)] = crc;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

} // namespace

uint8_t crc8(std::span<const uint8_t> bytes)
{
    uint8_t crc = kCrcSeed;
    // Both operands are 8 bits wide, so the index stays within the 256 entries.
    for (uint8_t b : bytes)
        crc = kCrcTable[crc ^ b];
    return crc;
}

uint8_t crc8(const uint8_t *bytes, std::size_t start, std::size_t count)
{
    return crc8(std::span<const uint8_t>(bytes + start, count));
}

FrameHeader makeHeader(uint8_t order, uint16_t param, std::span<const uint8_t> data)
{
    FrameHeader h;
    h.order = order;
    h.param = param;
    h.length = static_cast<uint16_t>(data.size());
    h.dataCrc = crc8(data);
    // Encoded while headerCrc is still 0. The CRC covers the first seven bytes only, so that
    // placeholder does not enter it.
    const auto bytes = encodeHeader(h);
    h.headerCrc = crc8(std::span<const uint8_t>(bytes.data(), kHeaderSize - 1));
    return h;
}

std::array<uint8_t, kHeaderSize> encodeHeader(const FrameHeader &h)
{
    std::array<uint8_t, kHeaderSize> b{};
    b[0] = h.sync;
    b[1] = h.order;
    putU16(b, 2, h.param);
    putU16(b, 4, h.length);
    b[6] = h.dataCrc;
    b[7] = h.headerCrc;
    return b;
}

FrameHeader decodeHeader(std::span<const uint8_t, kHeaderSize> b)
{
    FrameHeader h;
    h.sync = b[0];
    h.order = b[1];
    h.param = getU16(b, 2);
    h.length = getU16(b, 4);
    h.dataCrc = b[6];
    h.headerCrc = b[7];
    return h;
}

bool headerIsValid(std::span<const uint8_t, kHeaderSize> bytes)
{
    // Over a good header the last step looks up crc ^ crc, which is entry 0 of the table and holds
    // 0.
    return bytes[0] == kSync && crc8(bytes) == 0;
}

std::vector<uint8_t> encodeFrame(uint8_t order, uint16_t param, std::span<const uint8_t> data)
{
    const auto header = encodeHeader(makeHeader(order, param, data));
    std::vector<uint8_t> out(kHeaderSize + data.size());
    std::copy(header.begin(), header.end(), out.begin());
    std::copy(data.begin(), data.end(), out.begin() + kHeaderSize);
    return out;
}

} // namespace frame
