// The transaction against a fake link port that scripts replies, silence, split
// frames and line errors: every outcome of the header and data waits, with the
// texts, the header and receive buffer left behind, and where each wait ended.
// A few cases run again against a scripted sensor over a loopback TCP connection
// and over a pseudo-terminal opened as a COM port, with short time limits, and
// silence once per link kind with the program's own limits.

#include "codec/orders.h"
#include "fakeLinkPort.h"
#include "link/com232.h"
#include "link/cycleWorker.h"
#include "link/frameExchange.h"
#include "link/protocolTrace.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "link/transport.h"
#include "scriptedPeer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <tuple>
#include <vector>

using peer::Bytes;
using peer::Close;
using peer::FakeLinkPort;
using peer::FakeReply;
using peer::LineStatus;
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
// A limit no wait of a passing test comes near.
constexpr int kGenerousLimitMs = 10000;
const QString kStatusBefore = QStringLiteral("status before the request");
const QString kTimeoutText = QStringLiteral("TIMEOUT!");
const QString kBadHeaderText = QStringLiteral("ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!");
const QString kBadDataText = QStringLiteral("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!");

const Bytes kEchoRequest{0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C};
const Bytes kGetDataRequest{0x55, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x76};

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

// Every byte a script sends, in order.
template <typename Script> Bytes bytesOf(const Script &reply)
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
    LinkOutcome link;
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
    const LinkOutcome link = transact(static_cast<uint16_t>(request.size()));
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    return {link, wall.elapsed(), cpuMs};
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
    const std::size_t count = session().link.rxCount;
    ASSERT_LE(count, sent.size());
    EXPECT_EQ(
        Bytes(session().rxFrame.begin(), session().rxFrame.begin() + static_cast<long>(count)),
        slice(sent, 0, count));
    EXPECT_TRUE(std::all_of(session().rxFrame.begin() + static_cast<long>(count),
                            session().rxFrame.end(), [](uint8_t b) { return b == 0; }));
}

void expectPromptly(const Outcome &outcome, int limitMs)
{
    EXPECT_LT(outcome.elapsedMs, limitMs) << "the reply was not taken when it arrived";
}

// A wait that runs to its limit ends at the limit, not before.
void expectEndsAtLimit(const Outcome &outcome, int limitMs, int slackMs)
{
    EXPECT_GE(outcome.elapsedMs, limitMs);
    EXPECT_LT(outcome.elapsedMs, limitMs + slackMs);
}

const QString kInvalidOrderText = QStringLiteral("INVALIDE ORDER NUMBER!");
const QString kCommErrorText = QStringLiteral("COMM ERROR! YOU MAY REDUCE BAUDRATE!");
const QString kBusyText =
    QStringLiteral("Link busy: the previous request is still waiting for its reply!");
const QString kParityFramingTexts = QStringLiteral(" COMM ERROR: PARITY! COMM ERROR: FRAMING!");

// Each test talks through a fresh fake port that carries the RS-232 exchanges.
class FakeLink : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linkTransport().setPort(COMM_RS232, &port);
        session().statusText = kStatusBefore;
    }

    void TearDown() override { linkTransport().setPort(COMM_RS232, nullptr); }

    ActiveSession sensorSession;
    FakeLinkPort port;
};

enum class Ends { Promptly, AtHeaderLimit, AtDataLimit };
// Whether currentHeader took the reply's order, param, length and dataCrc.
enum class Header { Kept, Taken };

struct ReplyCase {
    const char *name;
    Bytes request;
    FakeReply reply;
    LinkResult result;
    QString status;
    Header header;
    uint32_t rxCount;
    Ends ends;
};

void PrintTo(const ReplyCase &row, std::ostream *os)
{
    *os << row.name;
}

using enum Ends;
using enum Header;
using enum LinkResult;

