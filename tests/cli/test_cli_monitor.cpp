// `vk-divor monitor` as a plant runs it: a child process against the
// in-process simulator over TCP, a real mosquitto broker on a free loopback
// port with mosquitto_sub listening, and mbpoll reading the Modbus registers.
// What the simulated sensor sent is compared with the data file, the broker's
// messages and the registers; then the faults: the broker and the sensor's
// link lost and back, a full disk, a Modbus client sending garbage.

#include "childProcess.h"
#include "codec/orders.h"
#include "core/dataRecord.h"
#include "core/triggeredFrames.h"
#include "deviceServer.h"
#include "fileSizeLimit.h"
#include "mqttBroker.h"
#include "simClient.h"

#include "simulator.h"
#include "tappedEndpoint.h"
#include "tcpEndpoint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{

using testsupport::ChildProcess;
using testsupport::freeLocalPort;
using testsupport::MqttBroker;
using testsupport::requiredTool;
using testsupport::waitUntil;

const QString kPassword = QStringLiteral("Gauge-Pw-7319");

// Keeps every byte the simulated sensor sends.
using SentBytesEndpoint = testsupport::Tapped<sim::TcpEndpoint>;

class MonitorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        simulator = std::make_unique<sim::Simulator>(sim::SensorConfig{});
        endpoint = new SentBytesEndpoint;
        QString error;
        ASSERT_TRUE(endpoint->listen(0, error)) << error.toStdString();
        simulator->attach(endpoint);
        // The line of a real sensor: about 220 records a second.
        simulator->setBaudLimit(115200);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // The plant's broker, on a port chosen at the first call.
    MqttBroker &plantBroker()
    {
        if (!broker)
            broker = std::make_unique<MqttBroker>(dir.path());
        return *broker;
    }

    void startBroker(bool withPassword = false)
    {
        if (withPassword)
            plantBroker().requireLogin(QStringLiteral("gauge"), kPassword);
        plantBroker().start();
    }

    void subscribe() { broker->subscribe(prefix + QStringLiteral("/#")); }

    std::vector<QByteArray> payloadsOf(const char *leaf)
    {
        return broker->payloadsOf(QStringLiteral("%1/4711/%2").arg(prefix, QLatin1String(leaf)));
    }

    void writeConfig(const QString &extra = {}, const QString &dataFiles = {})
    {
        QString text = QStringLiteral("[SENSOR]\nTCP = \"127.0.0.1:%1\"\n\n"
                                      "[DATA FILES]\nFOLDER = \"%2\"\n%3\n")
                           .arg(endpoint->port())
                           .arg(path(QStringLiteral("data")), dataFiles);
        if (broker)
            text +=
                QStringLiteral("[MQTT]\nHOST = \"127.0.0.1\"\nPORT = %1\nTOPIC PREFIX = \"%2\"\n")
                    .arg(broker->port())
                    .arg(prefix);
        text += extra;
        QFile file(path("monitor.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLocal8Bit());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void startMonitor(std::optional<rlim_t> fileLimit = std::nullopt)
    {
        monitor = std::make_unique<ChildProcess>();
        monitor->process.setProcessEnvironment(monitorEnvironment);
        if (fileLimit)
            testsupport::FileSizeLimit::applyTo(monitor->process, *fileLimit);
        monitor->start(QStringLiteral(VK_PANEL_BINARY),
                       QStringList{QStringLiteral("monitor"), QStringLiteral("--config"),
                                   path("monitor.ini")} +
                           extraArguments);
    }

    bool logSays(const char *text)
    {
        return waitUntil([&] {
            monitor->collect();
            return monitor->err.contains(text);
        });
    }

    int logLinesWith(const char *text) const
    {
        int n = 0;
        for (const QByteArray &line : monitor->err.split('\n'))
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    // The sensor starts in the trigger mode (EXT-IN0-L/H) from its EEPROM.
    void startInTriggerMode()
    {
        auto image = sim::ParameterFrame::factoryDefaults(simulator->device().line().pixelCount);
        image.set(sim::Param::Rs232Mode, 1);
        simulator->device().loadEeprom(image);
    }

    // The device server goes away (its connection closes at the next frame)
    // with the triggers paused, and the monitor identifies the sensor anew.
    void loseTheServerUntilIdentifiedAgain()
    {
        sim::FaultPlan close{sim::FaultKind::Close};
        close.count = 1;
        simulator->setFault(close);
        ASSERT_TRUE(logSays("sensor link lost")) << monitor->err.toStdString();
        simulator->setTriggerRate(0);
        simulator->clearFaults();
        ASSERT_TRUE(waitUntil([&] {
            monitor->collect();
            return logLinesWith("taking every triggered frame") >= 2;
        })) << monitor->err.toStdString();
    }

    // Every record the simulator sent, in order: replies, or the frames of its trigger.
    std::vector<DataRecord> recordsSent(uint8_t order = ORDER_GET_DATA) const
    {
        std::vector<DataRecord> records;
        QByteArray bytes = endpoint->sent;
        while (const auto reply = simtest::parseReply(bytes)) {
            if (reply->header.order == order)
                records.push_back(order == ORDER_GET_DATA
                                      ? unpackDataRecord(reply->data)
                                      : withTriggeredValues(DataRecord{}, reply->data));
            bytes.remove(0, static_cast<qsizetype>(reply->frameSize()));
        }
        return records;
    }

    // The records of every data file of the folder, oldest part first.
    std::vector<QStringList> dataLines() const
    {
        std::vector<QStringList> lines;
        const QDir data(path(QStringLiteral("data")));
        for (const QString &name :
             data.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
            QFile file(data.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> all = file.readAll().split('\n');
            for (qsizetype i = 7; i < all.size(); ++i)
                if (!all[i].trimmed().isEmpty())
                    lines.push_back(QString::fromLatin1(all[i].trimmed()).split(QLatin1Char('\t')));
        }
        return lines;
    }

    void expectFileHolds(const std::vector<DataRecord> &records) const
    {
        const std::vector<QStringList> lines = dataLines();
        ASSERT_EQ(lines.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const DataRecord &r = records[i];
            const QStringList expected{QString::number(r.mValue), QString::number(r.eLeft),
                                       QString::number(r.eRight), QString::number(r.edges),
                                       QString::number(static_cast<int32_t>(r.mValUm))};
            ASSERT_EQ(lines[i].mid(1), expected) << "record " << i + 1;
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<sim::Simulator> simulator;
    SentBytesEndpoint *endpoint = nullptr; // owned by the simulator
    // Of the gauge's topics.
    QString prefix = QStringLiteral("plant/line1");
    std::unique_ptr<MqttBroker> broker;
    std::unique_ptr<ChildProcess> monitor;
    QProcessEnvironment monitorEnvironment = QProcessEnvironment::systemEnvironment();
    QStringList extraArguments;
};

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// The input registers from address 0 as mbpoll reads them (it counts from 1).
std::vector<int> readRegisters(quint16 port, int count)
{
    QProcess mbpoll;
    mbpoll.start(requiredTool("mbpoll"),
                 {QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-p"),
                  QString::number(port), QStringLiteral("-t"), QStringLiteral("3"),
                  QStringLiteral("-r"), QStringLiteral("1"), QStringLiteral("-c"),
                  QString::number(count), QStringLiteral("-1"), QStringLiteral("127.0.0.1")});
    std::vector<int> values;
    if (!waitUntil([&] { return mbpoll.state() == QProcess::NotRunning; }))
        return values;
    for (const QByteArray &line : mbpoll.readAllStandardOutput().split('\n'))
        if (line.startsWith('['))
            // "[3]: 	37387 (-28149)": unsigned, then signed.
            values.push_back(line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toInt());
    return values;
}

// What a client that subscribes now learns of gauge 4711 below `prefix`: its
// retained messages by leaf, each as "<retained> <QoS> <payload>".
std::map<QString, QByteArray> retainedOnTheBroker(quint16 port, const QString &prefix, int count)
{
    QProcess newcomer;
    newcomer.start(requiredTool("mosquitto_sub"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(port), QStringLiteral("-q"), QStringLiteral("1"),
                    QStringLiteral("-t"), prefix + QStringLiteral("/4711/+"), QStringLiteral("-F"),
                    QStringLiteral("%r %q %t %p"), QStringLiteral("--retained-only"),
                    QStringLiteral("-C"), QString::number(count), QStringLiteral("-W"),
                    QStringLiteral("10")});
    std::map<QString, QByteArray> retained;
    if (!waitUntil([&] { return newcomer.state() == QProcess::NotRunning; }))
        return retained;
    for (const QByteArray &line : newcomer.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 4)
            retained[QString::fromUtf8(fields[2].mid(fields[2].lastIndexOf('/') + 1))] =
                fields[0] + ' ' + fields[1] + ' ' +
                line.mid(fields[0].size() + fields[1].size() + fields[2].size() + 3);
    }
    return retained;
}

TEST_F(MonitorTest, EveryRecordReachesTheFileTheBrokerAndTheRegisters)
{
    startBroker();
    subscribe();
    const quint16 modbusPort = freeLocalPort();
    writeConfig(QStringLiteral("\n[MODBUS]\nPORT = %1\n").arg(modbusPort));
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= 100; }))
        << monitor->err.toStdString();

    // Whatever record the registers show is the one their counter names.
    const std::vector<int> registers = readRegisters(modbusPort, 10);
    ASSERT_EQ(registers.size(), 10u);
    const std::size_t counter = static_cast<std::size_t>(registers[7] << 16 | registers[8]);
    const std::vector<DataRecord> sentSoFar = recordsSent();
    ASSERT_GE(sentSoFar.size(), counter);
    ASSERT_GT(counter, 0u);
    const DataRecord &shown = sentSoFar[counter - 1];
    EXPECT_EQ(registers[0], shown.mValue);
    EXPECT_EQ(static_cast<uint32_t>(registers[1] << 16 | registers[2]), shown.mValUm);
    EXPECT_EQ(registers[3], shown.edges);
    EXPECT_EQ(registers[4], shown.eLeft);
    EXPECT_EQ(registers[5], shown.eRight);
    EXPECT_EQ(registers[6] & 8, 8);
    EXPECT_EQ(registers[9], 1) << "measuring";

    // Stopped during the measuring: the record asked for is still taken.
    ASSERT_TRUE(monitor->stop(SIGTERM));
    EXPECT_EQ(monitor->process.exitCode(), 0) << monitor->err.toStdString();
    const std::vector<DataRecord> sent = recordsSent();
    expectFileHolds(sent);
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("status").size() >= 2; }));
    EXPECT_EQ(payloadsOf("status")[0], "online");
    EXPECT_EQ(payloadsOf("status")[1], "offline");
    // The goodbye is the last word: no measurement waits behind it.
    EXPECT_EQ(broker->messages().back().payload, "offline");
    // Every record from the broker's connection on, in order and to the last;
    // those taken before it came up are in the file only (the sensor's side
    // does not wait for the broker).
    const std::vector<QByteArray> published = payloadsOf("measurement");
    ASSERT_FALSE(published.empty());
    const int first = json(published.front()).value(QStringLiteral("sample")).toInt();
    ASSERT_GE(first, 1);
    ASSERT_EQ(published.size() + static_cast<std::size_t>(first) - 1, sent.size());
    for (std::size_t i = 0; i < published.size(); ++i) {
        const QJsonObject m = json(published[i]);
        const std::size_t sample = static_cast<std::size_t>(first) + i;
        ASSERT_EQ(m.value(QStringLiteral("sample")).toInt(), static_cast<int>(sample));
        ASSERT_EQ(m.value(QStringLiteral("px")).toInt(), sent[sample - 1].mValue);
        ASSERT_EQ(m.value(QStringLiteral("eLeft")).toInt(), sent[sample - 1].eLeft);
    }
    EXPECT_EQ(json(payloadsOf("info").at(0)).value(QStringLiteral("serial")).toInt(), 4711);
    EXPECT_TRUE(monitor->err.contains("<5>stopped, ")) << monitor->err.toStdString();
}

