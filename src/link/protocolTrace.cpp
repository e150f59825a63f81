/*
 * Writes the link's traffic to a text file, one line per frame. Exchanges and unrequested frames
 * are formatted by traceLine and go through writeLine, which does nothing unless the file is open.
 * The open file is thus the only on/off state: start opens it, and stop or a failed write closes
 * it. The free functions at the end of the class's part act on the active session's trace.
 */
#include "link/protocolTrace.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/checkedWrite.h"

#include <QDateTime>

#include <array>
#include <utility>

// Each line is handed to the system at once: a crash of the program keeps the
// lines that explain it. A line the file refuses ends the trace.
void ProtocolTrace::writeLine(const QString &line)
{
    if (!file_.isOpen())
        return;
    const WriteResult written = appendToFile(file_, line.toLatin1() + '\n', Durability::Flushed);
    if (written)
        return;
    const QString path = file_.fileName();
    // Closed before the callback runs, so the trace already counts as inactive there. The
    // remaining lines of the same exchange return at the check above, and the failure is reported
    // once.
    file_.close();
    if (onWriteFailure_)
        onWriteFailure_(QStringLiteral("%1: %2").arg(path, written.error));
}

bool ProtocolTrace::start(const QString &path, QString &error,
                          std::function<void(const QString &)> writeFailed)
{
    // The old trace must end before the new name and callback are set: setFileName is not meant
    // for an open file, and an error in closing belongs to the old callback.
    stop();
    file_.setFileName(path);
    onWriteFailure_ = std::move(writeFailed);
    if (file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    error = file_.errorString();
    return false;
}

void ProtocolTrace::stop()
{
    const WriteResult closed = closeFile(file_);
    if (!closed && onWriteFailure_)
        onWriteFailure_(QStringLiteral("%1: %2").arg(file_.fileName(), closed.error));
}

void ProtocolTrace::exchange(qint64 sentAtMs, qint64 endedAtMs, std::span<const uint8_t> request,
                             std::span<const StrayFrame> strays, std::span<const uint8_t> received,
                             LinkResult result)
{
    // Spares formatting the frames while the trace is off; writeLine checks again for itself,
    // since the file may close between two lines.
    if (!file_.isOpen())
        return;
    // The result is that of the whole exchange, so the request and any dropped frames carry it
    // too, not only the reply.
    writeLine(traceLine(sentAtMs, TraceDirection::Sent, request, result));
    for (const StrayFrame &stray : strays)
        writeLine(traceLine(stray.atMs, TraceDirection::Received, stray.bytes, result));
    // Written even when nothing came back: the line then has dashes for the header and an empty
    // hex field.
    writeLine(traceLine(endedAtMs, TraceDirection::Received, received, result));
}

void ProtocolTrace::receivedFrame(std::span<const uint8_t> bytes)
{
    if (file_.isOpen())
        writeLine(traceLine(QDateTime::currentMSecsSinceEpoch(), TraceDirection::Received, bytes,
                            LinkResult::Ok));
}

bool startProtocolTrace(const QString &path, QString &error,
                        std::function<void(const QString &)> writeFailed)
{
    return session().trace.start(path, error, std::move(writeFailed));
}

void stopProtocolTrace()
{
    session().trace.stop();
}

bool protocolTraceActive()
{
    return session().trace.active();
}

QString traceOrderName(uint8_t order)
{
    // The size is written out, so a new order needs a larger count. A count set too high would
    // leave entries with code 0 and a null name.
    static constexpr std::array<std::pair<uint8_t, const char *>, 21> names{{
        {ORDER_ERROR_REPLY, "ERROR_REPLY"},
        {ORDER_WRITE_PARA_RAM, "WRITE_PARA_RAM"},
        {ORDER_READ_PARA_RAM, "READ_PARA_RAM"},
        {ORDER_WRITE_PARA_EEPROM, "WRITE_PARA_EEPROM"},
        {ORDER_READ_PARA_EEPROM, "READ_PARA_EEPROM"},
        {ORDER_ECHO, "ECHO"},
        {ORDER_TEACH, "TEACH"},
        {ORDER_FIRMWARE_INFO, "FIRMWARE_INFO"},
        {ORDER_GET_DATA, "GET_DATA"},
        {ORDER_GET_VIDEO, "GET_VIDEO"},
        {ORDER_HARDWARE_INFO, "HARDWARE_INFO"},
        {ORDER_RESET_OUTPUTS, "RESET_OUTPUTS"},
        {ORDER_CALIBRATION, "CALIBRATION"},
        {ORDER_VTHD_TO_RAM, "VTHD_TO_RAM"},
        {ORDER_VTHD_TO_EEPROM, "VTHD_TO_EEPROM"},
        {ORDER_GET_DATA_TRIGGERED, "GET_DATA_TRIGGERED"},
        {ORDER_WRITE_CALIB, "WRITE_CALIB"},
        {ORDER_READ_CALIB, "READ_CALIB"},
        {ORDER_XFLASH_ERASE, "XFLASH_ERASE"},
        {ORDER_SET_BAUDRATE, "SET_BAUDRATE"},
        {ORDER_HW_INFO_DUMP, "HW_INFO_DUMP"},
    }};
    for (const auto &[code, name] : names)
        if (code == order)
            return QString::fromLatin1(name);
    return QString::number(order);
}

QString traceLine(qint64 atMsSinceEpoch, TraceDirection direction, std::span<const uint8_t> bytes,
                  LinkResult result)
{
    QStringList fields{QDateTime::fromMSecsSinceEpoch(atMsSinceEpoch).toString(Qt::ISODateWithMs),
                       direction == TraceDirection::Sent ? QStringLiteral("TX")
                                                         : QStringLiteral("RX")};
    // The fixed-size span below requires that many bytes to be there; a shorter frame takes the
    // dashes, which keep every line at seven fields.
    if (bytes.size() >= frame::kHeaderSize) {
        // Taken as they stand: a damaged header is shown, not judged.
        const FrameHeader header = frame::decodeHeader(
            std::span<const uint8_t, frame::kHeaderSize>(bytes.data(), frame::kHeaderSize));
        fields << traceOrderName(header.order) << QString::number(header.param)
               << QString::number(header.length);
    } else {
        fields << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");
    }
    const QByteArray raw(reinterpret_cast<const char *>(bytes.data()),
                         static_cast<qsizetype>(bytes.size()));
    // Bytes 0x55 and 0x0a come out as "55 0A".
    fields << QString::fromLatin1(raw.toHex(' ').toUpper())
           << QString::fromLatin1(linkResultName(result));
    return fields.join(QLatin1Char('\t'));
}