// clang-format off
const ReplyCase kReplyCases[] = {
    {"HeaderOnly", kEchoRequest, {peer::frame(ORDER_ECHO, 0)},
     Ok, kStatusBefore, Taken, 8, Promptly},
    {"WithDataPart", kGetDataRequest, {kDataReply},
     Ok, kStatusBefore, Taken, 44, Promptly},
    {"InPiecesWithPauses", kGetDataRequest,
     {slice(kDataReply, 0, 5), Pause{5}, slice(kDataReply, 5, 25), Pause{5},
      slice(kDataReply, 25, 44)},
     Ok, kStatusBefore, Taken, 44, Promptly},
    {"HeaderSplitAcrossArrivals", kEchoRequest,
     {slice(peer::frame(ORDER_ECHO, 0), 0, 1), slice(peer::frame(ORDER_ECHO, 0), 1, 7),
      slice(peer::frame(ORDER_ECHO, 0), 7, 8)},
     Ok, kStatusBefore, Taken, 8, Promptly},
    {"OtherOrderAccepted", kEchoRequest, {peer::frame(ORDER_HARDWARE_INFO, 3)},
     Ok, kStatusBefore, Taken, 8, Promptly},
    {"SurplusBytes", kEchoRequest, {concat(peer::frame(ORDER_ECHO, 0), {1, 2, 3, 4})},
     Ok, kStatusBefore, Taken, 12, Promptly},
    // The largest data part that fits behind the header in rxFrame.
    {"LengthFillsTheBuffer", kEchoRequest, {peer::frame(ORDER_ECHO, 0, counting(2040))},
     Ok, kStatusBefore, Taken, 2048, Promptly},
    {"CorruptedHeader", kEchoRequest, {withFlippedByte(peer::frame(ORDER_TEACH, 7), 2)},
     BadHeader, kBadHeaderText, Kept, 8, Promptly},
    {"NoSyncByte", kEchoRequest, {headerWithoutSync()},
     BadHeader, kBadHeaderText, Kept, 8, Promptly},
    {"ErrorReplyInvalidOrder", kEchoRequest, {peer::frame(ORDER_ERROR_REPLY, 1)},
     ErrorReply, kInvalidOrderText, Taken, 8, Promptly},
    {"ErrorReplyCommError", kEchoRequest, {peer::frame(ORDER_ERROR_REPLY, 2)},
     ErrorReply, kCommErrorText, Taken, 8, Promptly},
    {"ErrorReplyOtherParam", kEchoRequest, {peer::frame(ORDER_ERROR_REPLY, 7)},
     ErrorReply, kStatusBefore, Taken, 8, Promptly},
    {"BadDataCrc", kGetDataRequest, {withFlippedByte(kDataReply, 20)},
     BadData, kBadDataText, Taken, 44, Promptly},
    // Cannot fit behind the header: refused, and what arrived with it is dropped.
    {"LengthBeyondBuffer", kEchoRequest, {peer::frame(ORDER_ECHO, 0, counting(2041))},
     BadHeader, kBadHeaderText, Kept, 0, Promptly},
    {"NoReply", kEchoRequest, {},
     Timeout, kTimeoutText, Kept, 0, AtHeaderLimit},
    {"HalfAHeader", kEchoRequest, {slice(peer::frame(ORDER_ECHO, 0), 0, 5)},
     Timeout, kTimeoutText, Kept, 5, AtHeaderLimit},
    // 20 of the 36 announced data bytes.
    {"DataPartShort", kGetDataRequest, {slice(kDataReply, 0, 28)},
     Timeout, kTimeoutText, Taken, 28, AtDataLimit},
    // A line error in time is appended to whatever the status held.
    {"LineErrorDuringHeaderWait", kEchoRequest, {LineStatus{0x50}},
     LineError, kStatusBefore + kParityFramingTexts, Kept, 0, Promptly},
    {"LineErrorDuringDataWait", kGetDataRequest, {slice(kDataReply, 0, 20), LineStatus{0x50}},
     LineError, kStatusBefore + kParityFramingTexts, Taken, 20, Promptly},
};
// clang-format on

class FakeLinkReplies : public FakeLink, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(FakeLinkReplies, TransactionOutcome)
{
    const ReplyCase &row = GetParam();
    port.script({row.reply});

    const Outcome outcome = runTransaction(row.request);

