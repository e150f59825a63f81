// A sensor in a trigger mode floods the link with frames nobody asked for
// while the program is idle: over a pseudo-terminal and over TCP the port
// reads on and drops them, and GET, RUN's cycles and a triggered recording
// afterwards work as on a quiet line.

#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/dataRecord.h"
#include "core/parameterFrame.h"
#include "link/com232.h"
#include "link/cycleWorker.h"
#include "link/recordExchanges.h"
#include "link/runState.h"
#include "link/samplingMode.h"
#include "link/sensorSession.h"
#include "link/serialLinkPort.h"
#include "link/transport.h"
#include "scriptedPeer.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <array>
#include <vector>

using peer::Bytes;
using peer::ScriptedPeer;
using Medium = ScriptedPeer::Medium;

namespace
{

constexpr int kPtyComPort = 43;
constexpr int kWaitMs = 10000;
// 470 frames of 44 bytes: over 20 KB, three times what the receive buffer and
// the serial port's read buffer hold together.
constexpr int kFloodFrames = 470;

Bytes recordBytes(uint16_t eLeft)
{
    Bytes bytes(kDataRecordSize, 0);
    frame::putU16(bytes, 0, eLeft);
    return bytes;
}

Bytes triggeredFrame(uint16_t eLeft)
{
    return peer::frame(ORDER_GET_DATA_TRIGGERED, 0, recordBytes(eLeft));
}

Bytes flood()
{
    Bytes bytes;
    for (int i = 0; i < kFloodFrames; ++i) {
        const Bytes one = triggeredFrame(999);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

qint64 inKernel(int fd)
{
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

class UnreadFrames : public ::testing::TestWithParam<Medium>
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sensor.isReady());
        if (GetParam() == Medium::Pty) {
            session().link.commType = COMM_RS232;
            session().comPortDevices[kPtyComPort] = sensor.ptyPath();
            // Should the open fail, the port's own reason is told with it.
            ASSERT_EQ(openComPort(kPtyComPort, 4), 1)
                << session().statusText.toStdString() << " "
                << linkTransport().serial().errorString().toStdString();
        } else {
            session().link.commType = COMM_TCP;
            session().link.ipAddress = QStringLiteral("127.0.0.1");
            session().link.tcpPort = sensor.tcpPort();
            ASSERT_EQ(connectTcp(), 1);
        }
    }

    void TearDown() override { closeLink(); }

    // Bytes that reached the program's side of the line and were not read:
    // in the kernel and in Qt's buffer of the port.
    qint64 unreadBytes()
    {
        if (GetParam() == Medium::Pty) {
            QSerialPort &port = linkTransport().serial();
            return inKernel(port.handle()) + port.bytesAvailable();
        }
        const auto *socket = linkTransport().tcpLink().findChild<QTcpSocket *>();
        return inKernel(static_cast<int>(socket->socketDescriptor())) + socket->bytesAvailable();
    }

    // The flood, sent while nothing takes it; the program has read all of
    // it. The first echo afterwards proves the line hears the sensor; a frame
    // the kernel of a pseudo-terminal still held, cut by the echo's flush,
    // may fail one attempt, never the next.
    void floodTheIdleLink()
    {
        sensor.play({flood()});
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return sensor.allWritten() && unreadBytes() == 0; }, kWaitMs))
            << "written: " << sensor.allWritten() << ", unread: " << unreadBytes();
        bool heard = false;
        for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
            sensor.script({{peer::frame(ORDER_ECHO, 0)}});
            heard = transactOrder(ORDER_ECHO).ok();
        }
        EXPECT_TRUE(heard) << session().statusText.toStdString();
    }

    ActiveSession sensorSession;
    ScriptedPeer sensor{GetParam()};
};

