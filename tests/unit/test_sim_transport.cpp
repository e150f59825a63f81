// The simulator over real transports: a TCP client and a serial port opened
// on the pseudo-terminal the way the program opens it, and the paced line.

#include "codec/orders.h"
#include "outbox.h"
#include "ptyEndpoint.h"
#include "simClient.h"
#include "simulator.h"
#include "tcpEndpoint.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace sim;

namespace
{

// An upper limit for things that should happen, not a measured time; a wait ends as soon as its
// condition holds.
constexpr int kWaitMs = 5000;

// A byte takes ten bit times on the line: start bit, eight data bits and stop bit. That is about
// 1.04 ms at 9600 and 0.087 ms at 115200.
double byteMsAt(int baud)
{
    return 10 * 1000.0 / baud;
}

// Runs the event loop until `done` holds, sleeping until the next event rather
// than polling, so that waiting does not bend the times measured.
template <typename Pred> bool runUntil(Pred done, int limitMs = kWaitMs)
{
    QTimer watchdog; // wakes the loop now and then so the limit is noticed
    watchdog.start(50);
    const QDeadlineTimer deadline(limitMs);
    // WaitForMoreEvents blocks until something happens, so without the 50 ms timer a silent line
    // would never get back to the deadline check. The limit can be overrun by about one timer
    // tick.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

class TcpTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        simulator.attach(server);
        QString error;
        // Port 0 lets the system pick a free port, which connectClient() then asks for through
        // port(). A fatal failure in SetUp() keeps the test body from running.
        ASSERT_TRUE(server->listen(0, error)) << error.toStdString();
    }

    // Waits for both ends: the socket can be connected before the server's side of the event loop
    // has taken the connection, and a test that went on then would find no peer.
    std::unique_ptr<QTcpSocket> connectClient()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->port());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return socket->state() == QAbstractSocket::ConnectedState; }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->hasPeer(); }, kWaitMs));
        return socket;
    }

    Simulator simulator{SensorConfig::forModel(defaultModelCode())};
    TcpEndpoint *server = new TcpEndpoint; // owned by the simulator
};

TEST_F(TcpTest, ClientExchangesAnEcho)
{
    auto socket = connectClient();
    simtest::ByteCollector in(*socket);
    socket->write(simtest::request(ORDER_ECHO));
    const auto reply = in.takeReply(kWaitMs);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->headerValid);
    EXPECT_EQ(reply->header.order, ORDER_ECHO);
    EXPECT_TRUE(reply->data.empty());
}

TEST_F(TcpTest, RequestInPiecesAfterGarbageIsAnswered)
{
    auto socket = connectClient();
    simtest::ByteCollector in(*socket);
    const QByteArray request = simtest::request(ORDER_GET_DATA);
    // Three stray bytes and the first half of the 8-byte request travel together.
    socket->write(QByteArray("\x55\x01\x02", 3) + request.left(4));
    ASSERT_TRUE(socket->waitForBytesWritten(kWaitMs));
    // The pause keeps the two halves from arriving in one read.
    QTest::qWait(50);
    socket->write(request.mid(4));
    const auto reply = in.takeReply(kWaitMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.order, ORDER_GET_DATA);
    EXPECT_EQ(reply->data.size(), kDataRecordSize);
    EXPECT_TRUE(reply->dataValid);
}

TEST_F(TcpTest, NewClientReplacesTheOldOne)
{
    auto first = connectClient();
    bool firstDropped = false;
    // Connected before the second client appears, since the drop may happen while connectClient()
    // is still running the event loop.
    QObject::connect(first.get(), &QTcpSocket::disconnected, [&] { firstDropped = true; });
    auto second = connectClient();
    // hasPeer() may be true on account of the first client, so the drop is what shows that the
    // server has changed over before the second one sends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstDropped; }, kWaitMs));
    simtest::ByteCollector in(*second);
    second->write(simtest::request(ORDER_ECHO));
    EXPECT_TRUE(in.takeReply(kWaitMs));
}