TEST_F(MonitorTest, ABrokerThatGoesAwayIsReconnectedAndAVanishedMonitorLeavesItsWill)
{
    // The broker is not there yet: the measuring does not wait for it.
    plantBroker();
    writeConfig();
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 50; }));
    ASSERT_TRUE(logSays("not reached")) << monitor->err.toStdString();
    startBroker();
    ASSERT_TRUE(logSays("connected, publishing")) << monitor->err.toStdString();

    // Lost, and not reached at the next attempt: the pause has grown.
    ASSERT_TRUE(broker->stop(SIGTERM));
    ASSERT_TRUE(logSays("lost: The connection was lost.; next attempt in 1 s"))
        << monitor->err.toStdString();
    ASSERT_TRUE(logSays("not reached: Connection refused; next attempt in 2 s"))
        << monitor->err.toStdString();
    // Back and lost again: a connection starts the pause at one second again.
    startBroker();
    ASSERT_TRUE(waitUntil([&] {
        monitor->collect();
        return logLinesWith("connected, publishing") == 2;
    })) << monitor->err.toStdString();
    ASSERT_TRUE(broker->stop(SIGTERM));
    ASSERT_TRUE(waitUntil([&] {
        monitor->collect();
        return logLinesWith("lost: The connection was lost.; next attempt in 1 s") == 2;
    })) << monitor->err.toStdString();
    const std::size_t linesWhileAway = dataLines().size();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= linesWhileAway + 100; }))
        << "the measuring goes on without the broker";
    startBroker();
    subscribe();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= 20; }))
        << monitor->err.toStdString();
    EXPECT_EQ(payloadsOf("status").at(0), "online");

    // A monitor that dies without a word: the broker says offline for it.
    ASSERT_TRUE(monitor->stop(SIGKILL));
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("status").size() >= 2; }, 60000));
    EXPECT_EQ(payloadsOf("status").back(), "offline");
    std::vector<DataRecord> sent = recordsSent();
    // Killed, the record being written and the one on the line may be lost; no other.
    const std::size_t inFile = dataLines().size();
    ASSERT_GE(inFile + 2, sent.size());
    sent.resize(inFile);
    expectFileHolds(sent);
}

