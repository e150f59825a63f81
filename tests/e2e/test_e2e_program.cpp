// The real program against the real simulator, each in its own process: over
// TCP, over a pseudo-terminal, through ser2net (a serial-to-Ethernet server),
// and in a real X window under Xvfb, once looked at and once driven by a user's
// pointer clicks and the accessibility bus (windowDriver.py).

#include "app/panelCallbacks.h"
#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "deviceServer.h"
#include "imagePixels.h"
#include "simClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using imagetest::linesWith;
using imagetest::widestRow;
using testsupport::findTool;
using testsupport::freeLocalPort;

// Sanitizer builds on a loaded machine start slowly: limits for "must happen".
constexpr int kStartLimitMs = 30000;
constexpr int kExitLimitMs = 10000;
// The program's time limit for one reply over TCP.
constexpr int kTcpReplyLimitMs = 2000;

const QList<int> kIdentificationOrders{ORDER_ECHO, ORDER_FIRMWARE_INFO, ORDER_HARDWARE_INFO,
                                       ORDER_READ_CALIB, ORDER_READ_PARA_RAM};

// Runs the event loop (which reads the children's output and notices their
// end) until `done` holds or the limit passes.
template <typename Pred> bool waitFor(Pred done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(50);
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// A child process that is always ended and waited for, also when a test fails.
class Child
{
  public:
    enum class Ending {
        Terminate,  // SIGTERM
        EndOfInput, // its standard input closes: a script that ends what it started
    };

    explicit Child(QString name, Ending ending = Ending::Terminate)
        : name_(std::move(name)), ending_(ending)
    {
    }
    ~Child() { stop(); }

    void start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(kStartLimitMs)) << report().toStdString();
    }

    bool running() const { return process.state() != QProcess::NotRunning; }

    // Every whole line of standard output so far.
    const QStringList &lines()
    {
        while (process.canReadLine())
            lines_ << QString::fromLocal8Bit(process.readLine()).trimmed();
        return lines_;
    }

    std::optional<QString> waitForLineStartingWith(const QString &prefix, int limitMs)
    {
        std::optional<QString> found;
        waitFor(
            [&] {
                for (const QString &line : lines())
                    if (line.startsWith(prefix))
                        found = line;
                return found || !running();
            },
            limitMs);
        return found;
    }

    void sendSignal(int number)
    {
        // A pid of 0 would signal this whole process group.
        if (const auto pid = static_cast<pid_t>(process.processId()); pid > 0)
            ::kill(pid, number);
    }

    QString report()
    {
        return QStringLiteral("%1: %2, exit code %3\n-- stdout:\n%4\n-- stderr:\n%5")
            .arg(name_, running() ? "running" : "ended")
            .arg(process.exitCode())
            .arg(lines().join('\n'), QString::fromLocal8Bit(process.readAllStandardError()));
    }

    QProcess process;

  private:
    void stop()
    {
        if (!running())
            return;
        if (ending_ == Ending::EndOfInput)
            process.closeWriteChannel();
        else
            process.terminate();
        if (!process.waitForFinished(kExitLimitMs)) {
            process.kill();
            process.waitForFinished(kExitLimitMs);
        }
    }

    QString name_;
    Ending ending_;
    QStringList lines_;
};

// The orders of the requests the simulator reports, in arrival order.
QList<int> requestedOrders(const QStringList &simulatorLines)
{
    static const QRegularExpression request(QStringLiteral("^REQ order=(\\d+) "));
    QList<int> orders;
    for (const QString &line : simulatorLines)
        if (const auto match = request.match(line); match.hasMatch())
            orders << match.captured(1).toInt();
    return orders;
}

QByteArray tcpSettings(quint16 port)
{
    return "[CONNECTION]\r\nCOMM TYPE = 1\r\nRS232 PORT = 1\r\nRS232 BAUDRATE = 4\r\n"
           "IP ADDRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" +
           QByteArray::number(port) + "\"\r\n\r\n";
}

constexpr int kSimComPort = 9;

