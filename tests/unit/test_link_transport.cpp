// Opening the serial port on real devices and pseudo-terminals, connecting to
// loopback TCP servers that accept, refuse, never answer or hang up, and the
// texts each outcome leaves in the status line and the connection log.

#include "codec/orders.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/serialLinkPort.h"
#include "link/status.h"
#include "link/transport.h"
#include "scriptedPeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using peer::Close;
using peer::ScriptedPeer;
using Medium = ScriptedPeer::Medium;

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace
{

// Tests store a pseudo-terminal's path under this number in comPortDevices, so opening it reaches
// the pseudo-terminal instead of the default device, which for 42 would be /dev/ttyS41.
constexpr int kPtyComPort = 42;

// Keeps what the status sink delivers, one list per kind of report and in order of arrival. Tests
// compare whole lists, so a missing, repeated or extra report fails as well as a wrong one.
// Assigning {} starts a fresh count in the middle of a test.
struct Reports {
    QStringList statusLines;
    QStringList logLines;
    QList<bool> busyCursor;
    QList<int> comPorts;
    int linkLosses = 0;
};

// Points the status sink at the fixture's own reports and takes it away again afterwards.
// GoogleTest builds a new fixture for each test, so no report carries over from the test before.
class LinkTransportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        session().statusText.clear();
        // The callbacks are matched by position: status line, log, busy cursor, COM port number,
        // link loss. They capture this, so the sink must not outlive the fixture; TearDown
        // replaces it.
        setStatusSink({[this](const QString &text) { reports.statusLines << text; },
                       [this](const QString &text) { reports.logLines << text; },
                       [this](bool busy) { reports.busyCursor << busy; },
                       [this](int port) { reports.comPorts << port; },
                       [this] { ++reports.linkLosses; }});
    }

    void TearDown() override
    {
        // The link is closed while the callbacks still have a live fixture behind them. Clearing
        // the sink first would be harmless to the fixture, but leaving it in place would let a
        // later report write into a destroyed object.
        closeLink();
        setStatusSink({});
    }

    // The outcome text, shown in the status line and added to the log as one line.
    void expectReported(const QString &text)
    {
        // The trailing newline differs by place: the session's text and the log line carry it, the
        // status line does not. The lists must hold exactly one entry, so a test that has already
        // caused other reports has to reset them before calling this.
        EXPECT_EQ(session().statusText, text + QLatin1Char('\n'));
        EXPECT_EQ(reports.statusLines, QStringList{text});
        EXPECT_EQ(reports.logLines, QStringList{text + QLatin1Char('\n')});
    }

    // Fills in the session's link settings and nothing more. connectTcp() takes no arguments and
    // works from these fields, so this has to come first.
    void connectTo(quint16 port)
    {
        session().link.commType = COMM_TCP;
        session().link.ipAddress = QStringLiteral("127.0.0.1");
        session().link.tcpPort = port;
    }

    ActiveSession sensorSession;
    Reports reports;
};

// One failing call of openComPort with the code it must return and the text it must report.
struct OpenFailure {
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // letters, digits or underscores.
    const char *name;
    int port;
    const char *device; // mapped device path, or nullptr for the default mapping
    int code;
    const char *text;
};