TEST_F(TcpTest, CloseFaultEndsTheConnectionAndANewOneWorks)
{
    // The count of 1 is used up by the first echo, so the second client below is answered without
    // the fault being cleared.
    simulator.setFault({FaultKind::Close, 1});
    auto socket = connectClient();
    bool closed = false;
    QObject::connect(socket.get(), &QTcpSocket::disconnected, [&] { closed = true; });
    simtest::ByteCollector in(*socket);
    socket->write(simtest::request(ORDER_ECHO));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, kWaitMs));
    EXPECT_TRUE(in.bytes().isEmpty());

    auto again = connectClient();
    simtest::ByteCollector next(*again);
    again->write(simtest::request(ORDER_ECHO));
    EXPECT_TRUE(next.takeReply(kWaitMs));
}

TEST_F(TcpTest, OutputIsPacedAtTheBaudLimit)
{
    constexpr int kBaud = 9600;
    simulator.setBaudLimit(kBaud);
    auto socket = connectClient();
    simtest::ByteCollector in(*socket);
    // Three 520-byte dumps queued at once keep the line busy for about 1.6 s.
    const QByteArray dump = simtest::request(ORDER_HW_INFO_DUMP, kHwInfoDumpKey);
    socket->write(dump + dump + dump);
    ASSERT_TRUE(in.waitForBytes(3 * 520, 10000));
    const auto &arrivals = in.arrivals();
    // With too few arrivals the rate would hang on the timing of one or two of them.
    ASSERT_GE(arrivals.size(), 10u);
    const double seconds = (arrivals.back().ms - arrivals.front().ms) / 1000.0;
    // The rate is taken between the first and the last arrival, so the time before the first byte
    // does not count. The bytes of the first arrival are subtracted because they came before that
    // span began. The aim is 960 bytes per second, give or take 48.
    const double rate =
        static_cast<double>(arrivals.back().total - arrivals.front().total) / seconds;
    EXPECT_NEAR(rate, kBaud / 10.0, kBaud / 10.0 * 0.05) << "bytes per second";
}

TEST_F(TcpTest, PacedExchangesKeepToTheLineRateBothWays)
{
    constexpr int kBaud = 115200;
    constexpr int kExchanges = 100;
    simulator.setBaudLimit(kBaud);
    auto socket = connectClient();
    simtest::ByteCollector in(*socket);
    const QByteArray getData = simtest::request(ORDER_GET_DATA);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kExchanges; ++i) {
        socket->write(getData);
        // Hands the request to the system at once instead of on the next turn of the event loop,
        // which would count as line time.
        socket->flush();
        ASSERT_TRUE(runUntil([&] { return in.bytes().size() >= 44; }));
        // The next pass waits for 44 bytes again and would be met at once by the old reply.
        in.clear();
    }
    const double tookMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // One exchange is 8 bytes out and 44 back, 52 byte times or about 4.5 ms. A hundred of them
    // take about 451 ms, so the upper limit is about 903 ms.
    const double lineMs = kExchanges * (8 + 44) * byteMsAt(kBaud);
    EXPECT_GE(tookMs, lineMs) << "faster than the line carries request and reply";
    EXPECT_LE(tookMs, lineMs * 2.0) << "slower than half the line rate";
}