QByteArray serialSettings(const QString &device)
{
    return "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = " + QByteArray::number(kSimComPort) +
           "\r\nRS232 BAUDRATE = 4\r\n\r\n[COM PORTS]\r\nCOM" + QByteArray::number(kSimComPort) +
           " = \"" + device.toLocal8Bit() + "\"\r\n\r\n";
}

// One run of the program: its own copy of the binary in a fresh directory,
// since the settings file lives next to the binary.
class ProgramTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        programPath = dir.filePath("vk-divor");
        ASSERT_TRUE(QFile::copy(VK_PANEL_BINARY, programPath));
        settingsPath = dir.filePath("VK-Divor.ini");
    }

    void writeSettings(const QByteArray &text)
    {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    QString settingsText() const
    {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // A simulated sensor on a free local TCP port, telling each request.
    void startTcpSimulator(const QStringList &extraArguments = {})
    {
        simPort = freeLocalPort();
        simulator.start(VK_SIM_BINARY,
                        QStringList{"--tcp-port", QString::number(simPort), "--verbose"} +
                            extraArguments);
        ASSERT_TRUE(simulator.waitForLineStartingWith("TCP ", kStartLimitMs))
            << simulator.report().toStdString();
    }

    // A simulated sensor behind a pseudo-terminal; returns its device.
    QString startPtySimulator()
    {
        simulator.start(VK_SIM_BINARY, {"--tcp-port", "0", "--pty", "--verbose"});
        const auto line = simulator.waitForLineStartingWith("PTY ", kStartLimitMs);
        EXPECT_TRUE(line) << simulator.report().toStdString();
        return line ? line->mid(4) : QString();
    }

    void startProgram()
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.process.setWorkingDirectory(dir.path());
        program.start(programPath, {}, environment);
    }

    QList<int> orders() { return requestedOrders(simulator.lines()); }

    // Waits until the simulator has seen `count` requests; false when the
    // program ended or the limit passed first.
    bool waitForRequests(qsizetype count)
    {
        waitFor([&] { return orders().size() >= count || !program.running(); }, kStartLimitMs);
        return orders().size() >= count;
    }

    // The end a service manager (SIGTERM) or Ctrl+C (SIGINT) gives: the
    // program must close as the user's close would.
    void endProgramWith(int number)
    {
        program.sendSignal(number);
        ASSERT_TRUE(program.process.waitForFinished(kExitLimitMs))
            << program.report().toStdString();
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process.exitCode(), 0) << program.report().toStdString();
    }

    std::string diagnostics()
    {
        return (simulator.report() + '\n' + program.report()).toStdString();
    }

    QTemporaryDir dir;
    QString programPath;
    QString settingsPath;
    quint16 simPort = 0;
    // Declared in the order they start: the program ends first.
    Child simulator{"vk-sim"};
    testsupport::DeviceServer ser2net;
    Child program{"vk-divor"};
};

enum class Link { Tcp, Pty, Ser2net };

struct LinkCase {
    Link link;
    const char *name;
};

void PrintTo(const LinkCase &linkCase, std::ostream *out)
{
    *out << linkCase.name;
}

class ProgramOverLink : public ProgramTest, public ::testing::WithParamInterface<LinkCase>
{
  protected:
    // Starts the sensor side of the link and returns the program's settings
    // for it, with the lines that must survive the program's rewrite.
    std::pair<QByteArray, QStringList> startLink(Link link)
    {
        switch (link) {
        case Link::Tcp:
            startTcpSimulator();
            return {tcpSettings(simPort),
                    {"COMM TYPE = 1", QStringLiteral("PORT NUMBER = \"%1\"").arg(simPort)}};
        case Link::Pty: {
            const QString device = startPtySimulator();
            return {serialSettings(device),
                    {"COMM TYPE = 0", QStringLiteral("RS232 PORT = %1").arg(kSimComPort),
                     QStringLiteral("COM%1 = \"%2\"").arg(kSimComPort).arg(device)}};
        }
        case Link::Ser2net: {
            const QString device = startPtySimulator();
            EXPECT_TRUE(ser2net.start(device, dir.path(), kStartLimitMs))
                << ser2net.report().toStdString();
            const quint16 port = ser2net.port();
            return {tcpSettings(port),
                    {"COMM TYPE = 1", QStringLiteral("PORT NUMBER = \"%1\"").arg(port)}};
        }
        }
        return {};
    }
};

