#pragma once
// The files of one recording: the data file with its header and, when asked
// for, the CSV beside it. Each sample's line goes into both with the same
// stamp; a line a file refuses is counted, and the next sample tries again.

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

    // The sample's line in each file; the file that refused it and why
    // ("<path> - <reason>"), else empty.
    QString append(const QDateTime &at, const DataRecord &record);

    // Both files' lines since the last sync on the disk; the file that
    // refused and why ("<path> - <reason>"), else empty.
    QString sync();

    // Closes both files. A file whose close fails cannot vouch for its last
    // line: when that line was written, it counts as not written.
    void finish();

    int linesWritten() const { return written; }
    int linesNotWritten() const { return notWritten; }
    // Why the data file's last write failed.
    QString dataErrorText() const { return data.errorText(); }

  private:
    QString dataPath;
    bool withCsv = false;
    RecordWriter data;
    RecordWriter csv;
    QString refusal;
    int written = 0;
    int notWritten = 0;
    bool lastLineWritten = false;
};