// A broker that keeps its connection but reads nothing (frozen): the
// measurements beyond a few seconds' worth are dropped, not queued without
// end, and counted; once it reads again, each record is on the broker or
// among those counted.
TEST_F(MonitorTest, ABrokerThatReadsNothingCostsABoundedQueueAndTheDropsAreCounted)
{
    // Records as fast as the monitor takes them, on long topics: the
    // sockets' buffers, megabytes on the loopback, are full within seconds,
    // long before the keep-alive could end the connection.
    simulator->setBaudLimit(0);
    prefix = QStringLiteral("plant/%1/line1").arg(QString(3000, QLatin1Char('w')));
    std::size_t asked = 0;
    QObject::connect(simulator.get(), &sim::Simulator::requestReceived,
                     [&asked](const frame::FrameHeader &h) {
                         if (h.order == ORDER_GET_DATA)
                             ++asked;
                     });
    startBroker();
    // A short filter: the broker's log, which tells that it took the
    // subscription, cuts long lines.
    broker->subscribe(QStringLiteral("plant/#"));
    writeConfig();
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= 100; }))
        << monitor->err.toStdString();
    broker->freeze();
    ASSERT_TRUE(logSays("reads nothing")) << monitor->err.toStdString();
    // From here on every record is dropped: the queue is full.
    const std::size_t askedAtTheStall = asked;
    ASSERT_TRUE(waitUntil([&] { return asked >= askedAtTheStall + 1000; }));
    broker->thaw();
    ASSERT_TRUE(logSays("reads again")) << monitor->err.toStdString();
    const std::size_t dropped =
        QRegularExpression(QStringLiteral("reads again, (\\d+) measurements dropped"))
            .match(QString::fromUtf8(monitor->err))
            .captured(1)
            .toULongLong();
    EXPECT_GE(dropped, 1000u) << monitor->err.toStdString();
    const std::size_t published = payloadsOf("measurement").size();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= published + 100; }));
    ASSERT_TRUE(monitor->stop(SIGTERM));

    const std::size_t sent = recordsSent().size();
    const auto samplesOnTheBroker = [&] {
        const std::vector<QByteArray> measurements = payloadsOf("measurement");
        const int first = json(measurements.front()).value(QStringLiteral("sample")).toInt();
        return static_cast<std::size_t>(first) - 1 + measurements.size();
    };
    EXPECT_TRUE(waitUntil([&] { return samplesOnTheBroker() + dropped == sent; }))
        << samplesOnTheBroker() << " on the broker and " << dropped << " dropped of " << sent;
    EXPECT_EQ(logLinesWith("MQTT broker 127.0.0.1"), 3)
        << "connected, reads nothing, reads again:\n"
        << monitor->err.toStdString();
    EXPECT_EQ(payloadsOf("status"), (std::vector<QByteArray>{"online", "offline"}));
}

// The sensor's link is news for the plant apart from the monitor's own
// presence: a client that subscribes later learns both, retained with QoS 1,
// also from a broker that started afresh; the last will is the presence's.
TEST_F(MonitorTest, TheSensorsLinkAndTheMonitorsPresenceAreRetainedOnTheBroker)
{
    startBroker();
    subscribe();
    writeConfig();
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("link").size() == 1; }))
        << monitor->err.toStdString();
    const auto expectRetained = [&](const QByteArray &status, const QByteArray &link) {
        const std::map<QString, QByteArray> retained =
            retainedOnTheBroker(broker->port(), prefix, 3);
        ASSERT_EQ(retained.size(), 3u) << monitor->err.toStdString();
        const QByteArray info = retained.at(QStringLiteral("info"));
        EXPECT_TRUE(info.startsWith("1 1 {") && info.contains("\"serial\":4711")) << info.data();
        EXPECT_EQ(retained.at(QStringLiteral("status")), "1 1 " + status);
        EXPECT_EQ(retained.at(QStringLiteral("link")), "1 1 " + link);
    };
    ASSERT_NO_FATAL_FAILURE(expectRetained("online", "measuring"));

    // The device server goes away and comes back.
    sim::FaultPlan close{sim::FaultKind::Close};
    close.count = 1;
    simulator->setFault(close);
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("link").size() == 4; }))
        << monitor->err.toStdString();
    EXPECT_EQ(payloadsOf("link"),
              (std::vector<QByteArray>{"measuring", "lost", "connecting", "measuring"}));
    EXPECT_EQ(payloadsOf("status"), std::vector<QByteArray>{"online"});

    // A broker that lost its retained messages is told everything again.
    ASSERT_TRUE(broker->stop(SIGTERM));
    startBroker();
    ASSERT_TRUE(waitUntil([&] {
        monitor->collect();
        return logLinesWith("connected, publishing") == 2;
    })) << monitor->err.toStdString();
    ASSERT_NO_FATAL_FAILURE(expectRetained("online", "measuring"));

    ASSERT_TRUE(monitor->stop(SIGKILL));
    ASSERT_TRUE(waitUntil(
        [&] {
            return retainedOnTheBroker(broker->port(), prefix, 3)[QStringLiteral("status")] ==
                   "1 1 offline";
        },
        60000));
    ASSERT_NO_FATAL_FAILURE(expectRetained("offline", "measuring"));
}