TEST_P(ProgramOverLink, IdentifiesTheSensorAndEndsCleanlyOnSigterm)
{
    if (GetParam().link == Link::Ser2net && !testsupport::DeviceServer::installed())
        GTEST_SKIP() << "ser2net is not installed";
    const auto [settings, keptLines] = startLink(GetParam().link);
    ASSERT_FALSE(HasFailure());
    writeSettings(settings);
    startProgram();

    ASSERT_TRUE(waitForRequests(kIdentificationOrders.size())) << diagnostics();
    EXPECT_EQ(orders().mid(0, kIdentificationOrders.size()), kIdentificationOrders)
        << diagnostics();

    endProgramWith(SIGTERM);
    const QString written = settingsText();
    EXPECT_TRUE(written.contains("Panel width ")) << written.toStdString();
    for (const QString &line : keptLines)
        EXPECT_TRUE(written.contains(line)) << line.toStdString() << '\n' << written.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, ProgramOverLink,
                         ::testing::Values(LinkCase{Link::Tcp, "Tcp"},
                                           LinkCase{Link::Pty, "PseudoTerminal"},
                                           LinkCase{Link::Ser2net, "Ser2net"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramTest, CtrlCEndsTheWaitForASilentSensorAtOnce)
{
    startTcpSimulator({"--fault", "drop"});
    writeSettings(tcpSettings(simPort));
    startProgram();
    ASSERT_TRUE(waitForRequests(1)) << diagnostics();
    // The program sent the echo before the simulator saw it: a wait that ran
    // to its limit would end the program no sooner than this.
    QElapsedTimer sinceEcho;
    sinceEcho.start();

    endProgramWith(SIGINT);
    EXPECT_LT(sinceEcho.elapsed(), kTcpReplyLimitMs);
    EXPECT_EQ(orders(), QList<int>{ORDER_ECHO}) << diagnostics();
    EXPECT_TRUE(settingsText().contains("Panel width "));
}

// A free display of its own for each test process: xvfb-run -a alone starts
// its search at :99 in every process, and two tests started at the same moment
// both took it. The server never resets: by default it resets whenever its
// last client leaves, and a client that connects meanwhile is refused (the
// program then aborts with "could not connect to display").
QStringList xvfbRunOptions()
{
    constexpr int kFirstDisplay = 100;
    constexpr int kDisplaysPerProcess = 800;
    return {"-n", QString::number(kFirstDisplay + ::getpid() % kDisplaysPerProcess), "-a", "-s",
            "-screen 0 1024x768x24 -noreset"};
}

// xvfb-run stops its X server without waiting for it, and this machine's init
// does not reap orphans: while it lives, this process adopts orphaned
// descendants, and at its end ends and reaps every adopted child.
class OrphanReaper
{
  public:
    // `ownChildren`: children started (and waited for) elsewhere.
    explicit OrphanReaper(QList<pid_t> ownChildren) : ownChildren_(std::move(ownChildren))
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~OrphanReaper()
    {
        for (const pid_t pid : children())
            if (!ownChildren_.contains(pid))
                endAndReap(pid);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

  private:
    static QList<pid_t> children()
    {
        QList<pid_t> found;
        const QString ownPid = QString::number(::getpid());
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold blanks and parentheses.
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1] == ownPid.toLatin1())
                found << static_cast<pid_t>(entry.toInt());
        }
        return found;
    }

    static void endAndReap(pid_t pid)
    {
        ::kill(pid, SIGTERM);
        // Debian 12's <sys/pidfd.h> lacks C linkage for C++.
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        pollfd exited{handle, POLLIN, 0};
        if (handle < 0 || ::poll(&exited, 1, kExitLimitMs) != 1)
            ::kill(pid, SIGKILL);
        if (handle >= 0)
            ::close(handle);
        ::waitpid(pid, nullptr, 0);
    }

    QList<pid_t> ownChildren_;
};

