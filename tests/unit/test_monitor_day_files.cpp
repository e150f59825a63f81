// The monitor's data files on a real folder: the folder made at the start,
// the parts of a day numbered without gaps, the lines synced in groups on a
// thread of their own, and the local time of the records.

#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "monitor/dayFiles.h"
#include "monitor/fileSyncer.h"
#include "monitor/localClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <vector>

namespace
{

TEST(DayFilesFolder, IsMadeWithTheFoldersAboveItOrTheReasonIsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        QString folder;
        const char *reason; // empty: made
    };
    const std::vector<Case> cases{
        {dir.filePath(QStringLiteral("a/b/c")), ""},
        {dir.filePath(QStringLiteral("a/b")), ""},
        {dir.filePath(QStringLiteral("plain")), "Not a directory"},
        {dir.filePath(QStringLiteral("plain/data")), "Not a directory"},
    };
    for (const Case &c : cases) {
        const QString refused = makeDayFilesFolder(c.folder);
        if (*c.reason == '\0') {
            EXPECT_EQ(refused, QString()) << c.folder.toStdString();
            EXPECT_TRUE(QFileInfo(c.folder).isDir()) << c.folder.toStdString();
        } else {
            EXPECT_EQ(refused, QStringLiteral("the data folder %1 cannot be made: %2")
                                   .arg(c.folder, QLatin1String(c.reason)));
        }
    }
}

class DayFilesTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A file's size limit of one byte: every record after a file's first
    // begins the next part.
    DayFilesSettings settings(int syncMs = 100) const
    {
        return DayFilesSettings{folder(), 1, true, syncMs};
    }
    QString folder() const { return dir.filePath(QStringLiteral("data")); }

    static QDateTime on(int day, const char *time)
    {
        return QDateTime(QDate(2027, 1, day), QTime::fromString(QLatin1String(time)));
    }

    // The name of the file each record went to.
    static std::string appendTo(DayFiles &files, const QDateTime &at)
    {
        const QString refused = files.append(at, DataRecord{});
        EXPECT_EQ(refused.toStdString(), "") << at.toString().toStdString();
        return QFileInfo(files.currentPath()).fileName().toStdString();
    }

    QTemporaryDir dir;
};

TEST_F(DayFilesTest, EachDayNumbersItsPartsFromOne)
{
    ASSERT_EQ(makeDayFilesFolder(folder()), QString());
    DayFiles files(settings());
    files.useSensor(4711, CalibrationData{});
    const std::vector<std::pair<QDateTime, const char *>> records{
        {on(2, "23:59:58"), "vk-divor-4711-2027-01-02.dat"},
        {on(2, "23:59:59"), "vk-divor-4711-2027-01-02-2.dat"},
        {on(3, "00:00:00"), "vk-divor-4711-2027-01-03.dat"},
        {on(3, "00:00:01"), "vk-divor-4711-2027-01-03-2.dat"},
    };
    for (const auto &[at, name] : records)
        EXPECT_EQ(appendTo(files, at), name);
    files.finish();
    for (const auto &[at, name] : records) {
        EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath(QLatin1String(name)))) << name;
        EXPECT_TRUE(QFileInfo::exists(
            QDir(folder()).filePath(QString::fromLatin1(name).replace(".dat", ".csv"))))
            << name;
    }
}

// A folder that refuses the next part (here it is gone) and comes back: the
// part the refused attempts wanted is the one written, with nothing between.
TEST_F(DayFilesTest, APartRefusedByTheFolderIsTheNextOneWritten)
{
    ASSERT_EQ(makeDayFilesFolder(folder()), QString());
    DayFiles files(settings());
    files.useSensor(4711, CalibrationData{});
    EXPECT_EQ(appendTo(files, on(2, "10:00:00")), "vk-divor-4711-2027-01-02.dat");
    files.finish();
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    for (const char *time : {"10:00:01", "10:00:02", "10:00:03"}) {
        EXPECT_TRUE(files.append(on(2, time), DataRecord{}).contains(folder())) << time;
        EXPECT_EQ(files.currentPath(), QString());
    }
    EXPECT_EQ(files.linesNotWritten(), 3);
    ASSERT_EQ(makeDayFilesFolder(folder()), QString());
    EXPECT_EQ(appendTo(files, on(2, "10:00:04")), "vk-divor-4711-2027-01-02-2.dat");
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files),
              (QStringList{QStringLiteral("vk-divor-4711-2027-01-02-2.csv"),
                           QStringLiteral("vk-divor-4711-2027-01-02-2.dat")}));
}

