#include "core/checkedWrite.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{

WriteResult failure(const QFileDevice &file)
{
    return {file.errorString()};
}

// A write that takes only a part (a file size limit, a disk filling up) is
// continued until the rest is refused with the reason.
WriteResult writeAll(QFileDevice &file, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 taken = file.write(bytes.constData() + done, bytes.size() - done);
        if (taken <= 0)
            return failure(file);
        done += taken;
    }
    return {};
}

WriteResult syncToDisk(const QFileDevice &file)
{
    if (::fsync(file.handle()) == 0)
        return {};
    return {QString::fromLocal8Bit(std::strerror(errno))};
}

} // namespace

WriteResult writeWholeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile renames a new file over its target: a device, a FIFO or a
    // socket at the path would be replaced by a regular file.
    if (const QFileInfo target(path); target.exists() && !target.isFile())
        return {QStringLiteral("not a regular file")};
    QSaveFile file(path);
    // Unbuffered: every write reaches the system at once and reports its own failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file);
    WriteResult result = writeAll(file, bytes);
    if (result)
        result = syncToDisk(file);
    if (!result) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        return failure(file);
    return {};
}

WriteResult appendToFile(QFile &file, const QByteArray &bytes, Durability durability)
{
    WriteResult result = writeAll(file, bytes);
    if (result && !file.flush())
        result = failure(file);
    if (result && durability == Durability::OnDisk)
        result = syncToDisk(file);
    return result;
}

WriteResult closeFile(QFile &file)
{
    if (!file.isOpen())
        return {};
    // close() keeps the error of its own flush and of the system's close.
    file.unsetError();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failure(file);
    return {};
}
