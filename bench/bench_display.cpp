// Live display rates of the real main window against the simulator running as
// its own process: records per second of the run loop and cycles per second of
// the video loop over TCP and over a pseudo-terminal, both paced at 115200
// baud, with the window left alone, with a modal popup open and while it is
// being resized; and records per second over unpaced loopback TCP. Each next
// to a bare client that runs the same exchanges with blocking system calls on
// the same link, with the processor time the window spends on them. Offscreen
// unless QT_QPA_PLATFORM names another platform (bench/a11y.sh runs it on a
// virtual X server with the accessibility bridge on).
//
//   bench_display [seconds measured per case, default 4] [path of vk-sim]

#include "app/startup.h"
#include "codec/orders.h"
#include "display/loopControl.h"
#include "display/runLoop.h"
#include "display/videoLoop.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "programPeer.h"
#include "simPeer.h"
#include "window/mainPanel.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

// Every operator new of the process, Qt's own included (its events, timers and
// objects; its string and container buffers come from malloc and are not
// counted), so the figure shows what a record costs along the whole path.
static std::atomic<std::uint64_t> allocations{0};

void *operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace
{

using bench::cpuSecondsUsed;
using bench::Exchange;
using bench::fail;

constexpr int kBaud = 115200;
constexpr double kBitsPerByte = 10.0;
constexpr double kWarmUpSeconds = 1.0;

const Exchange kGetData{"ORDER_GET_DATA", ORDER_GET_DATA, 44};
const Exchange kGetVideo{"ORDER_GET_VIDEO", ORDER_GET_VIDEO, 520};
const Exchange kRunCycle[] = {kGetData};
const Exchange kVideoCycle[] = {kGetData, kGetVideo};

// Cycles per second the line carries when every byte takes 10 bit times.
double lineLimit(std::span<const Exchange> cycle)
{
    double bytes = 0;
    for (const Exchange &e : cycle)
        bytes += static_cast<double>(frame::kHeaderSize + e.replySize);
    return kBaud / kBitsPerByte / bytes;
}

struct Figures {
    double rate = 0;       // cycles per second
    double cpuPer1000 = 0; // processor seconds per 1000 cycles
    double cpuPercent = 0; // of one core
    double allocationsPerCycle = 0;
    bool measured = false; // the measuring window was closed
};

// Cycles, wall time and processor time between open() and close().
class MeasuringWindow
{
  public:
    void open(qint64 cycles)
    {
        cyclesAtOpen_ = cycles;
        cpuAtOpen_ = cpuSecondsUsed();
        allocationsAtOpen_ = allocations.load();
        clock_.start();
    }
    Figures close(qint64 cycles) const
    {
        const double wall = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
        const double cpu = cpuSecondsUsed() - cpuAtOpen_;
        const auto counted = static_cast<double>(cycles - cyclesAtOpen_);
        const auto allocated = static_cast<double>(allocations.load() - allocationsAtOpen_);
        return {counted / wall, counted > 0 ? cpu * 1000.0 / counted : 0.0, 100.0 * cpu / wall,
                counted > 0 ? allocated / counted : 0.0, true};
    }

  private:
    qint64 cyclesAtOpen_ = 0;
    double cpuAtOpen_ = 0;
    std::uint64_t allocationsAtOpen_ = 0;
    QElapsedTimer clock_;
};

// The bare client on the descriptor `fd`, which it closes; the simulator's log
// is read now and then, as nothing else reads it meanwhile.
Figures bareFigures(int fd, std::span<const Exchange> cycle, double seconds, bench::SimLog &log)
{
    if (fd < 0)
        return {};
    bench::BareClient client(fd, cycle);
    QElapsedTimer clock;
    clock.start();
    const auto secondsSinceStart = [&] { return static_cast<double>(clock.nsecsElapsed()) / 1e9; };
    bool ok = true;
    qint64 cycles = 0;
    const auto runCycle = [&] {
        ok = client.runCycle();
        if (++cycles % 32 == 0)
            log.drain();
    };
    while (ok && secondsSinceStart() < kWarmUpSeconds)
        runCycle();
    MeasuringWindow window;
    window.open(cycles);
    while (ok && secondsSinceStart() < kWarmUpSeconds + seconds)
        runCycle();
    const Figures figures = window.close(cycles);
    ::close(fd);
    return ok ? figures : Figures{};
}

struct Loop {
    const char *name;
    std::span<const Exchange> cycle;
    Callback start;
    QWidget *button;
};

// Starts a loop as a click on its button does, disturbs the window while it is
// measured, and presses STOP after the warm-up and the measuring time. Every
// exchange puts one request on the line, as the simulator counts them.
Figures programFigures(const Loop &loop, bench::Disturbance disturbance, double seconds,
                       const bench::SimLog &log)
{
    const auto cycles = [&] { return log.requests() / static_cast<qint64>(loop.cycle.size()); };
    QObject timers; // whatever has not fired when the loop ends goes with it
    MeasuringWindow window;
    bench::Disturber disturber;
    Figures figures;
    bool stopped = false;
    const auto ms = [](double s) { return static_cast<int>(s * 1000.0); };
    QTimer::singleShot(ms(kWarmUpSeconds), Qt::PreciseTimer, &timers, [&] {
        window.open(cycles());
        disturber.begin(disturbance);
    });
    QTimer::singleShot(ms(kWarmUpSeconds + seconds), Qt::PreciseTimer, &timers, [&] {
        figures = window.close(cycles());
        disturber.end();
        bench::press(CC_BTNStop, mainPanel->main.BTNStop);
        stopped = true;
    });
    bench::press(loop.start, loop.button);
    // The next case begins once the loop has finished its last cycle.
    bench::runEventsUntil([&] { return stopped && !loopRunning(); },
                          ms(kWarmUpSeconds + seconds) + 60000);
    if (disturbance != bench::Disturbance::None && disturber.applied() == 0)
        figures.measured = false;
    return figures;
}

struct Link {
    const char *name;
    bool tcp;
    quint16 tcpPort;
    QString ptyPath;
    bool paced;
};

int openBare(const Link &link)
{
    return link.tcp ? bench::bareTcp(link.tcpPort) : bench::barePty(link.ptyPath);
}

void printHeader(double seconds)
{
    std::printf("platform %s, accessibility %s; %.0f s measured per case after %.0f s warm-up; "
                "rates in records (run) or cycles (video) per second\n",
                qPrintable(QGuiApplication::platformName()), QAccessible::isActive() ? "on" : "off",
                seconds, kWarmUpSeconds);
    std::printf("%-24s %9s %9s %9s %9s %10s %11s %7s %8s\n", "case", "program", "bare", "prog/bare",
                "limit", "prog/limit", "CPU s/1000", "CPU %", "new/cyc");
}

QString caseName(const Link &link, const Loop &loop, bench::Disturbance disturbance)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(loop.name), QLatin1String(link.name),
             QLatin1String(bench::disturbanceName(disturbance)));
}

