#include "link/terminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// [0] is read by the event loop, [1] written by the signal handler.
int signalSockets[2] = {-1, -1};

// Only async-signal-safe calls here. A full socket (signals faster than the
// loop reads) loses nothing: one byte pending is enough to end.
void onTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[1], &byte, 1);
    errno = savedErrno;
}

void drainSignalBytes()
{
    char bytes[16];
    while (::read(signalSockets[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace

void onTerminationSignals(QObject *owner, std::function<void()> handler)
{
    // Without the socket pair the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, owner);
    // The notifier goes with its owner, and with it the connection.
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [handler = std::move(handler)] {
        drainSignalBytes();
        handler();
    });
    struct sigaction action {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
