#pragma once
// The RS-232 line through QSerialPort: 8N1, no handshake, 4096-byte input queue.

#include "link/linkPort.h"
#include "link/linkTexts.h"

#include <QSerialPort>
#include <QString>

#include <optional>

class SerialLinkPort : public LinkPort
{
    Q_OBJECT
  public:
    SerialLinkPort();

    // Open `device` at `baudRate`; 1, or the negative code of the serial-port interface.
    int open(const QString &device, int baudRate);
    // What the last failed open says beyond its code's text, for the user to act
    // on (a device the user may not open, or one another program holds); empty
    // when the code says it all.
    const QString &openFailureExplanation() const { return explanation; }
    QSerialPort &device() { return port; }

    bool isOpen() const override { return port.isOpen(); }
    void close() override;
    void write(std::span<const uint8_t> bytes) override;
    std::size_t read(std::span<uint8_t> into) override;
    void discardInput() override;
    int headerLimitMs() const override;
    int dataLimitMs() const override;
    bool servesAnotherThread() const override { return true; }

  private:
    void onError(QSerialPort::SerialPortError error);

    // A child, so that it moves with the port to the thread of a loop.
    QSerialPort port{this};
    QString explanation;
};

int serialOpenErrorCodeFor(QSerialPort::SerialPortError error);

// Owner, group and group access of the device file (through a symbolic link
// such as /dev/serial/by-id/...); nothing when there is no such file.
std::optional<DeviceOwnership> deviceOwnership(const QString &device);
