// Fault injection and frame reassembly of the simulator, at byte level.

#include "codec/orders.h"
#include "faults.h"
#include "frameReader.h"
#include "simClient.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace sim;

namespace
{

// The payload has no meaning to the injector; a known constant lets a test see whether the data
// came through a fault unchanged.
const std::vector<uint8_t> kRecord(36, 0x42);

// Each call builds the same bytes again, so a fresh frame can serve as the expected value after
// another was moved into the injector.
std::vector<uint8_t> dataFrame()
{
    return frame::encodeFrame(ORDER_GET_DATA, 0, kRecord);
}
// A frame without a data part, for faults that need one to act on.
std::vector<uint8_t> headerOnlyFrame()
{
    return frame::encodeFrame(ORDER_ECHO, 0);
}

// Puts the chunks back together in sending order and ignores their pauses. A dropped frame gives
// an empty vector.
std::vector<uint8_t> joined(const Delivery &delivery)
{
    std::vector<uint8_t> all;
    for (const auto &chunk : delivery.chunks)
        all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
    return all;
}

// Uses a new injector for each call, so no count or random state carries over between the cases.
Delivery applyOnce(const FaultPlan &plan, std::vector<uint8_t> frame = dataFrame())
{
    FaultInjector injector(7);
    injector.setFault(plan);
    return injector.apply(std::move(frame));
}

TEST(FaultInjector, WithoutPlansTheFrameGoesOutUnchanged)
{
    FaultInjector injector(1);
    const auto delivery = injector.apply(dataFrame());
    ASSERT_EQ(delivery.chunks.size(), 1u);
    EXPECT_EQ(delivery.chunks[0].bytes, dataFrame());
    EXPECT_EQ(delivery.chunks[0].pauseMs, 0);
    EXPECT_FALSE(delivery.closeConnection);
}

TEST(FaultInjector, HeaderCrcFaultBreaksOnlyTheHeader)
{
    // The reply still parses despite the bad CRC, which makes it possible to check that order and
    // data are untouched.
    const auto reply = simtest::parseReply(joined(applyOnce({FaultKind::HeaderCrc})));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->headerValid);
    EXPECT_EQ(reply->header.order, ORDER_GET_DATA);
    EXPECT_EQ(reply->data, kRecord);
}

TEST(FaultInjector, DataCrcFaultBreaksTheDataPartAndSparesHeaderOnlyFrames)
{
    const auto reply = simtest::parseReply(joined(applyOnce({FaultKind::DataCrc})));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->headerValid);
    EXPECT_FALSE(reply->dataValid);

    // With a count of 1, the header-only frame passes unchanged, the first data frame takes the
    // fault and the second is intact again.
    FaultInjector injector(3);
    injector.setFault({FaultKind::DataCrc, 1});
    EXPECT_EQ(joined(injector.apply(headerOnlyFrame())), headerOnlyFrame());
    EXPECT_FALSE(simtest::parseReply(joined(injector.apply(dataFrame())))->dataValid)
        << "a header-only frame does not use up the count";
    EXPECT_TRUE(simtest::parseReply(joined(injector.apply(dataFrame())))->dataValid);
}

// Both faults send no bytes; only closeConnection tells them apart.
TEST(FaultInjector, DropSendsNothingAndCloseEndsTheConnection)
{
    const auto dropped = applyOnce({FaultKind::Drop});
    EXPECT_TRUE(dropped.chunks.empty());
    EXPECT_FALSE(dropped.closeConnection);
    const auto closed = applyOnce({FaultKind::Close});
    EXPECT_TRUE(closed.chunks.empty());
    EXPECT_TRUE(closed.closeConnection);
}

TEST(FaultInjector, ErrorReplyReplacesTheFrame)
{
    const auto reply = simtest::parseReply(joined(applyOnce({FaultKind::ErrorReply})));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->headerValid);
    EXPECT_EQ(reply->header.order, ORDER_ERROR_REPLY);
    EXPECT_EQ(reply->header.param, kErrorParamCommError);
    EXPECT_TRUE(reply->data.empty());
}