TEST_F(MonitorTest, ALostSensorLinkIsOpenedAgainAfterAGrowingPause)
{
    writeConfig();
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 20; }));
    // The device server goes away: first the connection, then it answers nothing.
    sim::FaultPlan close{sim::FaultKind::Close};
    close.count = 1;
    simulator->setFault(close);
    ASSERT_TRUE(logSays("sensor link lost"));
    simulator->clearFaults();
    sim::FaultPlan silent{sim::FaultKind::Drop};
    simulator->setFault(silent);
    ASSERT_TRUE(logSays("next attempt in 2 s"));
    // Two more attempts fail meanwhile, two and four seconds apart.
    waitUntil([] { return false; }, 4000);
    simulator->clearFaults();
    ASSERT_TRUE(waitUntil([&] {
        monitor->collect();
        return logLinesWith("K-ZIR-VK-DUNO-50 serial") >= 2;
    })) << monitor->err.toStdString();
    const std::size_t before = dataLines().size();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= before + 20; }));
    // Measuring again, the next loss starts the pause at one second again.
    simulator->setFault(close);
    ASSERT_TRUE(waitUntil([&] {
        monitor->collect();
        return logLinesWith("K-ZIR-VK-DUNO-50 serial") >= 3;
    })) << monitor->err.toStdString();
    simulator->clearFaults();
    const std::size_t afterTheSecondLoss = dataLines().size();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= afterTheSecondLoss + 20; }));
    ASSERT_TRUE(monitor->stop(SIGTERM));
    expectFileHolds(recordsSent());
    // The repeats are counted, not written again.
    EXPECT_EQ(logLinesWith("next attempt in"), 4) << monitor->err.toStdString();
    EXPECT_TRUE(monitor->err.contains("next attempt in 4 s (1 more time)"))
        << monitor->err.toStdString();
    const QRegularExpression lossAfterOneSecond(
        QStringLiteral("sensor link lost: [^\\n]+; next attempt in 1 s\\n"));
    EXPECT_EQ(QString::fromUtf8(monitor->err).count(lossAfterOneSecond), 2)
        << monitor->err.toStdString();
}

// EXT-IN0-L/H: the sensor sends a frame on each trigger, and nothing is asked for.
TEST_F(MonitorTest, InTheTriggerModeEveryTriggeredFrameIsTakenAndALostServerNoticed)
{
    startInTriggerMode();
    // No exchange fails when the server goes away: the broker hears of it all the same.
    startBroker();
    subscribe();
    // Triggers start once identification is over, as on the line.
    QObject::connect(simulator.get(), &sim::Simulator::requestReceived,
                     [this](const frame::FrameHeader &h) {
                         if (h.order == ORDER_READ_PARA_RAM)
                             simulator->setTriggerRate(50);
                     });
    writeConfig();
    startMonitor();
    ASSERT_TRUE(logSays("taking every triggered frame"));
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 30; }));

    ASSERT_NO_FATAL_FAILURE(loseTheServerUntilIdentifiedAgain());
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("link").size() >= 4; }));
    EXPECT_EQ(payloadsOf("link"),
              (std::vector<QByteArray>{"measuring", "lost", "connecting", "measuring"}));
    ASSERT_TRUE(monitor->stop(SIGTERM));
    const std::vector<QStringList> lines = dataLines();
    const std::vector<DataRecord> frames = recordsSent(ORDER_GET_DATA_TRIGGERED);
    EXPECT_EQ(recordsSent().size(), 0u) << "no record was asked for";
    ASSERT_GE(lines.size(), 30u);
    // The lines are the frames in their order; only a frame the sensor sent
    // before a series began (around each identification) belongs to none.
    std::size_t next = 0;
    for (const QStringList &line : lines) {
        ASSERT_EQ(line.size(), 6);
        const QStringList values = line.mid(1, 3);
        while (next < frames.size() && values != QStringList{QString::number(frames[next].mValue),
                                                             QString::number(frames[next].eLeft),
                                                             QString::number(frames[next].eRight)})
            ++next;
        ASSERT_LT(next, frames.size()) << line.join(' ').toStdString();
        ++next;
    }
    EXPECT_LE(frames.size() - lines.size(), 4u);
}

// The trigger also fires after every request, before the sensor answers it,
// at the start and through the reconnection after a lost link: each
// identification succeeds at its first attempt and finds the same sensor.
TEST_F(MonitorTest, InTheTriggerModeAReconnectionTakesNoTriggeredFrameForAReply)
{
    startInTriggerMode();
    int aheadOfReplies = 0;
    QObject::connect(simulator.get(), &sim::Simulator::requestReceived,
                     [&](const frame::FrameHeader &h) {
                         aheadOfReplies += simulator->triggerNow();
                         if (h.order == ORDER_READ_PARA_RAM)
                             simulator->setTriggerRate(50);
                     });
    writeConfig();
    startMonitor();
    ASSERT_TRUE(logSays("taking every triggered frame")) << monitor->err.toStdString();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 10; }));

    ASSERT_NO_FATAL_FAILURE(loseTheServerUntilIdentifiedAgain());
    const std::size_t before = dataLines().size();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= before + 10; }));
    ASSERT_TRUE(monitor->stop(SIGTERM));

    EXPECT_EQ(logLinesWith("sensor K-ZIR-VK-DUNO-50 serial number 4711"), 2)
        << monitor->err.toStdString();
    // The line of the lost link names the next attempt; no failed attempt follows.
    EXPECT_EQ(logLinesWith("next attempt in"), 1) << monitor->err.toStdString();
    EXPECT_GE(aheadOfReplies, 10);
    // Every line is a frame of the trigger, none a reply taken apart.
    std::set<QStringList> triggered;
    for (const DataRecord &r : recordsSent(ORDER_GET_DATA_TRIGGERED))
        triggered.insert(
            {QString::number(r.mValue), QString::number(r.eLeft), QString::number(r.eRight)});
    for (const QStringList &line : dataLines())
        EXPECT_TRUE(triggered.contains(line.mid(1, 3))) << line.join(' ').toStdString();
}