// Ports 0 and 256 lie just outside the valid range, whose ends 1 and 255 are checked in
// ComPortNumbersMapToDevices. Port 200 has no mapping and falls to /dev/ttyS199, so that row
// counts on the machine having no such device.
const OpenFailure kOpenFailures[] = {
    {"PortZero", 0, nullptr, -2, "Invalid port number"},
    {"Port256", 256, nullptr, -2, "Invalid port number"},
    {"MappedDeviceMissing", 77, "/nonexistent/vk-link-test-tty", -6, "No serial port found"},
    {"DefaultDeviceMissing", 200, nullptr, -6, "No serial port found"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type. Without it a failing row would be printed as raw bytes.
void PrintTo(const OpenFailure &row, std::ostream *os)
{
    *os << row.name;
}

class OpenComPortFailure : public LinkTransportTest,
                           public ::testing::WithParamInterface<OpenFailure>
{
};

TEST_P(OpenComPortFailure, ReturnsTheCodeAndReportsItsText)
{
    const OpenFailure &row = GetParam();
    // A row without a device leaves the map alone, so the default path for the number is tried.
    if (row.device)
        session().comPortDevices[row.port] = QString::fromLatin1(row.device);

    EXPECT_EQ(openComPort(row.port, 4), row.code);
    expectReported(QString::fromLatin1(row.text));
    // The number is reported even when it is refused: port 0 still yields the list {0}.
    EXPECT_EQ(reports.comPorts, QList<int>{row.port});
    EXPECT_FALSE(linkTransport().serial().isOpen());
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenComPortFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkTransportTest, DeviceOpenedElsewhereCannotBeOpened)
{
    // The terminal and the holder below must both live until openComPort has been called.
    // QSerialPort opens its device for exclusive use, which is what makes the second open fail.
    ScriptedPeer terminal(Medium::Pty);
    ASSERT_TRUE(terminal.isReady());
    QSerialPort holder(terminal.ptyPath());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    session().comPortDevices[kPtyComPort] = terminal.ptyPath();

    // The code's text stays as it is; the log says why underneath.
    EXPECT_EQ(openComPort(kPtyComPort, 4), -7);
    // expectReported does not fit here, because the log gets a second line with the reason while
    // the status line gets the code's text alone.
    EXPECT_EQ(reports.statusLines, QStringList{QStringLiteral("Cannot open port")});
    EXPECT_EQ(
        reports.logLines,
        (QStringList{QStringLiteral("Cannot open port\n"),
                     terminal.ptyPath() + QStringLiteral(" is in use by another program.\n")}));
    EXPECT_FALSE(linkTransport().serial().isOpen());

    // A later failure of another kind is not explained by the earlier one.
    reports = {};
    // If the reason for the first failure were kept, the log would gain a second line here and the
    // one-line comparison below would fail.
    EXPECT_EQ(openComPort(0, 4), -2);
    expectReported(QStringLiteral("Invalid port number"));
}

TEST(LinkSerialAccess, PermissionTextNamesTheDeviceTheGroupAndTheUser)
{
    const QString device = QStringLiteral("/dev/ttyUSB0");
    // Device, user and ownership are passed in, so both wordings can be checked without a real
    // device or a second account. The last ownership field, whether the group may open the device,
    // chooses between the advice to join the group and the advice to ask the administrator.
    EXPECT_EQ(serialPermissionText(device, QStringLiteral("anna"),
                                   {QStringLiteral("root"), QStringLiteral("dialout"), true}),
              QStringLiteral("/dev/ttyUSB0: permission denied. The user anna must be a member of "
                             "the group \"dialout\" that owns the device (sudo usermod -aG dialout "
                             "anna) and log in again."));
    // Joining the group would not help with a device only its owner may use.
    EXPECT_EQ(serialPermissionText(device, QStringLiteral("anna"),
                                   {QStringLiteral("root"), QStringLiteral("dialout"), false}),
              QStringLiteral("/dev/ttyUSB0: permission denied. Only its owner root may open it; "
                             "ask the administrator for access."));
}

TEST(LinkSerialAccess, OwnershipIsReadFromTheDeviceFileThroughLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString device = dir.filePath(QStringLiteral("ttyFake"));
    // The lookup below goes through this symbolic link, while chown and chmod act on the file
    // behind it. On Linux a link's own mode is 0777, so reading the link instead of its target
    // would report group access in the rows that expect none.
    const QString byId = dir.filePath(QStringLiteral("usb-Vendor_Adapter-if00-port0"));
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(device, byId));
    const group *dialout = ::getgrnam("dialout");
    // Machines without a dialout group use the group of the running process instead.
    const gid_t gid = dialout ? dialout->gr_gid : ::getgid();
    const QString groupName =
        QString::fromLocal8Bit(dialout ? "dialout" : ::getgrgid(gid)->gr_name);
    // An ordinary user may give a file only to a group they belong to, so where dialout exists the
    // test needs a user who is a member of it, or root.
    ASSERT_EQ(::chown(QFile::encodeName(device).constData(), ::getuid(), gid), 0);
    const QString owner = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);

    // The group needs both reading and writing. Its digit is 6 in 0660, which is enough; 4 in 0640
    // and 2 in 0620 each lack one of the two. In 0606 others have both but the group has 0, so
    // access for others does not count.
    const std::pair<mode_t, bool> rows[] = {
        {0660, true}, {0640, false}, {0620, false}, {0606, false}};
    for (const auto &[mode, groupMayOpen] : rows) {
        ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), mode), 0);
        const std::optional<DeviceOwnership> found = deviceOwnership(byId);
        ASSERT_TRUE(found) << std::oct << mode;
        EXPECT_EQ(found->owner, owner);
        EXPECT_EQ(found->group, groupName);
        EXPECT_EQ(found->groupMayOpen, groupMayOpen) << std::oct << mode;
    }
    // A path that does not exist gives an empty optional, not an ownership with blank names.
    EXPECT_FALSE(deviceOwnership(dir.filePath(QStringLiteral("gone"))));
}

