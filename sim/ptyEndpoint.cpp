#include "ptyEndpoint.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim
{

namespace
{

// While no one holds the slave open, the master reports a hang-up; the
// simulator looks this often whether a peer has arrived.
constexpr int kPeerPollMs = 20;
constexpr std::size_t kReadChunk = 4096;

speed_t speedFor(int baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    default:
        return B115200;
    }
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

PtyEndpoint::PtyEndpoint(QObject *parent) : Endpoint(parent)
{
    peerPoll_.setInterval(kPeerPollMs);
    connect(&peerPoll_, &QTimer::timeout, this, &PtyEndpoint::checkForPeer);
}

PtyEndpoint::~PtyEndpoint()
{
    removeLink();
    closeMaster();
}

bool PtyEndpoint::open(const QString &linkPath, QString &error)
{
    linkPath_ = linkPath;
    return openMaster(error) && placeLink(error);
}

bool PtyEndpoint::openMaster(QString &error)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(lastError());
        closeMaster();
        return false;
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    devicePath_ = QString::fromLocal8Bit(ptsname(master_));
    // Raw from the start, so nothing the sensor sends is echoed or translated
    // even before the program has configured the port.
    termios mode{};
    tcgetattr(master_, &mode);
    cfmakeraw(&mode);
    cfsetspeed(&mode, speedFor(baud_));
    tcsetattr(master_, TCSANOW, &mode);
    // Opening and closing the slave once puts the master into the hang-up
    // state, from which it tells exactly when a peer opens the device.
    const int slave = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave >= 0)
        ::close(slave);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PtyEndpoint::readMaster);
    watchForPeer();
    return true;
}

void PtyEndpoint::closeMaster()
{
    notifier_.reset();
    peerPoll_.stop();
    peer_ = false;
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

bool PtyEndpoint::placeLink(QString &error)
{
    if (linkPath_.isEmpty())
        return true;
    const QFileInfo existing(linkPath_);
    if (existing.isSymLink())
        QFile::remove(linkPath_);
    else if (existing.exists()) {
        error = QStringLiteral("%1 exists and is not a symlink").arg(linkPath_);
        return false;
    }
    if (!QFile::link(devicePath_, linkPath_)) {
        error = QStringLiteral("cannot create the symlink %1").arg(linkPath_);
        return false;
    }
    return true;
}

void PtyEndpoint::removeLink()
{
    const QFileInfo link(linkPath_);
    if (!linkPath_.isEmpty() && link.isSymLink() && link.symLinkTarget() == devicePath_)
        QFile::remove(linkPath_);
}

void PtyEndpoint::watchForPeer()
{
    peer_ = false;
    notifier_->setEnabled(false);
    peerPoll_.start();
}

void PtyEndpoint::checkForPeer()
{
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) < 0 || (p.revents & POLLHUP))
        return;
    peerPoll_.stop();
    peer_ = true;
    notifier_->setEnabled(true);
    emit peerChanged();
    readMaster();
}

void PtyEndpoint::readMaster()
{
    QByteArray bytes;
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const bool peerLeft = n == 0 || errno != EAGAIN;
        if (!bytes.isEmpty())
            emit received(bytes);
        if (peerLeft) {
            watchForPeer();
            emit peerChanged();
        }
        return;
    }
}

// Bytes that the slave's queue cannot take are lost, as on a real line whose
// receiver does not keep up.
void PtyEndpoint::send(const QByteArray &bytes)
{
    if (!peer_)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done,
                                  static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// Deferred: the request that asks for the hang-up is still being read from
// the master that is about to go.
void PtyEndpoint::closeConnection()
{
    QMetaObject::invokeMethod(this, &PtyEndpoint::hangUp, Qt::QueuedConnection);
}

void PtyEndpoint::hangUp()
{
    removeLink();
    closeMaster();
    QString error;
    if (!openMaster(error) || !placeLink(error)) {
        qWarning("vk-sim: %s", qPrintable(error));
        return;
    }
    emit devicePathChanged(devicePath_);
    emit peerChanged();
}

void PtyEndpoint::applyBaudRate(int baud)
{
    baud_ = baud;
    termios mode{};
    if (tcgetattr(master_, &mode) == 0) {
        cfsetspeed(&mode, speedFor(baud));
        tcsetattr(master_, TCSANOW, &mode);
    }
}

} // namespace sim
