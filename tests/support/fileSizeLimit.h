#pragma once
// Writes that fail as on a full disk, for every user (root too, whom a
// read-only folder does not stop): a file may not grow beyond a limit
// (RLIMIT_FSIZE). A write past it takes what fits and then fails with EFBIG;
// SIGXFSZ, which would end the process instead, is ignored. Header-only, so
// that the tests of the widget-free core can use it too.

#include <QProcess>

#include <csignal>
#include <sys/resource.h>

namespace testsupport
{

// This process, while the object lives. Other files of the process (a log, a
// temporary file) are limited too: keep the scope short.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // The child `process` starts, and only it, writes under the limit.
    static void applyTo(QProcess &process, rlim_t bytes)
    {
        process.setChildProcessModifier([bytes] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace testsupport