// A baud index as passed to openComPort and the rate the port must end up with. The index does not
// rise with the speed: 4 gives 115200 and 7 gives 19200.
struct BaudRow {
    int baudIndex;
    qint32 baudRate;
};

void PrintTo(const BaudRow &row, std::ostream *os)
{
    *os << "index " << row.baudIndex;
}

class OpenComPortBaud : public LinkTransportTest, public ::testing::WithParamInterface<BaudRow>
{
};

TEST_P(OpenComPortBaud, OpensEightNoneOneWithoutHandshake)
{
    ScriptedPeer terminal(Medium::Pty);
    ASSERT_TRUE(terminal.isReady());
    session().comPortDevices[kPtyComPort] = terminal.ptyPath();

    // Success is 1 and the failures are negative, so the result must be compared with 1 and not
    // merely tested for being non-zero.
    EXPECT_EQ(openComPort(kPtyComPort, GetParam().baudIndex), 1)
        << linkTransport().serial().errorString().toStdString();
    expectReported(QStringLiteral("RS232 open-com-port: successful!"));
    const QSerialPort &port = linkTransport().serial();
    ASSERT_TRUE(port.isOpen());
    // QSerialPort drops the /dev/ prefix from the name it reports, so /dev/pts/3 comes back as
    // pts/3 and the prefix is put back before comparing.
    EXPECT_EQ(QStringLiteral("/dev/") + port.portName(), terminal.ptyPath());
    EXPECT_EQ(port.baudRate(), GetParam().baudRate);
    EXPECT_EQ(port.dataBits(), QSerialPort::Data8);
    EXPECT_EQ(port.parity(), QSerialPort::NoParity);
    EXPECT_EQ(port.stopBits(), QSerialPort::OneStop);
    EXPECT_EQ(port.flowControl(), QSerialPort::NoFlowControl);
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenComPortBaud,
                         ::testing::Values(BaudRow{0, 9600}, BaudRow{4, 115200}, BaudRow{7, 19200}),
                         [](const auto &info) {
                             return "Index" + std::to_string(info.param.baudIndex);
                         });

