// The simulator's plumbing between the sensor model and an endpoint: EEPROM
// file, faults on the way out, triggered frames and the baud-rate switch,
// driven through an in-memory endpoint so that only the timing is real.

#include "codec/orders.h"
#include "simClient.h"
#include "simulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using namespace sim;

namespace
{

// Keeps what the simulator sends in `sent` and plays the peer's bytes in through deliver(). `peer`
// is a plain switch that tests may flip without a signal, whereas closeConnection() flips it and
// emits peerChanged() as well.
class LoopbackEndpoint : public Endpoint
{
  public:
    bool hasPeer() const override { return peer; }
    void send(const QByteArray &bytes) override
    {
        sent.append(bytes);
        ++writes;
    }
    void closeConnection() override
    {
        ++closes;
        peer = false;
        emit peerChanged();
    }
    void applyBaudRate(int baud) override
    {
        appliedBaud = baud;
        // Noted at the moment of the switch, so a test can tell how much of the reply was out by
        // then.
        sentBeforeBaudChange = sent.size();
    }
    void deliver(const QByteArray &bytes) { emit received(bytes); }

    QByteArray sent;
    int writes = 0;
    bool peer = true;
    int closes = 0;
    int appliedBaud = 0;
    // -1 tells a rate that was never switched from one switched before the first byte, which would
    // give 0.
    qsizetype sentBeforeBaudChange = -1;
};

SensorConfig staticSensor()
{
    SensorConfig config = SensorConfig::forModel(defaultModelCode());
    config.object.moving = false;
    return config;
}

class SimulatorTest : public ::testing::Test
{
  protected:
    SimulatorTest() { simulator->attach(endpoint); }

    // Clears the old output, delivers the request and runs the event loop until parseReply() finds
    // a reply in `sent` or the timeout passes. Without the clearing, the reply to an earlier
    // request would be taken for the new one. `writes` is not reset and counts on from the start
    // of the test.
    std::optional<simtest::Reply> exchange(const QByteArray &request, int timeoutMs = 2000)
    {
        endpoint->sent.clear();
        endpoint->deliver(request);
        std::optional<simtest::Reply> reply;
        const bool complete = QTest::qWaitFor(
            [&] { return (reply = simtest::parseReply(endpoint->sent)).has_value(); }, timeoutMs);
        return complete ? reply : std::nullopt;
    }

    // The order carries a whole frame, so the current RAM is read first and one value changed in
    // it, which leaves the other parameters as they were. The reply to the write stays in `sent`.
    void writeRam(Param p, uint16_t value)
    {
        ParameterFrame frame = simulator->device().ram();
        frame.set(p, value);
        ASSERT_TRUE(exchange(simtest::request(ORDER_WRITE_PARA_RAM, 0, frame.toBytes())));
    }

    std::unique_ptr<Simulator> simulator = std::make_unique<Simulator>(staticSensor());
    LoopbackEndpoint *endpoint = new LoopbackEndpoint; // owned by the simulator
};

TEST_F(SimulatorTest, RequestsInPiecesAreAnswered)
{
    const QByteArray echo = simtest::request(ORDER_ECHO);
    // The length is given because the first byte is NUL, where a plain string would end. Two stray
    // bytes come before the 8-byte request, which is then cut into 3 + 2 + 3.
    endpoint->deliver(QByteArray("\x00\x13", 2) + echo.left(3));
    endpoint->deliver(echo.mid(3, 2));
    EXPECT_TRUE(endpoint->sent.isEmpty());
    endpoint->deliver(echo.mid(5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->sent.size() >= 8; }, 2000));
    EXPECT_EQ(endpoint->sent, echo);
}

TEST(SimulatorEeprom, EepromFileSurvivesARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sensor.eeprom");
    ParameterFrame changed = ParameterFrame::factoryDefaults(6144);
    changed.set(Param::EvalMode, 3);
    changed.set(Param::Para26, 0xBEEF);
    {
        // This simulator is gone at the end of the block, so the second one can know the values
        // only from the file.
        Simulator first(staticSensor());
        auto *endpoint = new LoopbackEndpoint;
        first.attach(endpoint);
        QString error;
        ASSERT_TRUE(first.useEepromFile(path, error)) << error.toStdString();
        EXPECT_EQ(QFile(path).size(), 54) << "a missing file starts with the defaults";
        endpoint->deliver(simtest::request(ORDER_WRITE_PARA_EEPROM, 0, changed.toBytes()));
        // Sent after the whole frame, so 55 replaces the frame's own value; `changed` gets the
        // same 55 below for the comparison. Two 8-byte replies make up the 16 bytes waited for.
        endpoint->deliver(simtest::request(ORDER_VTHD_TO_EEPROM, 55));
        ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->sent.size() >= 16; }, 2000));
    }
    changed.set(Param::VideoThdAuto, 55);

    Simulator second(staticSensor());
    auto *endpoint = new LoopbackEndpoint;
    second.attach(endpoint);
    QString error;
    ASSERT_TRUE(second.useEepromFile(path, error)) << error.toStdString();
    endpoint->deliver(simtest::request(ORDER_READ_PARA_RAM));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return simtest::parseReply(endpoint->sent).has_value(); }, 2000));
    const auto reply = simtest::parseReply(endpoint->sent);
    const auto expected = changed.toBytes();
    EXPECT_EQ(reply->data, std::vector<uint8_t>(expected.begin(), expected.end()))
        << "RAM starts as the stored EEPROM";
}