// Colours of the screenshot, or none when it is missing or unreadable.
QSet<QRgb> coloursOf(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

constexpr QRgb kBrandingBlue = 0x0080FF;

// Run inside xvfb-run: starts the program, takes a screenshot for each line
// on its input, and at the end of its input sends the program SIGTERM and
// tells its exit code.
const char *const kWindowScript = R"(
"$1" & program=$!
while read -r request; do
    if import -window root "$2"; then echo shot; else echo shot-failed; fi
done
kill -TERM $program
wait $program
echo "exit $?"
)";

TEST_F(ProgramTest, ShowsItsWindowOnARealXServer)
{
    if (findTool("xvfb-run").isEmpty() || findTool("import").isEmpty())
        GTEST_SKIP() << "xvfb-run or import (ImageMagick) is not installed";
    startTcpSimulator();
    ASSERT_FALSE(HasFailure());
    writeSettings(tcpSettings(simPort));
    const QString shotPath = dir.filePath("window.png");

    OrphanReaper reaper({static_cast<pid_t>(simulator.process.processId())});
    Child xserver("xvfb-run", Child::Ending::EndOfInput);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    xserver.process.setWorkingDirectory(dir.path());
    xserver.start(findTool("xvfb-run"),
                  xvfbRunOptions() +
                      QStringList{"sh", "-c", kWindowScript, "vk-window", programPath, shotPath},
                  environment);
    ASSERT_TRUE(waitFor(
        [&] { return orders().size() >= kIdentificationOrders.size() || !xserver.running(); },
        kStartLimitMs))
        << simulator.report().toStdString() << xserver.report().toStdString();

    // The window appears once the identification is through and the event
    // loop has painted it: take screenshots until one shows it.
    QImage shot;
    const auto takeShot = [&] {
        const qsizetype asked = xserver.lines().size();
        xserver.process.write("shot\n");
        waitFor([&] { return xserver.lines().size() > asked || !xserver.running(); },
                kStartLimitMs);
        return xserver.lines().size() > asked && xserver.lines().last() == "shot" &&
               shot.load(shotPath);
    };
    QSet<QRgb> colours;
    QElapsedTimer clock;
    clock.start();
    while (takeShot()) {
        colours = coloursOf(shot);
        if (colours.contains(kBrandingBlue) || clock.elapsed() > kStartLimitMs)
            break;
    }
    EXPECT_EQ(shot.size(), QSize(1024, 768)) << xserver.report().toStdString();
    EXPECT_TRUE(colours.contains(kBrandingBlue));
    EXPECT_GT(colours.size(), 50) << "a window drawn with text, frames and graphs";
    EXPECT_GT(QFileInfo(shotPath).size(), 10000);
    // No window manager: the window sits at 0,0 in its layout size on a black screen.
    EXPECT_NE(shot.pixel(kPanelWidth - 1, kPanelHeight - 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot.pixel(kPanelWidth + 10, kPanelHeight + 10) & 0xFFFFFF, 0u);

    xserver.process.closeWriteChannel();
    EXPECT_TRUE(xserver.waitForLineStartingWith("exit ", kExitLimitMs));
    EXPECT_EQ(xserver.lines().filter(QRegularExpression("^exit ")), QStringList{"exit 0"})
        << xserver.report().toStdString();
    EXPECT_TRUE(xserver.process.waitForFinished(kExitLimitMs));
    EXPECT_EQ(xserver.process.exitCode(), 0);
    EXPECT_TRUE(settingsText().contains("Panel width "));
}

// Run inside xvfb-run: a session bus with the accessibility bus, the program
// (the first argument) with its accessibility always on, and the driver (the
// other arguments) that acts as the user. Tells the driver's and the
// program's exit codes.
const char *const kDrivenWindowScript = R"(
set -u
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || exit 3
DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p); export DBUS_SESSION_BUS_ADDRESS
bus_pid=$(echo "$bus" | sed -n 2p)
/usr/libexec/at-spi-bus-launcher --launch-immediately & launcher=$!
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1" & program=$!
shift
/usr/bin/python3 "$@"
echo "driver $?"
kill -TERM $program
wait $program
echo "exit $?"
kill -TERM $launcher $bus_pid
)";