TEST_F(LinkTransportTest, ComPortNumbersMapToDevices)
{
    // The default device number is one less than the COM port number: 1 gives ttyS0 and 255 gives
    // ttyS254.
    EXPECT_EQ(comPortDevicePath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(comPortDevicePath(255), QStringLiteral("/dev/ttyS254"));
    // A mapping replaces the default for its own number alone; port 4 below still falls to ttyS3.
    session().comPortDevices[3] = QStringLiteral("/dev/ttyUSB0");
    EXPECT_EQ(comPortDevicePath(3), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(comPortDevicePath(4), QStringLiteral("/dev/ttyS3"));
}

TEST_F(LinkTransportTest, ConnectTcpSucceeds)
{
    ScriptedPeer server(Medium::Tcp);
    ASSERT_TRUE(server.isReady());
    connectTo(server.tcpPort());

    EXPECT_EQ(connectTcp(), 1);
    EXPECT_EQ(session().link.tcpConnected, 1);
    // The handle is non-zero while the connection stands and goes back to 0 when the server closes
    // it, as ServerClosingTheConnection checks.
    EXPECT_NE(session().link.tcpHandle, 0u);
    expectReported(QStringLiteral("TCP-server-connect successful!"));
    // The busy cursor goes on once and off once. A missing false would leave it busy after the
    // attempt.
    EXPECT_EQ(reports.busyCursor, (QList<bool>{true, false}));
}

TEST_F(LinkTransportTest, ConnectTcpAfterTheSerialDeviceWentAway)
{
    ScriptedPeer terminal(Medium::Pty);
    ASSERT_TRUE(terminal.isReady());
    session().comPortDevices[kPtyComPort] = terminal.ptyPath();
    ASSERT_EQ(openComPort(kPtyComPort, 4), 1);
    terminal.play({Close{}});
    // The loss is noticed through the event loop, which qWaitFor keeps running; a plain sleep
    // would not let the port close.
    ASSERT_TRUE(QTest::qWaitFor([] { return !linkTransport().serial().isOpen(); }, 5000));
    EXPECT_EQ(reports.linkLosses, 1);
    ScriptedPeer server(Medium::Tcp);
    ASSERT_TRUE(server.isReady());
    connectTo(server.tcpPort());
    // Drops the reports of the serial open and its loss, so that expectReported sees the TCP
    // connection alone.
    reports = {};

    EXPECT_EQ(connectTcp(), 1);
    expectReported(QStringLiteral("TCP-server-connect successful!"));

    // The lost device's input-lost status belongs to the serial line, not to this one.
    server.script({{peer::frame(ORDER_ECHO, 0)}});
    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    EXPECT_TRUE(transact(8).ok()) << session().statusText.toStdString();
}

TEST_F(LinkTransportTest, ConnectTcpToAClosedPortFails)
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed nobody listens there, so
    // loopback refuses the connection at once instead of letting it time out.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    connectTo(closedPort);

    EXPECT_EQ(connectTcp(), 0);
    EXPECT_EQ(session().link.tcpConnected, 0);
    expectReported(QStringLiteral("FailedToConnect"));
}

TEST_F(LinkTransportTest, ConnectTcpWithoutAPortFails)
{
    session().link.portNumberText.clear();
    // An empty text reads as port 0, which connectTcp turns down as an invalid parameter.
    connectTo(static_cast<quint16>(portNumberFromText(session().link.portNumberText)));
    ASSERT_EQ(session().link.tcpPort, 0);

    EXPECT_EQ(connectTcp(), 0);
    EXPECT_EQ(session().link.tcpConnected, 0);
    expectReported(QStringLiteral("InvalidParameter"));
}

// The highest port is a port like any other: tried, not refused as invalid.
// Another program may hold it; then the attempt still goes out.
TEST_F(LinkTransportTest, ConnectTcpTriesTheHighestPort)
{
    QTcpServer highest;
    // The outcome is kept rather than asserted, since the test still has something to check when
    // the port is taken.
    const bool listening = highest.listen(QHostAddress::LocalHost, 65535);
    session().link.commType = COMM_TCP;
    session().link.ipAddress = QStringLiteral("127.0.0.1");
    session().link.tcpPort = 65535;

    const int connected = connectTcp();

    // The newline matters: the session's text ends with one, so comparing without it would pass
    // even for the outcome this test rules out.
    EXPECT_NE(session().statusText, QStringLiteral("InvalidParameter\n"));
    if (listening) {
        EXPECT_EQ(connected, 1);
        expectReported(QStringLiteral("TCP-server-connect successful!"));
    }
}

// A listening socket whose accept queue is full: the kernel drops every further
// connection request without a reply, as an address where nobody answers would,
// while nothing leaves the machine.
class FullBacklogListener
{
  public:
    // Any failing step leaves filled at false, which the test takes as a reason to skip. The
    // address starts zeroed, so bind gets port 0 and the system picks a free port, which
    // getsockname then writes back into the same structure.
    FullBacklogListener()
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto *generic = reinterpret_cast<sockaddr *>(&address);
        if (listenFd < 0 || ::bind(listenFd, generic, size) != 0 || ::listen(listenFd, 0) != 0 ||
            ::getsockname(listenFd, generic, &size) != 0)
            return;
        port = ntohs(address.sin_port);
        // With a backlog of 0 one connection that nobody accepts fills the queue.
        fillerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fillerFd, generic, size);
        // The non-blocking connect returns before its outcome is known. Poll reports the socket
        // writable after success and failure alike, so SO_ERROR has to be read as well; 0 means
        // that the connection was made.
        pollfd wait{fillerFd, POLLOUT, 0};
        int error = -1;
        socklen_t errorSize = sizeof error;
        filled = ::poll(&wait, 1, 2000) == 1 &&
                 ::getsockopt(fillerFd, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 &&
                 error == 0;
    }
    // Descriptors that were never opened are still -1 and are passed over, so this also works
    // after an early return.
    ~FullBacklogListener()
    {
        for (int fd : {fillerFd, listenFd})
            if (fd >= 0)
                ::close(fd);
    }
    // A copy would close the same descriptors a second time.
    FullBacklogListener(const FullBacklogListener &) = delete;
    FullBacklogListener &operator=(const FullBacklogListener &) = delete;

    int listenFd = -1;
    int fillerFd = -1;
    quint16 port = 0;
    bool filled = false;
};

