// The command line as a script sees it: vk-divor run as a child process against
// the in-process simulator over TCP, its standard output, standard error, exit
// code and files checked against what the simulated sensor holds and sent.

#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/parameterFile.h"
#include "core/parameterFrame.h"
#include "fileSizeLimit.h"
#include "link/linkTexts.h"
#include "link/sensorLink.h"
#include "simClient.h"

#include "ptyEndpoint.h"
#include "simulator.h"
#include "tappedEndpoint.h"
#include "tcpEndpoint.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{

// Ceiling for one child run, in milliseconds. run() kills the program after 30 s and fails the
// test, so a hang cannot hold up the suite. It has to stay well above the longest regular run:
// twenty samples at 0.1 s need about 2 s, plus the simulated delays.
constexpr int kRunLimitMs = 30000;

// Keeps every byte the simulated sensor sends.
using SentBytesEndpoint = testsupport::Tapped<sim::TcpEndpoint>;

// A sensor whose replies of one order carry only the first bytes of their
// data part, in a sound frame: no simulated sensor sends them on its own.
class ShortRepliesEndpoint : public SentBytesEndpoint
{
  public:
    // Passes bytes on unchanged unless a cut is set, they parse as a reply, and the reply has the
    // chosen order. Both paths end in the base class's send, so the tap records what really goes
    // out, shortened replies included.
    void send(const QByteArray &bytes) override
    {
        const auto reply = simtest::parseReply(bytes);
        // The order of the tests matters: cutOrder and reply are both optional and are
        // dereferenced only once they are known to hold a value.
        if (!cutOrder || !reply || reply->header.order != *cutOrder) {
            SentBytesEndpoint::send(bytes);
            return;
        }
        // The minimum keeps the span inside the data part: with keptBytes 10, a reply of 4 data
        // bytes keeps its 4. The span points into `reply`, which therefore has to outlive the
        // encoding below.
        const std::span<const uint8_t> kept(reply->data.data(),
                                            std::min(keptBytes, reply->data.size()));
        // The frame is encoded anew instead of being chopped off, so the program receives a
        // complete frame with too little data, which is a different case from a frame that breaks
        // off.
        SentBytesEndpoint::send(
            simtest::toBytes(frame::encodeFrame(*cutOrder, reply->header.param, kept)));
    }
    // Empty lets every reply pass. startSimulator() makes a new endpoint, so a test has to set
    // this after that call and again for each new simulator.
    std::optional<uint8_t> cutOrder;
    // Has an effect only together with cutOrder; 0 leaves the reply without any data.
    std::size_t keptBytes = 0;
};

// What a script would get from one run. An exit code of -1 stands for a run that crashed or was
// killed, so it cannot pass for one of the program's own codes 0, 1 and 2.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
    // Empty parts are dropped, so the newline at the end does not count as a line. Blank lines
    // vanish too, and a line count does not reveal them.
    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// The program runs as a separate process while the simulator lives in the test process and is
// served by the event loop inside run(). A test calls startSimulator(), changes the sensor if
// needed, calls run() with link(), and then compares the output with the device's memories,
// `orders`, `received` and endpoint->sent.
class CommandLineTest : public ::testing::Test
{
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // directory that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // May be called repeatedly in one test, as the loops over cases do. Each call replaces the
    // simulator and endpoint and empties the records, so counts start at zero again; the files in
    // `dir` stay. Faults, loaded frames and connections to the previous simulator are gone
    // afterwards.
    void startSimulator(const sim::SensorConfig &config = {})
    {
        // The old simulator goes first and takes its endpoint with it, so it can add no more to
        // the records cleared next.
        simulator = std::make_unique<sim::Simulator>(config);
        received.clear();
        orders.clear();
        endpoint = new ShortRepliesEndpoint;
        QString error;
        // Port 0 lets the system pick a free port, so test processes running side by side do not
        // compete for one. link() asks the endpoint for the number chosen.
        ASSERT_TRUE(endpoint->listen(0, error)) << error.toStdString();
        // Collects the raw bytes as they arrive, whereas `orders` below holds one entry per
        // request the simulator reports. The trace test needs the bytes, the counting tests the
        // orders.
        QObject::connect(endpoint, &sim::Endpoint::received,
                         [this](const QByteArray &bytes) { received += bytes; });
        QObject::connect(simulator.get(), &sim::Simulator::requestReceived,
                         [this](const frame::FrameHeader &h) { orders.push_back(h.order); });
        simulator->attach(endpoint);
    }

    // Stored sensor settings as found at power-up: RAM starts as their copy.
    void loadSensorFrame(sim::Param param, uint16_t value)
    {
        // Starts from the factory defaults for this model's pixel count each time, so a second
        // call does not add to the first: it puts the earlier value back to its default. A test
        // that needs two settings builds its own image.
        auto image = sim::ParameterFrame::factoryDefaults(simulator->device().line().pixelCount);
        image.set(param, value);
        simulator->device().loadEeprom(image);
    }

