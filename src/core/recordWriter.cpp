#include "core/recordWriter.h"

bool RecordWriter::start(const QString &path, const QByteArray &header, Durability lines)
{
    finish();
    lineDurability = lines;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    size = 0;
    return writeDurably(header);
}

bool RecordWriter::append(const QByteArray &line)
{
    return reopen() && writeDurably(line);
}

bool RecordWriter::sync()
{
    if (!awaitingSync)
        return true;
    // The lines a failed write left behind are in the system's cache of the
    // file, whichever descriptor syncs it.
    if (!reopen())
        return false;
    const WriteResult synced = appendToFile(file, {}, Durability::OnDisk);
    if (!synced) {
        error = synced.error;
        return false;
    }
    awaitingSync = false;
    return true;
}

bool RecordWriter::finish()
{
    const bool synced = sync();
    awaitingSync = false;
    const WriteResult closed = closeFile(file);
    if (!closed)
        error = closed.error;
    return synced && static_cast<bool>(closed);
}

// A file that failed before is opened again: the medium may be back.
bool RecordWriter::reopen()
{
    if (file.isOpen())
        return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    size = file.size();
    return true;
}

bool RecordWriter::writeDurably(const QByteArray &bytes)
{
    // The size is kept here: asking the system for it costs a call per line.
    const qint64 before = size;
    const WriteResult written = appendToFile(file, bytes, lineDurability);
    if (written) {
        size += bytes.size();
        awaitingSync = awaitingSync || lineDurability == Durability::Flushed;
        return true;
    }
    error = written.error;
    // A part of a line would run into the next one: cut it off again.
    file.resize(before);
    file.close();
    return false;
}
