#pragma once
// Syncs files to the disk on a thread of its own: on a disk that a hundred
// gauges share, a sync takes milliseconds, and the records' thread would
// otherwise hold the next request for it. The files are opened again for
// reading: a sync through any descriptor of a file takes all its lines.

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class FileSyncer
{
  public:
    // `ended` is called on the syncing thread once a sync has ended.
    explicit FileSyncer(std::function<void()> ended);
    ~FileSyncer();
    FileSyncer(const FileSyncer &) = delete;
    FileSyncer &operator=(const FileSyncer &) = delete;

    // The files the next syncs take, after the running one has ended; none
    // for an empty list. The reason a file cannot be opened, else empty.
    QString follow(const QStringList &paths);
    // A sync of the files begins; false while the last one still runs.
    bool begin();
    // Until the running sync has ended.
    void wait();
    // The end of the last sync, once: its failure ("<path> - <reason>"), empty
    // when every file is on the disk; nothing while it runs or when none ran.
    std::optional<QString> takeEnd();

  private:
    void run();
    void closeFiles();

    std::function<void()> tellEnd;
    std::vector<std::pair<int, QString>> files;
    std::mutex lock;
    std::condition_variable changed;
    bool wanted = false;
    bool running = false;
    bool quitting = false;
    std::optional<QString> end;
    std::thread worker;
};
