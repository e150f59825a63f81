#pragma once
// Writing files so that a full disk, a size limit or a failing medium is
// noticed: a file counts as written only when every byte was taken, handed to
// the system and the file closed without an error. Qt's buffered writes report
// a full disk only when the buffer is flushed, and QSaveFile::commit() renames
// a half-written file over the old one all the same; these do not.

#include <QByteArray>
#include <QFile>
#include <QString>

// The outcome of a write: empty when every byte reached the file, else the
// system's reason (the caller names the file).
struct WriteResult {
    QString error;

    explicit operator bool() const { return error.isEmpty(); }
};

// Replaces the file at `path` with `bytes`, on the disk. The old file stays as
// it was until the new one is complete. Something at `path` that is not a
// regular file (a device, a FIFO, a directory) is refused and left alone.
WriteResult writeWholeFile(const QString &path, const QByteArray &bytes);

enum class Durability {
    Flushed, // handed to the system: a crash of the program loses nothing
    OnDisk,  // on the medium: a power cut loses nothing either
};

// Appends `bytes` to the open `file`.
WriteResult appendToFile(QFile &file, const QByteArray &bytes, Durability durability);

// Closes `file`; an error of the last flush or of the close is the result.
WriteResult closeFile(QFile &file);
