// A series of samples against a fake link port: by interval, the request for
// the next sample is on the line before the sample is handed on, and a failed
// exchange ends the series with its outcome; by trigger, frames are taken from
// the bytes the sensor sends unasked, past a header whose data never comes.

#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/dataRecord.h"
#include "fakeLinkPort.h"
#include "link/com232.h"
#include "link/runState.h"
#include "link/samplingMode.h"
#include "link/sensorSession.h"
#include "link/transport.h"
#include "scriptedPeer.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

using peer::Bytes;
using peer::FakeLinkPort;
using peer::FakeReply;
using peer::Pause;

namespace
{

Bytes recordBytes(uint8_t first)
{
    Bytes bytes(kDataRecordSize, 0);
    bytes[0] = first; // eLeft, low byte
    return bytes;
}

FakeReply dataReply(uint8_t first)
{
    return {peer::frame(ORDER_GET_DATA, 0, recordBytes(first))};
}

Bytes triggeredFrame(uint8_t first)
{
    const Bytes record = recordBytes(first);
    return peer::frame(ORDER_GET_DATA_TRIGGERED, 0, Bytes(record.begin(), record.begin() + 12));
}

Bytes concat(Bytes bytes, const Bytes &more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

struct Taken {
    int number;
    uint16_t eLeft;
    bool nextRequestOnTheLine;
};

class Sampling : public ::testing::Test
{
  protected:
    void SetUp() override { linkTransport().setPort(COMM_RS232, &port); }
    void TearDown() override { linkTransport().setPort(COMM_RS232, nullptr); }

    // A series that never ends is stopped after 5 s, as STOP does, and fails the test.
    std::vector<Taken> run(SamplingMode &mode)
    {
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [] {
            ADD_FAILURE() << "the series did not end";
            session().runState = RUN_IDLE;
            linkTransport().wake();
        });
        stop.start(5000);
        std::vector<Taken> taken;
        QObject::connect(&mode, &SamplingMode::sampleTaken, [&taken](int number) {
            taken.push_back({number, session().dataRecord.eLeft, session().exchange.inFlight()});
        });
        mode.run();
        return taken;
    }

    ActiveSession sensorSession;
    FakeLinkPort port;
};

} // namespace

TEST_F(Sampling, ByIntervalTheNextRequestIsOnTheLineBeforeASampleIsHandedOn)
{
    port.script({dataReply(1), dataReply(2), dataReply(3)});
    SamplingMode mode(session(), SamplingMode::Source::Interval, 0.0, 3);
    const std::vector<Taken> taken = run(mode);

    ASSERT_EQ(taken.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(taken[i].number, i + 1);
        EXPECT_EQ(taken[i].eLeft, i + 1);
        // The last sample asks for no further one.
        EXPECT_EQ(taken[i].nextRequestOnTheLine, i < 2) << "sample " << i + 1;
    }
    EXPECT_EQ(port.requestCount(), 3);
    EXPECT_EQ(session().runState, RUN_RECORDED);
    EXPECT_TRUE(mode.failure().ok());
}

TEST_F(Sampling, ByIntervalAFailedExchangeEndsTheSeriesWithItsOutcome)
{
    port.script({dataReply(1), FakeReply{}});
    SamplingMode mode(session(), SamplingMode::Source::Interval, 0.0, 5);
    const std::vector<Taken> taken = run(mode);

    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(mode.failure().result, LinkResult::Timeout);
    EXPECT_EQ(session().runState, RUN_FAILED);
    EXPECT_EQ(port.requestCount(), 2);
}

TEST_F(Sampling, ByIntervalARequestDueDuringAnotherExchangeWaitsForItsEnd)
{
    // A GET pressed while the series waits for its interval holds the line
    // when the series' request falls due.
    port.script({{Pause{60}, peer::frame(ORDER_ECHO, 0)}, dataReply(7)});
    port.setLimits(200, 200);
    SamplingMode mode(session(), SamplingMode::Source::Interval, 0.02, 1);
    QTimer::singleShot(0, [] {
        buildFrame(ORDER_ECHO, 0, nullptr, 0);
        EXPECT_EQ(transact(frame::kHeaderSize).result, LinkResult::Ok);
        EXPECT_EQ(session().currentHeader.order, ORDER_ECHO);
    });
    const std::vector<Taken> taken = run(mode);

    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].eLeft, 7);
    EXPECT_TRUE(mode.failure().ok());
    EXPECT_EQ(port.requestCount(), 2);
}

