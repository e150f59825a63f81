#pragma once
// The monitor's data files: the recorder's data file (and the CSV beside it)
// for each day, named by the sensor's serial number and the date, a further
// part of the day when a file reaches its size limit or the monitor starts
// again on a day that has a file already. Nothing written is ever overwritten.
// Each record's lines are handed to the system at once (a crash of the
// program loses none), and both files are synced together at most `syncMs`
// after the oldest line not yet on the disk, and whenever a file is closed.

#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/recordingFiles.h"
#include "monitor/fileSyncer.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

// "vk-divor-4711-2027-01-02.dat", from the second part on "vk-divor-4711-2027-01-02-2.dat".
QString dayFileName(uint32_t serialNumber, const QDate &day, int part);

// The data files' folder and every folder above it, made where missing; why
// it cannot be made, else empty.
QString makeDayFilesFolder(const QString &folder);

struct DayFilesSettings {
    QString folder;
    int64_t maxBytes = 0; // a file's size at which the next part begins; 0: no limit
    bool csv = true;
    int syncMs = 100; // 0: every record on the disk before the next
};

class DayFiles
{
  public:
    // `syncRefused` hears of lines that a sync could not put on the disk.
    explicit DayFiles(const DayFilesSettings &settings,
                      std::function<void(const QString &)> syncRefused = {});
    ~DayFiles() { finish(); }
    DayFiles(const DayFiles &) = delete;
    DayFiles &operator=(const DayFiles &) = delete;

    // The sensor whose records follow: its serial number names the files,
    // its calibration line heads them. A change starts a new file.
    void useSensor(uint32_t serialNumber, const CalibrationData &calibration);
    // The record's line in today's file, the file made first when the day,
    // the sensor or the size asks for a new one. The reason it was not
    // written (a full disk, a folder that cannot be written), else empty.
    QString append(const QDateTime &at, const DataRecord &record);
    // Closes the files, everything on the disk.
    void finish();

    // The data file being written; empty when none is open.
    QString currentPath() const { return path; }
    int64_t linesNotWritten() const { return notWritten; }
    // Records written and not yet on the disk.
    int64_t linesAwaitingSync() const { return awaitingSync + linesInSync; }

  private:
    bool wantsNewFile(const QDate &day) const;
    QString startFile(const QDateTime &at);
    void awaitSync();
    void beginSync();
    void syncEnded();
    void syncRest();
    void countNotSynced(int64_t lines, const QString &refused);

    DayFilesSettings settings;
    uint32_t serial = 0;
    CalibrationData calibration;
    std::optional<RecordingFiles> files;
    QString path;
    QDate fileDay;
    int part = 0;
    int64_t notWritten = 0;
    int64_t awaitingSync = 0;
    int64_t linesInSync = 0;
    bool syncRunning = false;
    QElapsedTimer sinceOldestUnsynced;
    QTimer syncTimer;
    std::function<void(const QString &)> tellSyncRefused;
    // Its thread ends before the timer, which takes the news of each sync's end.
    FileSyncer syncer;
};