    // Needs a started simulator, and has to be called again after each startSimulator(), because
    // the new endpoint may have another port.
    QStringList link() const
    {
        return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(endpoint->port())};
    }

    // The directory is removed with the fixture, so a test need not delete what it or the program
    // wrote.
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    // The event loop keeps running meanwhile, and with it the simulator. With
    // `fileLimit` the program's files cannot grow beyond it, as on a full disk.
    CliRun run(const QStringList &arguments, std::optional<rlim_t> fileLimit = std::nullopt)
    {
        QProcess process;
        // Has to be set before start(), as it must hold from the program's first write. A limit of
        // 0 lets no file grow at all.
        if (fileLimit)
            testsupport::FileSizeLimit::applyTo(process, *fileLimit);
        // Waiting in an event loop instead of in waitForFinished() keeps the simulator's sockets
        // served. A blocking wait would leave the program without replies until its own time
        // limits expired.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // A program that cannot be started emits no finished(), so without this connection such a
        // run would wait for the full time limit.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a shot still pending when the run ends is
        // dropped with the loop.
        QTimer::singleShot(kRunLimitMs, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(VK_PANEL_BINARY), arguments);
        loop.exec();
        // Still running here means the time limit struck. The process is killed and waited for, so
        // that its state and output are final before they are read. ADD_FAILURE does not leave the
        // function: the caller still gets the output collected so far.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "vk-divor did not end: " << arguments.join(' ').toStdString();
        }
        CliRun result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // Counts since the last startSimulator(), not since the last run(): two runs against one
    // simulator add up.
    int ordersSeen(uint8_t order) const
    {
        return static_cast<int>(std::count(orders.begin(), orders.end(), order));
    }

    // Declared first and so destroyed last, after the simulator. Files outlive a change of
    // simulator within a test, which lets a loop reuse one input file for all its cases.
    QTemporaryDir dir;
    std::unique_ptr<sim::Simulator> simulator;
    ShortRepliesEndpoint *endpoint = nullptr; // owned by the simulator
    QByteArray received;
    std::vector<uint8_t> orders;
};

// The replies of one order among the bytes the simulator sent, in order.
std::vector<simtest::Reply> repliesOf(QByteArray bytes, uint8_t order)
{
    // Walks the bytes frame by frame from the front and stops at the first position that does not
    // parse, the end included. The bytes must therefore begin at a frame boundary. They are taken
    // by value because the walk consumes them.
    std::vector<simtest::Reply> replies;
    while (const auto reply = simtest::parseReply(bytes)) {
        if (reply->header.order == order)
            replies.push_back(*reply);
        // Runs for frames of other orders as well; skipping it for them would parse the same frame
        // forever.
        bytes.remove(0, static_cast<qsizetype>(reply->frameSize()));
    }
    return replies;
}

TEST_F(CommandLineTest, IdentifyPrintsTheModelAsKeyValueLines)
{
    sim::SensorConfig config = sim::SensorConfig::forModel(*findModelCode("K-ZIR-VK-12"));
    config.serialNumber = 1234;
    // One number feeds two output lines: 207 must appear as V2-07 in the firmware text and as 2.07
    // in the version line, the leading zero of 07 kept in both.
    config.firmwareVersion = 207;
    startSimulator(config);

    const CliRun r = run(QStringList{QStringLiteral("identify")} + link());

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QStringList lines = r.outLines();
    // An ASSERT, because the lines are indexed below and a shorter list would be read out of
    // range. The output is attached so that a failure shows what was printed.
    ASSERT_EQ(lines.size(), 6) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("model=K-ZIR-VK-12"));
    EXPECT_EQ(lines[1], QStringLiteral("firmware=K-ZIR-VK-12.V2-07   Build-2015-01-12"));
    EXPECT_EQ(lines[2], QStringLiteral("firmware-version=2.07"));
    EXPECT_EQ(lines[3], QStringLiteral("serial-number=1234"));
    EXPECT_EQ(lines[4], QStringLiteral("pixel-count=2048"));
    EXPECT_EQ(lines[5], QStringLiteral("range-mm=12.8"));
}

// A serial device named by its path, or by a link to it, as a test bench names
// a USB adapter: the program opens it as its COM port and identifies the sensor.
TEST_F(CommandLineTest, IdentifyOverASerialDeviceGivenByItsPath)
{
    // A simulator of its own, attached to a pseudo terminal, so the fixture's endpoint, `received`
    // and `orders` play no part here and link() cannot be used.
    sim::Simulator serialSensor(sim::SensorConfig::forModel(*findModelCode("K-ZIR-VK-12")));
    auto *pty = new sim::PtyEndpoint;
    QString error;
    ASSERT_TRUE(pty->open(path("sensor-tty"), error)) << error.toStdString();
    serialSensor.attach(pty);

    // Both names are tried on the same open device, one run after the other, so the second pass
    // also needs the first to have left the device usable.
    for (const QString &device : {pty->devicePath(), path("sensor-tty")}) {
        SCOPED_TRACE(device.toStdString());
        const CliRun r = run({QStringLiteral("identify"), QStringLiteral("--port"), device});

        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // value(0) gives an empty string when there is no output, so a failed run ends in a
        // readable mismatch instead of an index out of range.
        EXPECT_EQ(r.outLines().value(0), QStringLiteral("model=K-ZIR-VK-12"))
            << r.out.toStdString();
    }
}