TEST_F(LinkTransportTest, ConnectTcpWhereNobodyAnswersTimesOut)
{
    FullBacklogListener silent;
    if (!silent.filled)
        GTEST_SKIP() << "could not fill the accept queue of a loopback listener";
    connectTo(silent.port);
    constexpr int kConnectLimitMs = 300;
    // Has to be set before connectTcp, and cuts the wait from the usual 4000 ms.
    session().times.tcpConnectMs = kConnectLimitMs;
    QElapsedTimer clock;
    clock.start();

    EXPECT_EQ(connectTcp(), 0);

    // The lower bound shows that the attempt waited for its limit instead of failing early. The
    // upper bound of 1300 ms shows that the session's 300 ms was used and not the default of 4000.
    EXPECT_GE(clock.elapsed(), kConnectLimitMs);
    EXPECT_LT(clock.elapsed(), kConnectLimitMs + 1000);
    EXPECT_EQ(session().link.tcpConnected, 0);
    expectReported(QStringLiteral("TimeOutError"));
    EXPECT_EQ(reports.busyCursor, (QList<bool>{true, false}));
}

TEST_F(LinkTransportTest, ServerClosingTheConnection)
{
    ScriptedPeer server(Medium::Tcp);
    ASSERT_TRUE(server.isReady());
    connectTo(server.tcpPort());
    ASSERT_EQ(connectTcp(), 1);
    reports = {};

    server.play({Close{}});
    ASSERT_TRUE(QTest::qWaitFor([] { return session().link.tcpConnected == 0; }, 5000));

    // This text has no trailing newline and reaches neither the status line nor the log. The sink
    // hears of the closing through the link-loss callback.
    EXPECT_EQ(session().statusText, QStringLiteral("SERVER HAS CLOSED CONNECTION!"));
    EXPECT_EQ(session().link.tcpHandle, 0u);
    EXPECT_TRUE(reports.statusLines.isEmpty());
    EXPECT_TRUE(reports.logLines.isEmpty());
    EXPECT_EQ(reports.linkLosses, 1);

    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    QElapsedTimer clock;
    clock.start();
    // Nothing can answer on a closed connection: the time-out is reported at
    // once, not after the 2 s the reply would have had.
    EXPECT_EQ(transact(8).result, LinkResult::Timeout);
    EXPECT_LT(clock.elapsed(), 1000);
    // The time-out text takes the place of the closing message instead of being added to it.
    EXPECT_EQ(session().statusText, QStringLiteral("TIMEOUT!"));
    EXPECT_EQ(server.requestCount(), 0);
}

// Reads what the connection holds, past whatever the socket object has not
// taken yet: the event loop does not run, so the port keeps its own buffer.
QByteArray drainAtLeast(int fd, qsizetype count)
{
    QByteArray taken;
    std::vector<char> chunk(64 * 1024);
    pollfd readable{fd, POLLIN, 0};
    // May return more than asked for, since a chunk holds up to 64 KiB, or less, when nothing
    // arrives for 5 s or the connection ends. Callers have to check the size or go on reading.
    while (taken.size() < count && ::poll(&readable, 1, 5000) == 1) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0)
            break;
        taken.append(chunk.data(), n);
    }
    return taken;
}

