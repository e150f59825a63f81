#include "scriptedPeer.h"

#include "codec/frameCodec.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace peer
{

Bytes frame(uint8_t order, uint16_t param, const Bytes &data)
{
    return frame::encodeFrame(order, param, data);
}

ScriptedPeer::ScriptedPeer(Medium medium) : medium_(medium)
{
    if (medium == Medium::Pty) {
        openPty();
        return;
    }
    server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &ScriptedPeer::acceptConnection);
    // Port 0 lets the system pick a free port, which tcpPort reports afterwards.
    server->listen(QHostAddress::LocalHost, 0);
}

ScriptedPeer::~ScriptedPeer()
{
    // The TCP server is a child object and goes with the peer; the terminal descriptors are plain
    // integers that must be closed here.
    if (medium_ == Medium::Pty)
        closeConnection();
}

bool ScriptedPeer::isReady() const
{
    return medium_ == Medium::Tcp ? server->isListening() : slaveKeeperFd >= 0;
}

bool ScriptedPeer::allWritten() const
{
    if (medium_ == Medium::Tcp) {
        if (!connection)
            return true;
        // Out of the socket's kernel queue too: received by the other end.
        int unsent = 0;
        return connection->bytesToWrite() == 0 &&
               ::ioctl(static_cast<int>(connection->socketDescriptor()), TIOCOUTQ, &unsent) == 0 &&
               unsent == 0;
    }
    return ptyOutput.empty();
}

quint16 ScriptedPeer::tcpPort() const
{
    return server ? server->serverPort() : 0;
}

void ScriptedPeer::openPty()
{
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    std::array<char, 128> name{};
    if (masterFd < 0 || ::grantpt(masterFd) != 0 || ::unlockpt(masterFd) != 0 ||
        ::ptsname_r(masterFd, name.data(), name.size()) != 0) {
        // slaveKeeperFd is still -1 at this point, so isReady reports the failure.
        closeConnection();
        return;
    }
    // The peer writes frames, never text: no echo, no line editing, no CR/LF mapping.
    termios mode{};
    if (::tcgetattr(masterFd, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(masterFd, TCSANOW, &mode);
    }
    slaveKeeperFd = ::open(name.data(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    slavePath = QString::fromLocal8Bit(name.data());
    ptyReadable = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(ptyReadable, &QSocketNotifier::activated, this, &ScriptedPeer::readPty);
    ptyWritable = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    ptyWritable->setEnabled(false);
    connect(ptyWritable, &QSocketNotifier::activated, this, &ScriptedPeer::flushPty);
}

void ScriptedPeer::acceptConnection()
{
    while (QTcpSocket *next = server->nextPendingConnection()) {
        delete connection;
        connection = next;
        // Each reply out at once, as a serial-to-Ethernet server sends what
        // its line brought: Nagle's wait for the request's acknowledgement
        // would cost every exchange the peer's delayed ACK.
        connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(connection, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = connection->readAll();
            takeBytes(Bytes(bytes.begin(), bytes.end()));
        });
    }
}

void ScriptedPeer::readPty()
{
    std::array<uint8_t, 4096> chunk{};
    ssize_t n = 0;
    // The loop ends when the non-blocking read finds nothing more, or when a Close scripted as the
    // answer has set masterFd to -1.
    while ((n = ::read(masterFd, chunk.data(), chunk.size())) > 0)
        takeBytes(Bytes(chunk.begin(), chunk.begin() + n));
}

void ScriptedPeer::script(std::vector<Reply> next)
{
    // Replaces the replies not used yet; steps already in pending still run.
    replies.assign(std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
}

void ScriptedPeer::play(Reply steps)
{
    pending.insert(pending.end(), std::make_move_iterator(steps.begin()),
                   std::make_move_iterator(steps.end()));
    runSteps();
}

// Requests are split by their own header: 8 bytes plus the length in bytes 4 and 5.
void ScriptedPeer::takeBytes(const Bytes &bytes)
{
    receivedBytes.insert(receivedBytes.end(), bytes.begin(), bytes.end());
    requestBytes.insert(requestBytes.end(), bytes.begin(), bytes.end());
    while (requestBytes.size() >= frame::kHeaderSize) {
        // A length of 3 makes the request 11 bytes: with 10 received the loop stops and keeps them
        // until more arrives.
        const std::size_t size = frame::kHeaderSize + frame::getU16(requestBytes, 4);
        if (requestBytes.size() < size)
            break;
        requestBytes.erase(requestBytes.begin(), requestBytes.begin() + static_cast<long>(size));
        ++requests;
        // A request without a scripted reply is still counted and removed, so the next one in the
        // buffer is found.
        if (replies.empty())
            continue;
        Reply reply = std::move(replies.front());
        replies.pop_front();
        play(std::move(reply));
    }
}

void ScriptedPeer::runSteps()
{
    while (!pausing && !pending.empty()) {
        Step step = std::move(pending.front());
        pending.pop_front();
        if (const auto *bytes = std::get_if<Bytes>(&step)) {
            write(*bytes);
        } else if (const auto *pause = std::get_if<Pause>(&step)) {
            // For the steps Bytes, Pause of 50 ms, Close, the flag ends this loop with Close still
            // pending, and the timer resumes there 50 ms later. Steps played meanwhile queue
            // behind it.
            pausing = true;
            QTimer::singleShot(pause->ms, Qt::PreciseTimer, this, [this] {
                pausing = false;
                runSteps();
            });
        } else {
            closeConnection();
        }
    }
}

void ScriptedPeer::write(const Bytes &bytes)
{
    if (medium_ == Medium::Tcp) {
        if (connection)
            connection->write(reinterpret_cast<const char *>(bytes.data()),
                              static_cast<qint64>(bytes.size()));
        return;
    }
    // New bytes go behind those the terminal has not taken yet, which keeps the output in order.
    ptyOutput.insert(ptyOutput.end(), bytes.begin(), bytes.end());
    flushPty();
}

// The master is non-blocking: what the terminal cannot take now waits for the next
// writable notification instead of stalling the event loop the program needs.
void ScriptedPeer::flushPty()
{
    while (masterFd >= 0 && !ptyOutput.empty()) {
        const ssize_t n = ::write(masterFd, ptyOutput.data(), ptyOutput.size());
        if (n <= 0)
            break;
        ptyOutput.erase(ptyOutput.begin(), ptyOutput.begin() + n);
    }
    // Enabled only while output is left, because a terminal with room would otherwise fire the
    // notifier again and again.
    if (ptyWritable)
        ptyWritable->setEnabled(!ptyOutput.empty());
}

void ScriptedPeer::closeConnection()
{
    if (medium_ == Medium::Tcp) {
        // The socket sends what it still has buffered before it disconnects, so bytes scripted
        // ahead of a Close are not cut off.
        if (connection)
            connection->disconnectFromHost();
        return;
    }
    // A close can be scripted as the answer to a request, that is from inside the
    // read notification: the notifiers go later, the descriptors now.
    for (QSocketNotifier **notifier : {&ptyReadable, &ptyWritable}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
        }
        *notifier = nullptr;
    }
    // The -1 makes a second close harmless and stops the loops in readPty and flushPty.
    for (int *fd : {&slaveKeeperFd, &masterFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

} // namespace peer
