// vk-sim: one simulated sensor on TCP and/or a pseudo-terminal, for tests,
// benchmarks and demonstrations.

#include "commandLine.h"
#include "ptyEndpoint.h"
#include "simulator.h"
#include "tcpEndpoint.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

int signalPipe[2] = {-1, -1};

// A signal handler may do next to nothing: it passes the signal's number on
// to the event loop.
void onSignal(int signal)
{
    const auto byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void catchSignal(int signal)
{
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// SIGTERM and SIGINT end the event loop, so that the destructors remove the
// symlink and close the server; SIGUSR1 runs `onTriggerSignal` when given.
void handleSignals(QCoreApplication &app, const std::function<void()> &onTriggerSignal)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, onTriggerSignal] {
        char signal = 0;
        if (::read(signalPipe[0], &signal, 1) != 1)
            return;
        if (signal == SIGUSR1)
            onTriggerSignal();
        else
            app.quit();
    });
    catchSignal(SIGTERM);
    catchSignal(SIGINT);
    if (onTriggerSignal)
        catchSignal(SIGUSR1);
}

void printLine(const QString &line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

// Shows what the program sends, for demonstrations and for tests that watch it.
void printRequest(const frame::FrameHeader &header)
{
    printLine(QStringLiteral("REQ order=%1 param=0x%2 length=%3")
                  .arg(header.order)
                  .arg(header.param, 4, 16, QLatin1Char('0'))
                  .arg(header.length));
}

int fail(const QString &message)
{
    std::fputs(qPrintable("vk-sim: " + message + '\n'), stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto parsed = sim::parseCommandLine(app.arguments().mid(1));
    if (!parsed.options)
        return fail(parsed.error);
    const sim::Options &options = *parsed.options;
    if (options.help) {
        std::fputs(qPrintable(sim::usageText()), stdout);
        return 0;
    }
    if (options.listModels) {
        std::fputs(qPrintable(sim::modelListText()), stdout);
        return 0;
    }

    sim::Simulator simulator(sim::sensorConfigFor(options));
    std::function<void()> onTriggerSignal;
    if (options.triggerBurst > 0) {
        onTriggerSignal = [&] { simulator.triggerBurst(options.triggerBurst); };
        QObject::connect(&simulator, &sim::Simulator::triggerBurstSent,
                         [](int frames) { printLine(QStringLiteral("TRIGGERED %1").arg(frames)); });
    }
    // Before the first line is printed: whoever reads it may signal at once.
    handleSignals(app, onTriggerSignal);
    QString error;
    if (!options.eepromFile.isEmpty() && !simulator.useEepromFile(options.eepromFile, error))
        return fail(error);
    for (const auto &plan : options.faults)
        simulator.setFault(plan);
    simulator.setBaudLimit(options.baudLimit);
    simulator.setTriggerRate(options.triggerRateHz);
    QObject::connect(&simulator, &sim::Simulator::eepromWriteFailed,
                     [](const QString &message) { fail(message); });
    if (options.verbose)
        QObject::connect(&simulator, &sim::Simulator::requestReceived, printRequest);

    if (options.tcpPort != 0) {
        auto *tcp = new sim::TcpEndpoint;
        simulator.attach(tcp);
        if (!tcp->listen(static_cast<quint16>(options.tcpPort), error))
            return fail(error);
        printLine(QStringLiteral("TCP 127.0.0.1:%1").arg(tcp->port()));
    }
    if (options.pty) {
        auto *pty = new sim::PtyEndpoint;
        simulator.attach(pty);
        if (!pty->open(options.ptyLink, error))
            return fail(error);
        printLine(QStringLiteral("PTY %1").arg(pty->devicePath()));
        QObject::connect(pty, &sim::PtyEndpoint::devicePathChanged, [](const QString &path) {
            printLine(QStringLiteral("PTY %1").arg(path));
        });
    }
    return app.exec();
}
