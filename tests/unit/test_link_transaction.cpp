// The transaction against a scripted sensor, over a loopback TCP connection and
// over a pseudo-terminal opened as a COM port: every outcome of the header and
// data waits, with the texts, the header and receive buffer left behind, and the
// time each wait took.

#include "link/com232.h"
#include "link/orders.h"
#include "scriptedPeer.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <tuple>

using peer::Bytes;
using peer::Close;
using peer::nameOf;
using peer::Pause;
using peer::Reply;
using peer::ScriptedPeer;
using Medium = ScriptedPeer::Medium;

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace
{

constexpr int kPtyComPort = 42;
const QString kStatusBefore = QStringLiteral("status before the request");
const QString kTimeoutText = QStringLiteral("TIMEOUT!");
const QString kBadHeaderText = QStringLiteral("ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!");
const QString kBadDataText = QStringLiteral("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!");

const Bytes kEchoRequest{0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C};
const Bytes kGetDataRequest{0x55, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x76};

int headerLimitMs(Medium medium)
{
    return medium == Medium::Tcp ? 2000 : 1500;
}
int dataLimitMs(Medium medium)
{
    return medium == Medium::Tcp ? 2000 : 1500;
}

Bytes counting(std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

const Bytes kDataRecord = counting(kDataRecordSize);
const Bytes kDataReply = peer::frame(ORDER_GET_DATA, 0x0102, kDataRecord);

Bytes slice(const Bytes &bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

Bytes withFlippedByte(Bytes bytes, std::size_t index)
{
    bytes[index] ^= 0x01;
    return bytes;
}

Bytes concat(Bytes bytes, const Bytes &more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// A header whose CRC is right but whose first byte is not the sync byte.
Bytes headerWithoutSync()
{
    FrameHeader header = frame::makeHeader(ORDER_ECHO, 0, {});
    header.sync = 0x54;
    auto bytes = frame::encodeHeader(header);
    bytes[7] = crc8(std::span<const uint8_t>(bytes.data(), 7));
    return Bytes(bytes.begin(), bytes.end());
}

// Every byte the script sends, in order.
Bytes bytesOf(const Reply &reply)
{
    Bytes all;
    for (const auto &step : reply)
        if (const auto *bytes = std::get_if<Bytes>(&step))
            all = concat(all, *bytes);
    return all;
}

FrameHeader headerOf(const Bytes &request)
{
    return frame::decodeHeader(std::span<const uint8_t, frame::kHeaderSize>(request.data(), 8));
}

struct Outcome {
    int result;
    qint64 elapsedMs;
    double cpuMs;
};

Outcome runTransaction(const Bytes &request)
{
    const FrameHeader header = headerOf(request);
    buildFrame(header.order, header.param, nullptr, 0);
    QElapsedTimer wall;
    const std::clock_t cpuStart = std::clock();
    wall.start();
    const int result = transact(static_cast<uint16_t>(request.size()));
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    return {result, wall.elapsed(), cpuMs};
}

void expectHeaderFields(const FrameHeader &actual, const FrameHeader &expected)
{
    EXPECT_EQ(actual.sync, expected.sync);
    EXPECT_EQ(actual.order, expected.order);
    EXPECT_EQ(actual.param, expected.param);
    EXPECT_EQ(actual.length, expected.length);
    EXPECT_EQ(actual.dataCrc, expected.dataCrc);
    EXPECT_EQ(actual.headerCrc, expected.headerCrc);
}

// The reply's order, param, length and dataCrc; sync and headerCrc stay the request's.
FrameHeader acceptedHeader(const Bytes &request, const Bytes &reply)
{
    FrameHeader expected = headerOf(reply);
    const FrameHeader sent = headerOf(request);
    expected.sync = sent.sync;
    expected.headerCrc = sent.headerCrc;
    return expected;
}

// rxFrame holds the first rxCount bytes the peer sent and zeros behind them.
void expectReceiveBuffer(const Bytes &sent)
{
    const std::size_t count = sensorLink.rxCount;
    ASSERT_LE(count, sent.size());
    EXPECT_EQ(Bytes(rxFrame.begin(), rxFrame.begin() + static_cast<long>(count)),
              slice(sent, 0, count));
    EXPECT_TRUE(std::all_of(rxFrame.begin() + static_cast<long>(count), rxFrame.end(),
                            [](uint8_t b) { return b == 0; }));
}

void expectPromptly(const Outcome &outcome)
{
    EXPECT_LT(outcome.elapsedMs, 1000) << "the reply was not taken when it arrived";
}

// A wait that runs to its limit ends at the limit, not before, and sleeps meanwhile.
void expectEndsAtLimit(const Outcome &outcome, int limitMs)
{
    EXPECT_GE(outcome.elapsedMs, limitMs);
    EXPECT_LT(outcome.elapsedMs, limitMs + 1000);
    EXPECT_LT(outcome.cpuMs, 0.25 * static_cast<double>(outcome.elapsedMs)) << "busy waiting";
}

Medium mediumOf(Medium medium)
{
    return medium;
}
template <typename Row> Medium mediumOf(const std::tuple<Medium, Row> &param)
{
    return std::get<0>(param);
}

// Each test talks to a fresh peer over a freshly opened link, from the start state.
template <typename Param> class OverScriptedPeer : public ::testing::TestWithParam<Param>
{
  protected:
    void SetUp() override
    {
        quitRequest = 0;
        statusText.clear();
        resetSensorLink();
        resetCurrentHeader();
        medium = mediumOf(this->GetParam());
        peer = std::make_unique<ScriptedPeer>(medium);
        ASSERT_TRUE(peer->isReady());
        if (medium == Medium::Tcp) {
            sensorLink.commType = COMM_TCP;
            sensorLink.ipAddress = QStringLiteral("127.0.0.1");
            sensorLink.tcpPort = peer->tcpPort();
            ASSERT_EQ(connectTcp(), 1) << statusText.toStdString();
        } else {
            comPortDevices[kPtyComPort] = peer->ptyPath();
            ASSERT_EQ(openComPort(kPtyComPort, 4), 1) << statusText.toStdString();
        }
        statusText = kStatusBefore;
    }

    void TearDown() override
    {
        closeLink();
        comPortDevices.remove(kPtyComPort);
        quitRequest = 0;
    }

    Medium medium = Medium::Tcp;
    std::unique_ptr<ScriptedPeer> peer;
};

enum class Ends { Promptly, AtHeaderLimit, AtDataLimit };
// Whether currentHeader took the reply's order, param, length and dataCrc.
enum class Header { Kept, Taken };

struct ReplyCase {
    const char *name;
    Bytes request;
    Reply reply;
    int result;
    QString status;
    Header header;
    uint32_t rxCount;
    Ends ends;
};

void PrintTo(const ReplyCase &row, std::ostream *os)
{
    *os << row.name;
}

const QString kInvalidOrderText = QStringLiteral("INVALIDE ORDER NUMBER!");
const QString kCommErrorText = QStringLiteral("COMM ERROR! YOU MAY REDUCE BAUDRATE!");

using enum Ends;
using enum Header;

// clang-format off
const ReplyCase kReplyCases[] = {
    {"HeaderOnly", kEchoRequest, {peer::frame(ORDER_ECHO, 0)},
     1, kStatusBefore, Taken, 8, Promptly},
    {"WithDataPart", kGetDataRequest, {kDataReply},
     1, kStatusBefore, Taken, 44, Promptly},
    {"InPiecesWithPauses", kGetDataRequest,
     {slice(kDataReply, 0, 5), Pause{150}, slice(kDataReply, 5, 25), Pause{150},
      slice(kDataReply, 25, 44)},
     1, kStatusBefore, Taken, 44, Promptly},
    {"OtherOrderAccepted", kEchoRequest, {peer::frame(ORDER_HARDWARE_INFO, 3)},
     1, kStatusBefore, Taken, 8, Promptly},
    {"SurplusBytes", kEchoRequest, {concat(peer::frame(ORDER_ECHO, 0), {1, 2, 3, 4})},
     1, kStatusBefore, Taken, 12, Promptly},
    {"CorruptedHeader", kEchoRequest, {withFlippedByte(peer::frame(ORDER_TEACH, 7), 2)},
     -1, kBadHeaderText, Kept, 8, Promptly},
    {"NoSyncByte", kEchoRequest, {headerWithoutSync()},
     -1, kBadHeaderText, Kept, 8, Promptly},
    {"ErrorReplyInvalidOrder", kEchoRequest, {peer::frame(ORDER_ERROR_REPLY, 1)},
     -1, kInvalidOrderText, Taken, 8, Promptly},
    {"ErrorReplyCommError", kEchoRequest, {peer::frame(ORDER_ERROR_REPLY, 2)},
     -1, kCommErrorText, Taken, 8, Promptly},
    {"ErrorReplyOtherParam", kEchoRequest, {peer::frame(ORDER_ERROR_REPLY, 7)},
     -1, kStatusBefore, Taken, 8, Promptly},
    {"BadDataCrc", kGetDataRequest, {withFlippedByte(kDataReply, 20)},
     -1, kBadDataText, Taken, 44, Promptly},
    // Cannot fit behind the header: refused, and what arrived with it is dropped.
    {"LengthBeyondBuffer", kEchoRequest, {peer::frame(ORDER_ECHO, 0, counting(2041))},
     -1, kBadHeaderText, Kept, 0, Promptly},
    {"NoReply", kEchoRequest, {},
     -1, kTimeoutText, Kept, 0, AtHeaderLimit},
    {"HalfAHeader", kEchoRequest, {slice(peer::frame(ORDER_ECHO, 0), 0, 5)},
     -1, kTimeoutText, Kept, 5, AtHeaderLimit},
    // 20 of the 36 announced data bytes.
    {"DataPartShort", kGetDataRequest, {slice(kDataReply, 0, 28)},
     -1, kTimeoutText, Taken, 28, AtDataLimit},
};
// clang-format on

using LinkReplies = OverScriptedPeer<std::tuple<Medium, ReplyCase>>;

TEST_P(LinkReplies, TransactionOutcome)
{
    const ReplyCase &row = std::get<1>(GetParam());
    peer->script({row.reply});

    const Outcome outcome = runTransaction(row.request);

    EXPECT_EQ(outcome.result, row.result);
    EXPECT_EQ(statusText, row.status);
    EXPECT_EQ(sensorLink.rxCount, row.rxCount);
    expectReceiveBuffer(bytesOf(row.reply));
    expectHeaderFields(currentHeader, row.header == Taken
                                          ? acceptedHeader(row.request, bytesOf(row.reply))
                                          : headerOf(row.request));
    EXPECT_EQ(peer->received(), row.request);
    switch (row.ends) {
    case Ends::Promptly:
        expectPromptly(outcome);
        break;
    case Ends::AtHeaderLimit:
        expectEndsAtLimit(outcome, headerLimitMs(medium));
        break;
    case Ends::AtDataLimit:
        expectEndsAtLimit(outcome, dataLimitMs(medium));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, LinkReplies,
                         ::testing::Combine(::testing::Values(Medium::Tcp, Medium::Pty),
                                            ::testing::ValuesIn(kReplyCases)),
                         [](const auto &info) {
                             return std::string(nameOf(std::get<0>(info.param))) +
                                    std::get<1>(info.param).name;
                         });

struct QuitCase {
    const char *name;
    Bytes request;
    Reply reply;
};

void PrintTo(const QuitCase &row, std::ostream *os)
{
    *os << row.name;
}

const QuitCase kQuitCases[] = {
    {"DuringHeaderWait", kEchoRequest, {}},
    {"DuringDataWait", kGetDataRequest, {slice(kDataReply, 0, 28)}},
};

using LinkQuit = OverScriptedPeer<std::tuple<Medium, QuitCase>>;

TEST_P(LinkQuit, QuitRequestEndsTheWaitAtOnce)
{
    const QuitCase &row = std::get<1>(GetParam());
    peer->script({row.reply});
    QTimer::singleShot(300, peer.get(), requestQuit);

    const Outcome outcome = runTransaction(row.request);

    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(statusText, kStatusBefore);
    EXPECT_GE(outcome.elapsedMs, 250) << "the wait ended before the quit request";
    EXPECT_LT(outcome.elapsedMs, 1000) << "the wait ran on after the quit request";

    // The flag stays set: a later wait does not even start.
    const Outcome later = runTransaction(kEchoRequest);
    EXPECT_EQ(later.result, -1);
    EXPECT_EQ(statusText, kStatusBefore);
    EXPECT_LT(later.elapsedMs, 500);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, LinkQuit,
                         ::testing::Combine(::testing::Values(Medium::Tcp, Medium::Pty),
                                            ::testing::ValuesIn(kQuitCases)),
                         [](const auto &info) {
                             return std::string(nameOf(std::get<0>(info.param))) +
                                    std::get<1>(info.param).name;
                         });

using LinkTransaction = OverScriptedPeer<Medium>;

TEST_P(LinkTransaction, LateSurplusDoesNotReachTheNextReply)
{
    const Bytes surplus{0xDE, 0xAD, 0xBE, 0xEF};
    peer->script({{peer::frame(ORDER_ECHO, 0), Pause{100}, surplus}, {kDataReply}});

    ASSERT_EQ(runTransaction(kEchoRequest).result, 1);
    EXPECT_EQ(sensorLink.rxCount, 8u);
    // Bytes arriving between two transactions are appended behind the last reply.
    ASSERT_TRUE(QTest::qWaitFor([] { return sensorLink.rxCount == 12; }, 5000));
    expectReceiveBuffer(concat(peer::frame(ORDER_ECHO, 0), surplus));

    EXPECT_EQ(runTransaction(kGetDataRequest).result, 1);
    EXPECT_EQ(sensorLink.rxCount, 44u);
    expectReceiveBuffer(kDataReply);
    EXPECT_EQ(Bytes(rxData(), rxData() + kDataRecordSize), kDataRecord);
    EXPECT_EQ(peer->received(), concat(kEchoRequest, kGetDataRequest));
}

TEST_P(LinkTransaction, SecondTransactionDuringAWaitIsRefusedAndSendsNothing)
{
    // The header comes at once, the data part only after the nested attempt,
    // which therefore falls into the data wait that checks currentHeader.
    peer->script({{slice(kDataReply, 0, 8), Pause{300}, slice(kDataReply, 8, 44)},
                  {peer::frame(ORDER_ECHO, 0)}});
    int nestedResult = 0;
    QString nestedStatus;
    QTimer::singleShot(100, peer.get(), [&] {
        buildFrame(ORDER_ECHO, 0, nullptr, 0);
        nestedResult = transact(8);
        nestedStatus = statusText;
    });

    const Outcome outcome = runTransaction(kGetDataRequest);

    EXPECT_EQ(nestedResult, -1);
    EXPECT_EQ(nestedStatus,
              QStringLiteral("Link busy: the previous request is still waiting for its reply!"));
    EXPECT_EQ(outcome.result, 1);
    expectPromptly(outcome);
    expectHeaderFields(currentHeader, acceptedHeader(kGetDataRequest, kDataReply));
    EXPECT_EQ(Bytes(rxData(), rxData() + kDataRecordSize), kDataRecord);

    // The line carries requests in order: a refused request that was sent anyway
    // would show up between these two.
    EXPECT_EQ(runTransaction(kEchoRequest).result, 1);
    EXPECT_EQ(peer->received(), concat(kGetDataRequest, kEchoRequest));
}

TEST_P(LinkTransaction, QuitRequestEndsNestedWaitsToo)
{
    // A callback that waits on its own (a connect, say) while a transaction waits.
    WaitEnd innerEnd = WaitEnd::Complete;
    QTimer::singleShot(100, peer.get(),
                       [&] { innerEnd = linkTransport().waitUntil([] { return false; }, 3000); });
    QTimer::singleShot(300, peer.get(), requestQuit);

    const Outcome outcome = runTransaction(kEchoRequest);

    EXPECT_EQ(innerEnd, WaitEnd::Quit);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(statusText, kStatusBefore);
    EXPECT_LT(outcome.elapsedMs, 1000) << "the outer wait ran on after the quit request";
}

TEST_P(LinkTransaction, PeerHangsUpDuringTheWait)
{
    peer->script({{Pause{200}, Close{}}});
    int serialErrors = 0;
    QObject::connect(&linkTransport().serial(), &QSerialPort::errorOccurred, peer.get(),
                     [&](QSerialPort::SerialPortError error) {
                         serialErrors += error != QSerialPort::NoError ? 1 : 0;
                     });

    const Outcome outcome = runTransaction(kEchoRequest);

    EXPECT_EQ(outcome.result, -1);
    if (medium == Medium::Pty) {
        // The terminal reports the loss at once: the port is closed and the wait ends.
        EXPECT_EQ(statusText, kStatusBefore + QStringLiteral(" COMM ERROR: INPUT LOST!"));
        expectPromptly(outcome);
        EXPECT_FALSE(linkTransport().serial().isOpen());
        const int errorsAtEnd = serialErrors;
        EXPECT_GE(errorsAtEnd, 1);
        QTest::qWait(300);
        EXPECT_EQ(serialErrors, errorsAtEnd) << "the lost port keeps reporting errors";
    } else {
        // A closed connection is noticed only through the time-out.
        EXPECT_EQ(statusText, kTimeoutText);
        expectEndsAtLimit(outcome, headerLimitMs(medium));
        EXPECT_EQ(sensorLink.tcpConnected, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, LinkTransaction,
                         ::testing::Values(Medium::Tcp, Medium::Pty),
                         [](const auto &info) { return std::string(nameOf(info.param)); });

} // namespace
