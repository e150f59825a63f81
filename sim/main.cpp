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
#include <sys/socket.h>
#include <unistd.h>

namespace
{

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so that the destructors remove the
// symlink and close the server.
void quitOnTerminationSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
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

    // Before the first line is printed: whoever reads it may signal at once.
    quitOnTerminationSignals(app);
    sim::Simulator simulator(sim::sensorConfigFor(options));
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
