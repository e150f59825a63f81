/*
 * Checks saving and loading of a parameter file: a ParameterFrame and a CalibrationData go out
 * together and come back together. Saved bytes are compared with a fixture, and values are
 * compared field by field after a load. Loads write into objects the test has filled beforehand,
 * so each test can also tell a field that was left alone from one that was overwritten. Rejected
 * files must leave both objects exactly as they were.
 */
#include "core/parameterFile.h"
#include "panel/sampleRecords.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

QString fixturePath(const char *name)
{
    // VK_FIXTURES_DIR has to be a string literal, since it is joined to "/" at compile time.
    return QStringLiteral(VK_FIXTURES_DIR "/") + QLatin1String(name);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in void
    // functions. After a failed open the function goes on and returns empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void expectSameFrame(const ParameterFrame &actual, const ParameterFrame &expected)
{
    // Walks the same table distinctFrame() fills from, so a member that is absent from
    // parameterFields() is neither set nor compared. The written key names the field in a failure.
    for (const ParameterField &field : parameterFields())
        EXPECT_EQ(actual.*field.member, expected.*field.member) << field.iniKeyWritten;
}

void expectSameCalib(const CalibrationData &actual, const CalibrationData &expected)
{
    EXPECT_EQ(actual.hwType, expected.hwType);
    EXPECT_EQ(actual.serNo, expected.serNo);
    EXPECT_EQ(actual.xfDivisor, expected.xfDivisor);
    EXPECT_EQ(actual.xfSize, expected.xfSize);
    EXPECT_EQ(actual.umOffset, expected.umOffset);
    EXPECT_EQ(actual.umSlopeX16384, expected.umSlopeX16384);
    EXPECT_EQ(actual.umRange, expected.umRange);
}

// Every field a different value, none of them the default.
ParameterFrame distinctFrame()
{
    ParameterFrame frame;
    // Counting up from 60000 leaves 5536 different values before uint16_t would wrap to 0.
    uint16_t value = 60000;
    for (const ParameterField &field : parameterFields())
        frame.*field.member = value++;
    return frame;
}

TEST(ParameterFile, WritesBothSectionsInTheClassicLayout)
{
    ParameterFrame frame;
    frame.power = 800;
    frame.evalEnd = 6144;
    frame.ccdOperationMode = 2;
    frame.para26 = 65535;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("K-ZIR-VKpara.ini"));

    ASSERT_TRUE(saveParameterFile(path, frame, samples::calibration()));
    EXPECT_EQ(fileBytes(path), fileBytes(fixturePath("params/saved.ini")));
}

TEST(ParameterFile, SavedFileRestoresEveryValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("roundtrip.ini"));
    CalibrationData calib = samples::calibration();
    // These values need more than 16 bits or the full unsigned range: -123456 and 97537 do not fit
    // a 16-bit field, and 65535 would turn into -1 in a signed one.
    calib.hwType = -123456;
    calib.serNo = 65535;
    calib.umRange = 97537;
    ASSERT_TRUE(saveParameterFile(path, distinctFrame(), calib));

    // Both start from their defaults, so a value that is not read back shows up as a difference
    // from the saved one.
    ParameterFrame loadedFrame;
    CalibrationData loadedCalib;
    ASSERT_TRUE(loadParameterFile(path, loadedFrame, loadedCalib));
    expectSameFrame(loadedFrame, distinctFrame());
    expectSameCalib(loadedCalib, calib);
}

TEST(ParameterFile, ReadsTheSpellingsOfEarlierReleasesAndOddCase)
{
    ParameterFrame frame;
    CalibrationData calib;
    ASSERT_TRUE(loadParameterFile(fixturePath("params/legacy-keys.ini"), frame, calib));

    // Starts from the defaults, as the loaded frame did, so the comparison also proves that no
    // other field was touched.
    ParameterFrame expectedFrame;
    expectedFrame.ccdOperationMode = 4;
    CalibrationData expectedCalib;
    expectedCalib.umOffset = -250;
    expectedCalib.umRange = 16256;
    expectedCalib.xfSize = 250;
    expectSameFrame(frame, expectedFrame);
    expectSameCalib(calib, expectedCalib);
}

