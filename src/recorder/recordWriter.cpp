#include "recorder/recordWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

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

void RecordWriter::finish()
{
    if (file.isOpen())
        file.close();
}

bool RecordWriter::writeDurably(const QByteArray &bytes)
{
    const qint64 before = file.size();
    if (file.write(bytes) != bytes.size())
        error = file.errorString();
    else if (::fsync(file.handle()) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    else
        return true;
    // A part of a line would run into the next one: cut it off again.
    file.resize(before);
    file.close();
    return false;
}
