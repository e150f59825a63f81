#pragma once
// Connection state shared by all sensor input and output.

#include <QString>

#include <cstdint>

enum CommType : uint16_t { COMM_RS232 = 0, COMM_TCP = 1 };

struct SensorLink {
    uint16_t commType = COMM_RS232;
    uint16_t comPort = 1;     // serial port number, 1 to 255
    uint16_t baudIndex = 4;   // 0..4 = 9600, 19200, 38400, 57600, 115200
    uint32_t tcpHandle = 0;   // handle of the open TCP connection, 0 when none
    int32_t tcpConnected = 0; // 1 while a TCP connection is open
    int32_t tcpPort = 0;      // always the integer value of portNumberText
    QString portNumberText = QStringLiteral("10001");
    QString ipAddress;
    uint32_t rxCount = 0; // bytes received into rxFrame since the request was sent
};

// The decimal number at the start of the text, leading blanks skipped; 0 when there is none.
int32_t portNumberFromText(const QString &text);
