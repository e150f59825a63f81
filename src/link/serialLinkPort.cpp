#include "link/serialLinkPort.h"

#include "link/linkLimits.h"

SerialLinkPort::SerialLinkPort()
{
    connect(&port, &QSerialPort::readyRead, this, &LinkPort::bytesArrived);
    connect(&port, &QSerialPort::errorOccurred, this, &SerialLinkPort::onError);
}

int SerialLinkPort::open(const QString &device, int baudRate)
{
    port.close();
    port.setPortName(device);
    if (!port.open(QIODevice::ReadWrite))
        return serialOpenErrorCodeFor(port.error());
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

void SerialLinkPort::write(std::span<const uint8_t> bytes)
{
    port.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::size_t SerialLinkPort::read(std::span<uint8_t> into)
{
    const qint64 n =
        port.read(reinterpret_cast<char *>(into.data()), static_cast<qint64>(into.size()));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void SerialLinkPort::discardInput()
{
    if (port.isOpen())
        port.clear(QSerialPort::AllDirections);
}

int SerialLinkPort::headerLimitMs() const
{
    return kReplyTimeoutMs;
}

int SerialLinkPort::dataLimitMs() const
{
    return kReplyTimeoutMs;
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
