// RUN's cycles on a thread of their own, against a scripted sensor over TCP,
// with a window that holds its reports back: the cycles wait once the report
// ring is full, lose none of the records, drop the bytes that came meanwhile
// before the next request, and go on when the window takes the reports.

#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/dataRecord.h"
#include "link/cycleWorker.h"
#include "link/recordExchanges.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/transport.h"
#include "scriptedPeer.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <memory>
#include <numeric>
#include <vector>

using peer::Bytes;
using peer::ScriptedPeer;

namespace
{

constexpr int kWaitMs = 10000;
// The reports a window may hold back before the cycles wait for it.
constexpr int kReportRoom = 256;

Bytes dataReply(uint16_t sequence)
{
    Bytes record(kDataRecordSize, 0);
    frame::putU16(record, 0, sequence);
    return peer::frame(ORDER_GET_DATA, 0, record);
}

// Runs the event loop without pause until `done` holds: the scripted sensor
// answers from this thread, each request the moment it comes.
template <typename Done> bool waitFor(Done done, int limitMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(0);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

class HeldReports : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sensor.isReady());
        session().link.commType = COMM_TCP;
        session().link.ipAddress = QStringLiteral("127.0.0.1");
        session().link.tcpPort = sensor.tcpPort();
        ASSERT_EQ(connectTcp(), 1);
        socketFd = static_cast<int>(
            linkTransport().tcpLink().findChild<QTcpSocket *>()->socketDescriptor());
    }
    void TearDown() override { closeLink(); }

    // Every report waiting, as the sequence number each reply carried.
    std::vector<uint16_t> takeReports()
    {
        std::vector<uint16_t> sequence;
        while (linkTransport().cycles().takeReport(*report)) {
            EXPECT_TRUE(report->outcome.ok()) << "after " << sequence.size();
            sequence.push_back(frame::getU16(report->rx, frame::kHeaderSize));
        }
        return sequence;
    }

    int unreadInKernel() const
    {
        int count = 0;
        return ::ioctl(socketFd, FIONREAD, &count) == 0 ? count : -1;
    }

    ActiveSession sensorSession;
    ScriptedPeer sensor{ScriptedPeer::Medium::Tcp};
    int socketFd = -1;
    std::unique_ptr<CycleReport> report = std::make_unique<CycleReport>();
};

TEST_F(HeldReports, TheCyclesWaitLoseNoRecordAndFlushWhatCameMeanwhile)
{
    std::vector<peer::Reply> replies;
    for (uint16_t i = 1; i <= 2 * kReportRoom; ++i)
        replies.push_back({dataReply(i)});
    sensor.script(replies);
    const uint16_t length = buildDataRecordRequest();
    ASSERT_TRUE(linkTransport().lendPortToCycles(
        {std::vector<uint8_t>(session().txFrame.begin(), session().txFrame.begin() + length)}));

    // The window holds every report back: the cycles fill the ring and wait.
    const auto allTaken = [&] { return sensor.allWritten() && unreadInKernel() == 0; };
    ASSERT_TRUE(
        waitFor([&] { return sensor.requestCount() >= kReportRoom && allTaken(); }, kWaitMs));
    // Bytes the sensor sends while no request is out wait in the port: they
    // come after the last reply was read.
    sensor.play({Bytes{0x55, 0x12, 0x00}});
    ASSERT_TRUE(waitFor(allTaken, kWaitMs));
    EXPECT_EQ(sensor.requestCount(), kReportRoom);

    std::vector<uint16_t> expected(kReportRoom);
    std::iota(expected.begin(), expected.end(), uint16_t{1});
    EXPECT_EQ(takeReports(), expected);

    // Room again: the next request goes out past the stray bytes and is answered.
    std::vector<uint16_t> next;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<uint16_t> more = takeReports();
            next.insert(next.end(), more.begin(), more.end());
            return next.size() >= 3;
        },
        kWaitMs));
    linkTransport().cycles().stopAtCycleEnd();
    ASSERT_TRUE(waitFor([] { return !linkTransport().cycles().holdsPort(); }, kWaitMs));
    const std::vector<uint16_t> last = takeReports();
    next.insert(next.end(), last.begin(), last.end());
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front(), kReportRoom + 1);
    EXPECT_EQ(next.back(), kReportRoom + next.size());
    EXPECT_EQ(sensor.requestCount(), kReportRoom + static_cast<int>(next.size()));
}

} // namespace