TEST(PacedLine, TheLastByteOfAFrameGoesOutWhenItIsDue)
{
    constexpr int kBaud = 115200;
    constexpr int kTrials = 7;
    QElapsedTimer clock;
    qsizetype sent = 0;
    double lastByteMs = 0;
    Outbox outbox([&](const QByteArray &bytes) {
        sent += bytes.size();
        // Overwritten by each slice, so after the last one it holds the time at which the frame
        // was complete.
        lastByteMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });
    outbox.setBaudLimit(kBaud);
    // Shorter than one slice, a little longer, and a video profile.
    for (const qsizetype frameBytes : {8, 52, 520}) {
        std::vector<double> lateMs;
        for (int i = 0; i < kTrials; ++i) {
            sent = 0;
            clock.start();
            outbox.post(QByteArray(frameBytes, 'v'), 0);
            ASSERT_TRUE(runUntil([&] { return sent == frameBytes; }));
            // Lateness against the ideal line: 8 bytes are due after about 0.7 ms, 52 after 4.5 ms
            // and 520 after 45.1 ms, counted from the start of the clock just before post().
            lateMs.push_back(lastByteMs - static_cast<double>(frameBytes) * byteMsAt(kBaud));
        }
        std::sort(lateMs.begin(), lateMs.end());
        EXPECT_GE(lateMs.front(), 0.0) << frameBytes << " bytes: out before they were due";
        // The median: a busy machine may hold up some wake-ups, hardly most.
        EXPECT_LT(lateMs[kTrials / 2], 1.0)
            << frameBytes << " bytes: the final slice waited for a later wake-up";
    }
}

TEST(PacedLine, AReplyStartsOnlyOnceItsRequestIsIn)
{
    constexpr int kBaud = 9600;
    constexpr qsizetype kReplyBytes = 8;
    struct Case {
        std::vector<qsizetype> chunksIn; // the reply answers the last one
        qsizetype lineBytes;             // byte times until the reply is out
    };
    // An 8-byte request and reply; a long chunk still coming in holds up the
    // request behind it.
    const Case cases[] = {{{8}, 16}, {{60, 8}, 76}};
    // The two cases come to about 16.7 ms and 79.2 ms. In the second, 60 + 8 bytes have to come in
    // before the 8 of the reply go out, which makes 76.
    for (const Case &c : cases) {
        qsizetype sent = 0;
        QElapsedTimer clock;
        clock.start();
        // A new outbox for each case, so no line time is carried over from the one before.
        Outbox outbox([&](const QByteArray &bytes) { sent += bytes.size(); });
        outbox.setBaudLimit(kBaud);
        double inAtMs = 0;
        for (const qsizetype chunk : c.chunksIn)
            inAtMs = outbox.receive(chunk);
        // inAtMs holds what receive() returned for the last chunk, the time at which that request
        // is fully in. Passing it on is what holds the reply back; the chunks before it count
        // because they occupy the line first.
        outbox.post(QByteArray(kReplyBytes, 'r'), 0, {}, inAtMs);
        ASSERT_TRUE(runUntil([&] { return sent == kReplyBytes; }));
        const double tookMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const double lineMs = static_cast<double>(c.lineBytes) * byteMsAt(kBaud);
        EXPECT_GE(tookMs, lineMs) << c.lineBytes << " byte times";
        EXPECT_LE(tookMs, lineMs * 2.0) << c.lineBytes << " byte times";
    }
}

TEST_F(TcpTest, TriggeredFramesReachTheClient)
{
    auto socket = connectClient();
    simtest::ByteCollector in(*socket);
    ParameterFrame frame = simulator.device().ram();
    frame.set(Param::Rs232Mode, kRs232ModeExternalTrigger);
    socket->write(simtest::request(ORDER_WRITE_PARA_RAM, 0, frame.toBytes()));
    // The reply to the write is taken out first, so that the replies read in the loop are the
    // triggered frames.
    ASSERT_TRUE(in.takeReply(kWaitMs));
    simulator.setTriggerRate(20);
    for (int i = 0; i < 3; ++i) {
        const auto triggered = in.takeReply(kWaitMs);
        ASSERT_TRUE(triggered);
        EXPECT_EQ(triggered->header.order, ORDER_GET_DATA_TRIGGERED);
        EXPECT_TRUE(triggered->dataValid);
        EXPECT_EQ(triggered->data.size(), kDataRecordSize);
    }
}

class PtyTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        simulator.attach(pty);
        QString error;
        // A failure here ends the setup, so the tests can rely on the symlink and the device being
        // there.
        ASSERT_TRUE(pty->open(linkPath, error)) << error.toStdString();
    }

    // Opened the way the program opens a COM port.
    bool openPort(QSerialPort &port, const QString &path)
    {
        port.setPortName(path);
        port.setBaudRate(QSerialPort::Baud115200);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        port.setFlowControl(QSerialPort::NoFlowControl);
        return port.open(QIODevice::ReadWrite);
    }

    // Declared before linkPath, which is built from it, and before the simulator that owns the
    // endpoint. Members are destroyed in reverse, so the directory outlives the symlink's user.
    QTemporaryDir dir;
    QString linkPath = dir.filePath("sensor");
    Simulator simulator{SensorConfig::forModel(defaultModelCode())};
    PtyEndpoint *pty = new PtyEndpoint; // owned by the simulator
};

TEST_F(PtyTest, SerialPortOnTheSymlinkExchangesAnEcho)
{
    EXPECT_TRUE(pty->devicePath().startsWith("/dev/pts/"));
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), pty->devicePath());
    QSerialPort port;
    ASSERT_TRUE(openPort(port, linkPath)) << port.errorString().toStdString();
    // The endpoint learns of the opened port through the event loop, not within open().
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty->hasPeer(); }, kWaitMs));
    simtest::ByteCollector in(port);
    port.write(simtest::request(ORDER_ECHO));
    const auto reply = in.takeReply(kWaitMs);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->headerValid);
    EXPECT_EQ(reply->header.order, ORDER_ECHO);
    EXPECT_TRUE(reply->data.empty());
}

TEST_F(PtyTest, BaudRateChangesAfterTheReplyAndAReopenedPortIsServed)
{
    {
        // Opened by the device path; the second port below uses the symlink, so both names are
        // tried.
        QSerialPort port;
        ASSERT_TRUE(openPort(port, pty->devicePath()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pty->hasPeer(); }, kWaitMs));
        simtest::ByteCollector in(port);
        port.write(simtest::request(ORDER_SET_BAUDRATE, 0));
        const auto reply = in.takeReply(kWaitMs);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.order, ORDER_SET_BAUDRATE);
        // The reply can be complete before the rate has changed, so the change gets its own wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pty->baudRate() == 9600; }, kWaitMs));
        port.close();
    }
    // The endpoint must have seen the port close before it is opened again, or the next hasPeer()
    // wait could be met by the old peer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pty->hasPeer(); }, kWaitMs));

    QSerialPort again;
    ASSERT_TRUE(openPort(again, linkPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty->hasPeer(); }, kWaitMs));
    simtest::ByteCollector in(again);
    again.write(simtest::request(ORDER_ECHO));
    EXPECT_TRUE(in.takeReply(kWaitMs));
}

TEST_F(PtyTest, HangUpMovesTheDeviceAndTheSymlinkFollows)
{
    const QString before = pty->devicePath();
    QSerialPort port;
    ASSERT_TRUE(openPort(port, linkPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty->hasPeer(); }, kWaitMs));
    simulator.setFault({FaultKind::Close, 1});
    port.write(simtest::request(ORDER_ECHO));
    // On a pseudo-terminal the Close fault replaces the device, so the changed path is the sign
    // that it has taken effect. The symlink is checked straight after and must already point to
    // the new device.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty->devicePath() != before; }, kWaitMs));
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), pty->devicePath());
    port.close();

    // The old port still belongs to the abandoned device, so a new one is opened; the unchanged
    // link path leads it to the new device.
    QSerialPort fresh;
    ASSERT_TRUE(openPort(fresh, linkPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty->hasPeer(); }, kWaitMs));
    simtest::ByteCollector in(fresh);
    fresh.write(simtest::request(ORDER_ECHO));
    EXPECT_TRUE(in.takeReply(kWaitMs));
}

} // namespace
