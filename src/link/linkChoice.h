#pragma once
// Which link a program without a window uses: a serial device (a path, or COMn
// mapped to /dev/ttyS(n-1)) at a baud rate, or a TCP server. The command line's
// options and the monitor's configuration file name it in the same words, so
// one set of checks reads both.

#include <QString>

#include <cstdint>

struct LinkChoice {
    bool tcp = false;
    QString serialDevice;
    int comPort = 0;        // n of COMn; 0 when serialDevice is a path
    uint16_t baudIndex = 4; // 0..4 = 9600 .. 115200
    QString host;
    int tcpPort = 0;
};

// Each takes one value as the user wrote it into `choice`: the reason it is
// refused, else empty.
QString chooseSerialPort(const QString &port, LinkChoice &choice);   // COMn or a device path
QString chooseTcpServer(const QString &address, LinkChoice &choice); // HOST:PORT
QString chooseBaudRate(const QString &rate, LinkChoice &choice);     // 9600 .. 115200
