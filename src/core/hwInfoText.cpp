/*
 * Collects what is known of the connected sensor into an IniFile and hands that object over for
 * saving. hwInfoFileIni puts the general section first and the hardware dump after it, then lets
 * putParameterSections add the parameter and calibration values. The order of the calls matters
 * for the order on disk, because IniFile does not sort.
 */
#include "core/hwInfoText.h"

#include "core/parameterFile.h"

namespace
{

const QString kGeneralInfo = QStringLiteral("GENERAL INFO");
const QString kHardwareInfo = QStringLiteral("HARDWARE INFO");

// The sensor sends its firmware information in a fixed 72-byte field,
// NUL-padded; whatever follows the first NUL is buffer residue.
constexpr qsizetype kFirmwareFieldSize = 72;

} // namespace

QString hwInfoDataText(std::span<const uint8_t> dump)
{
    // Words are little-endian on the wire; a short dump reads as zero words.
    const auto byteAt = [&](std::size_t i) -> unsigned { return i < dump.size() ? dump[i] : 0; };
    QString text;
    text.reserve(2 * kHwInfoDumpSize);
    for (std::size_t i = 0; i < kHwInfoDumpSize; i += 2) {
        // The low byte comes first, so the bytes 0x34 0x12 give the word 0x1234 and the text
        // "1234".
        const unsigned word = byteAt(i) | (byteAt(i + 1) << 8);
        text += QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0'));
    }
    return text;
}

QString firmwareVersionText(const QByteArray &firmwareRaw)
{
    // Cutting to the field before the search keeps a NUL beyond byte 72 from counting; without one
    // inside, the whole field is text.
    const QByteArray field = firmwareRaw.left(kFirmwareFieldSize);
    const qsizetype end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

IniFile hwInfoFileIni(const QString &programName, const QString &buildText,
                      const QByteArray &firmwareRaw, std::span<const uint8_t> dump,
                      const ParameterFrame &frame, const CalibrationData &calib)
{
    IniFile ini;
    ini.putString(kGeneralInfo, QStringLiteral("FILE TYPE:    "),
                  QStringLiteral("Hardware Initial File"));
    ini.putString(kGeneralInfo, QStringLiteral("DIVOR VERSION:"), programName + u' ' + buildText);
    ini.putString(kGeneralInfo, QStringLiteral("FIRMWARE VERSION:"),
                  firmwareVersionText(firmwareRaw));
    // At 1024 characters this exceeds the 80 of one item, so putString splits it into DATA
    // Line0001 to DATA Line0013, the last with 64 characters.
    ini.putString(kHardwareInfo, QStringLiteral("DATA"), hwInfoDataText(dump));
    putParameterSections(ini, frame, calib);
    return ini;
}

WriteResult writeHwInfoFile(const QString &path, const IniFile &ini)
{
    return ini.writeFile(path);
}