    EXPECT_EQ(outcome.link.result, row.result);
    EXPECT_EQ(outcome.link.ok(), row.result == Ok);
    EXPECT_EQ(session().statusText, row.status);
    EXPECT_EQ(session().link.rxCount, row.rxCount);
    expectReceiveBuffer(bytesOf(row.reply));
    expectHeaderFields(session().currentHeader,
                       row.header == Taken ? acceptedHeader(row.request, bytesOf(row.reply))
                                           : headerOf(row.request));
    EXPECT_EQ(port.received(), row.request);
    switch (row.ends) {
    case Ends::Promptly:
        expectPromptly(outcome, FakeLinkPort::kHeaderLimitMs);
        break;
    case Ends::AtHeaderLimit:
        expectEndsAtLimit(outcome, FakeLinkPort::kHeaderLimitMs, FakeLinkPort::kDataLimitMs);
        break;
    case Ends::AtDataLimit:
        expectEndsAtLimit(outcome, FakeLinkPort::kDataLimitMs, FakeLinkPort::kHeaderLimitMs);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, FakeLinkReplies, ::testing::ValuesIn(kReplyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FakeLink, ErrorReplyCarriesItsParam)
{
    port.script({{peer::frame(ORDER_ERROR_REPLY, 7)}});

    const Outcome outcome = runTransaction(kEchoRequest);

    EXPECT_EQ(outcome.link.result, ErrorReply);
    EXPECT_EQ(outcome.link.errorParam, 7);
}

TEST_F(FakeLink, QuitRequestEndsEitherWaitAtOnce)
{
    const std::pair<const Bytes &, FakeReply> rows[] = {
        {kEchoRequest, {}},                            // during the header wait
        {kGetDataRequest, {slice(kDataReply, 0, 28)}}, // during the data wait
    };
    for (const auto &[request, reply] : rows) {
        session().quitRequested = false;
        session().statusText = kStatusBefore;
        port.script({reply});
        QTimer::singleShot(10, &port, requestQuit);

        const Outcome outcome = runTransaction(request);

        EXPECT_EQ(outcome.link.result, Quit);
        EXPECT_EQ(session().statusText, kStatusBefore);
        EXPECT_LT(outcome.elapsedMs, FakeLinkPort::kHeaderLimitMs) << "ran on after the quit";
    }
    // The flag stays set: a later wait does not even start.
    const Outcome later = runTransaction(kEchoRequest);
    EXPECT_EQ(later.link.result, Quit);
    EXPECT_EQ(session().statusText, kStatusBefore);
}

TEST_F(FakeLink, QuitRequestEndsNestedWaitsToo)
{
    // A callback that waits on its own (a connect, say) while a transaction waits.
    WaitEnd innerEnd = WaitEnd::Complete;
    QTimer::singleShot(5, &port,
                       [&] { innerEnd = linkTransport().waitUntil([] { return false; }, 3000); });
    QTimer::singleShot(20, &port, requestQuit);

    const Outcome outcome = runTransaction(kEchoRequest);

    EXPECT_EQ(innerEnd, WaitEnd::Quit);
    EXPECT_EQ(outcome.link.result, Quit);
    EXPECT_EQ(session().statusText, kStatusBefore);
    EXPECT_LT(outcome.elapsedMs, 1000) << "the outer wait ran on after the quit request";
}

TEST_F(FakeLink, LateSurplusDoesNotReachTheNextReply)
{
    const Bytes surplus{0xDE, 0xAD, 0xBE, 0xEF};
    port.script({{peer::frame(ORDER_ECHO, 0), Pause{5}, surplus}, {kDataReply}});

    ASSERT_TRUE(runTransaction(kEchoRequest).link.ok());
    EXPECT_EQ(session().link.rxCount, 8u);
    // Bytes arriving between two transactions are appended behind the last reply.
    ASSERT_TRUE(QTest::qWaitFor([] { return session().link.rxCount == 12; }, 1000));
    expectReceiveBuffer(concat(peer::frame(ORDER_ECHO, 0), surplus));

    EXPECT_TRUE(runTransaction(kGetDataRequest).link.ok());
    EXPECT_EQ(session().link.rxCount, 44u);
    expectReceiveBuffer(kDataReply);
    EXPECT_EQ(Bytes(rxData(), rxData() + kDataRecordSize), kDataRecord);
    EXPECT_EQ(port.received(), concat(kEchoRequest, kGetDataRequest));
}

TEST_F(FakeLink, SurplusQueuedBeyondTheBufferIsFlushedByTheNextRequest)
{
    port.script({{concat(peer::frame(ORDER_ECHO, 0, counting(2040)), {9, 9, 9})},
                 {peer::frame(ORDER_ECHO, 0)}});

    ASSERT_TRUE(runTransaction(kEchoRequest).link.ok());
    EXPECT_EQ(port.queued(), 3u) << "bytes beyond rxFrame stay queued";

    EXPECT_TRUE(runTransaction(kEchoRequest).link.ok());
    EXPECT_EQ(session().link.rxCount, 8u);
    EXPECT_EQ(port.queued(), 0u);
}

TEST_F(FakeLink, SecondTransactionDuringAWaitIsRefusedAndSendsNothing)
{
    // The header comes at once, the data part only after the nested attempt,
    // which therefore falls into the data wait that checks currentHeader. The
    // limits are far beyond what that takes, however loaded the machine.
    port.setLimits(kGenerousLimitMs, kGenerousLimitMs);
    port.script({{slice(kDataReply, 0, 8)}, {peer::frame(ORDER_ECHO, 0)}});
    LinkOutcome nested;
    QString nestedStatus;
    QTimer headerIn;
    QObject::connect(&headerIn, &QTimer::timeout, &port, [&] {
        if (session().link.rxCount < frame::kHeaderSize)
            return;
        headerIn.stop();
        buildFrame(ORDER_ECHO, 0, nullptr, 0);
        nested = transact(8);
        nestedStatus = session().statusText;
        port.play({slice(kDataReply, 8, 44)});
    });
    headerIn.start(1);

    const Outcome outcome = runTransaction(kGetDataRequest);

    EXPECT_EQ(nested.result, Busy);
    EXPECT_EQ(nestedStatus, kBusyText);
    EXPECT_TRUE(outcome.link.ok());
    expectHeaderFields(session().currentHeader, acceptedHeader(kGetDataRequest, kDataReply));
    EXPECT_EQ(Bytes(rxData(), rxData() + kDataRecordSize), kDataRecord);

    // The line carries requests in order: a refused request that was sent anyway
    // would show up between these two.
    EXPECT_TRUE(runTransaction(kEchoRequest).link.ok());
    EXPECT_EQ(port.received(), concat(kGetDataRequest, kEchoRequest));
}

// An exchange waits for nothing itself: with another event loop on top, as a
// modal dialog runs one, it takes its reply as it arrives, the next request
// goes out from its end, and the next ends at its time limit.
TEST_F(FakeLink, ExchangesGoOnUnderAnotherEventLoop)
{
    port.script({{Pause{5}, kDataReply}, {}});
    FrameExchange &exchange = session().exchange;
    std::vector<LinkResult> ended;
    Bytes firstRecord;
    QEventLoop dialog;
    QObject::connect(&exchange, &FrameExchange::finished, &dialog, [&](const LinkOutcome &o) {
        ended.push_back(o.result);
        if (ended.size() == 1) {
            firstRecord.assign(rxData(), rxData() + kDataRecordSize);
            buildFrame(ORDER_ECHO, 0, nullptr, 0);
            EXPECT_TRUE(exchange.start(8));
        } else {
            dialog.quit();
        }
    });
    QTimer::singleShot(kGenerousLimitMs, &dialog, &QEventLoop::quit);

    buildFrame(ORDER_GET_DATA, 0, nullptr, 0);
    ASSERT_TRUE(exchange.start(8));
    EXPECT_FALSE(exchange.start(8)) << "a second exchange while one is in flight";
    dialog.exec();

    EXPECT_EQ(ended, (std::vector<LinkResult>{Ok, Timeout}));
    EXPECT_EQ(firstRecord, kDataRecord);
    EXPECT_EQ(session().statusText, kTimeoutText);
    EXPECT_EQ(port.received(), concat(kGetDataRequest, kEchoRequest));
}

TEST_F(FakeLink, TheSelectedLinkKindCarriesTheExchange)
{
    FakeLinkPort tcp;
    linkTransport().setPort(COMM_TCP, &tcp);
    tcp.script({{peer::frame(ORDER_ECHO, 0)}});
    port.script({{kDataReply}});

    session().link.commType = COMM_TCP;
    EXPECT_TRUE(runTransaction(kEchoRequest).link.ok());
    session().link.commType = COMM_RS232;
    EXPECT_TRUE(runTransaction(kGetDataRequest).link.ok());
    linkTransport().setPort(COMM_TCP, nullptr);

    EXPECT_EQ(tcp.received(), kEchoRequest);
    EXPECT_EQ(port.received(), kGetDataRequest);
}

TEST_F(FakeLink, AClosedPortSendsNothingAndTimesOut)
{
    port.close();

    const Outcome outcome = runTransaction(kEchoRequest);

    EXPECT_EQ(outcome.link.result, Timeout);
    EXPECT_EQ(port.requestCount(), 0);
}

TEST_F(FakeLink, PeerGoingAwayIsReportedAsLinkLoss)
{
    int losses = 0;
    StatusSink sink;
    sink.linkLost = [&] { ++losses; };
    setStatusSink(sink);
    port.play({Close{}});

    EXPECT_TRUE(QTest::qWaitFor([&] { return losses == 1; }, 1000));
    setStatusSink({});
}

const Bytes kTriggeredFrame = peer::frame(ORDER_GET_DATA_TRIGGERED, 0, counting(kDataRecordSize));

// A sensor in its external-trigger mode sends a frame on each trigger, whatever
// it was asked: such frames ahead of the reply are dropped, by the session's
// exchange and by the loop's thread alike, and what follows them is the reply.
struct StrayCase {
    const char *name;
    Bytes request;
    FakeReply reply;
    Bytes taken; // what the receive buffer holds at the end
    std::size_t strays;
};

void PrintTo(const StrayCase &row, std::ostream *os)
{
    *os << row.name;
}

const Bytes kFullEchoReply = peer::frame(ORDER_ECHO, 0, counting(2040));

// clang-format off
const StrayCase kStrayCases[] = {
    {"SplitAcrossArrivals", kEchoRequest,
     {slice(kTriggeredFrame, 0, 5), Pause{5}, slice(kTriggeredFrame, 5, 30), Pause{5},
      concat(slice(kTriggeredFrame, 30, 44), concat(peer::frame(ORDER_ECHO, 0), {1, 2, 3}))},
     concat(peer::frame(ORDER_ECHO, 0), {1, 2, 3}), 1},
    {"TwoInARowThenTheReplyInPieces", kGetDataRequest,
     {concat(kTriggeredFrame, kTriggeredFrame), slice(kDataReply, 0, 20), Pause{5},
      slice(kDataReply, 20, 44)},
     kDataReply, 2},
    // The reply's tail waited in the port behind the full buffer.
    {"ReplyFillingTheBufferBehindIt", kEchoRequest, {concat(kTriggeredFrame, kFullEchoReply)},
     kFullEchoReply, 1},
};
// clang-format on

class TriggeredFramesAhead : public FakeLink, public ::testing::WithParamInterface<StrayCase>
{
};

TEST_P(TriggeredFramesAhead, AreDroppedByTheSessionsExchange)
{
    const StrayCase &row = GetParam();
    port.script({row.reply});

    const Outcome outcome = runTransaction(row.request);

    EXPECT_EQ(outcome.link.result, Ok);
    EXPECT_EQ(session().link.rxCount, row.taken.size());
    expectReceiveBuffer(row.taken);
    expectHeaderFields(session().currentHeader, acceptedHeader(row.request, row.taken));
    EXPECT_EQ(port.queued(), 0u);
    expectPromptly(outcome, FakeLinkPort::kHeaderLimitMs);
}

TEST_P(TriggeredFramesAhead, AreDroppedByTheLoopsThread)
{
    const StrayCase &row = GetParam();
    FakeLinkPort lent;
    lent.script({row.reply});
    CycleWorker cycles;
    bool ended = false;
    QObject::connect(&cycles, &CycleWorker::cyclesEnded, [&] { ended = true; });

    cycles.start(lent, {row.request}, {FakeLinkPort::kHeaderLimitMs, FakeLinkPort::kDataLimitMs});
    cycles.stopAtCycleEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kGenerousLimitMs));

