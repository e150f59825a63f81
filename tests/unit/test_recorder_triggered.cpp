// Finding the sensor's triggered frames among the bytes it sends on its own:
// noise, damaged frames and frames of other orders are passed over, and the
// search always finds the next sound frame again.
#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/triggeredFrames.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// A triggered frame whose record starts with eLeft = `tag`.
Bytes triggered(uint16_t tag, std::size_t dataLength = 36)
{
    // The pattern varies from byte to byte and with the tag. The tag then goes into the first two
    // bytes, low byte first, where eLeft is read; data shorter than two bytes carries no tag. The
    // default 36 data bytes and the 8 byte header give a frame of 44.
    Bytes data(dataLength);
    for (std::size_t i = 0; i < dataLength; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + tag);
    if (dataLength >= 2) {
        data[0] = static_cast<uint8_t>(tag);
        data[1] = static_cast<uint8_t>(tag >> 8);
    }
    return frame::encodeFrame(ORDER_GET_DATA_TRIGGERED, 0, data);
}

// XOR with a non-zero mask is sure to change the byte. The index counts from the start of the
// frame, so 0 to 7 hit the header and higher ones the data; it must lie inside the frame.
Bytes damaged(Bytes bytes, std::size_t at)
{
    bytes[at] ^= 0x5A;
    return bytes;
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The result of drain(): what was recognised, and the state in which the scan stopped.
struct Drained {
    std::vector<uint16_t> tags; // eLeft of every frame taken, in order
    std::size_t left = 0;       // bytes still waiting for more
    TriggeredScan::Kind waiting = TriggeredScan::NeedHeader;
};

// What the recorder does with a buffer: take frames, drop what the scan
// drops, until the scan waits for more bytes.
Drained drain(Bytes bytes)
{
    Drained out;
    for (;;) {
        // The scan looks only at the front of the buffer, so it is called again after each
        // removal. The two waiting kinds end the loop, since no more bytes will come here.
        const TriggeredScan scan = scanTriggeredFrame(bytes);
        if (scan.kind == TriggeredScan::NeedHeader || scan.kind == TriggeredScan::NeedData) {
            out.left = bytes.size();
            out.waiting = scan.kind;
            return out;
        }
        // A Frame or Skip result has to remove at least one byte, otherwise the loop would make no
        // progress.
        EXPECT_GT(scan.size, 0u);
        // A frame without data has no eLeft to read: it is removed like the others but leaves no
        // tag. The tag stands right behind the 8 header bytes.
        if (scan.kind == TriggeredScan::Frame && scan.header.length > 0)
            out.tags.push_back(frame::getU16(std::span<const uint8_t>(bytes).subspan(8), 0));
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(scan.size));
    }
}

} // namespace

TEST(RecorderTriggered, FrontOfTheBufferTellsWhatToDo)
{
    const Bytes whole = triggered(7);
    const Bytes other = frame::encodeFrame(ORDER_GET_DATA, 0, Bytes(36, 1));
    struct Case {
        const char *name;
        Bytes bytes;
        TriggeredScan::Kind kind;
        std::size_t size;
    };
    // For NeedData the size is that of the whole frame, 8 + 36 = 44, not the number of missing
    // bytes. Noise is dropped only up to a possible start: 0x55 followed by 3 goes with it, 0x55
    // followed by 8 at the end stays. Damage in the data costs one byte, so that the search
    // resumes right behind the old start.
    const Case cases[] = {
        {"nothing", {}, TriggeredScan::NeedHeader, 0},
        {"a header's first five bytes", Bytes(whole.begin(), whole.begin() + 5),
         TriggeredScan::NeedHeader, 0},
        {"a whole frame", whole, TriggeredScan::Frame, 44},
        {"a header and 20 of 36 data bytes", Bytes(whole.begin(), whole.begin() + 28),
         TriggeredScan::NeedData, 44},
        {"a frame without data", triggered(7, 0), TriggeredScan::Frame, 8},
        {"noise before a frame", Bytes{1, 2, 0x55, 3} + whole, TriggeredScan::Skip, 4},
        {"noise shorter than a header", Bytes{1, 2, 3}, TriggeredScan::Skip, 3},
        {"noise up to a possible header start", Bytes{1, 2, 0x55, 8}, TriggeredScan::Skip, 2},
        {"a damaged header", damaged(whole, 3), TriggeredScan::Skip, 44}, // no byte starts one
        {"a damaged data part", damaged(whole, 20), TriggeredScan::Skip, 1},
        {"a frame of another order", other + whole, TriggeredScan::Skip, other.size()},
    };
    for (const Case &c : cases) {
        const TriggeredScan scan = scanTriggeredFrame(c.bytes);
        EXPECT_EQ(scan.kind, c.kind) << c.name;
        EXPECT_EQ(scan.size, c.size) << c.name;
    }
}

