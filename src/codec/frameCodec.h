#pragma once
// The sensor's wire format: an 8-byte header protected by CRC-8, optionally
// followed by a data part that a second CRC-8 in the header protects.
// Pure functions, no I/O: the program and the simulator both build on them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace frame
{

constexpr uint8_t kSync = 0x55;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kBufferSize = 2048;
// Replies land in a 2048-byte buffer behind their header, so a data part can
// never exceed 2040 bytes.
constexpr std::size_t kMaxDataLength = kBufferSize - kHeaderSize;
// The CRC starts from 0xAA and has no final XOR, so the CRC of no bytes is 0xAA
// and the CRC over a complete valid header (its own CRC byte included) is 0.
constexpr uint8_t kCrcSeed = 0xAA;

struct FrameHeader {
    uint8_t sync = kSync;
    uint8_t order = 0;
    uint16_t param = 0;
    uint16_t length = 0;
    uint8_t dataCrc = kCrcSeed;
    uint8_t headerCrc = 0;
};

// Dallas/Maxim 1-Wire CRC-8 (reflected polynomial 0x8C), seeded with 0xAA.
uint8_t crc8(std::span<const uint8_t> bytes);
uint8_t crc8(const uint8_t *bytes, std::size_t start, std::size_t count);

// Header of a request or reply: dataCrc over `data`, headerCrc over bytes 0..6.
FrameHeader makeHeader(uint8_t order, uint16_t param, std::span<const uint8_t> data);

// Little-endian byte layout of a header.
std::array<uint8_t, kHeaderSize> encodeHeader(const FrameHeader &header);
FrameHeader decodeHeader(std::span<const uint8_t, kHeaderSize> bytes);

// True when the 8 bytes start with the sync byte and their CRC is 0.
bool headerIsValid(std::span<const uint8_t, kHeaderSize> bytes);

// A whole frame: header followed by the data part.
std::vector<uint8_t> encodeFrame(uint8_t order, uint16_t param, std::span<const uint8_t> data = {});

// A record of N bytes taken from a data part; bytes the part did not carry read as 0.
template <std::size_t N> std::array<uint8_t, N> paddedRecord(std::span<const uint8_t> bytes)
{
    std::array<uint8_t, N> record{};
    for (std::size_t i = 0; i < N && i < bytes.size(); ++i)
        record[i] = bytes[i];
    return record;
}

// Little-endian field access for records packed field by field.
inline uint16_t getU16(std::span<const uint8_t> b, std::size_t offset)
{
    return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}
inline uint32_t getU32(std::span<const uint8_t> b, std::size_t offset)
{
    return static_cast<uint32_t>(b[offset]) | (static_cast<uint32_t>(b[offset + 1]) << 8) |
           (static_cast<uint32_t>(b[offset + 2]) << 16) |
           (static_cast<uint32_t>(b[offset + 3]) << 24);
}
inline int32_t getI32(std::span<const uint8_t> b, std::size_t offset)
{
    return static_cast<int32_t>(getU32(b, offset));
}
inline int16_t getI16(std::span<const uint8_t> b, std::size_t offset)
{
    return static_cast<int16_t>(getU16(b, offset));
}
inline void putU16(std::span<uint8_t> b, std::size_t offset, uint16_t v)
{
    b[offset] = static_cast<uint8_t>(v);
    b[offset + 1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(std::span<uint8_t> b, std::size_t offset, uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putI32(std::span<uint8_t> b, std::size_t offset, int32_t v)
{
    putU32(b, offset, static_cast<uint32_t>(v));
}

} // namespace frame