TEST(FaultInjector, GarbageGoesOutBeforeTheIntactFrame)
{
    // The frame must follow the five extra bytes complete and unchanged, so a receiver that
    // resynchronises can still read it.
    FaultPlan plan{FaultKind::Garbage};
    plan.garbageBytes = 5;
    const auto bytes = joined(applyOnce(plan));
    ASSERT_EQ(bytes.size(), dataFrame().size() + 5);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5, bytes.end()), dataFrame());
}

// Faults of different kinds are active side by side. A chunk's pause comes before it is sent: the
// delay goes to the first piece and the split's pause to each later one, so 300 + 40 + 40 ms in
// total.
TEST(FaultInjector, DelayAndSplitSetThePauses)
{
    FaultPlan delay{FaultKind::Delay};
    delay.delayMs = 300;
    FaultPlan split{FaultKind::Split};
    split.pieces = 3;
    split.pauseMs = 40;
    FaultInjector injector(5);
    injector.setFault(delay);
    injector.setFault(split);
    const auto delivery = injector.apply(dataFrame());
    ASSERT_EQ(delivery.chunks.size(), 3u);
    EXPECT_EQ(delivery.chunks[0].pauseMs, 300);
    EXPECT_EQ(delivery.chunks[1].pauseMs, 40);
    EXPECT_EQ(delivery.chunks[2].pauseMs, 40);
    EXPECT_EQ(joined(delivery), dataFrame());
    for (const auto &chunk : delivery.chunks)
        EXPECT_FALSE(chunk.bytes.empty());
}

// A count of 2 hits the next two frames and then the fault ends by itself. Without a count it
// lasts until clearFaults(), shown here over ten frames.
TEST(FaultInjector, CountLimitsTheFaultToTheNextFrames)
{
    FaultInjector injector(1);
    injector.setFault({FaultKind::Drop, 2});
    EXPECT_TRUE(injector.apply(dataFrame()).chunks.empty());
    EXPECT_TRUE(injector.apply(dataFrame()).chunks.empty());
    EXPECT_EQ(joined(injector.apply(dataFrame())), dataFrame());

    injector.setFault({FaultKind::Drop});
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(injector.apply(dataFrame()).chunks.empty());
    injector.clearFaults();
    EXPECT_EQ(joined(injector.apply(dataFrame())), dataFrame());
}

// Records for each frame whether it was dropped. The injector is new on every call, so the pattern
// depends on the arguments alone.
std::vector<bool> dropPattern(uint64_t seed, double probability, int frames)
{
    FaultInjector injector(seed);
    FaultPlan plan{FaultKind::Drop};
    plan.probability = probability;
    injector.setFault(plan);
    std::vector<bool> dropped;
    for (int i = 0; i < frames; ++i)
        dropped.push_back(injector.apply(dataFrame()).chunks.empty());
    return dropped;
}

TEST(FaultInjector, ProbabilityIsSeededAndHitsAboutThatShare)
{
    const auto first = dropPattern(11, 0.25, 2000);
    EXPECT_EQ(first, dropPattern(11, 0.25, 2000));
    EXPECT_NE(first, dropPattern(12, 0.25, 2000));
    const auto hits = std::count(first.begin(), first.end(), true);
    // For 2000 frames at 0.25 the standard deviation of the share is about 0.01, so 0.04 is a wide
    // margin. The seeds are fixed, so the outcome does not change from run to run.
    EXPECT_NEAR(static_cast<double>(hits) / 2000, 0.25, 0.04);
}

TEST(FaultPlanText, ParsesKindsAndOptions)
{
    std::string error;
    const auto delay = parseFaultPlan("delay:ms=300,count=2", error);
    ASSERT_TRUE(delay) << error;
    EXPECT_EQ(delay->kind, FaultKind::Delay);
    EXPECT_EQ(delay->delayMs, 300);
    EXPECT_EQ(delay->count, 2);

    const auto split = parseFaultPlan("split:pieces=4,pause=15,p=0.5", error);
    ASSERT_TRUE(split) << error;
    EXPECT_EQ(split->pieces, 4);
    EXPECT_EQ(split->pauseMs, 15);
    EXPECT_DOUBLE_EQ(split->probability, 0.5);
    // No count was given in the text, and -1 means the fault does not run out.
    EXPECT_EQ(split->count, -1);

    const struct {
        const char *text;
        FaultKind kind;
    } kinds[] = {{"drop", FaultKind::Drop},        {"close", FaultKind::Close},
                 {"error", FaultKind::ErrorReply}, {"header-crc", FaultKind::HeaderCrc},
                 {"data-crc", FaultKind::DataCrc}, {"garbage:bytes=9", FaultKind::Garbage}};
    for (const auto &k : kinds) {
        const auto plan = parseFaultPlan(k.text, error);
        ASSERT_TRUE(plan) << k.text << ": " << error;
        EXPECT_EQ(plan->kind, k.kind);
        const std::string text = k.text;
        // The name of a kind is the word the parser accepts for it. Without a colon, find()
        // returns npos and substr() takes the whole text; "garbage:bytes=9" is cut to "garbage".
        EXPECT_EQ(faultKindName(plan->kind), text.substr(0, text.find(':')));
    }
}

