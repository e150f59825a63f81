// The recorder's data file: header and sample lines byte for byte, the
// expected duration, and a file that keeps only whole lines when the disk
// refuses one.
#include "core/recordCsv.h"
#include "core/recordFormat.h"
#include "core/recordWriter.h"
#include "core/recordingFiles.h"
#include "fileSizeLimit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace
{

// The marker text keeps a file that cannot be opened apart from one that is empty, and shows up
// directly in the failed comparison.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The arguments follow the column order of a sample line.
DataRecord recordOf(uint16_t mValue, uint16_t eLeft, uint16_t eRight, uint16_t edges,
                    uint32_t mValUm)
{
    DataRecord r;
    r.mValue = mValue;
    r.eLeft = eLeft;
    r.eRight = eRight;
    r.edges = edges;
    r.mValUm = mValUm;
    r.setPoint = 999; // not part of a line
    return r;
}

} // namespace

TEST(RecorderFile, HeaderIsTheSevenLinesWithLatin1MicroSignAndCrLf)
{
    RecordHeader header;
    header.date = QDate(2026, 3, 7);
    header.time = QTime(9, 5, 3);
    header.intervalS = 0.1;
    header.samples = 20;
    header.umOffset = -54;
    header.umSlopeX16384 = 544836; // 33.254150390625 um per pixel
    // The micro sign is the single byte B5, not the two bytes of UTF-8. The hex escape ends at the
    // "m" because that is no hex digit; a letter from a to f there would be drawn into it.
    EXPECT_EQ(recordHeaderBytes(header),
              QByteArray("Date:\t03-07-2026\r\n"
                         "Time:\t09:05:03\r\n"
                         "Time-Increment[s]:\t0.1\r\n"
                         "Number of Samples:\t20\r\n"
                         "Offset-Value [\xB5m]:\t-54\r\n"
                         "Slope-Value [\xB5m/pixel]:\t33.254150390625\r\n"
                         "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n"));

    // With the external trigger the header interval is 0 whatever was entered, here 2.5; the
    // static mode at the end keeps the 2.5.
    header.intervalS = headerIntervalS(RS232_EXT_TRIGGER, 2.5);
    // A slope of exactly 8 must be printed without a decimal point or trailing zeros.
    header.umSlopeX16384 = 16384 * 8;
    const QByteArray triggered = recordHeaderBytes(header);
    EXPECT_TRUE(triggered.contains("\r\nTime-Increment[s]:\t0\r\n")) << triggered.toStdString();
    EXPECT_TRUE(triggered.contains("\r\nSlope-Value [\xB5m/pixel]:\t8\r\n"));
    EXPECT_EQ(headerIntervalS(RS232_STATIC_REC, 2.5), 2.5);
}