TEST_F(MonitorTest, AFullDiskIsReportedOnceAndThePublishingGoesOn)
{
    startBroker();
    subscribe();
    writeConfig({}, QStringLiteral("CSV = 0\n"));
    // Room for the header and a few records.
    startMonitor(1000);
    ASSERT_TRUE(logSays("record not written"));
    const std::size_t published = payloadsOf("measurement").size();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= published + 100; }));
    ASSERT_TRUE(monitor->stop(SIGTERM));
    EXPECT_EQ(monitor->process.exitCode(), 0);
    // Once, then the count (and the record on the line at the stop once more).
    EXPECT_LE(logLinesWith("record not written"), 3) << monitor->err.toStdString();
    EXPECT_TRUE(monitor->err.contains("more times)")) << monitor->err.toStdString();
    const std::size_t written = dataLines().size();
    const std::vector<DataRecord> sent = recordsSent();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, sent.size());
    EXPECT_TRUE(monitor->err.contains(
        QStringLiteral("%1 not written").arg(sent.size() - written).toLatin1()))
        << monitor->err.toStdString();
}

// Each file is an event of its own: every count of repeats names the file
// whose refusals it counts, as a line told before it did.
TEST_F(MonitorTest, AFullDiskCountsTheRefusalsOfEachFileApart)
{
    writeConfig();
    // The CSV, with its longer lines, is full first; a few records later the data file.
    startMonitor(1000);
    ASSERT_TRUE(waitUntil([&] {
        monitor->collect();
        return logLinesWith("record not written") >= 2;
    })) << monitor->err.toStdString();
    ASSERT_TRUE(monitor->stop(SIGTERM));
    const QRegularExpression counted(QStringLiteral("^<3>(.*) \\(\\d+ more times?\\)$"));
    QStringList told;
    int counts = 0;
    for (const QByteArray &bytes : monitor->err.split('\n')) {
        const QString line = QString::fromUtf8(bytes);
        if (const QRegularExpressionMatch m = counted.match(line); m.hasMatch()) {
            ++counts;
            EXPECT_TRUE(told.contains(QStringLiteral("<3>") + m.captured(1)))
                << line.toStdString() << "\n"
                << monitor->err.toStdString();
        } else {
            told << line;
        }
    }
    EXPECT_GE(counts, 1) << monitor->err.toStdString();
    EXPECT_TRUE(monitor->err.contains(".csv - ")) << monitor->err.toStdString();
    EXPECT_TRUE(monitor->err.contains(".dat - ")) << monitor->err.toStdString();
}

// A new day's file is told as it opens, not as a repeat of the day before's:
// the monitor's local time a few seconds before midnight.
TEST_F(MonitorTest, ANewDataFileIsToldWhenItOpens)
{
    const int eastS =
        (86400 - 5 - QTime(0, 0).secsTo(QDateTime::currentDateTimeUtc().time())) % 86400;
    const int offsetS = eastS > 43200 ? 86400 - eastS : eastS;
    // POSIX counts the offset westwards.
    monitorEnvironment.insert(QStringLiteral("TZ"), QStringLiteral("VKT%1%2")
                                                        .arg(eastS > 43200 ? '+' : '-')
                                                        .arg(QTime(0, 0).addSecs(offsetS).toString(
                                                            QStringLiteral("hh:mm:ss"))));
    writeConfig();
    startMonitor();
    const QDir data(path(QStringLiteral("data")));
    QStringList opened;
    ASSERT_TRUE(waitUntil([&] {
        opened = data.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
        return opened.size() == 2;
    })) << monitor->err.toStdString();
    for (const QString &name : opened) {
        const QByteArray told = "<6>writing " + data.filePath(name).toUtf8() + '\n';
        EXPECT_TRUE(waitUntil([&] {
            monitor->collect();
            return monitor->err.contains(told);
        })) << told.data()
            << monitor->err.toStdString();
    }
    ASSERT_TRUE(monitor->stop(SIGTERM));
    EXPECT_FALSE(monitor->err.contains("more time")) << monitor->err.toStdString();
}

// A configuration that cannot work ends the monitor at its start, before the
// sensor is asked anything: it would measure into nothing for ever.
TEST_F(MonitorTest, ADataFolderThatCannotBeMadeEndsTheStart)
{
    QFile plain(path(QStringLiteral("data")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    writeConfig();
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return monitor->process.state() == QProcess::NotRunning; }))
        << "still running";
    monitor->collect();
    EXPECT_EQ(monitor->process.exitCode(), 2);
    EXPECT_TRUE(monitor->err.contains(QStringLiteral("the data folder %1 cannot be made: ")
                                          .arg(path(QStringLiteral("data")))
                                          .toLocal8Bit()))
        << monitor->err.toStdString();
    EXPECT_TRUE(endpoint->sent.isEmpty());
}

TEST_F(MonitorTest, GarbageAndWritesGetExceptionsAndTheServerGoesOn)
{
    const quint16 modbusPort = freeLocalPort();
    writeConfig(QStringLiteral("\n[MODBUS]\nPORT = %1\n").arg(modbusPort));
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 5; }));

    struct Case {
        const char *name;
        QByteArray request;
        QByteArray reply; // empty: the connection is closed
    };
    const std::vector<Case> cases{
        {"write one register", QByteArray::fromHex("000100000006010600000001"),
         QByteArray::fromHex("000100000003018601")},
        {"read holding registers", QByteArray::fromHex("000200000006010300000001"),
         QByteArray::fromHex("000200000003018301")},
        {"beyond the map", QByteArray::fromHex("000300000006010400090005"),
         QByteArray::fromHex("000300000003018402")},
        {"write many, oversized",
         QByteArray::fromHex("0004000000ff011000000060c0") + QByteArray(300, '\xAA'),
         {}},
        // Read as a request of an unknown function 0x5A.
        {"noise", QByteArray(12, '\x5A'),
         QByteArray::fromHex("5a5a00000003"
                             "5a"
                             "da01")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, modbusPort);
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(c.request);
        QByteArray reply;
        waitUntil( // the reply, or the end of the connection

            [&] {
                reply += client.readAll();
                return client.state() != QAbstractSocket::ConnectedState ||
                       (!c.reply.isEmpty() && reply.size() >= c.reply.size());
            },
            3000);
        if (c.reply.isEmpty())
            EXPECT_NE(client.state(), QAbstractSocket::ConnectedState);
        else
            EXPECT_EQ(reply.toHex(), c.reply.toHex());
    }
    EXPECT_EQ(readRegisters(modbusPort, 10).size(), 10u);
    EXPECT_EQ(monitor->process.state(), QProcess::Running);
    ASSERT_TRUE(monitor->stop(SIGTERM));
    EXPECT_EQ(monitor->process.exitCode(), 0);
}

