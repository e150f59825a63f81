// Live display rates of the real main window, run offscreen against the
// simulator running as its own process: records per second of the run loop
// and cycles per second of the video loop over a line paced at 115200 baud,
// and records per second over unpaced loopback TCP, each next to a bare client
// that runs the same exchanges with blocking system calls, and the processor
// time the window spends on them.
//
//   bench_display [seconds measured per case, default 4] [path of vk-sim]

#include "app/startup.h"
#include "display/runLoop.h"
#include "display/videoLoop.h"
#include "link/orders.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "link/transport.h"
#include "programPeer.h"
#include "settings/settings.h"
#include "simPeer.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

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
    bool measured = false;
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
                counted > 0 ? allocated / counted : 0.0, counted > 0};
    }

  private:
    qint64 cyclesAtOpen_ = 0;
    double cpuAtOpen_ = 0;
    std::uint64_t allocationsAtOpen_ = 0;
    QElapsedTimer clock_;
};

Figures bareFigures(quint16 port, std::span<const Exchange> cycle, double seconds)
{
    const int fd = bench::bareTcp(port);
    if (fd < 0)
        return {};
    bench::BareClient client(fd, cycle);
    QElapsedTimer clock;
    clock.start();
    const auto secondsSinceStart = [&] { return static_cast<double>(clock.nsecsElapsed()) / 1e9; };
    bool ok = true;
    while (ok && secondsSinceStart() < kWarmUpSeconds)
        ok = client.runCycle();
    MeasuringWindow window;
    window.open(0);
    qint64 cycles = 0;
    while (ok && secondsSinceStart() < kWarmUpSeconds + seconds) {
        ok = client.runCycle();
        cycles += ok ? 1 : 0;
    }
    const Figures figures = window.close(cycles);
    ::close(fd);
    return ok ? figures : Figures{};
}

// Every exchange of the loops puts one request on the line: a run cycle one,
// a video cycle two (data record and profile).
qint64 requestsSent = 0;

void countRequests()
{
    QObject::connect(&linkTransport(), &LinkTransport::requestSent, [] { ++requestsSent; });
}

// Starts a loop as a click on its button does; the commit returns once STOP,
// pressed after the warm-up and the measuring time, has ended it.
Figures programFigures(Callback startButton, QWidget *button, std::size_t requestsPerCycle,
                       double seconds)
{
    const auto cycles = [requestsPerCycle] {
        return requestsSent / static_cast<qint64>(requestsPerCycle);
    };
    QObject timers; // whatever has not fired when the loop ends goes with it
    MeasuringWindow window;
    Figures figures;
    const auto ms = [](double s) { return static_cast<int>(s * 1000.0); };
    QTimer::singleShot(ms(kWarmUpSeconds), Qt::PreciseTimer, &timers,
                       [&] { window.open(cycles()); });
    QTimer::singleShot(ms(kWarmUpSeconds + seconds), Qt::PreciseTimer, &timers, [&] {
        figures = window.close(cycles());
        CC_BTNStop(mainPanel, mainPanel->main.BTNStop, Event::Commit);
    });
    startButton(mainPanel, button, Event::LeftClick);
    startButton(mainPanel, button, Event::Commit);
    return figures;
}

bool connectProgramTo(quint16 port)
{
    closeLink();
    session().link.portNumberText = QString::number(port);
    session().link.tcpPort = port;
    session().link.tcpConnected = connectTcp();
    return session().link.tcpConnected == 1;
}

struct Case {
    const char *name;
    std::span<const Exchange> cycle;
    quint16 simPort;
    bool paced;
    Callback startButton;
    QWidget *button;
};

void printHeader(double seconds)
{
    std::printf("%.0f s measured per case after %.0f s warm-up; rates in records (run) or "
                "cycles (video) per second\n",
                seconds, kWarmUpSeconds);
    std::printf("%-20s %9s %9s %9s %9s %10s %11s %7s %8s\n", "case", "program", "bare", "prog/bare",
                "limit", "prog/limit", "CPU s/1000", "CPU %", "new/cyc");
}

void printRow(const Case &c, const Figures &program, const Figures &bare)
{
    std::printf("%-20s %9.1f %9.1f %9.3f ", c.name, program.rate, bare.rate,
                bare.rate > 0 ? program.rate / bare.rate : 0.0);
    if (c.paced) {
        const double limit = lineLimit(c.cycle);
        std::printf("%9.1f %10.3f ", limit, program.rate / limit);
    } else {
        std::printf("%9s %10s ", "-", "-");
    }
    std::printf("%11.3f %7.1f %8.1f\n", program.cpuPer1000, program.cpuPercent,
                program.allocationsPerCycle);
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
    const QString simProgram =
        args.size() > 2 ? args[2] : app.applicationDirPath() + QStringLiteral("/../sim/vk-sim");

    const QStringList fixedObject{QStringLiteral("--object"), QStringLiteral("static")};
    QProcess pacedSim;
    QProcess unpacedSim;
    const auto paced = bench::startSimulator(
        pacedSim, simProgram,
        fixedObject + QStringList{QStringLiteral("--baud-limit"), QString::number(kBaud)});
    const auto unpaced = bench::startSimulator(unpacedSim, simProgram, fixedObject);
    if (!paced || !unpaced)
        return fail("vk-sim did not start", simProgram);

    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("VK-Divor.ini"));
    if (!bench::writeTcpSettings(settingsFile, paced->tcpPort))
        return fail("cannot write the settings file", settingsFile);
    if (!bench::startProgram(settingsFile))
        return fail("the program did not identify the simulated sensor", statusText);
    countRequests();

    const Case cases[] = {
        {"run, 115200 baud", kRunCycle, paced->tcpPort, true, CC_BTNRun, mainPanel->main.BTNRun},
        {"video, 115200 baud", kVideoCycle, paced->tcpPort, true, CC_BTNVideo,
         mainPanel->main.BTNVideo},
        {"run, unpaced TCP", kRunCycle, unpaced->tcpPort, false, CC_BTNRun, mainPanel->main.BTNRun},
    };
    printHeader(seconds);
    int code = 0;
    for (const Case &c : cases) {
        if (!connectProgramTo(c.simPort)) {
            code = fail("no TCP connection", statusText);
            break;
        }
        const Figures program = programFigures(c.startButton, c.button, c.cycle.size(), seconds);
        closeLink(); // the simulator serves one client at a time
        const Figures bare = bareFigures(c.simPort, c.cycle, seconds);
        if (!program.measured || !bare.measured) {
            code = fail("the loop or the bare client stopped early", c.name);
            break;
        }
        printRow(c, program, bare);
        std::fflush(stdout);
    }

    setStatusSink({});
    shutDown();
    bench::stopSimulator(pacedSim);
    bench::stopSimulator(unpacedSim);
    return code;
}