// What a driver session printed, once the program has ended.
struct DrivenWindow {
    QStringList lines;
    std::string report;
};

// The program in a real X window with a user that a driver script in this
// folder plays, against the simulator this test started.
class RealWindowTest : public ProgramTest
{
  protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (findTool("xvfb-run").isEmpty() || findTool("Xvfb").isEmpty())
            GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
        for (const char *tool : {"xdotool", "dbus-daemon", "import", "xprop"})
            ASSERT_FALSE(findTool(tool).isEmpty())
                << tool << " is missing: scripts/install-deps.sh";
        ASSERT_TRUE(QFileInfo::exists("/usr/libexec/at-spi-bus-launcher"))
            << "at-spi2-core is missing: scripts/install-deps.sh";
    }

    // Runs the driver `script` with `arguments` until the program has ended.
    DrivenWindow driveWindow(const QString &script, const QStringList &arguments = {})
    {
        // The source folder by an absolute path: the X session runs in another directory.
        const QString driver = QDir::cleanPath(QStringLiteral(VK_FIXTURES_DIR "/../e2e/") + script);
        EXPECT_TRUE(QFileInfo::exists(driver)) << driver.toStdString();
        OrphanReaper reaper({static_cast<pid_t>(simulator.process.processId())});
        Child xserver("xvfb-run", Child::Ending::EndOfInput);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        xserver.process.setWorkingDirectory(dir.path());
        xserver.start(
            findTool("xvfb-run"),
            xvfbRunOptions() +
                QStringList{"sh", "-c", kDrivenWindowScript, "vk-window", programPath, driver} +
                arguments,
            environment);
        constexpr int kDriveLimitMs = 180000;
        EXPECT_TRUE(xserver.waitForLineStartingWith("exit ", kDriveLimitMs))
            << xserver.report().toStdString() << simulator.report().toStdString();
        return {xserver.lines(), xserver.report().toStdString()};
    }

    // The driver `script` against a fresh simulator over TCP that the settings
    // point at; the driver and the program both end with code 0.
    DrivenWindow driveAgainstTcpSimulator(const QString &script)
    {
        startTcpSimulator();
        if (HasFailure())
            return {};
        writeSettings(tcpSettings(simPort));
        DrivenWindow driven = driveWindow(script);
        EXPECT_TRUE(driven.lines.contains("driver 0")) << driven.report;
        EXPECT_TRUE(driven.lines.contains("exit 0")) << driven.report;
        return driven;
    }
};

// The calibration record the sensor holds: slope 130000 (7.9345703125 um per
// pixel) has no short decimal form.
std::array<uint8_t, 24> calibrationRecord()
{
    std::array<uint8_t, 24> record{};
    frame::putI32(record, 0, 10001);
    frame::putU16(record, 4, 4711);
    frame::putU16(record, 6, 1);
    frame::putU16(record, 8, 2048);
    record[10] = 0xA5;
    record[11] = 0x5A;
    frame::putI32(record, 12, 130000);
    frame::putI32(record, 16, -250);
    frame::putI32(record, 20, 97537);
    return record;
}

// One request to the simulator as a client of its own; the reply's data.
std::optional<std::vector<uint8_t>> askSimulator(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kStartLimitMs))
        return std::nullopt;
    simtest::ByteCollector collector(socket);
    socket.write(request);
    const auto reply = collector.takeReply(kStartLimitMs);
    socket.disconnectFromHost();
    if (!reply || !reply->headerValid)
        return std::nullopt;
    return reply->data;
}

std::optional<int> driverResult(const QStringList &lines, const QString &name)
{
    const QString prefix = "RESULT " + name + ' ';
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).toInt();
    return std::nullopt;
}