// Waiting for the announced 2041 data bytes would hold up the search, and the frame behind this
// header would not be found.
TEST(RecorderTriggered, AHeaderAnnouncingMoreThanTheBufferHoldsIsNoise)
{
    Bytes header(8);
    const auto h = frame::encodeHeader(
        frame::FrameHeader{frame::kSync, ORDER_GET_DATA_TRIGGERED, 0, 2041, frame::kCrcSeed, 0});
    std::copy(h.begin(), h.end(), header.begin());
    header[7] = frame::crc8(header.data(), 0, 7);
    // Proves that the header itself is sound, so that only its length can be the reason for
    // passing over it.
    ASSERT_TRUE(frame::headerIsValid(std::span<const uint8_t, 8>(header.data(), 8)));
    const Drained d = drain(header + triggered(5));
    EXPECT_EQ(d.tags, std::vector<uint16_t>{5});
}

TEST(RecorderTriggered, EverySoundFrameIsFoundBehindNoiseAndDamagedFrames)
{
    const Bytes last = triggered(7);
    // Frame 2 is damaged in the last header byte and frame 4 in its data. Frame 5 is sound but has
    // no data, hence no tag, and the error reply is of another order. That leaves 1, 3 and 6, then
    // 30 of the last 44 bytes.
    const Bytes stream = Bytes{0x55, 0x12, 0x00, 0xAA, 9, 9} + triggered(1) +
                         damaged(triggered(2), 7) + triggered(3) + damaged(triggered(4), 30) +
                         triggered(5, 0) + frame::encodeFrame(ORDER_ERROR_REPLY, 2) + triggered(6) +
                         Bytes(last.begin(), last.begin() + 30);
    const Drained d = drain(stream);
    EXPECT_EQ(d.tags, (std::vector<uint16_t>{1, 3, 6}));
    EXPECT_EQ(d.waiting, TriggeredScan::NeedData);
    EXPECT_EQ(d.left, 30u);
}

TEST(RecorderTriggered, RandomNoiseBetweenFramesNeverHidesOne)
{
    // The fixed seed repeats the same stream on every run, so a failure can be reproduced.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    // Zero is a possible length, so frames may also follow each other directly.
    std::uniform_int_distribution<int> noiseLength(0, 60);
    Bytes stream;
    std::vector<uint16_t> sent;
    for (uint16_t tag = 1; tag <= 300; ++tag) {
        for (int n = noiseLength(random); n > 0; --n)
            stream.push_back(static_cast<uint8_t>(byte(random)));
        stream = stream + triggered(tag);
        sent.push_back(tag);
    }
    // Comparing the whole list also shows that the noise yields no additional frame and that the
    // order is kept. Tags above 255 need both bytes: 300 is sent as 0x2C, 0x01.
    EXPECT_EQ(drain(stream).tags, sent);
}

TEST(RecorderTriggered, AFrameRefreshesOnlyTheFirstTwelveBytesOfTheRecord)
{
    DataRecord before;
    before.eLeft = before.eRight = before.mValue = before.edges = 1;
    before.mValUm = 1;
    before.setPoint = 500;
    before.minValue = 400;
    before.maxValue = 600;
    before.statusBits = 2;
    before.darkPixels = 33;

    // The filler makes an overreach visible: a field taken from beyond the twelfth byte would no
    // longer hold its old value.
    Bytes data(36, 0xEE);
    // Low byte first: eLeft 10, eRight 20, mValue 30 and edges 2 take two bytes each, and the last
    // four form 0xFFFFFFF6, which is -10 as a signed value.
    const uint8_t first12[] = {10, 0, 20, 0, 30, 0, 2, 0, 0xF6, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(first12), std::end(first12), data.begin());
    const DataRecord after = withTriggeredValues(before, data);
    EXPECT_EQ(after.eLeft, 10);
    EXPECT_EQ(after.eRight, 20);
    EXPECT_EQ(after.mValue, 30);
    EXPECT_EQ(after.edges, 2);
    EXPECT_EQ(static_cast<int32_t>(after.mValUm), -10);
    EXPECT_EQ(after.setPoint, 500);
    EXPECT_EQ(after.minValue, 400);
    EXPECT_EQ(after.maxValue, 600);
    EXPECT_EQ(after.statusBits, 2);
    EXPECT_EQ(after.darkPixels, 33);

    // Six bytes carry eLeft to mValue; what they do not carry reads as 0.
    const DataRecord shortFrame = withTriggeredValues(before, std::span(data).first(6));
    // edges and mValUm were 1 in the old record, so the zeros show that they are cleared and not
    // kept. setPoint lies outside the refreshed part and stays 500.
    EXPECT_EQ(shortFrame.mValue, 30);
    EXPECT_EQ(shortFrame.edges, 0);
    EXPECT_EQ(shortFrame.mValUm, 0u);
    EXPECT_EQ(shortFrame.setPoint, 500);
}
