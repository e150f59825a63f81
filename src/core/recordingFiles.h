#pragma once
// The files of one recording: the data file with its header and, when asked
// for, the CSV beside it. Each sample's line goes into both with the same
// stamp; each file counts the lines it refuses, and the next sample tries
// that file again.

#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/recordFormat.h"
#include "core/recordWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The data file's header of a recording started at `start`.
RecordHeader recordingHeader(const QDateTime &start, double headerIntervalS, int samples,
                             const CalibrationData &calibration);

// What one file of a recording lost.
struct FileLosses {
    int linesNotWritten = 0;
    bool lastLineWritten = false;
    bool lastLineRefused = false; // the sample just appended is not in the file
};

class RecordingFiles
{
  public:
    // Both files made, the data file holding `header`; else empty files
    // closed, and the reason in startRefusal(). Lines only Flushed wait for
    // sync() or the close to reach the disk.
    bool start(const QString &dataPath, const QByteArray &header, bool withCsv,
               Durability lines = Durability::OnDisk);
    // "Data-Recorder not started - <path> cannot be written: <reason>"
    const QString &startRefusal() const { return refusal; }

    // The sample's line in each file, whatever the other file did; each file
    // that refused it and why ("<path> - <reason>", joined by "; "), else empty.
    QString append(const QDateTime &at, const DataRecord &record);

    // Both files' lines since the last sync on the disk; the file that
    // refused and why ("<path> - <reason>"), else empty.
    QString sync();

    // Closes both files. A file whose close fails cannot vouch for its last
    // line: when that line was written, it counts as not written.
    void finish();

    int samplesTaken() const { return taken; }
    // What the data file and, when one is written, the CSV lost.
    const FileLosses &dataLosses() const { return dataLoss; }
    const FileLosses *csvLosses() const { return withCsv ? &csvLoss : nullptr; }

    // The data file's lines.
    int linesWritten() const { return taken - dataLoss.linesNotWritten; }
    int linesNotWritten() const { return dataLoss.linesNotWritten; }
    // Why the data file's last write failed.
    QString dataErrorText() const { return data.errorText(); }

  private:
    QString dataPath;
    bool withCsv = false;
    RecordWriter data;
    RecordWriter csv;
    QString refusal;
    FileLosses dataLoss;
    FileLosses csvLoss;
    int taken = 0;
};
