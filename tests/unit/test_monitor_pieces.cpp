// The monitor's pure pieces: the log's counting of repeats, the pause before
// the next attempt, the day's file names, the publishing rate, the broker's
// bounded queue, the messages, the Modbus register map and the answer to a
// request, the configuration.

#include "monitor/dayFiles.h"
#include "monitor/gaugeRegisters.h"
#include "monitor/logFlood.h"
#include "monitor/measurementBacklog.h"
#include "monitor/monitorConfig.h"
#include "monitor/mqttPublisher.h"
#include "monitor/plantMessages.h"
#include "monitor/publishThrottle.h"
#include "monitor/reconnectPause.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <mosquitto.h>

#include <vector>

namespace
{

// A run is told by its key, not its text: "next in 1 s" and "next in 2 s" differ but share "down",
// so they count as repeats. note() returns the lines to log now, which may be none, one or two.
TEST(LogFlood, TellsAnEventOnceThenCountsItsRepeats)
{
    // The steps run on one LogFlood and one clock, so their order and times matter: moving or
    // adding one changes what the later ones expect.
    struct Step {
        const char *key;
        const char *text;
        double atS;
        QStringList expected;
    };
    // 600 is the reminder time in seconds. The second "down" run is told at 20 and silent at 30;
    // at 621 it is 601 s old, so its count comes out: 2, for 30 and 621. Counting then starts
    // afresh, which leaves 1 for the repeat at 700.
    LogFlood flood(600);
    // A run without repeats ends without a count line: "lost" at 0 and "up" at 11 come once each,
    // so the event after them stands alone in its list.
    const std::vector<Step> steps{
        {"lost", "link lost", 0, {QStringLiteral("link lost")}},
        {"down", "not reached, next in 1 s", 1, {QStringLiteral("not reached, next in 1 s")}},
        {"down", "not reached, next in 2 s", 3, {}},
        {"down", "not reached, next in 4 s", 7, {}},
        // The run ends: its count first, with the latest wording, then the new event.
        {"up",
         "identified",
         11,
         {QStringLiteral("not reached, next in 4 s (2 more times)"), QStringLiteral("identified")}},
        {"down", "not reached", 20, {QStringLiteral("not reached")}},
        {"down", "not reached", 30, {}},
        // Still repeating after the reminder time: the count so far, this one included.
        {"down", "not reached", 621, {QStringLiteral("not reached (2 more times)")}},
        {"down", "not reached", 700, {}},
    };
    for (const Step &s : steps)
        EXPECT_EQ(flood.note(QLatin1String(s.key), QLatin1String(s.text), s.atS), s.expected)
            << s.key << " at " << s.atS;
    // No further event comes to end the last run, so flush() has to tell the repeat of 700 that is
    // still held.
    EXPECT_EQ(flood.flush(), QStringList{QStringLiteral("not reached (1 more time)")});
    // The first flush took the count with it; a second one must not report the same repeat again.
    EXPECT_EQ(flood.flush(), QStringList{});
}

TEST(ReconnectPause, DoublesFromOneSecondUpToAMinute)
{
    // The pause is 1000 ms, doubled for each failure after the first: 6 failures give 1000 * 2^5 =
    // 32000, and the 64000 of a seventh is cut to 60000. A million failures must give the cap as
    // well, so the doubling may not run on until the integer overflows.
    const std::vector<std::pair<int, int>> cases{{1, 1000},  {2, 2000},  {3, 4000},
                                                 {6, 32000}, {7, 60000}, {1000000, 60000}};
    for (const auto &[failures, pauseMs] : cases)
        EXPECT_EQ(reconnectPauseMs(failures), pauseMs) << failures;
    // The broker's: up to half a minute.
    EXPECT_EQ(reconnectPauseMs(5, 1000, 30000), 16000);
    // The same 32000 that passes under the default cap is cut here to the 30000 given by the
    // caller.
    EXPECT_EQ(reconnectPauseMs(6, 1000, 30000), 30000);
}

TEST(DayFileName, NamesSerialNumberDateAndPart)
{
    // A month and a day of one digit show that both are padded with a zero.
    const QDate day(2027, 1, 2);
    // The first part bears no suffix; later ones get their plain number. As that number is not
    // padded, sorting by name puts part 14 before part 2.
    EXPECT_EQ(dayFileName(4711, day, 1), QStringLiteral("vk-divor-4711-2027-01-02.dat"));
    EXPECT_EQ(dayFileName(4711, day, 2), QStringLiteral("vk-divor-4711-2027-01-02-2.dat"));
    EXPECT_EQ(dayFileName(65535, QDate(2027, 12, 31), 14),
              QStringLiteral("vk-divor-65535-2027-12-31-14.dat"));
}

// The throttle is given times alone, not data. The caller keeps the newest value itself and sends
// it when offer() or, later, takeDue() returns true.
TEST(PublishThrottle, SendsAtMostTheRateAndTheNewestAlways)
{
    PublishThrottle throttle(10); // one each 100 ms
    EXPECT_TRUE(throttle.offer(0));
    EXPECT_FALSE(throttle.offer(30));
    EXPECT_FALSE(throttle.offer(60)); // replaces the one of 30 ms
    // The last one went out at 0, so the next may go at 100, which is 40 ms after 60. The offers
    // at 30 and 60 did not push that moment back; if they did, a steady stream of values would
    // never be sent.
    EXPECT_DOUBLE_EQ(*throttle.dueInMs(60), 40);
    EXPECT_FALSE(throttle.takeDue(99));
    // Taking the value clears it: dueInMs() is empty straight after, and takeDue(300) finds
    // nothing although the interval has long passed.
    EXPECT_TRUE(throttle.takeDue(100));
    EXPECT_FALSE(throttle.dueInMs(100).has_value());
    EXPECT_FALSE(throttle.takeDue(300)); // nothing waits
    EXPECT_TRUE(throttle.offer(300));

    // A rate of 0 means no limit, not silence. It needs a case of its own, since 1000 / rate gives
    // no usable interval.
    PublishThrottle unlimited(0);
    for (double ms : {0.0, 0.1, 0.2})
        EXPECT_TRUE(unlimited.offer(ms));
}

using Verdict = MeasurementBacklog::Verdict;

// The backlog only counts messages. offer() asks for a place for a measurement and takes it on
// Send, add() takes one without asking, done() gives one back. Two added and two sent fill the
// limit of 4.
TEST(MeasurementBacklog, DropsBeyondTheLimitUntilHalfIsOutAndCountsTheDrops)
{
    MeasurementBacklog backlog(4);
    // A drop before the connection stays out of the count: connected() below returns nothing, not
    // 1.
    EXPECT_EQ(backlog.offer(), Verdict::Drop) << "not connected yet";
    backlog.add(); // identity and status, as the connection begins
    backlog.add();
    // Connecting keeps the two messages added before it, which is why only two measurements still
    // fit.
    EXPECT_EQ(backlog.connected(), std::nullopt);
    EXPECT_EQ(backlog.offer(), Verdict::Send);
    EXPECT_EQ(backlog.offer(), Verdict::Send);
    // StartDropping is a drop too, the first of a stall. The following ones are plain Drop, so the
    // caller can tell the start of a stall once.
    EXPECT_EQ(backlog.offer(), Verdict::StartDropping);
    EXPECT_EQ(backlog.offer(), Verdict::Drop);
    // This makes five waiting: add() may go over the limit, and the next done() calls count down
    // from there.
    backlog.add(); // a retained message is never dropped
    EXPECT_EQ(backlog.done(), std::nullopt);
    EXPECT_EQ(backlog.done(), std::nullopt);
    // Three is under the limit of 4 but over its half. Sending again only at half keeps a full
    // queue from switching between sending and dropping with each message answered.
    EXPECT_EQ(backlog.offer(), Verdict::Drop) << "three wait: still dropping";
    // Two are left. The three drops are the StartDropping, the Drop after it and the one just
    // above.
    EXPECT_EQ(backlog.done(), 3) << "half the limit: the drops are told";
    EXPECT_EQ(backlog.offer(), Verdict::Send);
    EXPECT_EQ(backlog.offer(), Verdict::Send);
    EXPECT_EQ(backlog.offer(), Verdict::StartDropping) << "the next stall is told again";
}

TEST(MeasurementBacklog, ALostConnectionEmptiesTheQueueAndTheNextOneEndsTheDropping)
{
    MeasurementBacklog backlog(2);
    backlog.connected();
    EXPECT_EQ(backlog.offer(), Verdict::Send);
    EXPECT_EQ(backlog.offer(), Verdict::Send);
    EXPECT_EQ(backlog.offer(), Verdict::StartDropping);
    // The return value says whether there was a connection to lose, so a failed attempt afterwards
    // is not taken for a second loss.
    EXPECT_TRUE(backlog.disconnected());
    EXPECT_FALSE(backlog.isConnected());
    EXPECT_FALSE(backlog.disconnected()) << "a failed attempt";
    EXPECT_EQ(backlog.offer(), Verdict::Drop) << "away: dropped, not counted";
    // The one drop told is the StartDropping at the full queue. Connecting ends the dropping by
    // itself, though no done() ever brought the queue down to half.
    EXPECT_EQ(backlog.connected(), 1);
    // Answered on the new connection, a retained message of the one before
    // leaves the limit as it was.
    EXPECT_EQ(backlog.done(), std::nullopt);
    // The count stayed at zero when done() found nothing waiting. Had it gone below, the limit
    // would no longer fall after exactly two.
    EXPECT_EQ(backlog.offer(), Verdict::Send);
    EXPECT_EQ(backlog.offer(), Verdict::Send);
    EXPECT_EQ(backlog.offer(), Verdict::StartDropping);
}

// Shared by the JSON and the register tests, so a changed value has to be followed in both. The
// edges 900 and 1924 lie 1024 apart, as mValue says.
DataRecord sampleRecord()
{
    DataRecord r;
    r.eLeft = 900;
    r.eRight = 1924;
    r.mValue = 1024;
    r.edges = 2;
    // 4 * 65536 + 4464 = 266608, expected as 266.608 mm in the JSON and as the words 4 and 4464 in
    // the registers.
    r.mValUm = 4 * 65536 + 4464; // above 16 bits
    // Only bit 1 is set, so out1 must be true and out0 false; exchanged bits would show.
    r.statusBits = 2;
    return r;
}

TEST(PlantMessages, MeasurementCarriesTimeValuesAndOutputs)
{
    GaugeReading reading;
    // A fixed offset of 3600 s makes the expected "+01:00" independent of the time zone of the
    // machine that runs the test.
    reading.at = QDateTime(QDate(2027, 1, 2), QTime(17, 11, 20, 123), Qt::OffsetFromUTC, 3600);
    // Above 2^32: cut to 32 bits it would come out as 705032704.
    reading.sample = 5000000000ULL;
    reading.record = sampleRecord();
    reading.inTolerance = true;
    const QByteArray json = measurementJson(reading);
    // The raw text is compared because a parsed QJsonObject keeps neither the order of the keys
    // nor the way a number was written.
    EXPECT_TRUE(
        json.startsWith("{\"time\":\"2027-01-02T17:11:20.123+01:00\",\"sample\":5000000000,"))
        << json.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(o.value(QStringLiteral("px")).toInt(), 1024);
    EXPECT_DOUBLE_EQ(o.value(QStringLiteral("mm")).toDouble(), 266.608);
    EXPECT_EQ(o.value(QStringLiteral("edges")).toInt(), 2);
    EXPECT_EQ(o.value(QStringLiteral("eLeft")).toInt(), 900);
    EXPECT_EQ(o.value(QStringLiteral("eRight")).toInt(), 1924);
    EXPECT_TRUE(o.value(QStringLiteral("inTolerance")).toBool());
    EXPECT_FALSE(o.value(QStringLiteral("out0")).toBool());
    EXPECT_TRUE(o.value(QStringLiteral("out1")).toBool());
}

TEST(PlantMessages, IdentityEscapesTheSensorsTexts)
{
    // Written raw, the quotes and the line break would make the JSON invalid. Parsing would then
    // give an empty object and the checks on its values would fail.
    GaugeIdentity id{4711, QStringLiteral("K-ZIR-VK-12"), QStringLiteral("fw \"x\"\n"), 205, 2048,
                     12.8};
    const QJsonObject o = QJsonDocument::fromJson(identityJson(id)).object();
    EXPECT_EQ(o.value(QStringLiteral("serial")).toInt(), 4711);
    EXPECT_EQ(o.value(QStringLiteral("firmware")).toString(), QStringLiteral("fw \"x\"\n"));
    // 205 counts hundredths: 2 and 05. The second part keeps two digits, or 2.05 would read as
    // 2.5.
    EXPECT_EQ(o.value(QStringLiteral("firmwareVersion")).toString(), QStringLiteral("2.05"));
    EXPECT_DOUBLE_EQ(o.value(QStringLiteral("rangeMm")).toDouble(), 12.8);
    EXPECT_EQ(gaugeTopic(QStringLiteral("plant/line1"), 4711, "status"),
              QStringLiteral("plant/line1/4711/status"));
}

TEST(GaugeRegisters, MapTheLatestRecord)
{
    GaugeState state;
    state.record = sampleRecord();
    state.hasRecord = true;
    state.inTolerance = true;
    state.samples = 0x12345678;
    state.link = GaugeLink::Measuring;
    // Values wider than a register take two, the high word first: 266608 as 4 and 4464, 0x12345678
    // as 0x1234 and 0x5678. The seventh register joins the record's status bits (2) with two more
    // bits, 4 and 8, and so holds 14.
    const GaugeRegisters expected{1024, 4, 4464, 2, 900, 1924, 2 | 4 | 8, 0x1234, 0x5678, 1};
    EXPECT_EQ(gaugeRegisters(state), expected);
    EXPECT_EQ(gaugeRegisters(GaugeState{})[6], 0) << "nothing known before the first record";
}

// The function is judged first, then the form and count, then the address: 126 registers also run
// past the map, yet the answer is IllegalDataValue.
TEST(GaugeRegisters, OnlyReadsOfInputRegistersInTheMapGetRegisters)
{
    struct Case {
        std::vector<uint8_t> pdu;
        ModbusAnswer answer;
    };
    // The map holds registers 0 to 9, so start 9 with count 1 just fits and count 2 does not.
    // 0xFFFF + 1 would wrap to 0 in 16 bits and seem to fit, so the end must be computed in a
    // wider type. A read is exactly five bytes; one with fewer or more is refused.
    const std::vector<Case> cases{
        {{4, 0, 0, 0, 10}, ModbusAnswer::Registers},
        {{4, 0, 9, 0, 1}, ModbusAnswer::Registers},
        {{4, 0, 9, 0, 2}, ModbusAnswer::IllegalDataAddress},
        {{4, 0xFF, 0xFF, 0, 1}, ModbusAnswer::IllegalDataAddress},
        {{4, 0, 0, 0, 0}, ModbusAnswer::IllegalDataValue},
        {{4, 0, 0, 0, 126}, ModbusAnswer::IllegalDataValue},
        {{4, 0, 0}, ModbusAnswer::IllegalDataValue},
        {{4, 0, 0, 0, 1, 0}, ModbusAnswer::IllegalDataValue},
        {{3, 0, 0, 0, 1}, ModbusAnswer::IllegalFunction}, // holding registers: there are none
        {{6, 0, 0, 0, 1}, ModbusAnswer::IllegalFunction}, // write one register
        {{16, 0, 0, 0, 1, 2, 0, 0}, ModbusAnswer::IllegalFunction},
        {{5, 0, 0, 0xFF, 0}, ModbusAnswer::IllegalFunction}, // write a coil
        {{0x2B, 0x0E, 1, 0}, ModbusAnswer::IllegalFunction},
        {{}, ModbusAnswer::IllegalFunction},
    };
    // The -1 makes the whole expression an int, so the function code is printed as a number and
    // not as a character.
    for (const Case &c : cases)
        EXPECT_EQ(answerTo(c.pdu), c.answer) << "function " << (c.pdu.empty() ? -1 : c.pdu[0]);
}

// A client's bytes as they came: where its first request ends, whatever follows.
TEST(GaugeRegisters, ARequestEndsWhereItsFunctionSays)
{
    // The length field stays 6 in all cases, even for requests of 17 or 19 bytes, so the expected
    // ends can only come from the function code and its byte count.
    const std::vector<uint8_t> header{0, 1, 0, 0, 0, 6, 1};
    const auto after = [&](std::vector<uint8_t> rest) {
        std::vector<uint8_t> bytes = header;
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    };
    // length counts from the first byte of the header. It is 0 while the request is Partial; an
    // Unreadable one carries the length it would have needed.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        RequestFraming framing;
        std::size_t length;
    };
    // Seven header bytes come before the function code: a read ends at 7 + 5 = 12, writing two
    // registers at 7 + 6 + 4 = 17, read and write at 7 + 10 + 2 = 19. The limit is 260: a byte
    // count of 0xF7 gives 7 + 6 + 247 = 260 and may still arrive, 0xF8 gives 261 and is refused
    // without waiting for the values.
    const std::vector<Case> cases{
        {"header only", header, RequestFraming::Partial, 0},
        {"read, address only", after({4, 0, 0}), RequestFraming::Partial, 0},
        {"read", after({4, 0, 0, 0, 10}), RequestFraming::Whole, 12},
        {"read and the next one's start", after({4, 0, 0, 0, 10, 0, 2}), RequestFraming::Whole, 12},
        {"unknown function: nothing follows it", after({0x5A, 0x5A}), RequestFraming::Whole, 8},
        {"write many, byte count not yet there", after({16, 0, 0, 0, 2}), RequestFraming::Partial,
         0},
        {"write many, values short", after({16, 0, 0, 0, 2, 4, 0, 1, 0}), RequestFraming::Partial,
         0},
        {"write many", after({16, 0, 0, 0, 2, 4, 0, 1, 0, 2}), RequestFraming::Whole, 17},
        {"write many coils", after({15, 0, 0, 0, 9, 2, 0xFF, 1}), RequestFraming::Whole, 15},
        {"mask write", after({22, 0, 0, 0, 1, 0, 2}), RequestFraming::Whole, 14},
        {"read and write", after({23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 7}), RequestFraming::Whole, 19},
        {"longest that fits", after({16, 0, 0, 0, 0x7B, 0xF7}), RequestFraming::Partial, 0},
        {"byte count beyond a TCP frame", after({16, 0, 0, 0, 0x7C, 0xF8}),
         RequestFraming::Unreadable, 261},
        {"read and write beyond a TCP frame", after({23, 0, 0, 0, 1, 0, 0, 0, 0x7D, 0xFA}),
         RequestFraming::Unreadable, 267},
    };
    for (const Case &c : cases) {
        const RequestExtent extent = firstRequestIn(c.bytes);
        EXPECT_EQ(extent.framing, c.framing) << c.name;
        EXPECT_EQ(extent.length, c.length) << c.name;
    }
}