void printRow(const Link &link, const Loop &loop, bench::Disturbance disturbance,
              const Figures &program, const Figures &bare)
{
    const QString name = caseName(link, loop, disturbance);
    std::printf("%-24s %9.1f %9.1f %9.3f ", qPrintable(name), program.rate, bare.rate,
                bare.rate > 0 ? program.rate / bare.rate : 0.0);
    if (link.paced) {
        const double limit = lineLimit(loop.cycle);
        std::printf("%9.1f %10.3f ", limit, program.rate / limit);
    } else {
        std::printf("%9s %10s ", "-", "-");
    }
    std::printf("%11.3f %7.1f %8.1f\n", program.cpuPer1000, program.cpuPercent,
                program.allocationsPerCycle);
    std::fflush(stdout);
}

// The cases whose names contain the filter; all of them when it is empty.
struct CaseFilter {
    QString part;
    bool takes(const Link &link, const Loop &loop, bench::Disturbance disturbance) const
    {
        return caseName(link, loop, disturbance).contains(part);
    }
    bool takesAny(const Link &link, const Loop &loop,
                  std::span<const bench::Disturbance> disturbances) const
    {
        return std::any_of(disturbances.begin(), disturbances.end(),
                           [&](bench::Disturbance d) { return takes(link, loop, d); });
    }
};