// Covers an unknown kind or option, a missing or non-numeric value, and numbers out of range: a
// split needs at least two pieces, a count at least 1, and a probability must be above 0 and at
// most 1. The error string is new for each text, so a message cannot be left over from the one
// before.
TEST(FaultPlanText, RejectsWhatItCannotUse)
{
    for (const char *text :
         {"bogus", "delay", "delay:ms=-1", "split:pieces=1", "drop:p=0", "drop:p=1.5",
          "drop:count=0", "drop:count", "drop:colour=red", "garbage:bytes=x"}) {
        std::string error;
        EXPECT_FALSE(parseFaultPlan(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Gives a span, so that tests can use subspan() and first(). The vector must outlive it, because
// nothing is copied.
std::span<const uint8_t> bytesOf(const std::vector<uint8_t> &v)
{
    return v;
}

TEST(FrameReader, ReassemblesFramesArrivingByteByByte)
{
    const auto request = frame::encodeFrame(ORDER_WRITE_PARA_RAM, 0, std::vector<uint8_t>(54, 3));
    FrameReader reader;
    std::vector<RequestFrame> frames;
    for (std::size_t i = 0; i < request.size(); ++i) {
        // The bytes come 1 ms apart, so the 62-byte frame takes about 0.06 s and does not count as
        // stalled. Nothing may be returned before the last byte has arrived.
        auto got = reader.feed(bytesOf(request).subspan(i, 1), 0.001 * double(i));
        EXPECT_TRUE(got.empty() || i + 1 == request.size());
        frames.insert(frames.end(), got.begin(), got.end());
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.order, ORDER_WRITE_PARA_RAM);
    EXPECT_EQ(frames[0].data, std::vector<uint8_t>(54, 3));
}

TEST(FrameReader, SkipsGarbageAndFalseSyncBytes)
{
    // The last 0x55 bytes look like the start of a header that would reach into the echo frame.
    // After a failed header the reader must therefore search on from the next byte; throwing away
    // all eight would lose the echo.
    std::vector<uint8_t> stream{0x00, 0x55, 0x12, 0x55, 0x55, 0xFF};
    const auto echo = frame::encodeFrame(ORDER_ECHO, 0);
    const auto data = frame::encodeFrame(ORDER_GET_DATA, 0);
    stream.insert(stream.end(), echo.begin(), echo.end());
    stream.insert(stream.end(), data.begin(), data.end());
    FrameReader reader;
    const auto frames = reader.feed(stream, 0.0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].header.order, ORDER_ECHO);
    EXPECT_EQ(frames[1].header.order, ORDER_GET_DATA);
    EXPECT_EQ(reader.skippedBytes(), 6u);
}

TEST(FrameReader, AbandonsAFrameThatStalled)
{
    const auto request = frame::encodeFrame(ORDER_WRITE_PARA_RAM, 0, std::vector<uint8_t>(54, 1));
    const auto echo = frame::encodeFrame(ORDER_ECHO, 0);
    FrameReader reader;
    // Only 30 of 62 bytes arrive. If the reader still waited a second later, it would take the
    // echo as part of the missing data; instead the 30 old bytes are counted as skipped.
    EXPECT_TRUE(reader.feed(bytesOf(request).first(30), 0.0).empty());
    const auto frames = reader.feed(echo, 1.0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.order, ORDER_ECHO);
    EXPECT_EQ(reader.skippedBytes(), 30u);
}

} // namespace