TEST(SimulatorEeprom, AFileOfTheWrongSizeIsRefusedWithAReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("short.eeprom");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Ten bytes, against the 54 of a freshly made file in the test above.
    file.write("0123456789");
    file.close();
    Simulator simulator(staticSensor());
    QString error;
    EXPECT_FALSE(simulator.useEepromFile(path, error));
    EXPECT_TRUE(error.contains("10 bytes")) << error.toStdString();
    EXPECT_EQ(QFile(path).size(), 10) << "the file is left alone";

    EXPECT_FALSE(simulator.useEepromFile(dir.filePath("no/such/dir/x"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SimulatorTest, DelayedReplyComesNoEarlierThanAsked)
{
    FaultPlan delay{FaultKind::Delay, 1};
    delay.delayMs = 500;
    simulator->setFault(delay);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(exchange(simtest::request(ORDER_ECHO)));
    EXPECT_GE(clock.elapsed(), 500);
    clock.restart();
    ASSERT_TRUE(exchange(simtest::request(ORDER_ECHO)));
    // 400 lies below the 500 ms delay, so a second late reply would fail here.
    EXPECT_LT(clock.elapsed(), 400) << "count 1: only the first reply is late";
}

TEST_F(SimulatorTest, SplitReplyArrivesInPiecesWithPauses)
{
    FaultPlan split{FaultKind::Split};
    split.pieces = 3;
    split.pauseMs = 60;
    simulator->setFault(split);
    QElapsedTimer clock;
    clock.start();
    const auto reply = exchange(simtest::request(ORDER_GET_DATA));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->dataValid);
    // Three pieces have two pauses between them, 2 * 60 = 120 ms. `writes` counts from the start
    // of the test, so no other exchange may come before this one.
    EXPECT_EQ(endpoint->writes, 3);
    EXPECT_GE(clock.elapsed(), 120);
}

TEST_F(SimulatorTest, CorruptionFaultsReachTheWire)
{
    simulator->setFault({FaultKind::HeaderCrc, 1});
    endpoint->deliver(simtest::request(ORDER_ECHO));
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->sent.size() >= 8; }, 2000));
    // parseReply() still returns a reply when the header check fails and says so in headerValid,
    // so the 8 bytes of the echo are enough to look at.
    EXPECT_FALSE(simtest::parseReply(endpoint->sent)->headerValid);

    simulator->setFault({FaultKind::DataCrc, 1});
    const auto damaged = exchange(simtest::request(ORDER_GET_DATA));
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(damaged->headerValid);
    EXPECT_FALSE(damaged->dataValid);

    simulator->setFault({FaultKind::ErrorReply, 1});
    const auto error = exchange(simtest::request(ORDER_GET_DATA));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->header.order, ORDER_ERROR_REPLY);
    EXPECT_EQ(error->header.param, kErrorParamCommError);

    FaultPlan garbage{FaultKind::Garbage, 1};
    // Three bytes go ahead of the 8-byte echo, so 11 are awaited and the reply is compared from
    // offset 3.
    garbage.garbageBytes = 3;
    simulator->setFault(garbage);
    endpoint->sent.clear();
    endpoint->deliver(simtest::request(ORDER_ECHO));
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->sent.size() >= 11; }, 2000));
    EXPECT_EQ(endpoint->sent.mid(3), simtest::request(ORDER_ECHO));
}

TEST_F(SimulatorTest, DroppedAndClosedRepliesSendNothing)
{
    simulator->setFault({FaultKind::Drop, 1});
    // A dropped reply shows only as a timeout, so the wait is cut from 2000 to 300 ms. The
    // exchange also leaves `sent` empty for the check after the Close fault.
    EXPECT_FALSE(exchange(simtest::request(ORDER_ECHO), 300));
    simulator->setFault({FaultKind::Close, 1});
    endpoint->deliver(simtest::request(ORDER_ECHO));
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->closes == 1; }, 2000));
    EXPECT_TRUE(endpoint->sent.isEmpty());

    // closeConnection() has set `peer` to false and nothing reconnects here, so it is put back by
    // hand.
    endpoint->peer = true;
    simulator->clearFaults();
    EXPECT_TRUE(exchange(simtest::request(ORDER_ECHO)));
}