// More than the kernel takes at once, then room made before a second write:
// what it did not take of the first goes out before the second, and nothing
// is lost or doubled.
TEST(LinkTcpPort, WritesLargerThanTheKernelTakesArriveWholeAndInOrder)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // A small window, inherited by the accepted connection: the kernel takes
    // a fraction of the first write.
    const int window = 64 * 1024;
    ASSERT_EQ(::setsockopt(static_cast<int>(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF,
                           &window, sizeof window),
              0);
    TcpLinkPort port;
    port.startConnect(QStringLiteral("127.0.0.1"), server.serverPort());
    // Both ends are awaited, because nextPendingConnection returns null until the server's side
    // has taken the connection in the event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return port.connectSettled() && server.hasPendingConnections(); }, 5000));
    ASSERT_TRUE(port.isOpen());
    QTcpSocket *accepted = server.nextPendingConnection();

    constexpr std::size_t kEach = 8 * 1024 * 1024;
    std::vector<uint8_t> first(kEach), second(kEach);
    // The patterns repeat every 251 and 241 bytes, lengths that do not divide the usual block
    // sizes. A lost or doubled block therefore shifts the values: byte 65536 of the first write is
    // 25, where a period of 256 would give 0 again and hide the loss.
    for (std::size_t i = 0; i < kEach; ++i) {
        first[i] = static_cast<uint8_t>(i % 251);
        second[i] = static_cast<uint8_t>(i % 241 + 7);
    }
    port.write(first);
    // Taking 1 MiB straight from the descriptor frees room in the kernel while the port still
    // holds the rest of the first write. A second write handed directly to the kernel would now
    // overtake that rest.
    QByteArray received = drainAtLeast(static_cast<int>(accepted->socketDescriptor()), 1 << 20);
    port.write(second);

    // Running the event loop lets the port send what it still holds. The bytes drained earlier are
    // already at the front of received, so appending keeps the order of the stream.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            received += accepted->readAll();
            return received.size() >= static_cast<qsizetype>(2 * kEach);
        },
        30000));
    // The wait ends at 16 MiB or more, so the exact size is checked separately to catch surplus
    // bytes.
    ASSERT_EQ(received.size(), static_cast<qsizetype>(2 * kEach));
    EXPECT_EQ(0, std::memcmp(received.constData(), first.data(), kEach));
    EXPECT_EQ(0, std::memcmp(received.constData() + kEach, second.data(), kEach));
}

// The program's own times, which every other test of the link may shorten:
// a session starts with them, and the real ports wait as long as their
// session says.
TEST_F(LinkTransportTest, SessionTimesStartAtTheProgramsValuesAndThePortsKeepToThem)
{
    const SessionTimes &times = session().times;
    EXPECT_EQ(times.secondMs, 1000);
    EXPECT_EQ(times.tcpConnectMs, 4000);
    EXPECT_EQ(times.serialReplyMs, 1500);
    EXPECT_EQ(times.tcpHeaderMs, 2000);
    EXPECT_EQ(times.tcpDataMs, 2000);
    // Both references are taken before the times are changed. The later checks use the same
    // objects, so they show that the ports look up the limits when asked and do not keep a copy.
    const SerialLinkPort &serial = linkTransport().serialLink();
    const TcpLinkPort &tcp = linkTransport().tcpLink();
    EXPECT_EQ(serial.headerLimitMs(), 1500);
    EXPECT_EQ(serial.dataLimitMs(), 1500);
    EXPECT_EQ(tcp.headerLimitMs(), 2000);
    EXPECT_EQ(tcp.dataLimitMs(), 2000);

    // Three different values show which field feeds which limit: the serial port uses one time for
    // header and data, TCP has one for each.
    session().times.serialReplyMs = 210;
    session().times.tcpHeaderMs = 320;
    session().times.tcpDataMs = 430;
    EXPECT_EQ(serial.headerLimitMs(), 210);
    EXPECT_EQ(serial.dataLimitMs(), 210);
    EXPECT_EQ(tcp.headerLimitMs(), 320);
    EXPECT_EQ(tcp.dataLimitMs(), 430);
}

TEST(LinkPortNumberText, LeadingDecimalNumber)
{
    // Leading blanks are skipped and digits are read up to the first other character, so "  42abc"
    // gives 42. Text without a leading number gives 0, the port that connectTcp refuses.
    const std::pair<const char *, int32_t> rows[] = {
        {"10001", 10001}, {"  42abc", 42}, {"", 0}, {"abc", 0}, {"   ", 0},
    };
    for (const auto &[text, port] : rows)
        EXPECT_EQ(portNumberFromText(QString::fromLatin1(text)), port) << '"' << text << '"';
}