// The text ends at its first NUL, so bytes with a NUL inside cannot be tested through here.
// Ignored lines go unnoticed too: those warnings are checked through monitorConfigFromText().
MonitorConfigReading configOf(const char *text)
{
    const std::optional<IniFile> ini = IniFile::parse(QByteArray(text));
    EXPECT_TRUE(ini.has_value()) << text;
    // After a failed parse an empty IniFile takes its place, so the test records the failure
    // without reading an empty optional.
    return monitorConfigFrom(ini.value_or(IniFile{}));
}

TEST(MonitorConfig, ReadsEverySection)
{
    const MonitorConfigReading r = configOf("[SENSOR]\r\nPORT = \"COM3\"\r\nBAUD = 38400\r\n"
                                            "[DATA FILES]\r\nFOLDER = \"/var/lib/g\"\r\n"
                                            "MAX FILE SIZE MB = 5\r\nCSV = 0\r\n"
                                            "[MQTT]\r\nHOST = \"broker\"\r\nPORT = 8883\r\n"
                                            "USER = \"gauge\"\r\nPASSWORD = \"s3cret\"\r\n"
                                            "TOPIC PREFIX = \"plant/line1\"\r\nMAX RATE = 20\r\n"
                                            "CA FILE = \"/etc/ca.pem\"\r\n"
                                            "[MODBUS]\r\nPORT = 1502\r\nADDRESS = \"0.0.0.0\"\r\n");
    ASSERT_TRUE(r.config) << r.error.toStdString();
    // c refers into r, so r has to live as long as c is used.
    const MonitorConfig &c = *r.config;
    ASSERT_TRUE(c.link);
    EXPECT_FALSE(c.link->tcp);
    EXPECT_EQ(c.link->comPort, 3);
    // The index counts from 0 through 9600, 19200, 38400, 57600 and 115200.
    EXPECT_EQ(c.link->baudIndex, 2);
    EXPECT_EQ(c.folder, QStringLiteral("/var/lib/g"));
    EXPECT_EQ(c.maxFileBytes, 5 * 1024 * 1024);
    EXPECT_FALSE(c.csv);
    EXPECT_EQ(c.mqtt.host, QStringLiteral("broker"));
    EXPECT_EQ(c.mqtt.port, 8883);
    EXPECT_EQ(c.mqtt.password, QStringLiteral("s3cret"));
    EXPECT_EQ(c.mqtt.topicPrefix, QStringLiteral("plant/line1"));
    EXPECT_EQ(c.mqtt.maxPerSecond, 20);
    EXPECT_EQ(c.mqtt.caFile, QStringLiteral("/etc/ca.pem"));
    EXPECT_EQ(c.modbus.port, 1502);
    EXPECT_EQ(c.modbus.address, QStringLiteral("0.0.0.0"));

    // Only the link is named, so everything checked below is a default.
    const MonitorConfigReading empty = configOf("[SENSOR]\r\nTCP = \"10.0.0.5:10001\"\r\n");
    ASSERT_TRUE(empty.config);
    EXPECT_EQ(empty.config->mqtt.host, QString()) << "no broker unless one is named";
    EXPECT_EQ(empty.config->modbus.port, 0) << "no Modbus server unless a port is named";
    // The default is the loopback address: naming a port alone opens the server to this machine
    // only.
    EXPECT_EQ(empty.config->modbus.address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(empty.config->mqtt.topicPrefix, QStringLiteral("vk-divor"));
}

// The example that is installed beside the service works as it stands.
TEST(MonitorConfig, TheInstalledExampleIsAGoodConfiguration)
{
    // The macro has to be a string literal, since the compiler joins it with the path. Moving the
    // example or the fixtures folder breaks this test.
    const std::optional<IniFile> ini =
        IniFile::readFile(QStringLiteral(VK_FIXTURES_DIR "/../../resources/monitor.ini.example"));
    ASSERT_TRUE(ini);
    const MonitorConfigReading r = monitorConfigFrom(*ini);
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_TRUE(r.config->link.has_value());
    EXPECT_FALSE(r.config->folder.isEmpty());
    EXPECT_EQ(r.config->modbus.address, QStringLiteral("127.0.0.1"));
}

TEST(MonitorConfig, RefusesWhatCannotWork)
{
    // The error is compared as a whole, so a change of wording has to be made here as well.
    struct Case {
        const char *text;
        const char *error;
    };
    // Each text holds one fault. Link faults are worded with the command line's --tcp and --baud
    // although the value stands in the file. The broker's port starts at 1, the Modbus port at 0,
    // which means no server. An empty topic level and a leading $ are refused with the same
    // message as the wildcards.
    const std::vector<Case> cases{
        {"[SENSOR]\r\nPORT = \"COM3\"\r\nTCP = \"h:1\"\r\n",
         "[SENSOR] names PORT or TCP, not both"},
        {"[SENSOR]\r\nTCP = \"host\"\r\n", "--tcp takes HOST:PORT, not 'host'"},
        {"[SENSOR]\r\nPORT = \"COM0\"\r\n", "COM ports run from COM1 to COM255"},
        {"[SENSOR]\r\nPORT = \"COM1\"\r\nBAUD = 1200\r\n",
         "--baud takes 9600, 19200, 38400, 57600 or 115200, not '1200'"},
        {"[MQTT]\r\nPORT = 70000\r\n", "[MQTT] PORT takes a whole number from 1 to 65535"},
        {"[MQTT]\r\nMAX RATE = x\r\n", "[MQTT] MAX RATE takes a whole number from 0 to 10000"},
        {"[MQTT]\r\nTOPIC PREFIX = \"plant/#\"\r\n",
         "[MQTT] TOPIC PREFIX takes topic levels without + or #, not 'plant/#'"},
        {"[MQTT]\r\nTOPIC PREFIX = \"plant//a\"\r\n",
         "[MQTT] TOPIC PREFIX takes topic levels without + or #, not 'plant//a'"},
        {"[MQTT]\r\nTOPIC PREFIX = \"$SYS\"\r\n",
         "[MQTT] TOPIC PREFIX takes topic levels without + or #, not '$SYS'"},
        {"[MQTT]\r\nPASSWORD = \"p\"\r\n", "[MQTT] PASSWORD needs a USER"},
        {"[MODBUS]\r\nPORT = -1\r\n", "[MODBUS] PORT takes a whole number from 0 to 65535"},
        {"[DATA FILES]\r\nCSV = 2\r\n", "[DATA FILES] CSV takes a whole number from 0 to 1"},
    };
    for (const Case &c : cases) {
        const MonitorConfigReading r = configOf(c.text);
        EXPECT_FALSE(r.config) << c.text;
        EXPECT_EQ(r.error, QLatin1String(c.error)) << c.text;
    }
}

TEST(MonitorConfig, TheModbusIdleTimeoutIsInSecondsFrom1)
{
    // There is no [SENSOR] section here and the configuration is still accepted; the missing link
    // is refused later, by withArguments(). value() throws if the configuration was refused, which
    // fails the test.
    EXPECT_EQ(configOf("[MODBUS]\r\nPORT = 1502\r\n").config.value().modbus.idleTimeoutS, 60);
    EXPECT_EQ(configOf("[MODBUS]\r\nIDLE TIMEOUT S = 5\r\n").config.value().modbus.idleTimeoutS, 5);
    // The values just outside both ends: 86400 s is one day, and 0 is not taken as "no timeout".
    for (const char *text :
         {"[MODBUS]\r\nIDLE TIMEOUT S = 0\r\n", "[MODBUS]\r\nIDLE TIMEOUT S = 86401\r\n"})
        EXPECT_EQ(configOf(text).error,
                  QStringLiteral("[MODBUS] IDLE TIMEOUT S takes a whole number from 1 to 86400"))
            << text;
}

TEST(MonitorConfig, TheDataFilesAreSyncedEveryTenthOfASecondUnlessTold)
{
    EXPECT_EQ(configOf("[SENSOR]\r\nPORT = \"COM3\"\r\n").config->syncMs, 100);
    // Unlike the idle timeout, 0 is a valid value here.
    EXPECT_EQ(configOf("[DATA FILES]\r\nSYNC MS = 0\r\n").config->syncMs, 0);
    EXPECT_EQ(configOf("[DATA FILES]\r\nSYNC MS = 60000\r\n").config->syncMs, 60000);
    EXPECT_EQ(configOf("[DATA FILES]\r\nSYNC MS = 60001\r\n").error,
              QStringLiteral("[DATA FILES] SYNC MS takes a whole number from 0 to 60000"));
}

// The window reads the [MQTT] section alone: a fault elsewhere is the monitor's.
TEST(MonitorConfig, TheWindowsSettingsAreTheMqttSectionAlone)
{
    // COM0 and the Modbus port -1 would each make monitorConfigFrom() refuse the whole file.
    const std::optional<IniFile> ini =
        IniFile::parse("[SENSOR]\r\nPORT = \"COM0\"\r\n[MODBUS]\r\nPORT = -1\r\n"
                       "[MQTT]\r\nHOST = \"broker\"\r\nMAX RATE = 5\r\n");
    ASSERT_TRUE(ini);
    const MqttSettingsReading r = mqttSettingsFrom(*ini);
    ASSERT_TRUE(r.settings) << r.error.toStdString();
    EXPECT_EQ(r.settings->host, QStringLiteral("broker"));
    EXPECT_EQ(r.settings->maxPerSecond, 5);
    EXPECT_EQ(r.settings->topicPrefix, QStringLiteral("vk-divor"));

    // A fault inside [MQTT] is still refused, with the same message the monitor gives.
    const std::optional<IniFile> bad = IniFile::parse("[MQTT]\r\nPORT = 0\r\n");
    ASSERT_TRUE(bad);
    const MqttSettingsReading refused = mqttSettingsFrom(*bad);
    EXPECT_FALSE(refused.settings);
    EXPECT_EQ(refused.error, QStringLiteral("[MQTT] PORT takes a whole number from 1 to 65535"));
}

TEST(MonitorConfig, TheCommandLineNamesLinkAndFolderOverTheFile)
{
    MonitorArguments args = parseMonitorArguments(
        {QStringLiteral("--config"), QStringLiteral("m.ini"), QStringLiteral("--tcp"),
         QStringLiteral("127.0.0.1:10001"), QStringLiteral("--folder"), QStringLiteral("/d")});
    ASSERT_TRUE(args.error.isEmpty()) << args.error.toStdString();
    EXPECT_EQ(args.configFile, QStringLiteral("m.ini"));
    // The file names a serial link, so the check on tcp below shows that the command line replaces
    // it and does not clash with it as two links within one file would.
    MonitorConfig fromFile = *configOf("[SENSOR]\r\nPORT = \"COM2\"\r\n"
                                       "[DATA FILES]\r\nFOLDER = \"/file\"\r\n")
                                  .config;
    const MonitorConfigReading merged = withArguments(fromFile, args);
    ASSERT_TRUE(merged.config) << merged.error.toStdString();
    EXPECT_TRUE(merged.config->link->tcp);
    EXPECT_EQ(merged.config->link->tcpPort, 10001);
    EXPECT_EQ(merged.config->folder, QStringLiteral("/d"));

    struct Case {
        QStringList arguments;
        const char *error;
    };
    // A missing value, two links and an unknown option are refused while parsing, before any file
    // is looked at. The password is no option of the command line.
    const std::vector<Case> refused{
        {{QStringLiteral("--folder")}, "--folder needs a value"},
        {{QStringLiteral("--port"), QStringLiteral("COM1"), QStringLiteral("--tcp"),
          QStringLiteral("h:1")},
         "give one link only"},
        {{QStringLiteral("--password"), QStringLiteral("x")},
         "unexpected argument '--password' for monitor"},
    };
    for (const Case &c : refused)
        EXPECT_EQ(parseMonitorArguments(c.arguments).error, QLatin1String(c.error));
    // With no link in the file or the arguments the merge fails, as this is the step that requires
    // one. Only the first 13 characters, "give the link", are compared, so the rest of the message
    // may change.
    EXPECT_EQ(
        withArguments({}, parseMonitorArguments({QStringLiteral("--folder"), QStringLiteral("/d")}))
            .error.left(13),
        QStringLiteral("give the link"));
}

// A typo leaves a setting at its default without a word unless the file's
// every line is judged: each item the monitor does not read is named with its line.
TEST(MonitorConfig, NamesTheLineOfWhatItIgnores)
{
    // putString() spreads a text of 120 characters over several items. Their names must count as
    // known, or each piece would bring a warning.
    IniFile longFolder;
    longFolder.putString(QStringLiteral("DATA FILES"), QStringLiteral("FOLDER"),
                         QString(120, QLatin1Char('f')));
    struct Case {
        QByteArray text;
        QStringList warnings;
    };
    // Names match in any case and with spaces around them: "port", "[mqtt]" and "  Host  " bring
    // no warning. An unknown section is told once, at its own line, and its items are not listed.
    // Lines count from 1, whether they end in LF or CRLF.
    const std::vector<Case> cases{
        {"[MQTT]\r\nHOTS = \"broker\"\r\nport = 1883\r\n",
         {QStringLiteral("line 2: [MQTT] HOTS is no item the monitor knows; it is ignored")}},
        {"HOST = \"x\"\n[MQT]\nHOST = \"broker\"\n[mqtt]\n  Host  = \"b\"\n",
         {QStringLiteral("line 1: HOST stands before any section; it is ignored"),
          QStringLiteral("line 2: [MQT] is no section the monitor knows; its items are ignored")}},
        {"[SENSOR]\nTCP = \"h:1\"\nthis line has no equals sign\n; a comment\n\n",
         {QStringLiteral("line 3 is no INI line (a [SECTION], a KEY = value, a ; comment or "
                         "blank); it is ignored")}},
        // Items other engineers' monitors read, and a long text split over items.
        {"[MODBUS]\nIDLE TIMEOUT S = 60\n[DATA FILES]\nSYNC MS = 100\n" + longFolder.toBytes(), {}},
    };
    // Warnings do not refuse the file: the configuration must be there in each case.
    for (const Case &c : cases) {
        const MonitorConfigReading r = monitorConfigFromText(c.text);
        ASSERT_TRUE(r.config) << r.error.toStdString();
        EXPECT_EQ(r.warnings, c.warnings) << c.text.toStdString();
    }
    EXPECT_EQ(monitorConfigFromText("[MQTT]\r\nhost = \"b\"\r\n").config->mqtt.host,
              QStringLiteral("b"));

    // The installed example holds nothing the monitor ignores.
    QFile example(QStringLiteral(VK_FIXTURES_DIR "/../../resources/monitor.ini.example"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    EXPECT_EQ(monitorConfigFromText(example.readAll()).warnings, QStringList{});
}

TEST(MonitorConfig, BinaryJunkIsRefusedNamingItsFirstLine)
{
    struct Case {
        QByteArray bytes;
        const char *error;
    };
    // The lengths 14 and 30 are given because the bytes contain NULs, where QByteArray would
    // otherwise stop. The first literal is split after \x7f, as the E that follows would be read
    // as another hex digit. A NUL in a line refuses the file, where a readable line without an
    // equals sign only brings a warning.
    const std::vector<Case> cases{
        {QByteArray("\x7f"
                    "ELF\x02\x01\x01\0\0\0\n\x03\0>\0",
                    14),
         "line 1 is no INI line (a [SECTION], a KEY = value, a ; comment or blank)"},
        {QByteArray("[SENSOR]\nTCP = \"h:1\"\nPORT\0= 1\n", 30),
         "line 3 is no INI line (a [SECTION], a KEY = value, a ; comment or blank)"},
        {"; only items\nHOST = \"b\"\n", "no [SECTION] line: its items stand in no section"},
    };
    for (const Case &c : cases) {
        const MonitorConfigReading r = monitorConfigFromText(c.bytes);
        EXPECT_FALSE(r.config);
        // The bytes are shown in hex since they hold control characters and NULs.
        EXPECT_EQ(r.error, QLatin1String(c.error)) << c.bytes.toHex().toStdString();
    }
}

TEST(BrokerFailureText, SaysWhyTheConnectionEnded)
{
    // The flag tells whether there was a connection: "lost" with it, "not reached" without. The
    // keep-alive has a text of its own; the other two codes show the library's wording, so a
    // library that words them differently fails this test.
    EXPECT_EQ(brokerFailureText(MOSQ_ERR_KEEPALIVE, true),
              QStringLiteral("lost: it stopped answering within its keep-alive of 30 s"));
    EXPECT_EQ(brokerFailureText(MOSQ_ERR_CONN_LOST, true),
              QStringLiteral("lost: The connection was lost."));
    EXPECT_EQ(brokerFailureText(MOSQ_ERR_NO_CONN, false),
              QStringLiteral("not reached: The client is not currently connected."));
}

// What the installed unit promises systemd, as the monitor keeps it: it
// tells readiness and liveness, and a configuration that cannot work (exit 2)
// is not started again.
TEST(MonitorServiceUnit, IsNotifyWithAWatchdogAndNoRestartOfABadConfiguration)
{
    QFile unit(
        QStringLiteral(VK_FIXTURES_DIR "/../../resources/systemd/vk-divor-monitor@.service.in"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    // Whole lines are compared: a trailing space, a carriage return or a comment sign in front of
    // a setting makes it count as absent.
    const QList<QByteArray> lines = unit.readAll().split('\n');
    for (const char *line :
         {"Type=notify", "WatchdogSec=30", "Restart=on-failure", "RestartPreventExitStatus=2"})
        EXPECT_TRUE(lines.contains(QByteArray(line))) << line;
}

} // namespace
