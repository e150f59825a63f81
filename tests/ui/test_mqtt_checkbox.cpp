// RUN's records on the plant's broker from the window: the check box on the
// CONNECTION page, by the [MQTT] section of monitor.ini beside the settings
// file, against the simulated sensor, a real mosquitto broker and
// mosquitto_sub listening to it.

#include "childProcess.h"
#include "mqttBroker.h"
#include "panel/panelFixture.h"
#include "simClient.h"

#include "codec/orders.h"
#include "core/dataRecord.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>

using paneltest::PanelTest;
using testsupport::MqttBroker;
using testsupport::waitUntil;

namespace
{

const QString kPrefix = QStringLiteral("plant/line1");
const QString kPassword = QStringLiteral("Box-Pw-5581");

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

class MqttCheckBox : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The line of a real sensor: about 220 records a second.
        startTcpSimulator().setBaudLimit(115200);
        writeTcpSettings(tcpPort);
        ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString();
    }

    // The broker, and a client of the plant subscribed to the gauges' topics.
    void startBroker()
    {
        broker.start();
        broker.subscribe(kPrefix + QStringLiteral("/#"));
    }

    static QCheckBox *box() { return mainPanel->connect.CHECKPublishMqtt; }
    QString configPath() const { return dir.filePath(QStringLiteral("monitor.ini")); }

    void writeConfig(const QByteArray &text) const
    {
        QFile file(configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The broker of this test, as a plant's monitor.ini names it.
    QByteArray brokerSection() const
    {
        return "[MQTT]\r\nHOST = \"127.0.0.1\"\r\nPORT = " + QByteArray::number(broker.port()) +
               "\r\nTOPIC PREFIX = \"" + kPrefix.toLatin1() + "\"\r\n";
    }

    // Every data record the simulated sensor sent, in order.
    std::vector<DataRecord> recordsSent() const
    {
        std::vector<DataRecord> records;
        QByteArray bytes = *tap;
        while (const auto reply = simtest::parseReply(bytes)) {
            if (reply->header.order == ORDER_GET_DATA)
                records.push_back(unpackDataRecord(reply->data));
            bytes.remove(0, static_cast<qsizetype>(reply->frameSize()));
        }
        return records;
    }

    void runUntilSent(std::size_t records)
    {
        runLoopUntil(mainPanel->main.BTNRun, [&] { return recordsSent().size() >= records; });
    }

    std::vector<QByteArray> payloadsOf(const char *leaf)
    {
        return broker.payloadsOf(QStringLiteral("%1/4711/%2").arg(kPrefix, QLatin1String(leaf)));
    }

    MqttBroker broker{dir.path()};
};

TEST_F(MqttCheckBox, PublishesNothingUntilTickedThenEveryRecordOfRun)
{
    broker.requireLogin(QStringLiteral("gauge"), kPassword);
    startBroker();
    writeConfig(brokerSection() + "USER = \"gauge\"\r\nPASSWORD = \"" + kPassword.toLatin1() +
                "\"\r\n");
    EXPECT_FALSE(box()->isChecked()) << "off at the start";
    runUntilSent(20);
    const std::size_t beforeTicking = recordsSent().size();

    click(box());
    ASSERT_TRUE(box()->isChecked());
    ASSERT_TRUE(waitFor(
        [] {
            return connLogText().contains(
                QStringLiteral("connected, publishing on plant/line1/4711/"));
        },
        10000))
        << connLogText().toStdString();
    runUntilSent(beforeTicking + 60);
    click(box());
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("status").size() >= 2; }));

    const std::vector<DataRecord> sent = recordsSent();
    const std::size_t whileTicked = sent.size() - beforeTicking;
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("measurement").size() >= whileTicked; }, 5000));
    EXPECT_EQ(payloadsOf("status"), (std::vector<QByteArray>{"online", "offline"}));
    EXPECT_EQ(json(payloadsOf("info").at(0)).value(QStringLiteral("serial")).toInt(), 4711);
    // Nothing of the run before the box was ticked; from then on every record
    // of RUN, in order, counted from 1.
    const std::vector<QByteArray> published = payloadsOf("measurement");
    ASSERT_EQ(published.size(), whileTicked);
    for (std::size_t i = 0; i < published.size(); ++i) {
        const QJsonObject m = json(published[i]);
        const DataRecord &record = sent[beforeTicking + i];
        ASSERT_EQ(m.value(QStringLiteral("sample")).toInt(), static_cast<int>(i + 1));
        ASSERT_EQ(m.value(QStringLiteral("px")).toInt(), record.mValue) << "sample " << i + 1;
        ASSERT_EQ(m.value(QStringLiteral("eLeft")).toInt(), record.eLeft) << "sample " << i + 1;
    }
    EXPECT_EQ(statusLineText().toStdString(), "MQTT publishing stopped.");
    EXPECT_FALSE(connLogText().contains(kPassword)) << connLogText().toStdString();
}

// The window closing with the box ticked, as the program ends: the broker is told.
TEST_F(MqttCheckBox, ClosingTheWindowTellsTheBrokerOffline)
{
    startBroker();
    writeConfig(brokerSection());
    click(box());
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("status").size() >= 1; }));
    shutDown();
    ASSERT_TRUE(waitUntil([&] { return payloadsOf("status").size() >= 2; }));
    EXPECT_EQ(payloadsOf("status").back(), "offline");
}

// A file that is missing, names no broker or cannot be used: the log and the
// status line say what and where, the box stays unticked, RUN publishes nothing.
TEST_F(MqttCheckBox, SaysWhatIsMissingAndWhereAndPublishesNothing)
{
    startBroker();
    const QString path = configPath();
    struct Case {
        const char *name;
        std::optional<QByteArray> file; // none: no file
        QString said;
    };
    const std::vector<Case> cases{
        {"no file", std::nullopt,
         path + QStringLiteral(" is missing; its [MQTT] HOST names the broker")},
        {"no host",
         "[SENSOR]\r\nTCP = \"127.0.0.1:10001\"\r\n[MQTT]\r\nPORT = " +
             QByteArray::number(broker.port()) + "\r\n",
         path + QStringLiteral(" names no broker: [MQTT] HOST is missing")},
        {"bad value", "[MQTT]\r\nHOST = \"127.0.0.1\"\r\nPORT = 0\r\n",
         path + QStringLiteral(": [MQTT] PORT takes a whole number from 1 to 65535")},
        {"no INI file",
         QByteArray("\x7f"
                    "ELF\x00\x01 binary",
                    13),
         path + QStringLiteral(" cannot be read as an INI file")},
        {"unreadable CA file", brokerSection() + "CA FILE = \"" + path.toLocal8Bit() + ".ca\"\r\n",
         QStringLiteral("MQTT: the CA file %1.ca cannot be read").arg(path)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (c.file)
            writeConfig(*c.file);
        click(box());
        const QString said = QStringLiteral("MQTT publishing not started - ") + c.said;
        EXPECT_FALSE(box()->isChecked());
        EXPECT_EQ(statusLineText().toStdString(), said.toStdString());
        EXPECT_TRUE(connLogText().contains(said)) << connLogText().toStdString();
    }
    runUntilSent(20);
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(broker.messages().empty()) << broker.messages().front().topic.toStdString();
}

} // namespace
