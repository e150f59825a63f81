#pragma once
// The data file while a series is recorded. It stays open, and every line is
// on the disk before the next sample is taken, so a crash or a power cut loses
// at most the sample in flight. A writer whose lines are only handed to the
// system (a crash of the program still loses nothing) puts them on the disk
// when sync() is called and when the file is closed: a power cut loses what
// came since the last sync.

#include "core/checkedWrite.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class RecordWriter
{
  public:
    // An empty file at `path` holding `header`; false when it cannot be written.
    bool start(const QString &path, const QByteArray &header,
               Durability lines = Durability::OnDisk);
    // One line at the end of the file. When it cannot be written the file keeps
    // what it held before, and the next line tries again.
    bool append(const QByteArray &line);
    // What was appended since the last sync, on the disk; false when the system
    // reports an error.
    bool sync();
    // Closes the file, synced first; false when the system reports an error.
    bool finish();
    // Why the last write failed.
    QString errorText() const { return error; }

  private:
    bool writeDurably(const QByteArray &bytes);
    bool reopen();

    QFile file;
    QString error;
    Durability lineDurability = Durability::OnDisk;
    bool awaitingSync = false;
    qint64 size = 0;
};
