// The vk-sim command line: parsing, and the executable as scripts use it.

#include "codec/orders.h"
#include "commandLine.h"
#include "parameterFrame.h"
#include "simClient.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace sim;

namespace
{

// Splits at blanks and drops empty parts, so an argument here cannot contain a blank and quotes
// have no effect. An empty line stands for a call without arguments.
ParsedCommandLine parse(const QString &line)
{
    return parseCommandLine(line.split(' ', Qt::SkipEmptyParts));
}

TEST(SimCommandLine, DefaultsServeTcpOnPort10001)
{
    const auto parsed = parse("");
    // Has to be an ASSERT because the options are dereferenced right below; the error text
    // explains a failure.
    ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
    EXPECT_EQ(parsed.options->tcpPort, 10001);
    EXPECT_FALSE(parsed.options->pty);
    const auto config = sensorConfigFor(*parsed.options);
    EXPECT_EQ(config.model.title, "K-ZIR-VK-DUNO-50");
    EXPECT_EQ(config.firmwareVersion, 205);
    EXPECT_TRUE(config.object.moving);
}

TEST(SimCommandLine, OptionsShapeTheSensor)
{
    // Values are accepted both after an equals sign and as a separate argument. --pty-link alone
    // switches the pty on, and a repeated --fault adds to the list. Port 0 is valid here next to a
    // pty, but refused on its own in the next test.
    const auto parsed = parse("--tcp-port=0 --pty-link /tmp/x --model K-ZIR-VK-12 --fw-version 199 "
                              "--serial 42 --object static --object-width 300 --seed 9 "
                              "--fault delay:ms=100 --fault drop:count=1 --baud-limit 19200 "
                              "--trigger-rate 5 --trigger-burst 300 --firmware ZPX12.V1.0 "
                              "--eeprom /tmp/e");
    ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
    const Options &o = *parsed.options;
    EXPECT_EQ(o.tcpPort, 0);
    EXPECT_TRUE(o.pty);
    EXPECT_EQ(o.ptyLink, "/tmp/x");
    EXPECT_EQ(o.faults.size(), 2u);
    EXPECT_EQ(o.baudLimit, 19200);
    EXPECT_DOUBLE_EQ(o.triggerRateHz, 5);
    EXPECT_EQ(o.triggerBurst, 300);
    EXPECT_EQ(o.eepromFile, "/tmp/e");
    const auto config = sensorConfigFor(o);
    EXPECT_EQ(config.model.title, "K-ZIR-VK-12");
    EXPECT_EQ(config.firmwareVersion, 199);
    EXPECT_EQ(config.serialNumber, 42);
    EXPECT_EQ(config.firmwareText, "ZPX12.V1.0");
    EXPECT_FALSE(config.object.moving);
    EXPECT_DOUBLE_EQ(config.object.widthPx, 300);
    EXPECT_EQ(config.seed, 9u);
}

TEST(SimCommandLine, BadArgumentsAreRefusedWithAReason)
{
    for (const char *line :
         {"--bogus", "--tcp-port", "--tcp-port 70000", "--tcp-port x", "--model K-ZIR-VK-99",
          "--object flying", "--fault nothing", "--tcp-port 0", "--serial -1", "--trigger-rate -2",
          "--trigger-burst 0"}) {
        const auto parsed = parse(line);
        EXPECT_FALSE(parsed.options) << line;
        EXPECT_FALSE(parsed.error.isEmpty()) << line;
        // The reason has to fit on one line, since the program reports an error as a single line.
        EXPECT_FALSE(parsed.error.contains('\n')) << line;
    }
    const QString tooLong(73, 'x');
    EXPECT_FALSE(parseCommandLine({"--firmware", tooLong}).options);
}

// Port 0 lets the system choose a free port. The probe closes on return so that the simulator can
// listen there; nothing reserves the number in between, so it is fetched right before the start.
quint16 freeLocalPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

class SimProcess : public ::testing::Test
{
  protected:
    // Ends a simulator that is still running, for instance after a failed ASSERT, and waits for it
    // so that no process outlives its test.
    ~SimProcess() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Returns once the process runs, which does not mean that it listens yet; the tests read its
    // first output line before they connect.
    void start(const QStringList &arguments)
    {
        process.start(VK_SIM_BINARY, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QString readLine()
    {
        // Waits until a whole line has arrived. The wait fails after 10 s without output or when
        // the process ends, and what is there is then returned, possibly an empty text.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }

    QProcess process;
};

TEST_F(SimProcess, PrintsWhereItListensAndEndsCleanlyOnSigterm)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("vk-sensor");
    const quint16 port = freeLocalPort();
    start({"--tcp-port", QString::number(port), "--pty-link", link});
    EXPECT_EQ(readLine(), QStringLiteral("TCP 127.0.0.1:%1").arg(port));
    const QString ptyLine = readLine();
    ASSERT_TRUE(ptyLine.startsWith("PTY /dev/pts/")) << ptyLine.toStdString();
    // mid(4) cuts off "PTY " and leaves the device path, to which the link must point.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), ptyLine.mid(4));

    // The client is still connected when the signal arrives, so an open connection must not keep
    // the simulator from ending.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(client.waitForConnected(5000));

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the symlink goes with the simulator";
}

TEST_F(SimProcess, VerbosePrintsOneLinePerRequest)
{
    const quint16 port = freeLocalPort();
    start({"--tcp-port", QString::number(port), "--verbose"});
    ASSERT_EQ(readLine(), QStringLiteral("TCP 127.0.0.1:%1").arg(port));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(5000));
    const uint8_t data[] = {1, 2, 3};
    // Both requests go out in one write and still have to be told apart and printed in order. The
    // parameter appears as four hex digits, order and length in decimal.
    client.write(simtest::request(5) + simtest::request(24, 0x1a2b, data));
    ASSERT_TRUE(client.waitForBytesWritten(5000));
    EXPECT_EQ(readLine(), "REQ order=5 param=0x0000 length=0");
    EXPECT_EQ(readLine(), "REQ order=24 param=0x1a2b length=3");
}

TEST_F(SimProcess, SigusrSendsTheTriggerBurstAndTellsHowManyWentOut)
{
    const quint16 port = freeLocalPort();
    // With rate 0 the frames are meant to come from the signal alone, so that exactly the burst of
    // 3 can be counted.
    start({"--tcp-port", QString::number(port), "--trigger-rate", "0", "--trigger-burst", "3"});
    ASSERT_EQ(readLine(), QStringLiteral("TCP 127.0.0.1:%1").arg(port));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(5000));
    ParameterFrame triggered = ParameterFrame::factoryDefaults(6144);
    // The sensor has to be in external trigger mode before the signal is sent, so the parameters
    // are written first.
    triggered.set(Param::Rs232Mode, kRs232ModeExternalTrigger);
    client.write(simtest::request(ORDER_WRITE_PARA_RAM, 0, triggered.toBytes()));
    // Waiting for the reply shows that the request was handled. The reply is then read and
    // dropped, so that the bytes collected below begin with a triggered frame.
    ASSERT_TRUE(client.waitForReadyRead(5000));
    client.readAll();

