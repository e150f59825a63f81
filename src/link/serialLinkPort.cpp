#include "link/serialLinkPort.h"

#include "link/sensorSession.h"

#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const group *entry = ::getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

// QSerialPort gives a permission error both for a device the user may not open
// and for one another program has locked or opened exclusively; access(2)
// tells the two apart.
QString permissionErrorExplanation(const QString &device)
{
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0)
        return serialInUseText(device);
    const std::optional<DeviceOwnership> ownership = deviceOwnership(device);
    return ownership ? serialPermissionText(device, userName(::getuid()), *ownership) : QString();
}

} // namespace

SerialLinkPort::SerialLinkPort()
{
    connect(&port, &QSerialPort::readyRead, this, &LinkPort::bytesArrived);
    connect(&port, &QSerialPort::errorOccurred, this, &SerialLinkPort::onError);
}

int SerialLinkPort::open(const QString &device, int baudRate)
{
    close();
    port.setPortName(device);
    if (!port.open(QIODevice::ReadWrite)) {
        if (port.error() == QSerialPort::PermissionError)
            explanation = permissionErrorExplanation(device);
        return serialOpenErrorCodeFor(port.error());
    }
    const bool configured = port.setBaudRate(baudRate) && port.setDataBits(QSerialPort::Data8) &&
                            port.setParity(QSerialPort::NoParity) &&
                            port.setStopBits(QSerialPort::OneStop) &&
                            port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        port.close();
        return -13;
    }
    port.setReadBufferSize(4096);
    port.clear(QSerialPort::AllDirections);
    return 1;
}

void SerialLinkPort::close()
{
    port.close();
    explanation.clear();
}

void SerialLinkPort::write(std::span<const uint8_t> bytes)
{
    port.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
    // Out now, not when the event loop next comes round: what the program does
    // before it returns there (drawing, writing a sample) would hold the request back.
    port.flush();
}

std::size_t SerialLinkPort::read(std::span<uint8_t> into)
{
    const qint64 n =
        port.read(reinterpret_cast<char *>(into.data()), static_cast<qint64>(into.size()));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void SerialLinkPort::discardInput()
{
    if (!port.isOpen())
        return;
    port.clear(QSerialPort::AllDirections);
    // Once its 4096-byte read buffer is full QSerialPort stops watching the
    // device, and clear() empties the buffer without watching it again: only a
    // read does. The buffer is empty here, so this one takes nothing.
    char none = 0;
    port.read(&none, 1);
}

int SerialLinkPort::headerLimitMs() const
{
    return session().times.serialReplyMs;
}

int SerialLinkPort::dataLimitMs() const
{
    return session().times.serialReplyMs;
}

void SerialLinkPort::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // The device went away (a pseudo-terminal's other end closed, a USB adapter
    // unplugged): received input is lost and the port would report the same
    // error in a tight loop, so it is closed.
    port.close();
    emit lineError(0x01);
    emit closedByPeer();
}

int serialOpenErrorCodeFor(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return -6;
    case QSerialPort::PermissionError:
        return -7;
    case QSerialPort::OpenError:
        return -7;
    case QSerialPort::UnsupportedOperationError:
        return -13;
    case QSerialPort::TimeoutError:
        return -99;
    case QSerialPort::NotOpenError:
        return -3;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        return -4;
    default:
        return -1;
    }
}

std::optional<DeviceOwnership> deviceOwnership(const QString &device)
{
    struct stat info;
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return std::nullopt;
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    return DeviceOwnership{userName(info.st_uid), groupName(info.st_gid),
                           (info.st_mode & kGroupReadWrite) == kGroupReadWrite};
}