TEST_P(UnreadFrames, GetRunAndATriggeredRecordingWorkAfterTwentyKilobytes)
{
    // GET
    floodTheIdleLink();
    ParameterFrame sent;
    sent.teachValue = 1234;
    const auto sentBytes = packParameterFrame(sent);
    sensor.script(
        {{peer::frame(ORDER_READ_PARA_RAM, 0, Bytes(sentBytes.begin(), sentBytes.end()))}});
    ASSERT_TRUE(requestParameterFrame(TARGET_RAM).ok()) << session().statusText.toStdString();
    EXPECT_EQ(session().parameterFrame.teachValue, 1234);

    // RUN's cycles on their own thread
    floodTheIdleLink();
    std::vector<peer::Reply> replies;
    for (uint16_t i = 1; i <= 20; ++i)
        replies.push_back({peer::frame(ORDER_GET_DATA, 0, recordBytes(i))});
    sensor.script(replies);
    const uint16_t length = buildDataRecordRequest();
    CycleWorker &cycles = linkTransport().cycles();
    ASSERT_TRUE(linkTransport().lendPortToCycles(
        {std::vector<uint8_t>(session().txFrame.begin(), session().txFrame.begin() + length)}));
    std::vector<uint16_t> taken;
    auto report = std::make_unique<CycleReport>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (cycles.takeReport(*report)) {
                EXPECT_TRUE(report->outcome.ok());
                taken.push_back(frame::getU16(report->rx, frame::kHeaderSize));
            }
            return taken.size() >= 3;
        },
        kWaitMs));
    cycles.stopAtCycleEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cycles.holdsPort(); }, kWaitMs));
    EXPECT_EQ(taken.front(), 1);

    // A triggered recording of 20 samples: the flood before it, and the frames
    // still in the receive buffer at its start, are no samples.
    floodTheIdleLink();
    Bytes queued;
    for (int i = 0; i < 5; ++i) {
        const Bytes one = triggeredFrame(999);
        queued.insert(queued.end(), one.begin(), one.end());
    }
    const uint32_t echoReply = session().link.rxCount;
    sensor.play({queued});
    ASSERT_TRUE(QTest::qWaitFor([&] { return session().link.rxCount == echoReply + queued.size(); },
                                kWaitMs));
    SamplingMode recording(session(), SamplingMode::Source::Trigger, 0, 20);
    std::vector<uint16_t> samples;
    QObject::connect(&recording, &SamplingMode::sampleTaken,
                     [&] { samples.push_back(session().dataRecord.eLeft); });
    bool ended = false;
    QObject::connect(&recording, &SamplingMode::ended, [&] { ended = true; });
    recording.begin();
    Bytes triggers;
    std::vector<uint16_t> expected;
    for (uint16_t i = 1; i <= 20; ++i) {
        const Bytes one = triggeredFrame(i);
        triggers.insert(triggers.end(), one.begin(), one.end());
        expected.push_back(i);
    }
    sensor.play({triggers});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(session().runState, RUN_RECORDED);
}

// Bytes held back while the port's 4096-byte read buffer fills (RUN's cycles
// waiting for a window that holds their reports back): QSerialPort then stops
// watching the device, and the flush before the next request has to make it
// watch again, or that request's reply never arrives.
TEST(SerialReadBuffer, AFlushAfterItFilledUpHearsTheNextBytes)
{
    ActiveSession sensorSession;
    ScriptedPeer sensor(Medium::Pty);
    ASSERT_TRUE(sensor.isReady());
    SerialLinkPort port;
    ASSERT_EQ(port.open(sensor.ptyPath(), 115200), 1);
    sensor.play({Bytes(6000, 0xA5)});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sensor.allWritten() && port.device().bytesAvailable() == 4096; }, kWaitMs))
        << port.device().bytesAvailable();

    // The rest waits in the kernel: the port's next look at the device finds
    // its buffer full and stops watching.
    ASSERT_GT(inKernel(port.device().handle()), 0);
    QCoreApplication::processEvents();
    port.discardInput();
    int arrivals = 0;
    QObject::connect(&port, &LinkPort::bytesArrived, [&] { ++arrivals; });
    sensor.play({peer::frame(ORDER_ECHO, 0)});

    EXPECT_TRUE(QTest::qWaitFor([&] { return arrivals > 0; }, kWaitMs));
    std::array<uint8_t, 8> reply{};
    EXPECT_EQ(port.read(reply), reply.size());
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), peer::frame(ORDER_ECHO, 0));
}

INSTANTIATE_TEST_SUITE_P(BothTransports, UnreadFrames, ::testing::Values(Medium::Pty, Medium::Tcp),
                         [](const auto &info) { return std::string(peer::nameOf(info.param)); });

} // namespace