    ::kill(static_cast<pid_t>(process.processId()), SIGUSR1);
    EXPECT_EQ(readLine(), "TRIGGERED 3");
    QByteArray frames;
    // TCP may deliver the burst in pieces, so reading goes on until 3 x 44 = 132 bytes are there
    // or 5 s pass without data.
    while (frames.size() < 3 * 44 && client.waitForReadyRead(5000))
        frames += client.readAll();
    ASSERT_EQ(frames.size(), 3 * 44);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(simtest::parseReply(frames.mid(i * 44))->header.order, ORDER_GET_DATA_TRIGGERED);
    // The default action of SIGUSR1 ends a process, so a running simulator shows that it handles
    // the signal.
    EXPECT_EQ(process.state(), QProcess::Running);
}

TEST_F(SimProcess, BusyPortEndsWithExitCode2AndOneLine)
{
    // Keeps the port occupied until the end of the test, while the simulator tries to listen on
    // it.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    start({"--tcp-port", QString::number(occupant.serverPort())});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(error.startsWith("vk-sim: cannot listen on 127.0.0.1:")) << error.toStdString();
    EXPECT_EQ(error.count('\n'), 1);
}

TEST_F(SimProcess, BadArgumentEndsWithExitCode2AndHelpWith0)
{
    start({"--model", "nonsense"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("unknown model"));

    // The same QProcess can be started again only because the first run has finished. Help goes to
    // standard output with code 0, errors to standard error with code 2.
    start({"--help"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("--baud-limit"));
}

} // namespace