TEST_F(RealWindowTest, RightClicksAndTheCalibrationWriteInTheRealWindow)
{
    startTcpSimulator();
    ASSERT_FALSE(HasFailure());
    const auto record = calibrationRecord();
    ASSERT_TRUE(askSimulator(simPort, simtest::request(ORDER_XFLASH_ERASE, kXflashCalibPage)));
    ASSERT_TRUE(
        askSimulator(simPort, simtest::request(ORDER_WRITE_CALIB, kXflashCalibPage, record)));
    writeSettings(tcpSettings(simPort));

    const auto [lines, report] = driveWindow("windowDriver.py");
    EXPECT_TRUE(lines.contains("driver 0")) << report;
    EXPECT_TRUE(lines.contains("exit 0")) << report;

    // A click inside a page belongs to the control under the pointer only.
    EXPECT_EQ(driverResult(lines, "info-popups-after-right-click-on-a-button"), 0) << report;
    EXPECT_EQ(driverResult(lines, "info-popups-after-right-click-on-the-caption"), 0) << report;
    EXPECT_EQ(driverResult(lines, "info-popups-after-right-click-on-a-tab"), 1) << report;
    EXPECT_EQ(driverResult(lines, "info-popups-after-service-mode"), 0) << report;

    // The record went back as it came: erase, then the write.
    ASSERT_EQ(driverResult(lines, "written"), 1) << report;
    EXPECT_TRUE(orders().contains(ORDER_WRITE_CALIB)) << diagnostics();
    const auto stored = askSimulator(simPort, simtest::request(ORDER_READ_CALIB, kXflashCalibPage));
    ASSERT_TRUE(stored);
    ASSERT_GE(stored->size(), record.size());
    EXPECT_EQ(std::vector<uint8_t>(stored->begin(), stored->begin() + record.size()),
              std::vector<uint8_t>(record.begin(), record.end()));
    EXPECT_EQ(frame::getI32(*stored, 12), 130000);

    // RUN showed records and STOP ended it; the program then ended with exit
    // code 0 while VIDEO was running, and wrote its settings.
    EXPECT_EQ(driverResult(lines, "run-records-shown"), 1) << report;
    EXPECT_EQ(driverResult(lines, "run-stopped"), 1) << report;
    EXPECT_EQ(driverResult(lines, "video-records-shown"), 1) << report;
    EXPECT_TRUE(orders().contains(ORDER_GET_VIDEO)) << diagnostics();
    EXPECT_TRUE(settingsText().contains("Panel width "));
}

// START RECORD during RUN and VIDEO as a user meets it (recorderDriver.py): dimmed
// while the loop owns the link, so a press does nothing and the loop goes on;
// back once the loop is stopped.
TEST_F(RealWindowTest, StartRecordIsDimmedWhileRunOrVideoOwnsTheLink)
{
    const auto [lines, report] = driveAgainstTcpSimulator("recorderDriver.py");
    EXPECT_EQ(driverResult(lines, "start-record-enabled-idle"), 1) << report;
    for (const char *loop : {"run", "video"}) {
        SCOPED_TRACE(loop);
        EXPECT_EQ(driverResult(lines, QStringLiteral("start-record-enabled-during-%1").arg(loop)),
                  0)
            << report;
        EXPECT_EQ(driverResult(lines, QStringLiteral("%1-going-on-after-the-press").arg(loop)), 1)
            << report;
        EXPECT_EQ(driverResult(lines, QStringLiteral("start-record-enabled-after-%1").arg(loop)), 1)
            << report;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("RECORD.DAT"))) << "no recording started";
}

