// Round trips per second of the transaction layer (buildFrame + transact, with
// its nested event loop) against the simulator running as its own process, next
// to a bare client that writes the same request and reads the reply with
// blocking system calls, over loopback TCP and over a pseudo-terminal.
//
//   bench_link [round trips per case, default 2000] [path of vk-sim]

#include "link/com232.h"
#include "link/orders.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace
{

constexpr int kBenchComPort = 250;

struct Where {
    quint16 tcpPort = 0;
    QString ptyPath;
};

struct Exchange {
    const char *name;
    uint8_t order;
    std::size_t replySize; // header and data part
};

const Exchange kOrders[] = {{"ORDER_ECHO", ORDER_ECHO, 8}, {"ORDER_GET_DATA", ORDER_GET_DATA, 44}};

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

std::optional<Where> startSimulator(QProcess &sim, const QString &program)
{
    Where where;
    where.tcpPort = freeTcpPort();
    sim.start(program, {QStringLiteral("--tcp-port"), QString::number(where.tcpPort),
                        QStringLiteral("--pty")});
    while (where.ptyPath.isEmpty() && sim.waitForReadyRead(5000)) {
        while (sim.canReadLine()) {
            const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
            if (line.startsWith(QLatin1String("PTY ")))
                where.ptyPath = line.mid(4);
        }
    }
    if (where.ptyPath.isEmpty())
        return std::nullopt;
    return where;
}

// Round trips per second of the program's own transaction layer on the open link.
double linkRate(const Exchange &order, int count)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        buildFrame(order.order, 0, nullptr, 0);
        if (!transact(frame::kHeaderSize).ok())
            return 0.0;
    }
    return count * 1000.0 / static_cast<double>(std::max<qint64>(clock.elapsed(), 1));
}

bool readFully(int fd, uint8_t *into, std::size_t count)
{
    for (std::size_t got = 0; got < count;) {
        const ssize_t n = ::read(fd, into + got, count - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Round trips per second of a bare client on a blocking descriptor.
double bareRate(int fd, const Exchange &order, int count)
{
    const auto request = frame::encodeFrame(order.order, 0, {});
    std::vector<uint8_t> reply(order.replySize);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()) ||
            !readFully(fd, reply.data(), reply.size()))
            return 0.0;
    }
    return count * 1000.0 / static_cast<double>(std::max<qint64>(clock.elapsed(), 1));
}

int bareTcp(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int barePty(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios mode{};
    if (fd >= 0 && ::tcgetattr(fd, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(fd, TCSANOW, &mode);
    }
    return fd;
}

void printRow(const char *medium, const Exchange &order, double link, double bare)
{
    std::printf("%-5s %-15s %12.0f %12.0f %8.2f\n", medium, order.name, link, bare,
                link > 0 ? bare / link : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? std::max(1, args[1].toInt()) : 2000;
    const QString simProgram =
        args.size() > 2 ? args[2] : app.applicationDirPath() + QStringLiteral("/../sim/vk-sim");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto where = startSimulator(sim, simProgram);
    if (!where) {
        std::fprintf(stderr, "vk-sim did not start: %s\n", qPrintable(simProgram));
        return 2;
    }

    std::printf("%d round trips per case; rates in round trips per second\n", count);
    std::printf("%-5s %-15s %12s %12s %8s\n", "link", "order", "transact", "bare", "bare/tr");

    sensorLink.commType = COMM_TCP;
    sensorLink.ipAddress = QStringLiteral("127.0.0.1");
    sensorLink.tcpPort = where->tcpPort;
    if (connectTcp() != 1) {
        std::fprintf(stderr, "no TCP connection: %s\n", qPrintable(statusText));
        return 2;
    }
    for (const Exchange &order : kOrders) {
        const double link = linkRate(order, count);
        closeLink();
        const int fd = bareTcp(where->tcpPort);
        printRow("TCP", order, link, bareRate(fd, order, count));
        ::close(fd);
        connectTcp();
    }
    closeLink();

    sensorLink.commType = COMM_RS232;
    comPortDevices[kBenchComPort] = where->ptyPath;
    for (const Exchange &order : kOrders) {
        openComPort(kBenchComPort, 4);
        const double link = linkRate(order, count);
        closeLink();
        const int fd = barePty(where->ptyPath);
        printRow("PTY", order, link, bareRate(fd, order, count));
        ::close(fd);
    }

    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