    CycleReport report;
    ASSERT_TRUE(cycles.takeReport(report));
    EXPECT_EQ(report.outcome.result, Ok);
    EXPECT_TRUE(report.headerTaken);
    EXPECT_EQ(Bytes(report.rx.begin(), report.rx.begin() + report.rxCount), row.taken);
    ASSERT_EQ(report.strays.size(), row.strays);
    for (const StrayFrame &stray : report.strays)
        EXPECT_EQ(stray.bytes, kTriggeredFrame);
    EXPECT_FALSE(cycles.takeReport(report)) << "one exchange, one report";
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggeredFramesAhead, ::testing::ValuesIn(kStrayCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A triggered frame is no reply header: the header's time limit, counted from
// the request, is neither restarted nor traded for the data part's.
TEST_F(FakeLink, ATriggeredFrameLeavesTheHeadersTimeLimitAsItWas)
{
    constexpr int kHeaderMs = 300;
    port.setLimits(kHeaderMs, 2 * kHeaderMs);
    port.script({{Pause{200}, kTriggeredFrame}});

    const Outcome outcome = runTransaction(kEchoRequest);

    EXPECT_EQ(outcome.link.result, Timeout);
    expectEndsAtLimit(outcome, kHeaderMs, 150);
    EXPECT_EQ(session().link.rxCount, 0u) << "the triggered frame is dropped";
    expectHeaderFields(session().currentHeader, headerOf(kEchoRequest));
}

// The trace shows the dropped frame where it came: after the request, before the reply.
TEST_F(FakeLink, TheTraceShowsTheDroppedTriggeredFrameBetweenRequestAndReply)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    QString error;
    ASSERT_TRUE(startProtocolTrace(path, error)) << error.toStdString();
    port.script({{kTriggeredFrame, Pause{5}, peer::frame(ORDER_ECHO, 0)}});

    ASSERT_TRUE(runTransaction(kEchoRequest).link.ok());
    stopProtocolTrace();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const auto fields = [&](int i) { return QString::fromLatin1(lines[i]).split('\t'); };
    EXPECT_EQ(fields(0).mid(1, 2), (QStringList{"TX", "ECHO"}));
    EXPECT_EQ(fields(1).mid(1, 2), (QStringList{"RX", "GET_DATA_TRIGGERED"}));
    const QByteArray traced = QByteArray::fromHex(fields(1)[5].toLatin1());
    EXPECT_EQ(Bytes(traced.begin(), traced.end()), kTriggeredFrame);
    EXPECT_EQ(fields(2).mid(1, 2), (QStringList{"RX", "ECHO"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fields(i).last(), "Ok");
}

// The same transaction over real media.
template <typename Param> class OverScriptedPeer : public ::testing::TestWithParam<Param>
{
  protected:
    void SetUp() override
    {
        session().statusText.clear();
        medium = mediumOf(this->GetParam());
        peer = std::make_unique<ScriptedPeer>(medium);
        ASSERT_TRUE(peer->isReady());
        if (medium == Medium::Tcp) {
            session().link.commType = COMM_TCP;
            session().link.ipAddress = QStringLiteral("127.0.0.1");
            session().link.tcpPort = peer->tcpPort();
            ASSERT_EQ(connectTcp(), 1) << session().statusText.toStdString();
        } else {
            session().comPortDevices[kPtyComPort] = peer->ptyPath();
            ASSERT_EQ(openComPort(kPtyComPort, 4), 1) << session().statusText.toStdString();
        }
        session().statusText = kStatusBefore;
    }

    void TearDown() override { closeLink(); }

    static Medium mediumOf(Medium medium) { return medium; }
    template <typename Row> static Medium mediumOf(const std::tuple<Medium, Row> &param)
    {
        return std::get<0>(param);
    }

    ActiveSession sensorSession;
    Medium medium = Medium::Tcp;
    std::unique_ptr<ScriptedPeer> peer;
};

struct MediumCase {
    const char *name;
    Bytes request;
    Reply reply;
    LinkResult result;
    QString status;
    uint32_t rxCount;
};

void PrintTo(const MediumCase &row, std::ostream *os)
{
    *os << row.name;
}

// clang-format off
const MediumCase kMediumCases[] = {
    {"HeaderOnly", kEchoRequest, {peer::frame(ORDER_ECHO, 0)}, Ok, kStatusBefore, 8},
    {"InPiecesWithPauses", kGetDataRequest,
     {slice(kDataReply, 0, 5), Pause{150}, slice(kDataReply, 5, 25), Pause{150},
      slice(kDataReply, 25, 44)},
     Ok, kStatusBefore, 44},
    {"NoReply", kEchoRequest, {}, Timeout, kTimeoutText, 0},
};
// clang-format on

// Every limit of a reply, for the table over real media: a sound reply, and a
// piece of one that comes 150 ms after the one before, keep ample room on a
// loaded machine, while silence costs a fraction of the program's 1.5 s and 2 s.
constexpr int kShortLimitMs = 400;

class LinkOverMedium : public OverScriptedPeer<std::tuple<Medium, MediumCase>>
{
  protected:
    void SetUp() override
    {
        OverScriptedPeer::SetUp();
        session().times.serialReplyMs = kShortLimitMs;
        session().times.tcpHeaderMs = kShortLimitMs;
        session().times.tcpDataMs = kShortLimitMs;
    }
};

TEST_P(LinkOverMedium, TransactionOutcome)
{
    const MediumCase &row = std::get<1>(GetParam());
    peer->script({row.reply});

    const Outcome outcome = runTransaction(row.request);

    EXPECT_EQ(outcome.link.result, row.result);
    EXPECT_EQ(session().statusText, row.status);
    EXPECT_EQ(session().link.rxCount, row.rxCount);
    expectReceiveBuffer(bytesOf(row.reply));
    EXPECT_EQ(peer->received(), row.request);
    if (row.result == Timeout) {
        expectEndsAtLimit(outcome, kShortLimitMs, 1000);
        EXPECT_LT(outcome.cpuMs, 0.25 * static_cast<double>(outcome.elapsedMs)) << "busy waiting";
    } else {
        expectPromptly(outcome, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, LinkOverMedium,
                         ::testing::Combine(::testing::Values(Medium::Tcp, Medium::Pty),
                                            ::testing::ValuesIn(kMediumCases)),
                         [](const auto &info) {
                             return std::string(nameOf(std::get<0>(info.param))) +
                                    std::get<1>(info.param).name;
                         });

using LinkTransaction = OverScriptedPeer<Medium>;

TEST_P(LinkTransaction, PeerHangsUpDuringTheWait)
{
    peer->script({{Pause{200}, Close{}}});
    int serialErrors = 0;
    const QObject errorCounter; // the count lives as long as this test body
    QObject::connect(&linkTransport().serial(), &QSerialPort::errorOccurred, &errorCounter,
                     [&](QSerialPort::SerialPortError error) {
                         serialErrors += error != QSerialPort::NoError ? 1 : 0;
                     });

    const Outcome outcome = runTransaction(kEchoRequest);

    EXPECT_EQ(outcome.link.result, medium == Medium::Pty ? LineError : Timeout);
    if (medium == Medium::Pty) {
        // The terminal reports the loss at once: the port is closed and the wait ends.
        EXPECT_EQ(session().statusText, kStatusBefore + QStringLiteral(" COMM ERROR: INPUT LOST!"));
        expectPromptly(outcome, 1000);
        EXPECT_FALSE(linkTransport().serial().isOpen());
        const int errorsAtEnd = serialErrors;
        EXPECT_GE(errorsAtEnd, 1);
        QTest::qWait(300);
        EXPECT_EQ(serialErrors, errorsAtEnd) << "the lost port keeps reporting errors";
    } else {
        // A closed connection ends the wait at once, as the time-out it would run into.
        EXPECT_EQ(session().statusText, kTimeoutText);
        expectPromptly(outcome, 1000);
        EXPECT_EQ(session().link.tcpConnected, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, LinkTransaction,
                         ::testing::Values(Medium::Tcp, Medium::Pty),
                         [](const auto &info) { return std::string(nameOf(info.param)); });

// The program's own limits over real media, once per link kind: the ports
// wait what the program gives them, not only what a test's session says.
using LinkAtTheRealLimits = OverScriptedPeer<Medium>;

TEST_P(LinkAtTheRealLimits, SilenceEndsAtTheHeaderLimitOfTheLinkKind)
{
    peer->script({{}});

    const Outcome outcome = runTransaction(kEchoRequest);

    EXPECT_EQ(outcome.link.result, Timeout);
    EXPECT_EQ(session().statusText, kTimeoutText);
    expectEndsAtLimit(outcome, medium == Medium::Tcp ? 2000 : 1500, 1000);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, LinkAtTheRealLimits,
                         ::testing::Values(Medium::Tcp, Medium::Pty),
                         [](const auto &info) { return std::string(nameOf(info.param)); });

} // namespace