// The "INFO!" popup of a right click on a tab, open for seconds during RUN,
// VIDEO and a recording at 0.1 s (popupDriver.py): the status line's sign of
// life turns on under it and the recording counts on, so the sensor is asked
// on; the popup closes and STOP ends the loop or the recording.
TEST_F(RealWindowTest, RunVideoAndARecordingGoOnWhileTheInfoPopupIsOpen)
{
    // 3 s at 0.1 s: about 30 samples; before, none went by under the popup.
    constexpr int kFewestSamplesUnderThePopup = 10;
    const auto [lines, report] = driveAgainstTcpSimulator("popupDriver.py");
    for (const char *mode : {"run", "video", "recorder"}) {
        SCOPED_TRACE(mode);
        const auto name = [mode](const char *what) { return QString(mode) + '-' + what; };
        EXPECT_EQ(driverResult(lines, name("popup-still-open")), 1) << report;
        EXPECT_EQ(driverResult(lines, name("popups-answered")), 1) << report;
        EXPECT_EQ(driverResult(lines, name("stopped")), 1) << report;
    }
    for (const char *loop : {"run", "video"})
        EXPECT_EQ(driverResult(lines, QString(loop) + "-signs-of-life-under-the-popup"), 2)
            << loop << report;
    EXPECT_GE(driverResult(lines, "recorder-samples-under-the-popup"), kFewestSamplesUnderThePopup)
        << report;
}

// What the screenshot driver printed after `tag`: the rest of each such line.
QStringList taggedLines(const QStringList &lines, const QString &tag)
{
    QStringList found;
    for (const QString &line : lines)
        if (line.startsWith(tag + ' '))
            found << line.mid(tag.size() + 1);
    return found;
}

// The data of the calibration stores the trace shows as sent, in order.
QList<QByteArray> tracedStores(const QString &tracePath)
{
    QFile trace(tracePath);
    QList<QByteArray> stores;
    if (!trace.open(QIODevice::ReadOnly))
        return stores;
    for (const QByteArray &line : trace.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 7 && fields[1] == "TX" && fields[2] == "CALIBRATION" &&
            fields[3] == "2")
            stores << QByteArray::fromHex(fields[5]).mid(frame::kHeaderSize);
    }
    return stores;
}

TEST_F(RealWindowTest, WriteXfPressedTwiceSendsTheSameLineBothTimes)
{
    startTcpSimulator({"--object", "static"});
    ASSERT_FALSE(HasFailure());
    writeSettings(tcpSettings(simPort));
    const QString tracePath = dir.filePath("VK-Divor-trace.txt");

    const auto [lines, report] = driveWindow("calibrationDriver.py", {tracePath});
    EXPECT_TRUE(lines.contains("driver 0")) << report;
    EXPECT_EQ(driverResult(lines, "stores"), 2) << report;

    // 33.2541567 um per pixel is 544836.1 sixteen-thousandths, cut toward zero.
    const QList<QByteArray> stores = tracedStores(tracePath);
    ASSERT_EQ(stores.size(), 2) << report;
    ASSERT_EQ(stores[0].size(), 8);
    EXPECT_EQ(frame::getI32(std::span(reinterpret_cast<const uint8_t *>(stores[0].data()), 8), 0),
              544836);
    EXPECT_EQ(stores[1], stores[0]);
    EXPECT_EQ(taggedLines(lines, "SLOPE").join('|').toStdString(), "33.25415039062500") << report;
}

// A screenshot of the window alone and the place of the graph in it.
struct WindowShot {
    QImage image;
    QRect plot;
};

std::optional<WindowShot> windowShot(const QStringList &lines, const QString &name)
{
    const QString prefix = name + ' ';
    WindowShot shot;
    for (const QString &rest : taggedLines(lines, "SHOT"))
        if (rest.startsWith(prefix) && !shot.image.load(rest.mid(prefix.size())))
            return std::nullopt;
    for (const QString &rest : taggedLines(lines, "PLOT"))
        if (const QStringList box = rest.split(' '); box.size() == 5 && box[0] == name)
            shot.plot = QRect(box[1].toInt(), box[2].toInt(), box[3].toInt(), box[4].toInt());
    if (shot.image.isNull() || shot.plot.isEmpty() || !shot.image.rect().contains(shot.plot))
        return std::nullopt;
    return shot;
}

// A curve's colour, also where the line's smoothing blends it with the white
// plot: the hue stands out from the other two channels.
bool curveRed(QRgb c)
{
    return qRed(c) - std::max(qGreen(c), qBlue(c)) >= 100;
}
bool curveGreen(QRgb c)
{
    return qGreen(c) - std::max(qRed(c), qBlue(c)) >= 40;
}