// A line error adds its texts to what the status text holds; a time-out
// replaces it first.
TEST(LinkLineErrors, TextsInBitOrder)
{
    const QString lost = QStringLiteral(" COMM ERROR: INPUT LOST!");
    const QString parity = QStringLiteral(" COMM ERROR: PARITY!");
    const QString framing = QStringLiteral(" COMM ERROR: FRAMING!");
    // The texts follow the bits from low to high: 0x51 is 0x01, 0x10 and 0x40, giving input lost,
    // parity, framing. The bits 0x02, 0x04 and 0x80 have no text and leave the status as it was.
    const std::pair<int, QString> rows[] = {
        {0x00, {}},
        {0x01, lost},
        {0x10, parity},
        {0x40, framing},
        {0x50, parity + framing},
        {0x41, lost + framing},
        {0x51, lost + parity + framing},
        {0x02 | 0x04 | 0x80, {}},
    };
    for (const auto &[bits, text] : rows) {
        QString status = QStringLiteral("before");
        wordExchangeEnd({LinkResult::LineError, 0, bits}, status);
        EXPECT_EQ(status, QStringLiteral("before") + text) << "bits 0x" << std::hex << bits;
        // Runs on the status left by the call above, so it also proves that the old text is
        // dropped. For 0x10 the status goes from "before COMM ERROR: PARITY!" to "TIMEOUT! COMM
        // ERROR: PARITY!".
        wordExchangeEnd({LinkResult::Timeout, 0, bits}, status);
        EXPECT_EQ(status, QStringLiteral("TIMEOUT!") + text) << "bits 0x" << std::hex << bits;
    }
}

TEST(LinkExchangeTexts, EachEndOfAnExchangeWordedOrLeftAlone)
{
    // The status starts with a text so that an outcome that leaves it alone can be told from one
    // that clears it.
    const QString kept = QStringLiteral("before");
    // The number after ErrorReply is the errorParam of the outcome: 1 and 2 have their own texts,
    // while 3 has none and leaves the status unchanged.
    const std::pair<LinkOutcome, QString> rows[] = {
        {{LinkResult::Ok}, kept},
        {{LinkResult::Quit}, kept},
        {{LinkResult::Refused}, kept},
        {{LinkResult::Busy},
         QStringLiteral("Link busy: the previous request is still waiting for its reply!")},
        {{LinkResult::BadHeader}, QStringLiteral("ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!")},
        {{LinkResult::BadData}, QStringLiteral("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!")},
        {{LinkResult::ShortReply}, QStringLiteral("ATTENTION! RECEIVED DATA FRAME IS TOO SHORT!")},
        {{LinkResult::ErrorReply, 1}, QStringLiteral("INVALIDE ORDER NUMBER!")},
        {{LinkResult::ErrorReply, 2}, QStringLiteral("COMM ERROR! YOU MAY REDUCE BAUDRATE!")},
        {{LinkResult::ErrorReply, 3}, kept},
    };
    for (const auto &[outcome, text] : rows) {
        QString status = kept;
        wordExchangeEnd(outcome, status);
        EXPECT_EQ(status, text) << static_cast<int>(outcome.result) << "/" << outcome.errorParam;
    }
}

TEST(LinkCodeTexts, SerialOpenCodes)
{
    // Codes without a text of their own get the general "RS-232 error!". The rows -14, -98 and
    // -100 check this right beside -13 and -99, which have their own.
    const std::pair<int, const char *> rows[] = {
        {-1, "Unknown system error"}, {-2, "Invalid port number"}, {-3, "Port is not open"},
        {-4, "Unknown I/0 error"},    {-5, "RS-232 error!"},       {-6, "No serial port found"},
        {-7, "Cannot open port"},     {-8, "RS-232 error!"},       {-10, "RS-232 error!"},
        {-12, "RS-232 error!"},       {-13, "Invalid parameter"},  {-99, "Timeout"},
        {-14, "RS-232 error!"},       {-98, "RS-232 error!"},      {-100, "RS-232 error!"},
    };
    for (const auto &[code, text] : rows)
        EXPECT_EQ(comOpenErrorText(code), QString::fromLatin1(text)) << "code " << code;
}

TEST(LinkCodeTexts, TcpClientCodes)
{
    // In the tests above connectTcp returns 0 whether the port was refused, invalid or silent, so
    // these texts are what tells the cases apart. Codes past -20, such as -21 and -500, share one
    // general text.
    const std::pair<int, const char *> rows[] = {
        {-1, "UnableToRegisterService"},
        {-4, "FailedToConnect"},
        {-9, "InvalidParameter"},
        {-11, "TimeOutError"},
        {-14, "ConnectionClosed"},
        {-15, "UnableToLoadWinsockDLL"},
        {-20, "InfoNotAvailable"},
        {-21, "Connection to server failed"},
        {-500, "Connection to server failed"},
    };
    for (const auto &[code, text] : rows)
        EXPECT_EQ(tcpErrorText(code), QString::fromLatin1(text)) << "code " << code;
}

} // namespace
