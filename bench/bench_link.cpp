// Round trips per second of the transaction layer (buildFrame + transact, with
// its nested event loop) against the simulator running as its own process, next
// to a bare client that writes the same request and reads the reply with
// blocking system calls, over loopback TCP and over a pseudo-terminal.
//
//   bench_link [round trips per case, default 2000] [path of vk-sim]

#include "codec/orders.h"
#include "link/com232.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "link/transport.h"
#include "simPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace
{

using bench::Exchange;

constexpr int kBenchComPort = 250;

const Exchange kOrders[] = {{"ORDER_ECHO", ORDER_ECHO, 8}, {"ORDER_GET_DATA", ORDER_GET_DATA, 44}};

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

// Round trips per second of a bare client on a blocking descriptor.
double bareRate(int fd, const Exchange &order, int count)
{
    bench::BareClient client(fd, {&order, 1});
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        if (!client.runCycle())
            return 0.0;
    }
    return count * 1000.0 / static_cast<double>(std::max<qint64>(clock.elapsed(), 1));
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
    const ActiveSession sensor;
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? std::max(1, args[1].toInt()) : 2000;
    const QString simProgram =
        args.size() > 2 ? args[2] : app.applicationDirPath() + QStringLiteral("/../sim/vk-sim");
    QProcess sim;
    const auto where = bench::startSimulator(sim, simProgram, {QStringLiteral("--pty")});
    if (!where) {
        std::fprintf(stderr, "vk-sim did not start: %s\n", qPrintable(simProgram));
        return 2;
    }

    std::printf("%d round trips per case; rates in round trips per second\n", count);
    std::printf("%-5s %-15s %12s %12s %8s\n", "link", "order", "transact", "bare", "bare/tr");

    session().link.commType = COMM_TCP;
    session().link.ipAddress = QStringLiteral("127.0.0.1");
    session().link.tcpPort = where->tcpPort;
    if (connectTcp() != 1) {
        std::fprintf(stderr, "no TCP connection: %s\n", qPrintable(session().statusText));
        return 2;
    }
    for (const Exchange &order : kOrders) {
        const double link = linkRate(order, count);
        closeLink();
        const int fd = bench::bareTcp(where->tcpPort);
        printRow("TCP", order, link, bareRate(fd, order, count));
        ::close(fd);
        connectTcp();
    }
    closeLink();

    session().link.commType = COMM_RS232;
    session().comPortDevices[kBenchComPort] = where->ptyPath;
    for (const Exchange &order : kOrders) {
        openComPort(kBenchComPort, 4);
        const double link = linkRate(order, count);
        closeLink();
        const int fd = bench::barePty(where->ptyPath);
        printRow("PTY", order, link, bareRate(fd, order, count));
        ::close(fd);
    }

    bench::stopSimulator(sim);
    return 0;
}