// PLCs that rebooted leave half-open connections behind, and a client on a
// bad link sends its request a byte at a time: neither keeps a PLC from its reads.
TEST_F(MonitorTest, TwentyIdleAndThreeDrippingClientsLeaveThePlcItsReads)
{
    const quint16 modbusPort = freeLocalPort();
    writeConfig(QStringLiteral("\n[MODBUS]\nPORT = %1\n").arg(modbusPort));
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 5; }));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, modbusPort);
        ASSERT_TRUE(idle.back()->waitForConnected(2000)) << "idle client " << i;
    }
    // Read the ten registers, one byte every 190 ms, again and again.
    const QByteArray request = QByteArray::fromHex("00070000000601040000000a");
    constexpr qsizetype kReplySize = 29;
    std::vector<std::unique_ptr<QTcpSocket>> dripping;
    for (int i = 0; i < 3; ++i) {
        dripping.push_back(std::make_unique<QTcpSocket>());
        dripping.back()->connectToHost(QHostAddress::LocalHost, modbusPort);
        ASSERT_TRUE(dripping.back()->waitForConnected(2000)) << "dripping client " << i;
    }
    qsizetype sent = 0;
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (const auto &client : dripping)
            client->write(request.mid(sent % request.size(), 1));
        ++sent;
    });
    drip.start(190);
    std::vector<QByteArray> answers(dripping.size());
    const auto everyDripperAnswered = [&] {
        for (std::size_t i = 0; i < dripping.size(); ++i)
            answers[i] += dripping[i]->readAll();
        return std::all_of(answers.begin(), answers.end(),
                           [&](const QByteArray &a) { return a.size() >= kReplySize; });
    };

    int polls = 0;
    QElapsedTimer polling;
    polling.start();
    while (!everyDripperAnswered() && polling.elapsed() < testsupport::kChildWaitMs) {
        ++polls;
        ASSERT_EQ(readRegisters(modbusPort, 10).size(), 10u)
            << "poll " << polls << " beside " << sent << " dripped bytes";
    }
    EXPECT_GE(polls, 5) << "the PLC polled while the requests dripped";
    for (const QByteArray &a : answers)
        EXPECT_EQ(a.left(9).toHex(), QByteArrayLiteral("000700000017010414"));
    EXPECT_EQ(monitor->process.state(), QProcess::Running);
}

// What each data file's descriptor saw, from the system calls the monitor made.
struct FileCalls {
    int writes = 0;
    int syncs = 0;
    bool writtenSinceSync = false;
    bool closedUnsynced = false;
};

// strace's lines ("PID call(args ...") of the files below `folder`, opened,
// written, synced and closed.
std::map<QString, FileCalls> fileCallsBelow(const QString &folder, const QByteArray &trace)
{
    static const QRegularExpression call(
        QStringLiteral("^\\d+ +(openat|write|fsync|close)\\((?:AT_FDCWD, \"([^\"]+)\"|(\\d+))"));
    static const QRegularExpression opened(QStringLiteral("= (\\d+)$"));
    std::map<QString, FileCalls> files;
    std::map<QString, QString> pathOfFd;
    for (const QByteArray &raw : trace.split('\n')) {
        const QString line = QString::fromLocal8Bit(raw);
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch())
            continue;
        if (m.captured(1) == QLatin1String("openat")) {
            const QRegularExpressionMatch fd = opened.match(line);
            if (m.captured(2).startsWith(folder) && fd.hasMatch())
                pathOfFd[fd.captured(1)] = m.captured(2);
            continue;
        }
        const auto path = pathOfFd.find(m.captured(3));
        if (path == pathOfFd.end())
            continue;
        FileCalls &file = files[path->second];
        if (m.captured(1) == QLatin1String("write")) {
            ++file.writes;
            file.writtenSinceSync = true;
        } else if (m.captured(1) == QLatin1String("fsync")) {
            ++file.syncs;
            file.writtenSinceSync = false;
        } else {
            file.closedUnsynced = file.closedUnsynced || file.writtenSinceSync;
            pathOfFd.erase(path);
        }
    }
    return files;
}

// Every record reaches the system at once; the disk gets the lines in groups,
// and the last ones before each file is closed at the stop.
TEST_F(MonitorTest, TheDataFilesAreSyncedInGroupsAndAtTheStop)
{
    writeConfig({}, QStringLiteral("SYNC MS = 1000\n"));
    const QString trace = path(QStringLiteral("calls.txt"));
    monitor = std::make_unique<ChildProcess>();
    // The leak checker cannot run under a tracer.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    monitor->process.setProcessEnvironment(environment);
    monitor->start(requiredTool("strace"),
                   {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("--seccomp-bpf"),
                    QStringLiteral("-e"), QStringLiteral("trace=openat,write,fsync,close"),
                    QStringLiteral("-o"), trace, QStringLiteral(VK_PANEL_BINARY),
                    QStringLiteral("monitor"), QStringLiteral("--config"), path("monitor.ini")});
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 100; })) << monitor->err.toStdString();
    // strace's child is the monitor.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(monitor->process.processId()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const pid_t monitorPid = children.readAll().trimmed().toInt();
    ASSERT_GT(monitorPid, 0);
    ::kill(monitorPid, SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return monitor->process.state() == QProcess::NotRunning; }));
    monitor->collect();
    EXPECT_EQ(monitor->process.exitCode(), 0) << monitor->err.toStdString();
    expectFileHolds(recordsSent());

    QFile calls(trace);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const std::map<QString, FileCalls> files =
        fileCallsBelow(path(QStringLiteral("data")), calls.readAll());
    ASSERT_EQ(files.size(), 2u) << "the data file and the CSV";
    for (const auto &[file, seen] : files) {
        EXPECT_GE(seen.writes, 100) << file.toStdString();
        EXPECT_GE(seen.syncs, 1) << file.toStdString();
        EXPECT_LE(seen.syncs * 4, seen.writes) << file.toStdString();
        EXPECT_FALSE(seen.closedUnsynced) << file.toStdString();
        EXPECT_FALSE(seen.writtenSinceSync) << file.toStdString();
    }
}

TEST_F(MonitorTest, ThePasswordComesFromTheFileAndIsNeverShown)
{
    startBroker(true);
    subscribe();
    writeConfig(QStringLiteral("USER = \"gauge\"\nPASSWORD = \"%1\"\n").arg(kPassword));
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= 10; }))
        << monitor->err.toStdString();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(monitor->process.processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cmdline.readAll().contains(kPassword.toLatin1()));
    ASSERT_TRUE(monitor->stop(SIGTERM));

    // A wrong password: refused, said so, and the measuring goes on.
    writeConfig(QStringLiteral("USER = \"gauge\"\nPASSWORD = \"wrong-%1\"\n").arg(kPassword));
    startMonitor();
    ASSERT_TRUE(logSays("refused the connection"));
    const std::size_t before = dataLines().size();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= before + 50; }));
    ASSERT_TRUE(monitor->stop(SIGTERM));
    EXPECT_FALSE(monitor->err.contains(kPassword.toLatin1())) << monitor->err.toStdString();
}