TEST_F(SimulatorTest, TriggeredFramesGoOutOnlyInExternalTriggerMode)
{
    EXPECT_FALSE(simulator->triggerNow());
    writeRam(Param::Rs232Mode, kRs232ModeExternalTrigger);
    // The reply to writeRam() has to go, because the 44 bytes are counted and parsed from the
    // start of `sent`.
    endpoint->sent.clear();
    EXPECT_TRUE(simulator->triggerNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->sent.size() >= 44; }, 2000));
    const auto frame = simtest::parseReply(endpoint->sent);
    EXPECT_EQ(frame->header.order, ORDER_GET_DATA_TRIGGERED);
    EXPECT_TRUE(frame->dataValid);
    EXPECT_EQ(frame->data.size(), kDataRecordSize);

    endpoint->peer = false;
    EXPECT_FALSE(simulator->triggerNow()) << "nobody listens";
    endpoint->peer = true;

    endpoint->sent.clear();
    simulator->setTriggerRate(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return endpoint->sent.size() >= 5 * 44; }, 3000));
    simulator->setTriggerRate(0);
    const qsizetype stopped = endpoint->sent.size();
    QTest::qWait(100);
    EXPECT_EQ(endpoint->sent.size(), stopped);
}

TEST_F(SimulatorTest, ATriggerBurstSendsItsFramesAndSaysHowManyWentOut)
{
    std::vector<int> reports;
    QObject::connect(simulator.get(), &Simulator::triggerBurstSent,
                     [&](int frames) { reports.push_back(frames); });
    simulator->triggerBurst(3);
    // No event loop has run since the call, so the report of 0 comes from within triggerBurst()
    // itself.
    EXPECT_EQ(reports, std::vector<int>{0}) << "not in external-trigger mode";

    writeRam(Param::Rs232Mode, kRs232ModeExternalTrigger);
    // Pacing stretches the long burst below: a 44-byte frame is 440 bits on the line, about 3.8 ms
    // at 115200, so 1000 frames need some 3.8 s and can be cut short.
    simulator->setBaudLimit(115200);
    endpoint->sent.clear();
    reports.clear();
    simulator->triggerBurst(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 2000));
    EXPECT_EQ(reports, std::vector<int>{5});
    QByteArray rest = endpoint->sent;
    for (int i = 0; i < 5; ++i) {
        const auto frame = simtest::parseReply(rest);
        ASSERT_TRUE(frame) << "frame " << i;
        EXPECT_EQ(frame->header.order, ORDER_GET_DATA_TRIGGERED);
        EXPECT_TRUE(frame->dataValid);
        rest = rest.mid(44);
    }
    EXPECT_TRUE(rest.isEmpty());

    reports.clear();
    simulator->triggerBurst(1000);
    // `sent` still holds the 220 bytes of the first burst, so more than 308 means that at least
    // two frames of the new one are out. The lower limit of 2 below rests on this.
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->sent.size() > 5 * 44 + 2 * 44; }, 2000));
    // `peer` stays true: the signal alone ends the burst, and the report is in before emit
    // returns, so it is checked without a wait.
    emit endpoint->peerChanged();
    ASSERT_EQ(reports.size(), 1u) << "a new peer ends the burst";
    EXPECT_GE(reports.front(), 2);
    EXPECT_LT(reports.front(), 1000);
    const qsizetype cut = endpoint->sent.size();
    QTest::qWait(50);
    EXPECT_EQ(endpoint->sent.size(), cut);
}

TEST_F(SimulatorTest, BaudRateSwitchesAfterTheReplyHasGoneOut)
{
    simulator->setBaudLimit(115200);
    const auto reply = exchange(simtest::request(ORDER_SET_BAUDRATE, 0));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.order, ORDER_SET_BAUDRATE);
    // exchange() returns as soon as the reply can be parsed, which may be before the switch, hence
    // a second wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint->appliedBaud != 0; }, 2000));
    EXPECT_EQ(endpoint->appliedBaud, 9600);
    EXPECT_EQ(endpoint->sentBeforeBaudChange, 8);
    EXPECT_EQ(simulator->device().baudIndex(), 0);
}

TEST_F(SimulatorTest, ANewPeerDoesNotGetTheOldPeersOutput)
{
    // At 9600 the 520 bytes take about 542 ms, so the peer changes while part of the dump is still
    // waiting. If the old output went on, the 100 ms pause would let about 96 more bytes through.
    simulator->setBaudLimit(9600);
    endpoint->deliver(simtest::request(ORDER_HW_INFO_DUMP, kHwInfoDumpKey));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !endpoint->sent.isEmpty(); }, 2000));
    emit endpoint->peerChanged();
    const qsizetype cut = endpoint->sent.size();
    QTest::qWait(100);
    EXPECT_EQ(endpoint->sent.size(), cut);
    EXPECT_LT(cut, 520);
}

} // namespace
