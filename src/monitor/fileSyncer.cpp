/*
 * A worker thread syncs the followed files each time begin() sets wanted, stores the result in end
 * and then calls tellEnd. The lock guards the flags and end, while files relies on order instead:
 * it changes only after wait() or once the worker has been joined. follow() and begin() therefore
 * belong on one thread.
 */
#include "monitor/fileSyncer.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace
{

// "<path> - <reason>", from errno.
QString refusalOf(const QString &path)
{
    return QStringLiteral("%1 - %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

FileSyncer::FileSyncer(std::function<void()> ended)
    : tellEnd(std::move(ended)), worker([this] { run(); })
{
}

FileSyncer::~FileSyncer()
{
    {
        const std::lock_guard<std::mutex> held(lock);
        quitting = true;
    }
    changed.notify_all();
    // The worker may still be inside fsync, so the descriptors are closed only after it has ended.
    worker.join();
    closeFiles();
}

QString FileSyncer::follow(const QStringList &paths)
{
    wait();
    closeFiles();
    for (const QString &path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Worded before closeFiles(), whose close calls could change errno.
            const QString why = refusalOf(path);
            closeFiles();
            return why;
        }
        files.emplace_back(fd, path);
    }
    return {};
}

bool FileSyncer::begin()
{
    {
        const std::lock_guard<std::mutex> held(lock);
        if (wanted || running)
            return false;
        wanted = true;
    }
    changed.notify_all();
    return true;
}

void FileSyncer::wait()
{
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return !wanted && !running; });
}

std::optional<QString> FileSyncer::takeEnd()
{
    const std::lock_guard<std::mutex> held(lock);
    return std::exchange(end, std::nullopt);
}

void FileSyncer::run()
{
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        changed.wait(held, [this] { return wanted || quitting; });
        // Looked at before wanted, so a sync asked for but not yet started is dropped.
        if (quitting)
            return;
        wanted = false;
        running = true;
        held.unlock();
        QString failure;
        // The list changes only while no sync runs (follow() waits).
        for (const auto &[fd, path] : files)
            if (::fsync(fd) != 0 && failure.isEmpty())
                failure = refusalOf(path);
        held.lock();
        end = failure;
        // Released because tellEnd may call takeEnd(), which locks too. running stays true until
        // the callback returns, so wait() covers it as well.
        held.unlock();
        tellEnd();
        held.lock();
        running = false;
        changed.notify_all();
    }
}

void FileSyncer::closeFiles()
{
    for (const auto &[fd, path] : files)
        ::close(fd);
    files.clear();
}