// A certificate authority `name` and, signed by it, the certificate of a
// server at 127.0.0.1.
void makeCertificates(const QTemporaryDir &dir, const QString &name)
{
    const auto openssl = [&](const QString &script) {
        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(shell.waitForFinished(30000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    };
    ASSERT_FALSE(requiredTool("openssl").isEmpty());
    openssl(QStringLiteral("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=%1 "
                           "-keyout %1.key -out %1.pem")
                .arg(name));
    if (name != QLatin1String("ca"))
        return;
    openssl(QStringLiteral(
        "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key "
        "-out server.csr && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san.ext -out server.pem"));
}

// The TLS lines of a broker that shows the certificate `name`, with the
// authority "ca".
QByteArray tlsListener(const QTemporaryDir &dir, const QString &name)
{
    return "cafile " + dir.filePath(QStringLiteral("ca.pem")).toLocal8Bit() + "\ncertfile " +
           dir.filePath(name + QStringLiteral(".pem")).toLocal8Bit() + "\nkeyfile " +
           dir.filePath(name + QStringLiteral(".key")).toLocal8Bit() + '\n';
}

TEST_F(MonitorTest, TlsTrustsTheBrokerOnlyByTheConfiguredAuthority)
{
    makeCertificates(dir, QStringLiteral("ca"));
    makeCertificates(dir, QStringLiteral("other"));
    plantBroker().useTls(tlsListener(dir, QStringLiteral("server")),
                         path(QStringLiteral("ca.pem")));
    startBroker();
    subscribe();
    writeConfig(QStringLiteral("CA FILE = \"%1\"\n").arg(path(QStringLiteral("ca.pem"))));
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= 10; }))
        << monitor->err.toStdString();
    ASSERT_TRUE(monitor->stop(SIGTERM));

    // A broker whose certificate another authority signed is not trusted.
    const std::size_t published = payloadsOf("measurement").size();
    writeConfig(QStringLiteral("CA FILE = \"%1\"\n").arg(path(QStringLiteral("other.pem"))));
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 200; }));
    ASSERT_TRUE(monitor->stop(SIGTERM));
    EXPECT_EQ(payloadsOf("measurement").size(), published);
    EXPECT_FALSE(monitor->err.contains("connected, publishing")) << monitor->err.toStdString();
    EXPECT_TRUE(monitor->err.contains("certificate verify failed")) << monitor->err.toStdString();
}

// Under TLS, a broker that is not up yet, then up with a certificate that
// the authority did not sign, then with one that it did: the monitor tries
// again after each failure, with the growing pause, and tells each kind of
// failure once however often it repeats.
TEST_F(MonitorTest, ATlsBrokerIsTriedAgainUntilItsCertificateIsTrusted)
{
    makeCertificates(dir, QStringLiteral("ca"));
    makeCertificates(dir, QStringLiteral("other"));
    plantBroker();
    writeConfig(QStringLiteral("CA FILE = \"%1\"\n").arg(path(QStringLiteral("ca.pem"))));
    startMonitor();
    ASSERT_TRUE(logSays("not reached: Connection refused")) << monitor->err.toStdString();

    // The broker sees each refusal of its certificate.
    broker->useTls(tlsListener(dir, QStringLiteral("other")), path(QStringLiteral("ca.pem")));
    startBroker();
    ASSERT_TRUE(waitUntil([&] { return broker->log().count("alert unknown ca") >= 2; }))
        << monitor->err.toStdString();
    ASSERT_TRUE(broker->stop(SIGTERM));

    broker->useTls(tlsListener(dir, QStringLiteral("server")), path(QStringLiteral("ca.pem")));
    startBroker();
    subscribe();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= 10; }))
        << monitor->err.toStdString();
    ASSERT_TRUE(monitor->stop(SIGTERM));
    EXPECT_EQ(logLinesWith("not reached"), 1) << monitor->err.toStdString();
    EXPECT_EQ(logLinesWith("certificate verify failed"), 1) << monitor->err.toStdString();
    EXPECT_EQ(logLinesWith("connected, publishing"), 1) << monitor->err.toStdString();
}

// systemd's end of NOTIFY_SOCKET, as a datagram socket of the test's own:
// every notification with the time it came.
class NotifySocket
{
  public:
    struct Note {
        qint64 atMs;
        QByteArray text;
    };

    explicit NotifySocket(const QString &path)
    {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(),
                    std::min<std::size_t>(static_cast<std::size_t>(name.size()),
                                          sizeof address.sun_path - 1));
        bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        clock.start();
    }
    ~NotifySocket() { ::close(fd); }
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    bool isBound() const { return bound; }

    const std::vector<Note> &notes()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            received.push_back({clock.elapsed(), QByteArray(buffer, static_cast<qsizetype>(n))});
        return received;
    }

    // The notifications that hold `text`, from the `from`th on.
    std::vector<Note> with(const char *text, std::size_t from = 0)
    {
        std::vector<Note> found;
        for (std::size_t i = from; i < notes().size(); ++i)
            if (received[i].text.contains(text))
                found.push_back(received[i]);
        return found;
    }

    qint64 now() const { return clock.elapsed(); }

  private:
    int fd = -1;
    bool bound = false;
    QElapsedTimer clock;
    std::vector<Note> received;
};

