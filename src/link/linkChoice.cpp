/*
 * Checks a user's words for a link and stores them in a LinkChoice, returning an empty string when
 * they are accepted. Fields are written before the checks end, so a refused choice may be half
 * filled.
 */
#include "link/linkChoice.h"

#include <QRegularExpression>

#include <array>

namespace
{

constexpr std::array<int, 5> kBaudRates{9600, 19200, 38400, 57600, 115200};

} // namespace

QString chooseSerialPort(const QString &port, LinkChoice &choice)
{
    static const QRegularExpression comName(QStringLiteral("^COM(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    choice.tcp = false;
    if (const auto match = comName.match(port); match.hasMatch()) {
        // A number too large for int converts to 0 and fails the range check below.
        choice.comPort = match.captured(1).toInt();
        if (choice.comPort < 1 || choice.comPort > 255)
            return QStringLiteral("COM ports run from COM1 to COM255");
        return {};
    }
    choice.serialDevice = port;
    return {};
}

QString chooseTcpServer(const QString &address, LinkChoice &choice)
{
    // The last colon splits, so "::1:2000" gives host "::1" and port 2000. With no colon, or
    // nothing before it, ok stays false.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    choice.tcp = true;
    choice.host = address.left(colon);
    choice.tcpPort = colon > 0 ? address.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || choice.tcpPort < 1 || choice.tcpPort > 65535)
        return QStringLiteral("--tcp takes HOST:PORT, not '%1'").arg(address);
    return {};
}

QString chooseBaudRate(const QString &rate, LinkChoice &choice)
{
    for (std::size_t i = 0; i < kBaudRates.size(); ++i)
        if (rate == QString::number(kBaudRates[i])) {
            // The position in the table is the index: "19200" gives 1.
            choice.baudIndex = static_cast<uint16_t>(i);
            return {};
        }
    return QStringLiteral("--baud takes 9600, 19200, 38400, 57600 or 115200, not '%1'").arg(rate);
}