// Lines wait for their sync no longer than the time given, records or none;
// a file closed for the next part takes its lines to the disk with it.
TEST_F(DayFilesTest, LinesAreSyncedInTimeAndWithTheirFile)
{
    ASSERT_EQ(makeDayFilesFolder(folder()), QString());
    DayFiles soon(DayFilesSettings{folder(), 0, true, 50});
    soon.useSensor(4711, CalibrationData{});
    EXPECT_EQ(appendTo(soon, on(2, "10:00:00")), "vk-divor-4711-2027-01-02.dat");
    EXPECT_EQ(appendTo(soon, on(2, "10:00:00")), "vk-divor-4711-2027-01-02.dat");
    EXPECT_EQ(soon.linesAwaitingSync(), 2);
    QElapsedTimer waited;
    waited.start();
    while (soon.linesAwaitingSync() > 0 && !waited.hasExpired(20000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(soon.linesAwaitingSync(), 0) << "no sync without a record";
    soon.finish();

    DayFiles late(settings(60000));
    late.useSensor(4712, CalibrationData{});
    appendTo(late, on(2, "10:00:00"));
    appendTo(late, on(2, "10:00:01"));
    EXPECT_EQ(late.linesAwaitingSync(), 1) << "the first part's line went with its file";
    late.finish();
    EXPECT_EQ(late.linesAwaitingSync(), 0);

    DayFiles everyRecord(DayFilesSettings{folder(), 0, true, 0});
    everyRecord.useSensor(4713, CalibrationData{});
    appendTo(everyRecord, on(2, "10:00:00"));
    EXPECT_EQ(everyRecord.linesAwaitingSync(), 0);
}

TEST(FileSyncer, SyncsTheFilesItFollowsAndTellsEachEndOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.dat"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    std::atomic<int> ends = 0;
    FileSyncer syncer([&] { ++ends; });
    EXPECT_EQ(syncer.takeEnd(), std::nullopt) << "none ran";
    const QString missing = dir.filePath(QStringLiteral("b.dat"));
    EXPECT_EQ(syncer.follow({file, missing}),
              QStringLiteral("%1 - No such file or directory").arg(missing));
    ASSERT_EQ(syncer.follow({file}), QString());
    ASSERT_TRUE(syncer.begin());
    syncer.wait();
    EXPECT_EQ(syncer.takeEnd(), QString());
    EXPECT_EQ(syncer.takeEnd(), std::nullopt);
    EXPECT_EQ(ends, 1);
}

// The zone's offset of every record, across the change to summer time; a
// new zone from the next second on.
TEST(LocalClock, GivesEachMomentItsZonesOffset)
{
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    // 2027-03-28 01:00:00 UTC: the clocks go from 02:00 to 03:00.
    const int64_t change = QDateTime(QDate(2027, 3, 28), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    LocalClock clock;
    const std::vector<std::pair<int64_t, const char *>> moments{
        {change - 1001, "2027-03-28T01:59:58.999+01:00"},
        {change - 1, "2027-03-28T01:59:59.999+01:00"},
        {change, "2027-03-28T03:00:00.000+02:00"},
        {change + 999, "2027-03-28T03:00:00.999+02:00"},
    };
    for (const auto &[ms, local] : moments) {
        const QDateTime at = clock.at(ms);
        EXPECT_EQ(at.toString(Qt::ISODateWithMs).toStdString(), local);
        EXPECT_EQ(at.toMSecsSinceEpoch(), ms);
    }
    qputenv("TZ", "UTC+5");
    tzset();
    EXPECT_EQ(clock.at(change + 1000).toString(Qt::ISODateWithMs).toStdString(),
              "2027-03-27T20:00:01.000-05:00");
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
}

} // namespace