int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// Where the screenshots go: VK_SCREENSHOT_DIR (scripts/screenshots.sh) or the
// test's own directory.
QString screenshotFolder(const QTemporaryDir &dir)
{
    const QString wanted = qEnvironmentVariable("VK_SCREENSHOT_DIR");
    const QString folder = wanted.isEmpty() ? dir.path() : QDir(wanted).absolutePath();
    QDir().mkpath(folder);
    return folder;
}

// The window as a person sees it, in screenshots (screenshotDriver.py): RUN and
// VIDEO with their graphs, and every page's controls at two sizes.
TEST_F(RealWindowTest, RunAndVideoShowWhatAPersonExpectsAtStartSizeAndFillingTheScreen)
{
    startTcpSimulator();
    ASSERT_FALSE(HasFailure());
    writeSettings(tcpSettings(simPort));

    const auto [lines, report] = driveWindow("screenshotDriver.py", {screenshotFolder(dir)});
    ASSERT_TRUE(lines.contains("driver 0")) << report;
    EXPECT_TRUE(lines.contains("exit 0")) << report;

    const QString title = QStringLiteral("K-ZIR-VK-DUNO-Series CONTROL-PANEL");
    EXPECT_EQ(taggedLines(lines, "TITLE"), QStringList({"at-spi " + title, "x11 " + title}));

    // No control is cut off or lies on another, on any page, at the start
    // size and filling the screen; the counts show that the pages were looked at.
    EXPECT_EQ(taggedLines(lines, "SIZE"), QStringList({"start 780 548", "screen 1024 768"}));
    EXPECT_EQ(taggedLines(lines, "LAYOUT"), QStringList()) << report;
    const QStringList checked = taggedLines(lines, "CHECKED");
    for (const char *size : {"start", "screen"})
        for (const char *page : {"PARAMETER", "VIDEO", "CALIBRATION-STEPS", "CALIBRATION-DATA",
                                 "RECORDER", "CONNECTION"}) {
            const QString prefix = QStringLiteral("%1 %2 ").arg(size, page);
            const auto found = std::find_if(checked.begin(), checked.end(),
                                            [&](const QString &l) { return l.startsWith(prefix); });
            ASSERT_NE(found, checked.end()) << prefix.toStdString() << report;
            EXPECT_GE(found->mid(prefix.size()).toInt(), 50) << found->toStdString();
        }

    // RUN: the roll graph's traces move on between two screenshots.
    const auto first = windowShot(lines, "run-1");
    const auto second = windowShot(lines, "run-2");
    ASSERT_TRUE(first && second) << report;
    EXPECT_EQ(first->image.size(), QSize(kPanelWidth, kPanelHeight));
    const QImage rollBefore = first->image.copy(first->plot);
    const QImage rollAfter = second->image.copy(second->plot);
    for (const QImage &roll : {rollBefore, rollAfter})
        EXPECT_GT(linesWith(roll, curveGreen, Qt::Horizontal), roll.width() / 2)
            << "the tolerance traces cross the graph";
    EXPECT_GT(differingPixels(rollBefore, rollAfter), 100);

    // VIDEO: the red profile across the whole graph and the green line of the
    // fixed threshold straight through it.
    const auto video = windowShot(lines, "video");
    ASSERT_TRUE(video) << report;
    const QImage profile = video->image.copy(video->plot);
    EXPECT_GT(linesWith(profile, curveRed, Qt::Horizontal), profile.width() * 3 / 4);
    EXPECT_GT(linesWith(profile, curveRed, Qt::Vertical), profile.height() / 4)
        << "a profile with the object's shadow in it, not a flat line";
    EXPECT_GT(widestRow(profile, curveGreen), profile.width() * 2 / 3);

    const auto screen = windowShot(lines, "screen");
    ASSERT_TRUE(screen) << report;
    EXPECT_EQ(screen->image.size(), QSize(1024, 768));
    EXPECT_GT(screen->plot.width(), video->plot.width()) << "the graph grows with the window";
}
} // namespace
