/*
 * Builds the hardware info file from stored fixtures and checks it in both directions. sampleIni()
 * combines the fixed title and build lines, the raw firmware text, the dump and the sample
 * calibration into one IniFile, which is written to a temporary directory and compared byte for
 * byte with the stored hwinfo.ini. The same stored file is then parsed, and its DATA entry must
 * equal the text made directly from the same dump. The other tests feed hand-made bytes to the two
 * text converters and check a write that must fail.
 */
#include "core/hwInfoText.h"
#include "panel/sampleRecords.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace
{

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(VK_FIXTURES_DIR "/hwinfo/") + QLatin1String(name));
    // ASSERT_TRUE would need a function returning void, so a fixture that cannot be opened marks
    // the test as failed and the code goes on with an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The span only points into the array, so the QByteArray has to outlive it; callers keep the dump
// in a named local for that reason.
std::span<const uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

IniFile sampleIni()
{
    const QByteArray dump = fixture("dump.bin");
    return hwInfoFileIni(QStringLiteral("K-ZIR-VK-DUNO-Divor"),
                         QStringLiteral("Build: V2.0.0  20/Oct/2014"), fixture("firmware-raw.bin"),
                         bytesOf(dump), ParameterFrame{}, samples::calibration());
}

TEST(HwInfoFile, WritesTheWholeFileByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("HardwareInfoFile.ini"));
    ASSERT_TRUE(writeHwInfoFile(path, sampleIni()));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), fixture("hwinfo.ini"));
}

TEST(HwInfoFile, DataIsReadBackAsOneText)
{
    const std::optional<IniFile> ini = IniFile::parse(fixture("hwinfo.ini"));
    ASSERT_TRUE(ini.has_value());
    const QByteArray dump = fixture("dump.bin");
    EXPECT_EQ(ini->getString(QStringLiteral("HARDWARE INFO"), QStringLiteral("DATA")),
              hwInfoDataText(bytesOf(dump)));
}

TEST(HwInfoFile, DataWordsAreLittleEndianAndAShortDumpEndsInZeros)
{
    // The first two bytes give 1234, and the lone 0xAB is paired with a zero to give 00ab. With
    // 1016 zeros the text has 1024 digits, which is 512 bytes; in the long dump, bytes 513 to 600
    // are dropped.
    const std::vector<uint8_t> shortDump{0x34, 0x12, 0xAB};
    const QString text = hwInfoDataText(shortDump);
    EXPECT_EQ(text, QStringLiteral("123400ab") + QString(1016, u'0'));

    std::vector<uint8_t> longDump(600, 0xFF);
    EXPECT_EQ(hwInfoDataText(longDump), QString(1024, u'f'));
}

TEST(HwInfoFile, FirmwareTextEndsAtItsFirstNulOrItsFieldSize)
{
    const struct {
        QByteArray raw;
        QString expected;
    } cases[] = {
        {QByteArray("V1.2\0residue", 12), QStringLiteral("V1.2")},
        {QByteArray(), QString()},
        {QByteArray(72, '\0'), QString()},
        {QByteArray(72, 'a') + "overflow", QString(72, u'a')},
        {"VK \xb5m", QStringLiteral("VK \u00B5m")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(firmwareVersionText(c.raw), c.expected) << c.raw.toStdString();
}

TEST(HwInfoFile, FailedWriteReportsFalse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path names an existing directory, which cannot be replaced by a file.
    EXPECT_FALSE(writeHwInfoFile(dir.path(), sampleIni()));
}

} // namespace
