/*
 * Writes each record to the day's open file and lets a second thread put the lines on the disk.
 * When syncMs is above 0, append() counts each written line in awaitingSync, beginSync() moves
 * that count to linesInSync, and syncEnded() clears it, adding it to notWritten if the sync
 * failed. The end of a sync arrives as a queued call on the timer's thread, so the counters need
 * no lock. finish() settles both counts before it lets the files go.
 */
#include "monitor/dayFiles.h"

#include "core/recordCsv.h"
#include "core/recordFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

QString dayFileName(uint32_t serialNumber, const QDate &day, int part)
{
    const QString stem =
        QStringLiteral("vk-divor-%1-%2").arg(serialNumber).arg(day.toString(Qt::ISODate));
    return part <= 1 ? stem + QStringLiteral(".dat")
                     : QStringLiteral("%1-%2.dat").arg(stem).arg(part);
}

QString makeDayFilesFolder(const QString &folder)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    // Catches a path that exists but is not a folder, even when create_directories reports no
    // error.
    if (!error && !QFileInfo(folder).isDir())
        error = std::make_error_code(std::errc::not_a_directory);
    if (!error)
        return {};
    return QStringLiteral("the data folder %1 cannot be made: %2")
        .arg(folder, QString::fromLocal8Bit(error.message()));
}

DayFiles::DayFiles(const DayFilesSettings &dayFilesSettings,
                   std::function<void(const QString &)> syncRefused)
    : settings(dayFilesSettings), tellSyncRefused(std::move(syncRefused)), syncer([this] {
          // The syncer calls this on its own thread; queueing on syncTimer moves syncEnded() to
          // the timer's thread.
          QMetaObject::invokeMethod(
              &syncTimer, [this] { syncEnded(); }, Qt::QueuedConnection);
      })
{
    syncTimer.setSingleShot(true);
    syncTimer.callOnTimeout([this] { beginSync(); });
}

void DayFiles::useSensor(uint32_t serialNumber, const CalibrationData &sensorCalibration)
{
    const bool changed = serialNumber != serial ||
                         sensorCalibration.umOffset != calibration.umOffset ||
                         sensorCalibration.umSlopeX16384 != calibration.umSlopeX16384;
    serial = serialNumber;
    calibration = sensorCalibration;
    // The same sensor coming back unchanged keeps its file; otherwise files is left empty and the
    // next append() starts one.
    if (changed)
        finish();
}

QString DayFiles::append(const QDateTime &at, const DataRecord &record)
{
    if (wantsNewFile(at.date())) {
        // This record is lost, but files stays empty, so the next record tries to start a file
        // again.
        if (const QString refused = startFile(at); !refused.isEmpty()) {
            ++notWritten;
            return refused;
        }
    }
    const QString refused = files->append(at, record);
    if (!refused.isEmpty())
        ++notWritten;
    else if (settings.syncMs > 0)
        awaitSync();
    return refused;
}

// The timer syncs lines that no record follows; while records come, the record
// due for it syncs, however late the timer runs.
void DayFiles::awaitSync()
{
    if (awaitingSync++ == 0) {
        sinceOldestUnsynced.start();
        if (!syncRunning)
            syncTimer.start(settings.syncMs);
    } else if (!syncRunning && sinceOldestUnsynced.hasExpired(settings.syncMs)) {
        beginSync();
    }
}

void DayFiles::beginSync()
{
    syncTimer.stop();
    if (awaitingSync == 0 || !syncer.begin())
        return;
    // Set after begin() without a race: syncEnded() is queued to this thread and cannot run in
    // between.
    syncRunning = true;
    linesInSync = awaitingSync;
    awaitingSync = 0;
}

// Lines written while a sync ran wait for the next, which is due as the
// oldest of them is.
void DayFiles::syncEnded()
{
    // Empty when syncRest() has already taken this end and the queued call arrives afterwards.
    const std::optional<QString> failure = syncer.takeEnd();
    if (!failure)
        return;
    if (!failure->isEmpty())
        countNotSynced(linesInSync, *failure);
    linesInSync = 0;
    syncRunning = false;
    if (awaitingSync > 0)
        syncTimer.start(
            static_cast<int>(std::max<qint64>(0, settings.syncMs - sinceOldestUnsynced.elapsed())));
}

// At a file's close: the running sync's end, then what no sync took yet.
void DayFiles::syncRest()
{
    syncer.wait();
    // Called directly, as the queued call may not have run yet. It can start the timer again, so
    // the stop comes after it.
    syncEnded();
    syncTimer.stop();
    if (!files || awaitingSync == 0)
        return;
    if (const QString refused = files->sync(); !refused.isEmpty())
        countNotSynced(awaitingSync, refused);
    awaitingSync = 0;
}

void DayFiles::countNotSynced(int64_t lines, const QString &refused)
{
    notWritten += lines;
    if (tellSyncRefused)
        tellSyncRefused(QStringLiteral("%1 records not on the disk: %2").arg(lines).arg(refused));
}

void DayFiles::finish()
{
    // Must come first, while the files are still open for a last sync. fileDay and part are kept,
    // so startFile() can go on counting.
    syncRest();
    if (files)
        files->finish();
    files.reset();
    syncer.follow({});
    path.clear();
}

bool DayFiles::wantsNewFile(const QDate &day) const
{
    if (!files || day != fileDay)
        return true;
    // Checked before a record is written, so a file may end somewhat above maxBytes. The CSV's
    // size does not count.
    return settings.maxBytes > 0 && QFileInfo(path).size() >= settings.maxBytes;
}

// The next part of the day that has no file yet, so that a restart or a size
// limit never truncates what an earlier part holds.
QString DayFiles::startFile(const QDateTime &at)
{
    const QDate day = at.date();
    if (day != fileDay)
        part = 0;
    finish();
    const QDir folder(settings.folder);
    QString candidate;
    do {
        // Either name being taken skips the part: with parts 1 and 2 on the disk, a restarted
        // monitor takes 3.
        candidate = folder.filePath(dayFileName(serial, day, ++part));
    } while (QFileInfo::exists(candidate) || QFileInfo::exists(csvPathBeside(candidate)));
    const RecordHeader header = recordingHeader(at, 0, 0, calibration);
    files.emplace();
    // With syncMs 0 the syncer follows no file, so each line has to reach the disk as it is
    // written.
    const Durability lines = settings.syncMs > 0 ? Durability::Flushed : Durability::OnDisk;
    QString refusal;
    if (!files->start(candidate, recordHeaderBytes(header), settings.csv, lines))
        refusal = files->startRefusal();
    else if (settings.syncMs > 0)
        refusal = syncer.follow(settings.csv ? QStringList{candidate, csvPathBeside(candidate)}
                                             : QStringList{candidate});
    if (!refusal.isEmpty()) {
        files->finish();
        files.reset();
        // The empty files a refused start leaves behind would push the part on.
        QFile::remove(candidate);
        QFile::remove(csvPathBeside(candidate));
        --part;
        return refusal;
    }
    path = candidate;
    fileDay = day;
    return {};
}