TEST(ParameterFile, WrittenSpellingWinsOverTheAlias)
{
    // The alias stands first in each pair, so the result cannot come from taking the first match.
    // A written spelling with an unusable value gives way to the alias: UM-RANGE: is "bad", so
    // umRange becomes 3.
    const std::optional<IniFile> ini =
        IniFile::parse("[PARAMETER]\r\nCCD-OP-Mode = 4\r\nCCD-Operation-Mode = 2\r\n\r\n"
                       "[CALIBDATA]\r\nUMOFFSET = 1\r\nUM-OFFSET: = 2\r\n"
                       "UMRANGE = 3\r\nUM-RANGE: = bad\r\n\r\n");
    ASSERT_TRUE(ini.has_value());
    ParameterFrame frame;
    CalibrationData calib;
    getParameterSections(*ini, frame, calib);
    EXPECT_EQ(frame.ccdOperationMode, 2);
    EXPECT_EQ(calib.umOffset, 2);
    EXPECT_EQ(calib.umRange, 3);
}

TEST(ParameterFile, FileWithOneItemChangesOneField)
{
    // Distinct values are used here because a field wrongly reset to its default would go
    // unnoticed in a default frame.
    ParameterFrame frame = distinctFrame();
    CalibrationData calib = samples::calibration();
    ASSERT_TRUE(loadParameterFile(fixturePath("params/teach-only.ini"), frame, calib));

    ParameterFrame expected = distinctFrame();
    expected.teachValue = 700;
    expectSameFrame(frame, expected);
    expectSameCalib(calib, samples::calibration());
}

TEST(ParameterFile, ValuesWrapToTheFieldWidthAndBadItemsAreSkipped)
{
    ParameterFrame frame;
    CalibrationData calib;
    ASSERT_TRUE(loadParameterFile(fixturePath("params/odd-values.ini"), frame, calib));

    ParameterFrame expectedFrame;
    // The frame keeps the low 16 bits: 70000, for example, leaves 70000 - 65536 = 4464, and -1
    // leaves 65535.
    expectedFrame.power = 4464;
    expectedFrame.polarity = 65535;
    expectedFrame.lowerTolerance = 0; // no range correction while reading
    CalibrationData expectedCalib;
    expectedCalib.hwType = 1;
    expectedCalib.serNo = 0;
    expectedCalib.umSlopeX16384 = -16384;
    expectSameFrame(frame, expectedFrame);
    expectSameCalib(calib, expectedCalib);
}

TEST(ParameterFile, UnreadableFilesChangeNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A path that is a folder, one that does not exist, and a file that can be opened but has
    // unusable content.
    for (const QString &path : {dir.path(), dir.filePath(QStringLiteral("missing.ini")),
                                fixturePath("ini/garbage.bin")}) {
        ParameterFrame frame = distinctFrame();
        CalibrationData calib = samples::calibration();
        EXPECT_FALSE(loadParameterFile(path, frame, calib)) << path.toStdString();
        expectSameFrame(frame, distinctFrame());
        expectSameCalib(calib, samples::calibration());
    }
}

// An INI file without a single value of the frame is no parameter file: the
// settings file, an empty file, calibration values alone, a frame key whose
// value is no number. Nothing of it is taken, not even its calibration values.
TEST(ParameterFile, AFileWithoutAValueOfTheFrameIsNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray calibOnly = "[CALIBDATA]\r\nUMSLOPE_x16384 = 99\r\nSER-NO: = 12\r\n";
    // The calibration values are appended so that valid ones are present and still must not be
    // taken.
    const QByteArray notANumber = "[PARAMETER]\r\nAverage = many\r\n\r\n" + calibOnly;
    const QByteArray wrongSection = "[CONNECTION]\r\nTeach-Value = 700\r\n";
    QStringList paths{fixturePath("settings/classic.ini")};
    for (const QByteArray &bytes : {QByteArray(), calibOnly, notANumber, wrongSection}) {
        // The list already holds the fixture, so the names run from f1.ini to f4.ini. Each QFile
        // closes at the end of its pass, which puts the bytes on disk before the loads below.
        paths << dir.filePath(QStringLiteral("f%1.ini").arg(paths.size()));
        QFile file(paths.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    for (const QString &path : paths) {
        ParameterFrame frame = distinctFrame();
        CalibrationData calib = samples::calibration();
        EXPECT_FALSE(loadParameterFile(path, frame, calib)) << path.toStdString();
        expectSameFrame(frame, distinctFrame());
        expectSameCalib(calib, samples::calibration());
    }
}

TEST(ParameterFile, FailedSaveReportsFalse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder cannot be opened for writing as a file, and the second path shows that missing
    // parent folders are not created.
    EXPECT_FALSE(saveParameterFile(dir.path(), ParameterFrame{}, CalibrationData{}));
    EXPECT_FALSE(saveParameterFile(dir.filePath(QStringLiteral("no/such/file.ini")),
                                   ParameterFrame{}, CalibrationData{}));
}

} // namespace