// The bare client first, with the program off the line (the simulator serves
// one client at a time), then the program through the connection page, each
// loop in each disturbance.
bool measureLink(const Link &link, std::span<const Loop> loops,
                 std::span<const bench::Disturbance> disturbances, double seconds,
                 bench::SimLog &log, const CaseFilter &filter)
{
    bool anyCase = false;
    for (const Loop &loop : loops)
        anyCase = anyCase || filter.takesAny(link, loop, disturbances);
    if (!anyCase)
        return true;
    bench::disconnectThroughPage();
    std::vector<Figures> bare;
    for (const Loop &loop : loops)
        bare.push_back(filter.takesAny(link, loop, disturbances)
                           ? bareFigures(openBare(link), loop.cycle, seconds, log)
                           : Figures{});
    if (!bench::connectThroughPage(link.tcp, link.tcpPort)) {
        fail("no connection",
             QStringLiteral("%1: %2").arg(QLatin1String(link.name), bench::statusLineText()));
        return false;
    }
    for (std::size_t i = 0; i < loops.size(); ++i) {
        for (const bench::Disturbance disturbance : disturbances) {
            if (!filter.takes(link, loops[i], disturbance))
                continue;
            const Figures program = programFigures(loops[i], disturbance, seconds, log);
            if (!program.measured || !bare[i].measured) {
                fail("the loop, its disturbance or the bare client failed",
                     QLatin1String(loops[i].name));
                return false;
            }
            printRow(link, loops[i], disturbance, program, bare[i]);
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ActiveSession sensor;
    app.setApplicationName(QStringLiteral("VK-Divor"));
    app.setOrganizationName(QStringLiteral("K-ZIR"));
    const QStringList args = app.arguments();
    const double seconds = args.size() > 1 ? std::max(1.0, args[1].toDouble()) : 4.0;
    const QString simProgram = args.size() > 2 && !args[2].isEmpty()
                                   ? args[2]
                                   : app.applicationDirPath() + QStringLiteral("/../sim/vk-sim");
    const CaseFilter filter{args.size() > 3 ? args[3] : QString()};

    // One paced simulator serves the TCP and the pseudo-terminal link, each paced on its own.
    const QStringList options{QStringLiteral("--object"), QStringLiteral("static"),
                              QStringLiteral("--verbose")};
    QProcess pacedSim;
    QProcess unpacedSim;
    const auto paced = bench::startSimulator(pacedSim, simProgram,
                                             options + QStringList{QStringLiteral("--pty"),
                                                                   QStringLiteral("--baud-limit"),
                                                                   QString::number(kBaud)});
    const auto unpaced = bench::startSimulator(unpacedSim, simProgram, options);
    if (!paced || !unpaced)
        return fail("vk-sim did not start", simProgram);
    bench::SimLog pacedLog(pacedSim);
    bench::SimLog unpacedLog(unpacedSim);

    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("VK-Divor.ini"));
    if (!bench::writeSettings(settingsFile, paced->tcpPort, paced->ptyPath))
        return fail("cannot write the settings file", settingsFile);
    if (!bench::startProgram(settingsFile))
        return fail("the program did not identify the simulated sensor", bench::statusLineText());

    const Loop run{"run", kRunCycle, CC_BTNRun, mainPanel->main.BTNRun};
    const Loop loops[] = {run, {"video", kVideoCycle, CC_BTNVideo, mainPanel->main.BTNVideo}};
    using bench::Disturbance;
    const Disturbance disturbances[] = {Disturbance::None, Disturbance::Popup, Disturbance::Resize};
    const Disturbance plain[] = {Disturbance::None};
    printHeader(seconds);
    const bool measured = measureLink({"TCP", true, paced->tcpPort, {}, true}, loops, disturbances,
                                      seconds, pacedLog, filter) &&
                          measureLink({"PTY", false, 0, paced->ptyPath, true}, loops, disturbances,
                                      seconds, pacedLog, filter) &&
                          measureLink({"TCP unpaced", true, unpaced->tcpPort, {}, false}, {&run, 1},
                                      plain, seconds, unpacedLog, filter);

    setStatusSink({});
    shutDown();
    bench::stopSimulator(pacedSim);
    bench::stopSimulator(unpacedSim);
    return measured ? 0 : 2;
}