// The expected values are unpacked from the bytes the simulator really sent, not from its
// settings, so the comparison holds even if measured values differ from record to record.
TEST_F(CommandLineTest, ReadPrintsTheRecordsTheSensorSentAsCsv)
{
    startSimulator();

    const CliRun r =
        run(QStringList{QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("3")} +
            link());

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.outLines();
    // One title line and three records: reply i belongs to line i + 1.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("sample,ms,eLeft,eRight,mValue,edges,mValUm,setPoint,"
                                       "sideLeft,sideRight,minValue,maxValue,statusBits,"
                                       "darkPixels"));
    const std::vector<simtest::Reply> replies = repliesOf(endpoint->sent, ORDER_GET_DATA);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(ordersSeen(ORDER_GET_DATA), 3);
    for (int i = 0; i < 3; ++i) {
        const DataRecord d = unpackDataRecord(replies[static_cast<std::size_t>(i)].data);
        const QStringList fields = lines[i + 1].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 14) << lines[i + 1].toStdString();
        EXPECT_EQ(fields[0].toInt(), i + 1);
        // In the order of the CSV columns, which has to be kept when a column is added. The cast
        // makes mValUm a signed 32-bit value before it is widened: the bit pattern FFFFFFFF counts
        // as -1 and not as 4294967295.
        const std::vector<long long> expected{
            d.eLeft,      d.eRight,    d.mValue,    d.edges,    static_cast<int32_t>(d.mValUm),
            d.setPoint,   d.sideLeft,  d.sideRight, d.minValue, d.maxValue,
            d.statusBits, d.darkPixels};
        // The offset of 2 skips `sample`, checked above, and `ms`, which depends on timing and is
        // not compared. Entry 0 is column 2, eLeft; entry 11 is column 13, darkPixels.
        for (std::size_t f = 0; f < expected.size(); ++f)
            EXPECT_EQ(fields[static_cast<qsizetype>(f) + 2].toLongLong(), expected[f])
                << "record " << i + 1 << ", column " << f + 2;
    }
}

TEST_F(CommandLineTest, GetParamsWritesTheFrameOfTheChosenMemory)
{
    struct Case {
        bool eeprom;
        uint8_t order;
    };
    for (const Case c : {Case{false, ORDER_READ_PARA_RAM}, Case{true, ORDER_READ_PARA_EEPROM}}) {
        SCOPED_TRACE(c.eeprom ? "EEPROM" : "RAM");
        startSimulator();
        // Puts 777 into both memories, so the value alone does not tell which one was read. The
        // order count below does that.
        loadSensorFrame(sim::Param::TeachValue, 777);
        QStringList args{QStringLiteral("get-params"), path("params.ini")};
        if (c.eeprom)
            args << QStringLiteral("--eeprom");

        const CliRun r = run(args + link());

        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(ordersSeen(c.order), 1);
        ParameterFrame frame;
        // Set to a value other than 777 before loading, so the check below can succeed only if the
        // file supplied it.
        frame.teachValue = 0;
        CalibrationData calib;
        ASSERT_TRUE(loadParameterFile(path("params.ini"), frame, calib));
        EXPECT_EQ(frame.teachValue, 777);
        EXPECT_EQ(calib.umSlopeX16384, simulator->device().slopeX16384());
    }
}

TEST_F(CommandLineTest, GetParamsWithAShortReplyEndsWithCodeOneAndWritesNoFile)
{
    // No data at all and a part of the data are both tried, since a check for an empty reply alone
    // would let the 10 bytes through.
    for (const std::size_t kept : {std::size_t{0}, std::size_t{10}}) {
        SCOPED_TRACE(kept);
        startSimulator();
        endpoint->cutOrder = ORDER_READ_PARA_RAM;
        endpoint->keptBytes = kept;

        const CliRun r =
            run(QStringList{QStringLiteral("get-params"), path("params.ini")} + link());

        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Timeout-RS-232..."))) << r.err.toStdString();
        // One request means the short reply was not answered by asking again.
        EXPECT_EQ(ordersSeen(ORDER_READ_PARA_RAM), 1);
        EXPECT_FALSE(QFile::exists(path("params.ini")));
    }
}

