#include "core/recordWriter.h"

#include "core/checkedWrite.h"

bool RecordWriter::start(const QString &path, const QByteArray &header)
{
    finish();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    return writeDurably(header);
}

bool RecordWriter::append(const QByteArray &line)
{
    // A file that failed before is opened again: the medium may be back.
    if (!file.isOpen() &&
        !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    return writeDurably(line);
}

bool RecordWriter::finish()
{
    const WriteResult closed = closeFile(file);
    if (!closed)
        error = closed.error;
    return static_cast<bool>(closed);
}

bool RecordWriter::writeDurably(const QByteArray &bytes)
{
    const qint64 before = file.size();
    const WriteResult written = appendToFile(file, bytes, Durability::OnDisk);
    if (written)
        return true;
    error = written.error;
    // A part of a line would run into the next one: cut it off again.
    file.resize(before);
    file.close();
    return false;
}
