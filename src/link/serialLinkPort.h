#pragma once
// The RS-232 line through QSerialPort: 8N1, no handshake, 4096-byte input queue.

#include "link/linkPort.h"

#include <QSerialPort>

class SerialLinkPort : public LinkPort
{
    Q_OBJECT
  public:
    SerialLinkPort();

    // Open `device` at `baudRate`; 1, or the negative code of the serial-port interface.
    int open(const QString &device, int baudRate);
    QSerialPort &device() { return port; }

    bool isOpen() const override { return port.isOpen(); }
    void close() override { port.close(); }
    void write(std::span<const uint8_t> bytes) override;
    std::size_t read(std::span<uint8_t> into) override;
    void discardInput() override;
    int headerLimitMs() const override;
    int dataLimitMs() const override;

  private:
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port;
};

int serialOpenErrorCodeFor(QSerialPort::SerialPortError error);
