#pragma once
// The data file while a series is recorded. It stays open, and every line is
// on the disk before the next sample is taken, so a crash or a power cut loses
// at most the sample in flight.

#include <QByteArray>
#include <QFile>
#include <QString>

class RecordWriter
{
  public:
    // An empty file at `path` holding `header`; false when it cannot be written.
    bool start(const QString &path, const QByteArray &header);
    // One line at the end of the file. When it cannot be written the file keeps
    // what it held before, and the next line tries again.
    bool append(const QByteArray &line);
    // Closes the file; false when the system reports an error at the close.
    bool finish();
    // Why the last write failed.
    QString errorText() const { return error; }

  private:
    bool writeDurably(const QByteArray &bytes);

    QFile file;
    QString error;
};