TEST_F(CommandLineTest, SendParamsChangesOnlyTheFieldsTheFileNames)
{
    QFile file(path("teach.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[PARAMETER]\r\nTeach-Value = 700\r\n");
    file.close();
    for (const bool eeprom : {false, true}) {
        SCOPED_TRACE(eeprom ? "EEPROM" : "RAM");
        startSimulator();
        // Gives the sensor a setting that the file does not name, which the send must leave as it
        // is.
        loadSensorFrame(sim::Param::Average, 8);
        // A copy, taken before the run. RAM serves for the EEPROM pass too, because both memories
        // start with the same image.
        const sim::ParameterFrame before = simulator->device().ram();
        QStringList args{QStringLiteral("send-params"), file.fileName()};
        if (eeprom)
            args << QStringLiteral("--eeprom");

        const CliRun r = run(args + link());

        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const sim::ParameterFrame &written =
            eeprom ? simulator->device().eeprom() : simulator->device().ram();
        // The whole frame is compared, not just the teach value: any other field the program
        // changed makes the bytes differ.
        sim::ParameterFrame expected = before;
        expected.set(sim::Param::TeachValue, 700);
        EXPECT_EQ(written.toBytes(), expected.toBytes());
        EXPECT_EQ(ordersSeen(eeprom ? ORDER_WRITE_PARA_EEPROM : ORDER_WRITE_PARA_RAM), 1);
    }
}

// A file's values are put into range before they reach the sensor, as the
// window's SEND does.
TEST_F(CommandLineTest, SendParamsCorrectsOutOfRangeValuesBeforeSending)
{
    QFile file(path("wild.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[PARAMETER]\r\nFilter-Type = 65\r\nVideo-Thd-Fix = 5\r\n"
               "Trigger-Pixel = 60000\r\nRS-232-Baudrate = 5\r\n");
    file.close();
    startSimulator();
    // Taken from the simulated sensor, because the upper limit of the trigger pixel depends on the
    // model: 60000 has to come down to this count.
    const auto pixels = static_cast<uint16_t>(simulator->device().line().pixelCount);

    const CliRun r = run(QStringList{QStringLiteral("send-params"), file.fileName()} + link());

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const sim::ParameterFrame &ram = simulator->device().ram();
    // Wild values are corrected, not refused, so the run ends with code 0. A threshold of 5 is
    // raised to its lower limit 10, and a baud rate entry of 5 ends at 1.
    EXPECT_EQ(ram.get(sim::Param::FilterType), 2);
    EXPECT_EQ(ram.get(sim::Param::VideoThdFix), 10);
    EXPECT_EQ(ram.get(sim::Param::TriggerPixel), pixels);
    EXPECT_EQ(ram.get(sim::Param::Rs232Baudrate), 1);
}

// What the window's controls could not send is held inside them first: the
// set point and the tolerances in the pixel range, the evaluation window in
// the hardware record's limits, each ring's field at one of its items (the
// nearest below). A K-ZIR-VK-12: 2048 pixels, three outputs, two CCD modes.
TEST_F(CommandLineTest, SendParamsHoldsTheFileInsideTheWindowsControls)
{
    QFile file(path("beyond.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[PARAMETER]\r\nTeach-Value = 65535\r\nUpper-Tolerance = 5\r\n"
               "Lower-Tolerance = 3000\r\nEval-Begin = 0\r\nEval-End = 10\r\n"
               "CCD-OP-Mode = 9\r\nAnalog-Zoom-Mode = 999\r\nDigital-Out-Mode = 3\r\n"
               "Average = 3\r\nExt.Trigger-Mode = 5\r\n");
    file.close();
    startSimulator(sim::SensorConfig::forModel(*findModelCode("K-ZIR-VK-12")));

    const CliRun r = run(QStringList{QStringLiteral("send-params"), file.fileName()} + link());

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const sim::ParameterFrame &ram = simulator->device().ram();
    // The teach value 65535 ends at 2047, the last of 2048 pixels counted from 0. Average 3 is no
    // item of its ring and falls to 2, the nearest below. Eval-End 10 and the trigger mode 5 are
    // allowed already and must arrive unchanged.
    const std::pair<sim::Param, uint16_t> expected[] = {
        {sim::Param::TeachValue, 2047},     {sim::Param::UpperTolerance, 0},
        {sim::Param::LowerTolerance, 2046}, {sim::Param::EvalBegin, 1},
        {sim::Param::EvalEnd, 10},          {sim::Param::CcdOperationMode, 1},
        {sim::Param::AnalogZoomMode, 3},    {sim::Param::DigitalOutMode, 2},
        {sim::Param::Average, 2},           {sim::Param::ExtTriggerMode, 5},
    };
    // The parameter's number is added to the message, as the loop would otherwise not show which
    // entry failed.
    for (const auto &[param, value] : expected)
        EXPECT_EQ(ram.get(param), value) << static_cast<int>(param);
}

// A file that names no parameter of the frame (the settings file, an empty
// file) is not read, and nothing goes to the sensor.
TEST_F(CommandLineTest, SendParamsWithoutAParameterInTheFileSendsNothing)
{
    QFile settings(path("VK-Divor.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[CONNECTION]\r\nCOMM TYPE = 1\r\nRS232 PORT = 3\r\n");
    settings.close();
    QFile empty(path("empty.ini"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (const QString &file : {settings.fileName(), empty.fileName()}) {
        for (const bool eeprom : {false, true}) {
            SCOPED_TRACE(file.toStdString() + (eeprom ? " EEPROM" : " RAM"));
            startSimulator();
            loadSensorFrame(sim::Param::Average, 8);
            // Both memories are copied before the run, whichever is the target, so a write to the
            // wrong one is noticed as well.
            const sim::ParameterFrame ram = simulator->device().ram();
            const sim::ParameterFrame eepromBefore = simulator->device().eeprom();
            QStringList args{QStringLiteral("send-params"), file};
            if (eeprom)
                args << QStringLiteral("--eeprom");

            const CliRun r = run(args + link());

            // Code 2 stands for unusable arguments or files, while a failed link gives 1; a script
            // can tell the two apart.
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_TRUE(
                r.err.startsWith(QStringLiteral("vk-divor: Parameter not read from file! ") + file))
                << r.err.toStdString();
            // Only write orders are counted. Reading from the sensor before the file is refused
            // would not fail this test.
            EXPECT_EQ(ordersSeen(ORDER_WRITE_PARA_RAM) + ordersSeen(ORDER_WRITE_PARA_EEPROM), 0);
            EXPECT_EQ(simulator->device().ram().toBytes(), ram.toBytes());
            EXPECT_EQ(simulator->device().eeprom().toBytes(), eepromBefore.toBytes());
        }
    }
}

// A file that cannot be opened gives an empty list, which the callers' size checks turn into a
// failure. Blank lines are dropped, so the indices used in the tests count only lines with
// content.
QStringList dataFileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

TEST_F(CommandLineTest, RecordWritesTheRecorderFileByIntervalAndByTrigger)
{
    // The sensor's RS-232 mode decides how samples arrive: in mode 0 the program asks for each
    // one, in mode 1 it takes the frames the trigger sends. The same command line is used for
    // both.
    struct Case {
        const char *name;
        uint16_t rs232Mode;
        const char *intervalLine;
    };
    for (const Case c : {Case{"STATIC(REC)", 0, "Time-Increment[s]:\t0.05"},
                         Case{"EXT-IN0-L/H", 1, "Time-Increment[s]:\t0"}}) {
        SCOPED_TRACE(c.name);
        startSimulator();
        loadSensorFrame(sim::Param::Rs232Mode, c.rs232Mode);
        // Triggers start once identification is over: a triggered frame still
        // coming in when a request goes out loses its start to the request's
        // flush, and what is left of it spoils that request's reply.
        QObject::connect(simulator.get(), &sim::Simulator::requestReceived,
                         [this](const frame::FrameHeader &h) {
                             // The request for the RAM frame is taken as the sign that
                             // identification is over.
                             if (h.order == ORDER_READ_PARA_RAM)
                                 simulator->setTriggerRate(40);
                         });

        const CliRun r = run(QStringList{QStringLiteral("record"), path("series.dat"),
                                         QStringLiteral("--samples"), QStringLiteral("4"),
                                         QStringLiteral("--interval"), QStringLiteral("0.05")} +
                             link());

        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^samples=4 seconds=\\d+\\.\\d{3} "
                                                      "rate=\\d+\\.\\d\\n$"))
                        .match(r.out)
                        .hasMatch())
            << r.out.toStdString();
        const QStringList lines = dataFileLines(path("series.dat"));
        // Seven lines of header, the column titles being the last of them, and four samples.
        ASSERT_EQ(lines.size(), 11) << lines.join('|').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Date:\t")));
        EXPECT_EQ(lines[2], QLatin1String(c.intervalLine));
        EXPECT_EQ(lines[3], QStringLiteral("Number of Samples:\t4"));
        EXPECT_EQ(lines[6], QStringLiteral("TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]"));
        // A time of day and five whole numbers, each after one tab and possibly negative. The
        // values themselves are not compared here.
        const QRegularExpression sample(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d(\\t-?\\d+){5}$"));
        for (int i = 7; i < 11; ++i)
            EXPECT_TRUE(sample.match(lines[i]).hasMatch()) << lines[i].toStdString();
        // In trigger mode not one request may go out. The interval of 0.05 given on the command
        // line is then unused, which is why the file states 0.
        EXPECT_EQ(ordersSeen(ORDER_GET_DATA), c.rs232Mode == 0 ? 4 : 0);
    }
}

// An interval of 0 asks for one sample after the other, as fast as the link allows.
TEST_F(CommandLineTest, RecordAtIntervalZeroTakesEverySampleStraightAway)
{
    startSimulator();
    const CliRun r =
        run(QStringList{QStringLiteral("record"), path("fast.dat"), QStringLiteral("--samples"),
                        QStringLiteral("5"), QStringLiteral("--interval"), QStringLiteral("0")} +
            link());

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = dataFileLines(path("fast.dat"));
    ASSERT_EQ(lines.size(), 12) << lines.join('|').toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Time-Increment[s]:\t0"));
    // The header's interval of 0 also appears in trigger mode, so this count is what shows that
    // the samples were requested.
    EXPECT_EQ(ordersSeen(ORDER_GET_DATA), 5);
}

TEST_F(CommandLineTest, BadArgumentsEndWithCodeTwoAndNoExchange)
{
    startSimulator();
    const QString port = QStringLiteral("127.0.0.1:%1").arg(endpoint->port());
    // Each row breaks one rule, the misspelt verb being intended. `message` is only a part of the
    // expected text, so the wording around it may change.
    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"read"}, "give the link"},
        {{"identfy", "--tcp", port}, "unknown verb 'identfy'"},
        {{"read", "--count", "0", "--tcp", port}, "--count takes a whole number"},
        {{"read", "--tcp", "127.0.0.1"}, "--tcp takes HOST:PORT"},
        {{"read", "--port", "COM1", "--tcp", port}, "give one link only"},
        {{"identify", "--eeprom", "--tcp", port}, "unexpected argument '--eeprom'"},
        {{"record", "--tcp", port}, "record needs a FILE"},
        {{"record", "x.dat", "--interval", "-1", "--tcp", port}, "--interval takes seconds"},
        {{"read", "--port", "COM1", "--baud", "4800"}, "--baud takes 9600"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Checked once after the loop, as the simulator is not restarted between cases. It was
    // listening all the time, so an argument error found only after connecting and asking would
    // show here.
    EXPECT_TRUE(orders.empty());
}

TEST_F(CommandLineTest, FilesThatCannotBeUsedEndWithCodeTwo)
{
    startSimulator();
    // The folder is never created, so the same path serves as an unwritable target for get-params
    // and as an unreadable source for send-params.
    const QString missingDir = path("missing/params.ini");
    for (const char *verb : {"get-params", "send-params"}) {
        SCOPED_TRACE(verb);
        const CliRun r = run(QStringList{QLatin1String(verb), missingDir} + link());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(missingDir)) << r.err.toStdString();
    }
    EXPECT_EQ(ordersSeen(ORDER_WRITE_PARA_RAM), 0);

    // Something that is not a regular file is refused, never replaced.
    const QString fifo = path("params.fifo");
    // Opening a FIFO for writing blocks until somebody reads it. The program must therefore look
    // at the kind of file before opening it, or this run would hang until its time limit.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const CliRun r = run(QStringList{QStringLiteral("get-params"), fifo} + link());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(fifo + QStringLiteral(": not a regular file")))
        << r.err.toStdString();
    struct stat info {
    };
    // lstat looks at the directory entry itself. Had the program put a regular file in its place,
    // S_ISFIFO would fail although a file of that name still exists.
    EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
}

// A full disk: the file keeps what it held, the reason goes to standard
// error, and nothing on standard output claims success.
TEST_F(CommandLineTest, FilesOnAFullDiskEndWithCodeTwoAndNoSuccessLine)
{
    struct Case {
        QStringList args;
        const char *file;
        bool outputOfItsOwn; // identify prints its lines before the trace fails
    };
    const Case cases[] = {
        {{"get-params", path("params.ini")}, "params.ini", false},
        {{"record", path("series.dat"), "--samples", "2", "--interval", "0.05"},
         "series.dat",
         false},
        {{"identify", "--trace", path("trace.txt")}, "trace.txt", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        startSimulator();
        {
            // Creates the target as an empty file. The block closes it before the program starts,
            // and the size of 0 checked below then shows that no partial content was left behind.
            QFile old(path(c.file));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        }

        // The limit binds files, not sockets or pipes, so the link and the program's output go on
        // working while every write to disk fails.
        const CliRun r = run(c.args + link(), 0);

        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("vk-divor: ")));
        EXPECT_TRUE(r.err.contains(path(c.file))) << r.err.toStdString();
        // Reads as: unless the verb prints before the failure, standard output must be empty.
        EXPECT_TRUE(c.outputOfItsOwn || r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(QFileInfo(path(c.file)).size(), 0);
    }
}

// A disk that fills up during a recording: the series goes on, and its end
// says how many samples are missing from the file.
TEST_F(CommandLineTest, RecordThatLosesLinesEndsWithCodeOneAndSaysHowMany)
{
    const QStringList args{QStringLiteral("record"),     path("series.dat"),
                           QStringLiteral("--samples"),  QStringLiteral("3"),
                           QStringLiteral("--interval"), QStringLiteral("0")};
    startSimulator();
    // A run without a limit comes first, only to measure how long the header is.
    ASSERT_EQ(run(args + link()).exitCode, 0);
    const QByteArray whole = [&] {
        QFile file(path("series.dat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QByteArray titles = "M-VAL[um]\r\n";
    // Also catches a file that could not be read: its empty content gives an index of -1.
    ASSERT_GT(whole.indexOf(titles), 0);
    // The header ends with the line of column titles, so its size is the position of the last
    // title plus the 11 bytes of that title and its line end.
    const qsizetype headerSize = whole.indexOf(titles) + titles.size();

    // Room for the header and one byte more: every line is refused whole.
    startSimulator();
    // The spare byte tells a refused line from a torn one: a line written in part would leave the
    // file at headerSize + 1, while the check below demands headerSize.
    const CliRun r = run(args + link(), static_cast<rlim_t>(headerSize + 1));

    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("vk-divor: Data-Recorder: 3 of 3 samples not "
                                                "written to ") +
                                 path("series.dat") + QStringLiteral(" - ")))
        << r.err.toStdString();
    // The summary counts samples that reached the file, hence 0, although the three requests
    // counted next were all made.
    EXPECT_EQ(r.out, QStringLiteral("samples=0 seconds=0.000 rate=0.0\n"));
    EXPECT_EQ(ordersSeen(ORDER_GET_DATA), 3);
    EXPECT_EQ(QFileInfo(path("series.dat")).size(), headerSize);
}

// As the window's recorder: after a late reply the next request is not
// brought forward, so the sensor never gets two within one interval.
TEST_F(CommandLineTest, RecordRequestsAreNeverCloserThanTheInterval)
{
    startSimulator();
    sim::FaultPlan late{sim::FaultKind::Delay};
    late.probability = 0.3;
    // Longer than the interval of 100 ms, so a late reply overruns the next slot. With requests at
    // 0 and 150 ms, a program catching up with a fixed schedule would ask again at 200 ms, just 50
    // ms later; here it must wait until 250.
    late.delayMs = 150;
    simulator->setFault(late);
    constexpr int kSamples = 20;

    const CliRun r =
        run(QStringList{QStringLiteral("record"), path("series.dat"), QStringLiteral("--samples"),
                        QString::number(kSamples), QStringLiteral("--interval"),
                        QStringLiteral("0.1"), QStringLiteral("--trace"), path("trace.txt")} +
            link());

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without some late replies the gaps below would prove little, so the test insists that the
    // fault really struck.
    EXPECT_GE(simulator->faults().hits(sim::FaultKind::Delay), 3) << "late replies came";
    // The trace stamps each request as the program sent it, in whole
    // milliseconds: gaps of at least 100 ms stay at least 100 there.
    std::vector<QDateTime> sentAt;
    QFile trace(path("trace.txt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    for (const QByteArray &line : trace.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // The field count is tested first, which also skips the empty piece behind the last
        // newline before its missing columns are touched.
        if (fields.size() == 7 && fields[1] == "TX" && fields[2] == "GET_DATA")
            sentAt.push_back(
                QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs));
    }
    // Exactly one request per sample. A line lost from the trace would join two gaps into one and
    // hide a short one.
    ASSERT_EQ(sentAt.size(), static_cast<std::size_t>(kSamples));
    for (std::size_t i = 1; i < sentAt.size(); ++i)
        EXPECT_GE(sentAt[i - 1].msecsTo(sentAt[i]), 100) << "request " << i;
}

// The command line keeps the program's limits and offers no way to change
// them: a sensor that stays silent costs the real TCP header limit, waited
// here once, through the binary.
class CommandLineAtTheRealLimits : public CommandLineTest
{
};

TEST_F(CommandLineAtTheRealLimits, ASilentSensorEndsWithCodeOneAfterTheTcpHeaderLimit)
{
    startSimulator();
    simulator->setFault({sim::FaultKind::Drop});
    QElapsedTimer clock;
    clock.start();

    const CliRun silent = run(QStringList{QStringLiteral("identify")} + link());

    // The lower bound shows that the limit was really waited for; the upper one leaves 3 s for
    // starting the process.
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 5000) << "start-up and the one header limit";
    EXPECT_EQ(silent.exitCode, 1);
    // Built with the link's own text function, so the wording is not repeated here. What must
    // match is the operation: the echo, as the exchange that failed.
    EXPECT_EQ(silent.err.trimmed(),
              QStringLiteral("vk-divor: ") + failureText(LinkOperation::Echo, COMM_TCP));
    EXPECT_TRUE(silent.out.isEmpty());
}

TEST_F(CommandLineTest, NoServerEndsWithCodeOneAndTheSystemsText)
{
    startSimulator();
    const quint16 closedPort = endpoint->port();
    simulator.reset();
    const CliRun noServer = run({QStringLiteral("read"), QStringLiteral("--tcp"),
                                 QStringLiteral("127.0.0.1:%1").arg(closedPort)});
    EXPECT_EQ(noServer.exitCode, 1);
    // Only the prefix is compared, because the rest comes from the operating system and may differ
    // between systems.
    EXPECT_TRUE(noServer.err.startsWith(QStringLiteral("vk-divor: ")))
        << noServer.err.toStdString();
    EXPECT_TRUE(noServer.out.isEmpty()) << noServer.out.toStdString();
}

TEST_F(CommandLineTest, HelpListsEveryVerbAndTheExitCodes)
{
    // Runs without a link and without a simulator: the help must not depend on a sensor.
    const CliRun r = run({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: vk-divor")));
    for (const char *word : {"identify", "get-params", "send-params", "read", "record", "--port",
                             "--tcp", "--trace", "Exit codes"})
        EXPECT_TRUE(r.out.contains(QLatin1String(word))) << word;
}

// The hex column of a trace's lines in one direction, as bytes.
QByteArray tracedBytes(const QStringList &lines, const QString &direction)
{
    // Joins the bytes of all matching lines in file order. fromHex ignores the spaces between the
    // pairs. A line without seven columns is left out, so its bytes are missing when the caller
    // compares.
    QByteArray bytes;
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 7 && fields[1] == direction)
            bytes += QByteArray::fromHex(fields[5].toLatin1());
    }
    return bytes;
}

TEST_F(CommandLineTest, TraceHoldsEveryFrameOnTheWire)
{
    startSimulator();
    const QStringList trace{QStringLiteral("--trace"), path("trace.txt")};
    ASSERT_EQ(run(QStringList{QStringLiteral("identify")} + link() + trace).exitCode, 0);
    // Uses the same trace file as the run before. As `received` and endpoint->sent cover both
    // runs, the comparison holds only if the second run appends to the file.
    ASSERT_EQ(
        run(QStringList{QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("2")} +
            link() + trace)
            .exitCode,
        0);

    QFile file(path("trace.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Seen from the program, TX is what the simulator received and RX what it sent. Equality of
    // the joined bytes covers content, order and completeness at once.
    EXPECT_EQ(tracedBytes(lines, QStringLiteral("TX")), received);
    EXPECT_EQ(tracedBytes(lines, QStringLiteral("RX")), endpoint->sent);
    // Fixes the layout that tracedBytes() relies on: seven columns with the hex pairs in the
    // sixth. The last column has to read Ok, since no fault is set.
    const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t(TX|RX)\\t[A-Z_]+\\t\\d+\\t\\d+\\t"
        "([0-9A-F]{2}( [0-9A-F]{2})*)\\tOk$"));
    for (const QString &line : lines)
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\tTX\tECHO\t0\t0\t55 05 00 00 00 00 AA 3C\t")));
    EXPECT_TRUE(lines.last().contains(QStringLiteral("\tRX\tGET_DATA\t0\t36\t")));
}

// The sensor's trigger fires after each request, before the sensor answers
// it: identification and the parameter frame come out as without triggers, and
// the trace holds every byte the sensor sent, the triggered frames included.
TEST_F(CommandLineTest, TriggeredFramesAheadOfTheRepliesChangeNothingOfWhatIsRead)
{
    startSimulator();
    auto image = sim::ParameterFrame::factoryDefaults(simulator->device().line().pixelCount);
    image.set(sim::Param::Rs232Mode, 1);
    image.set(sim::Param::TeachValue, 777);
    simulator->device().loadEeprom(image);
    // The reference run comes before the trigger is connected, so its output shows what
    // identification prints undisturbed.
    const CliRun quiet = run(QStringList{QStringLiteral("identify")} + link());
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
    // Marks where the reference run's bytes end. The run is over, so the cut falls between two
    // frames, as repliesOf() needs it.
    const qsizetype quietBytes = endpoint->sent.size();
    int triggered = 0;
    QObject::connect(simulator.get(), &sim::Simulator::requestReceived,
                     [&](const frame::FrameHeader &) { triggered += simulator->triggerNow(); });
    const QStringList trace{QStringLiteral("--trace"), path("trace.txt")};

    const CliRun identified = run(QStringList{QStringLiteral("identify")} + link() + trace);
    const CliRun got =
        run(QStringList{QStringLiteral("get-params"), path("params.ini")} + link() + trace);

    ASSERT_EQ(identified.exitCode, 0) << identified.err.toStdString();
    EXPECT_EQ(identified.out, quiet.out);
    ASSERT_EQ(got.exitCode, 0) << got.err.toStdString();
    ParameterFrame frame;
    CalibrationData calib;
    ASSERT_TRUE(loadParameterFile(path("params.ini"), frame, calib));
    EXPECT_EQ(frame.teachValue, 777);
    EXPECT_EQ(frame.rs232Mode, 1);
    EXPECT_EQ(calib.umSlopeX16384, simulator->device().slopeX16384());
    const QByteArray sent = endpoint->sent.mid(quietBytes);
    EXPECT_EQ(static_cast<int>(repliesOf(sent, ORDER_GET_DATA_TRIGGERED).size()), triggered);
    // Makes sure that triggers came in the way often enough; with a count of 0 the comparison
    // above would hold as well.
    EXPECT_GE(triggered, 5);
    QFile file(path("trace.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The trace was first switched on after the reference run, so it is compared with the bytes
    // sent since then.
    EXPECT_EQ(tracedBytes(lines, QStringLiteral("RX")), sent);
}

} // namespace