TEST(RecorderFile, SampleLineHoldsTimeAndFiveValuesInDecimal)
{
    struct Case {
        QTime time;
        DataRecord record;
        const char *line;
    };
    // The first case has ordinary numbers, the second checks that the time is padded to two digits
    // while the values are not. 0xFFFFFFF6 is 4294967286 unsigned and 4294967286 - 2^32 = -10
    // signed; 0x7FFFFFFF is the largest value that stays positive. The four 16-bit values stay
    // unsigned, so 65535 is not printed as -1.
    const Case cases[] = {
        {QTime(23, 59, 7), recordOf(1024, 512, 1536, 2, 8128),
         "23:59:07\t1024\t512\t1536\t2\t8128\r\n"},
        {QTime(0, 0, 0), recordOf(0, 0, 0, 0, 0), "00:00:00\t0\t0\t0\t0\t0\r\n"},
        // mValUm is signed on the wire.
        {QTime(12, 1, 2), recordOf(65535, 65535, 65535, 65535, 0xFFFFFFF6u),
         "12:01:02\t65535\t65535\t65535\t65535\t-10\r\n"},
        {QTime(12, 1, 2), recordOf(1, 2, 3, 4, 0x7FFFFFFFu),
         "12:01:02\t1\t2\t3\t4\t2147483647\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recordLineBytes(c.time, c.record), QByteArray(c.line));
}

TEST(RecorderFile, ExpectedDurationIsSplitIntoDaysHoursMinutesSeconds)
{
    struct Case {
        int samples;
        double intervalS;
        int seconds;
        DurationParts parts;
    };
    // 32000 samples at 3600 s make 115200000 s, which still fits an int: 1333 days are 115171200
    // s, and the remaining 28800 s are 8 hours. 90061 is 86400 + 3600 + 60 + 1, one of each unit.
    const Case cases[] = {
        {100, 1.5, 150, {0, 0, 2, 30}},  {32000, 3600, 115200000, {1333, 8, 0, 0}},
        {3, 0.7, 2, {0, 0, 0, 2}},    // 2.1 s truncated
        {41, 0.1, 4, {0, 0, 0, 4}},   // 4.1 s truncated
        {10, 4.1, 41, {0, 0, 0, 41}}, // 41 s, not 40.99...
        {1, 90061, 90061, {1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        const int seconds = expectedDurationS(c.samples, c.intervalS);
        EXPECT_EQ(seconds, c.seconds) << c.samples << " x " << c.intervalS;
        const DurationParts parts = splitDuration(seconds);
        // The arrays compare all four parts in one check. The outer parentheses are needed because
        // the macro would otherwise split its arguments at the commas inside the braces.
        EXPECT_EQ((std::array{parts.days, parts.hours, parts.minutes, parts.seconds}),
                  (std::array{c.parts.days, c.parts.hours, c.parts.minutes, c.parts.seconds}))
            << seconds;
    }
}

TEST(RecorderFile, AnIntervalAboveAnHourIsAnHourExceptTheServiceValue)
{
    // The service value is matched exactly: 7531.0 passes, while its neighbours 7530.9 and 7531.1
    // are cut to 3600 like any other interval above an hour.
    for (const auto &[entered, accepted] : {std::pair{0.1, 0.1},
                                            {3600.0, 3600.0},
                                            {3600.1, 3600.0},
                                            {5000.0, 3600.0},
                                            {7530.9, 3600.0},
                                            {7531.0, 7531.0},
                                            {7531.1, 3600.0},
                                            {9999.0, 3600.0}})
        EXPECT_EQ(acceptedIntervalS(entered), accepted) << entered;
}

TEST(RecorderFile, ModeDecidesWhatThePageOffers)
{
    struct Case {
        int mode;
        bool interval;
        bool recording;
    };
    // The two flags are not tied together: mode 1 can record although its interval is disabled.
    for (const Case c : {Case{0, true, true}, Case{1, false, true}, Case{2, false, false},
                         Case{3, false, false}, Case{4, true, true}}) {
        const RecorderModeControls controls = recorderModeControls(c.mode);
        EXPECT_EQ(controls.intervalEnabled, c.interval) << c.mode;
        EXPECT_EQ(controls.recordingEnabled, c.recording) << c.mode;
    }
}

TEST(RecorderFile, WriterStartsAnEmptyFileAndAppendsEveryLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RECORD.DAT"));
    {
        // The old content is longer than the whole new file, so a start that did not truncate
        // would leave its tail behind the new lines.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older recording that is longer than the new one\r\n");
    }
    RecordWriter writer;
    ASSERT_TRUE(writer.start(path, "H\r\n"));
    ASSERT_TRUE(writer.append("L1\r\n"));
    // Already on disk while the file is still open.
    EXPECT_EQ(fileBytes(path), QByteArray("H\r\nL1\r\n"));
    ASSERT_TRUE(writer.append("L2\r\n"));
    writer.finish();
    EXPECT_EQ(fileBytes(path), QByteArray("H\r\nL1\r\nL2\r\n"));

    // The same writer is started again after finish(). The missing folders are not created, and
    // the failure leaves a text for the user.
    EXPECT_FALSE(writer.start(dir.filePath(QStringLiteral("no/such/dir/RECORD.DAT")), "H\r\n"));
    EXPECT_FALSE(writer.errorText().isEmpty());
}

TEST(RecorderFile, ALineTheDiskRefusesLeavesOnlyWholeLinesAndTheNextOneIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RECORD.DAT"));
    RecordWriter writer;
    ASSERT_TRUE(writer.start(path, "HEADER\r\n"));
    ASSERT_TRUE(writer.append("line 1\r\n"));

    // Declared outside the block so that the limit is lifted again before the result is checked.
    bool written = true;
    {
        // A full medium: the process may not grow any file beyond 20 bytes.
        const testsupport::FileSizeLimit full(20);
        written = writer.append("line 2 is cut short\r\n");
    }

    EXPECT_FALSE(written);
    EXPECT_FALSE(writer.errorText().isEmpty());
    EXPECT_EQ(fileBytes(path), QByteArray("HEADER\r\nline 1\r\n"));
    ASSERT_TRUE(writer.append("line 3\r\n"));
    writer.finish();
    EXPECT_EQ(fileBytes(path), QByteArray("HEADER\r\nline 1\r\nline 3\r\n"));
}

// With a CSV beside the data file each file keeps its own losses: the file
// that refuses a line counts it, the other takes it, and the CSV's losses are
// never told as the data file's.
TEST(RecorderFile, EachFileCountsTheLinesItRefusedItself)
{
    struct Case {
        const char *refusing;
        bool dataRefuses;
    };
    for (const Case c : {Case{"data file", true}, Case{"CSV", false}}) {
        SCOPED_TRACE(c.refusing);
        QTemporaryDir dir;
        const QString dataPath = dir.filePath(QStringLiteral("FULL.DAT"));
        RecordingFiles files;
        // The 202-byte header decides which file is larger at first; true asks for the CSV as
        // well, without which csvLosses() could not be dereferenced below.
        ASSERT_TRUE(files.start(dataPath, QByteArray(200, 'H') + "\r\n", true));
        const QDateTime at(QDate(2027, 1, 3), QTime(17, 9, 46, 123));
        const DataRecord record = recordOf(1024, 512, 1536, 2, 8128);
        // An empty text means that both files took the line.
        ASSERT_TRUE(files.append(at, record).isEmpty());
        // A CSV line is the data line's numbers with a 21 bytes longer stamp:
        // after one line the data file is the larger by far, after twenty the CSV.
        for (int i = 0; !c.dataRefuses && i < 19; ++i)
            ASSERT_TRUE(files.append(at, record).isEmpty());
        // The data line is 31 bytes, so the data file has 202 + 31 = 233 bytes after one line and
        // 202 + 620 = 822 after twenty. Twenty CSV lines of 52 bytes already make 1040.
        const qint64 dataSize = QFileInfo(dataPath).size();
        const qint64 csvSize = QFileInfo(csvPathBeside(dataPath)).size();
        // Guards the setup: if the wrong file were the larger one, the limit below would hit the
        // other file and the counts would mean something else.
        ASSERT_NE(dataSize > csvSize, !c.dataRefuses);
        QString refused;
        {
            // The larger file is full; the smaller has room for its next line.
            const testsupport::FileSizeLimit full(static_cast<rlim_t>(std::max(dataSize, csvSize)));
            // Two appends, so the smaller file needs room for two more lines below the limit,
            // while the larger cannot grow by a single byte.
            refused = files.append(at, record);
            refused += files.append(at, record);
        }
        ASSERT_TRUE(files.append(at, record).isEmpty());
        files.finish();

        const QString csvPath = csvPathBeside(dataPath);
        const FileLosses &refusing = c.dataRefuses ? files.dataLosses() : *files.csvLosses();
        const FileLosses &taking = c.dataRefuses ? *files.csvLosses() : files.dataLosses();
        EXPECT_EQ(refusing.linesNotWritten, 2);
        EXPECT_EQ(taking.linesNotWritten, 0);
        // The refusal text opens with the path of the file that refused, so the user can tell
        // which one is short of a line.
        EXPECT_TRUE(
            refused.startsWith((c.dataRefuses ? dataPath : csvPath) + QStringLiteral(" - ")))
            << refused.toStdString();
        EXPECT_FALSE(refused.contains(c.dataRefuses ? csvPath : dataPath)) << refused.toStdString();
        // A sample counts as taken even if one file refused its line: 1 + 2 + 1 = 4 in the data
        // case, 20 + 2 + 1 = 23 in the CSV case.
        EXPECT_EQ(files.samplesTaken(), c.dataRefuses ? 4 : 23);
        // This total speaks for the data file alone, so it stays 0 when only the CSV has lost
        // lines.
        EXPECT_EQ(files.linesNotWritten(), c.dataRefuses ? 2 : 0);
        // One line is taken off for the header. When the CSV refuses, it holds 23 - 2 = 21 sample
        // lines and the data file all 23.
        const qsizetype csvLines = fileBytes(csvPath).count('\n') - 1;
        const qsizetype dataLines = fileBytes(dataPath).count('\n') - 1;
        EXPECT_EQ(csvLines, files.samplesTaken() - files.csvLosses()->linesNotWritten);
        EXPECT_EQ(dataLines, files.samplesTaken() - files.dataLosses().linesNotWritten);
    }
}