TEST_F(Sampling, ByTriggerFramesAreTakenPastAHeaderWhoseDataNeverComes)
{
    // A header announcing 12 bytes with only 3 behind it, then silence longer
    // than the data limit, then two sound frames.
    const Bytes whole = triggeredFrame(9);
    const Bytes stalled(whole.begin(), whole.begin() + 11);
    SamplingMode mode(session(), SamplingMode::Source::Trigger, 0.0, 2);
    QTimer::singleShot(0, [this, stalled] {
        port.play({stalled, Pause{FakeLinkPort::kDataLimitMs * 2},
                   concat(triggeredFrame(4), triggeredFrame(5))});
    });
    const std::vector<Taken> taken = run(mode);

    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].eLeft, 4);
    EXPECT_EQ(taken[1].eLeft, 5);
    EXPECT_EQ(session().runState, RUN_RECORDED);
    EXPECT_EQ(port.requestCount(), 0);
}

// An empty triggered frame carries no sample: the record it would repeat is
// the previous one.
TEST_F(Sampling, ByTriggerAnEmptyFrameIsNoSample)
{
    SamplingMode mode(session(), SamplingMode::Source::Trigger, 0.0, 2);
    QTimer::singleShot(0, [this] {
        port.play({concat(concat(triggeredFrame(1), peer::frame(ORDER_GET_DATA_TRIGGERED, 0)),
                          triggeredFrame(2))});
    });
    const std::vector<Taken> taken = run(mode);

    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].eLeft, 1);
    EXPECT_EQ(taken[1].eLeft, 2);
}

// Noise that passes for a triggered header announcing 100 bytes, whose last
// byte is the sync byte of a real frame: once the false header's data part
// has not come in time, only its first byte goes, and the real frame is a sample.
TEST_F(Sampling, ByTriggerAFrameInsideAFalseHeaderIsFound)
{
    Bytes falseHeader{frame::kSync, ORDER_GET_DATA_TRIGGERED, 0, 0, 100, 0, 0};
    for (int param = 0; param < 0x10000 && frame::crc8(falseHeader) != frame::kSync; ++param) {
        falseHeader[2] = static_cast<uint8_t>(param);
        falseHeader[3] = static_cast<uint8_t>(param >> 8);
    }
    ASSERT_EQ(frame::crc8(falseHeader), frame::kSync);
    const Bytes real = triggeredFrame(6);
    ASSERT_EQ(real[0], frame::kSync);
    SamplingMode mode(session(), SamplingMode::Source::Trigger, 0.0, 1);
    QTimer::singleShot(0, [&] { port.play({concat(falseHeader, real)}); });
    const std::vector<Taken> taken = run(mode);

    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].eLeft, 6);
}

// STOP, or a SIGTERM of the monitor, while the request of a sample is on the
// line: its answer is the series' last sample, for a caller that waits for
// the end and for one that hears of it.
TEST_F(Sampling, ByIntervalAStopWhileTheRequestIsOutKeepsItsAnswer)
{
    for (const bool waitsForTheEnd : {true, false}) {
        SCOPED_TRACE(waitsForTheEnd ? "run" : "begin");
        port.script({FakeReply{Pause{30}, peer::frame(ORDER_GET_DATA, 0, recordBytes(5))}});
        port.setLimits(500, 500);
        SamplingMode mode(session(), SamplingMode::Source::Interval, 0.0, 10);
        QObject::connect(&mode, &SamplingMode::requesting, [] {
            QTimer::singleShot(0, [] {
                ASSERT_TRUE(session().exchange.inFlight());
                session().runState = RUN_IDLE;
                linkTransport().wake();
            });
        });
        std::vector<Taken> taken;
        if (waitsForTheEnd) {
            taken = run(mode);
        } else {
            bool ended = false;
            QObject::connect(&mode, &SamplingMode::ended, [&] { ended = true; });
            QObject::connect(&mode, &SamplingMode::sampleTaken, [&taken](int number) {
                taken.push_back({number, session().dataRecord.eLeft, false});
            });
            mode.begin();
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
        }

        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].eLeft, 5);
        EXPECT_EQ(mode.samplesTaken(), 1);
        EXPECT_TRUE(mode.failure().ok());
        EXPECT_EQ(session().runState, RUN_IDLE);
        EXPECT_FALSE(session().exchange.inFlight());
        session().dataRecord = {};
    }
    EXPECT_EQ(port.requestCount(), 2);
}
