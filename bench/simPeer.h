#pragma once
// What the benchmarks share: vk-sim started as its own process, and a bare
// client that talks to it with blocking system calls, as fast as a program
// can without any event loop.

#include "codec/frameCodec.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <span>
#include <vector>

namespace bench
{

struct SimAddress {
    quint16 tcpPort = 0;
    QString ptyPath; // empty unless asked for with --pty
};

inline quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Starts vk-sim on a free TCP port with the further `options`; returns once it
// has printed where it listens, nullopt when it did not.
inline std::optional<SimAddress> startSimulator(QProcess &sim, const QString &program,
                                                const QStringList &options)
{
    SimAddress where;
    where.tcpPort = freeTcpPort();
    const bool wantPty = options.contains(QStringLiteral("--pty"));
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(program,
              QStringList{QStringLiteral("--tcp-port"), QString::number(where.tcpPort)} + options);
    bool tcpReady = false;
    while ((!tcpReady || (wantPty && where.ptyPath.isEmpty())) && sim.waitForReadyRead(5000)) {
        while (sim.canReadLine()) {
            const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
            tcpReady = tcpReady || line.startsWith(QLatin1String("TCP "));
            if (line.startsWith(QLatin1String("PTY ")))
                where.ptyPath = line.mid(4);
        }
    }
    if (!tcpReady || (wantPty && where.ptyPath.isEmpty()))
        return std::nullopt;
    return where;
}

// What vk-sim prints while it runs, read as it comes: with --verbose a line
// for every request it receives, so the requests a program puts on the line
// are counted at the sensor's end, and `TRIGGERED n` after a burst.
class SimLog
{
  public:
    explicit SimLog(QProcess &sim) : sim_(sim)
    {
        clock_.start();
        QObject::connect(&sim, &QProcess::readyReadStandardOutput, &context_, [this] { take(); });
        take();
    }

    qint64 requests() const { return static_cast<qint64>(requestMs_.size()); }
    // When each request's line was read, in milliseconds on nowMs()'s clock.
    const std::vector<double> &requestTimesMs() const { return requestMs_; }
    double nowMs() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
    // Frames of the last burst; -1 until one was reported.
    int lastBurst() const { return lastBurst_; }

    // Reads what the simulator printed meanwhile. A client that blocks without
    // an event loop calls it now and then, or the simulator stops on a full pipe.
    void drain() { sim_.waitForReadyRead(0); }

  private:
    void take()
    {
        while (sim_.canReadLine()) {
            const QByteArray line = sim_.readLine();
            if (line.startsWith("REQ "))
                requestMs_.push_back(nowMs());
            else if (line.startsWith("TRIGGERED "))
                lastBurst_ = line.mid(10).trimmed().toInt();
        }
    }

    QProcess &sim_;
    QObject context_;
    QElapsedTimer clock_;
    std::vector<double> requestMs_;
    int lastBurst_ = -1;
};

inline void stopSimulator(QProcess &sim)
{
    sim.terminate();
    sim.waitForFinished(5000);
}

// One request and the size of the whole reply it brings, header and data part.
struct Exchange {
    const char *name;
    uint8_t order;
    std::size_t replySize;
    uint16_t param = 0;
};

inline bool readFully(int fd, uint8_t *into, std::size_t count)
{
    for (std::size_t got = 0; got < count;) {
        const ssize_t n = ::read(fd, into + got, count - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The exchanges of one cycle, one after the other, each request written whole
// and its reply read whole.
class BareClient
{
  public:
    BareClient(int fd, std::span<const Exchange> cycle)
        : fd_(fd), cycle_(cycle.begin(), cycle.end())
    {
        for (const Exchange &e : cycle_)
            requests_.push_back(frame::encodeFrame(e.order, e.param, {}));
    }

    bool runCycle()
    {
        for (std::size_t i = 0; i < cycle_.size(); ++i) {
            const auto &request = requests_[i];
            reply_.resize(cycle_[i].replySize);
            if (::write(fd_, request.data(), request.size()) !=
                    static_cast<ssize_t>(request.size()) ||
                !readFully(fd_, reply_.data(), reply_.size()))
                return false;
        }
        return true;
    }

  private:
    int fd_;
    std::vector<Exchange> cycle_;
    std::vector<std::vector<uint8_t>> requests_;
    std::vector<uint8_t> reply_;
};

inline int bareTcp(quint16 port)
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

inline int barePty(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios mode{};
    if (fd >= 0 && ::tcgetattr(fd, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(fd, TCSANOW, &mode);
    }
    return fd;
}

} // namespace bench