// A pipe in place of a file that takes every write: drained, it takes them;
// left alone, the writer blocks once the pipe's buffer is full, as on a disk
// that stopped answering.
class BlockingFile
{
  public:
    explicit BlockingFile(const QString &path)
    {
        made = ::mkfifo(path.toLocal8Bit().constData(), 0600) == 0;
        fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~BlockingFile() { ::close(fd); }
    BlockingFile(const BlockingFile &) = delete;
    BlockingFile &operator=(const BlockingFile &) = delete;

    bool isOpen() const { return made && fd >= 0; }
    void drain()
    {
        char buffer[65536];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    }

  private:
    bool made = false;
    int fd = -1;
};

// systemd hears that the monitor is ready, that it works (measuring, or in
// the pause before its next attempt) and what it does; when the work stops
// (a write that blocks), the watchdog's notifications stop with it.
TEST_F(MonitorTest, SystemdHearsOfTheWorkAndNothingOnceItStops)
{
    NotifySocket systemd(path(QStringLiteral("notify")));
    ASSERT_TRUE(systemd.isBound());
    BlockingFile trace(path(QStringLiteral("trace")));
    ASSERT_TRUE(trace.isOpen());
    monitorEnvironment.insert(QStringLiteral("NOTIFY_SOCKET"), path(QStringLiteral("notify")));
    // WATCHDOG=1 every half second.
    monitorEnvironment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("1000000"));
    extraArguments = {QStringLiteral("--trace"), path(QStringLiteral("trace"))};
    // A broker that is not there.
    plantBroker();
    writeConfig();
    startMonitor();
    const auto draining = [&](const std::function<bool()> &done) {
        return waitUntil([&] {
            trace.drain();
            return done();
        });
    };
    ASSERT_TRUE(draining([&] { return systemd.with("WATCHDOG=1").size() >= 4; }))
        << monitor->err.toStdString();
    const std::vector<NotifySocket::Note> &notes = systemd.notes();
    const auto firstWith = [&](const char *text) {
        return std::find_if(notes.begin(), notes.end(),
                            [&](const NotifySocket::Note &n) { return n.text.contains(text); });
    };
    ASSERT_NE(firstWith("READY=1"), notes.end());
    EXPECT_LT(firstWith("READY=1"), firstWith("WATCHDOG=1"));
    EXPECT_TRUE(firstWith("READY=1")->text.startsWith("READY=1\nSTATUS=measuring"))
        << firstWith("READY=1")->text.data();
    EXPECT_TRUE(notes.front().text.startsWith("STATUS=connecting to the sensor at 127.0.0.1:"))
        << notes.front().text.data();
    const QRegularExpression measuring(
        QStringLiteral("^WATCHDOG=1\nSTATUS=measuring at ([1-9]\\d*) records/s; broker lost$"));
    EXPECT_TRUE(QString::fromUtf8(systemd.with("WATCHDOG=1").back().text).contains(measuring))
        << systemd.with("WATCHDOG=1").back().text.data();

    // The trace's writes block: the work stops, and so does the watchdog.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<NotifySocket::Note> pings = systemd.with("WATCHDOG=1");
        return systemd.now() - pings.back().atMs > 3000;
    })) << "the watchdog's notifications went on while nothing was written";
    const std::size_t beforeTheThaw = systemd.notes().size();
    ASSERT_TRUE(draining([&] { return !systemd.with("WATCHDOG=1", beforeTheThaw).empty(); }));

    // The sensor lost: the pause before each attempt is work that goes on.
    sim::FaultPlan close{sim::FaultKind::Close};
    close.count = 1;
    simulator->setFault(close);
    ASSERT_TRUE(draining([&] { return !systemd.with("STATUS=sensor link lost").empty(); }));
    simulator->clearFaults();
    simulator->setFault(sim::FaultPlan{sim::FaultKind::Drop});
    ASSERT_TRUE(draining([&] {
        for (const NotifySocket::Note &note : systemd.with("WATCHDOG=1"))
            if (note.text.contains("next attempt in 2 s; broker lost"))
                return true;
        return false;
    })) << monitor->err.toStdString();
    simulator->clearFaults();
    const std::size_t beforeTheReturn = systemd.notes().size();
    ASSERT_TRUE(
        draining([&] { return !systemd.with("STATUS=measuring at", beforeTheReturn).empty(); }));

    // Drained, so that the stop is not held behind a blocked write.
    const pid_t pid = static_cast<pid_t>(monitor->process.processId());
    ASSERT_GT(pid, 0) << monitor->err.toStdString();
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(draining([&] { return monitor->process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(systemd.notes().back().text, "STOPPING=1\nSTATUS=stopping on a signal");
    EXPECT_EQ(systemd.with("READY=1").size(), 1u) << "ready once, not at each identification";
}

// A line that sends no trigger for a while is a monitor at work: waiting for
// the triggers feeds the watchdog, which would otherwise end a healthy monitor.
TEST_F(MonitorTest, WaitingForTriggersIsWorkThatGoesOn)
{
    startInTriggerMode();
    NotifySocket systemd(path(QStringLiteral("notify")));
    ASSERT_TRUE(systemd.isBound());
    monitorEnvironment.insert(QStringLiteral("NOTIFY_SOCKET"), path(QStringLiteral("notify")));
    monitorEnvironment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("1000000"));
    writeConfig();
    startMonitor();
    ASSERT_TRUE(waitUntil([&] { return systemd.with("WATCHDOG=1").size() >= 3; }))
        << monitor->err.toStdString();
    EXPECT_EQ(systemd.with("WATCHDOG=1").back().text,
              "WATCHDOG=1\nSTATUS=measuring at 0 records/s");
    EXPECT_TRUE(dataLines().empty());
    ASSERT_TRUE(monitor->stop(SIGTERM));
}

TEST_F(MonitorTest, TheConfigurationsFaultsNameTheirLine)
{
    QFile junk(path(QStringLiteral("c12.ini")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("\x7f"
                          "ELF\x02\x01\x01\0\0\0\n[x]\n",
                          15));
    junk.close();
    ChildProcess refused;
    refused.start(QStringLiteral(VK_PANEL_BINARY),
                  {QStringLiteral("monitor"), QStringLiteral("--config"), junk.fileName()});
    ASSERT_TRUE(waitUntil([&] { return refused.process.state() == QProcess::NotRunning; }));
    refused.collect();
    EXPECT_EQ(refused.process.exitCode(), 2);
    EXPECT_TRUE(refused.err.startsWith(
        QStringLiteral("vk-divor: %1: line 1 is no INI line").arg(junk.fileName()).toUtf8()))
        << refused.err.toStdString();

    // A typo turns nothing off without a word.
    writeConfig(QStringLiteral("[MQTT]\nHOTS = \"127.0.0.1\"\n"));
    startMonitor();
    ASSERT_TRUE(logSays("line 8: [MQTT] HOTS is no item the monitor knows; it is ignored"))
        << monitor->err.toStdString();
    ASSERT_TRUE(monitor->stop(SIGTERM));
    EXPECT_TRUE(monitor->err.startsWith(
        QStringLiteral("<4>%1 line 8: [MQTT] HOTS").arg(path("monitor.ini")).toUtf8()))
        << monitor->err.toStdString();
}

} // namespace
