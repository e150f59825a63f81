// The data recorder of the real main window, run offscreen against the
// simulator running as its own process on a line paced at 115200 baud:
//  - STATIC(REC) at 0.1 s: the wall time of N samples against N x 0.1 s, and
//    the processor time the program spends meanwhile;
//  - EXT-IN0-L/H: a burst of triggered frames that follow each other on the
//    line without a gap, the frames the sensor reports sent against the lines
//    in the data file, and frames per second against the line's limit.
// The recorder is driven through its callbacks, as a user's clicks run them.
//
//   bench_recorder [STATIC(REC) samples, default 600] [triggered frames,
//                  default 2000] [path of vk-sim]

#include "app/startup.h"
#include "link/frameCodec.h"
#include "link/linkPort.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "link/transport.h"
#include "params/parameterButtons.h"
#include "programPeer.h"
#include "recorder/recorder.h"
#include "simPeer.h"
#include "toolkit/controls.h"
#include "toolkit/popups.h"
#include "window/mainPanel.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kBaud = 115200;
constexpr double kBitsPerByte = 10.0;
constexpr double kIntervalS = 0.1;
constexpr int kStaticRecMode = 0;
constexpr int kTriggeredMode = 1;
// A triggered frame: header and the whole 36-byte data record.
constexpr double kTriggeredFrameBytes = frame::kHeaderSize + 36;
// The burst starts once the recording waits for it.
constexpr int kBurstDelayMs = 200;

// The file dialog answers with the bench's file, and an existing file is
// overwritten; a message goes to stderr, as nobody reads the window.
class BenchPopups : public PopupHandler
{
  public:
    QString file;

    void message(const QString &title, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    bool confirm(const QString &, const QString &) override { return true; }
    std::optional<QString> selectFile(const FileSelectRequest &) override { return file; }
};

BenchPopups popups;

void commit(Callback callback, QWidget *control)
{
    callback(mainPanel, control, Event::LeftClick);
    callback(mainPanel, control, Event::Commit);
}

void enterValue(Callback callback, QWidget *control, double value)
{
    setValue(control, value);
    callback(mainPanel, control, Event::ValueChanged);
}

// The mode on the recorder page, sent to the sensor's RAM with SEND.
void chooseMode(int mode)
{
    auto &rec = mainPanel->recorder;
    setRingValue(rec.DROPrs232mode, mode);
    CC_DROPrs232mode(mainPanel, rec.DROPrs232mode, Event::ValueChanged);
    commit(CC_BTNSend, mainPanel->main.BTNSend);
}

void chooseFile(const QString &path)
{
    popups.file = path;
    commit(CC_PICBTNrecfile, mainPanel->recorder.PICBTNrecfile);
}

struct Recorded {
    qint64 requests = 0;  // data records asked for
    double meanGapMs = 0; // between two requests
    double longestGapMs = 0;
    double wallS = 0;
    double cpuPercent = 0; // of one core
    qsizetype lines = 0;   // samples in the data file
    QString status;        // the recorder page's last word
};

qsizetype sampleLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The header ends with the column titles.
    qsizetype samples = 0;
    bool inSamples = false;
    for (const QByteArray &line : lines) {
        if (inSamples && !line.trimmed().isEmpty())
            ++samples;
        inSamples = inSamples || line.startsWith("TIME\t");
    }
    return samples;
}

// START RECORD; its callback returns once the recording has ended.
Recorded record(const QString &path)
{
    const double cpuAtStart = bench::cpuSecondsUsed();
    QElapsedTimer clock;
    clock.start();
    Recorded r;
    double firstRequestMs = -1;
    double lastRequestMs = -1;
    const auto counting = QObject::connect(&linkTransport(), &LinkTransport::requestSent, [&] {
        const double nowMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (lastRequestMs >= 0)
            r.longestGapMs = std::max(r.longestGapMs, nowMs - lastRequestMs);
        else
            firstRequestMs = nowMs;
        lastRequestMs = nowMs;
        ++r.requests;
    });
    commit(CC_CBTNStartRecord, mainPanel->recorder.CBTNStartRecord);
    QObject::disconnect(counting);
    if (r.requests > 1)
        r.meanGapMs = (lastRequestMs - firstRequestMs) / static_cast<double>(r.requests - 1);
    r.wallS = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    r.cpuPercent = 100.0 * (bench::cpuSecondsUsed() - cpuAtStart) / r.wallS;
    r.lines = sampleLines(path);
    r.status = getText(mainPanel->recorder.TEXTRecorderStatus);
    return r;
}

Recorded recordByInterval(const QString &path, int samples)
{
    chooseMode(kStaticRecMode);
    enterValue(CC_NUMsample, mainPanel->recorder.NUMsample, samples);
    enterValue(CC_NUMinctime, mainPanel->recorder.NUMinctime, kIntervalS);
    chooseFile(path);
    return record(path);
}

struct Burst {
    Recorded recorded;
    int sensorSent = -1; // as the simulator reports it; -1: no report
    double framesPerS = 0;
    std::size_t unreadBytes = 0;
};

// What the link still holds once the recording has ended: bytes the sensor
// sent that the recording never looked at.
std::size_t unreadLinkBytes()
{
    QCoreApplication::processEvents();
    std::vector<uint8_t> rest(1 << 16);
    return session().link.rxCount + linkTransport().port().read(rest);
}

// The simulator's "TRIGGERED n" once the burst is out.
int reportedBurst(QProcess &sim)
{
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < 5000) {
        while (sim.canReadLine()) {
            const QByteArray line = sim.readLine().trimmed();
            if (line.startsWith("TRIGGERED "))
                return line.mid(10).toInt();
        }
        sim.waitForReadyRead(100);
    }
    return -1;
}

// The recording waits for as many samples as the burst has frames; a frame
// lost leaves it waiting, and STOP ends it once the burst is long over.
Burst recordBurst(QProcess &sim, const QString &path, int frames)
{
    chooseMode(kTriggeredMode);
    enterValue(CC_NUMsample, mainPanel->recorder.NUMsample, frames);
    chooseFile(path);
    QObject timers; // whatever has not fired when the recording ends goes with it
    QDateTime burstAt;
    QTimer::singleShot(kBurstDelayMs, Qt::PreciseTimer, &timers, [&] {
        burstAt = QDateTime::currentDateTime();
        ::kill(static_cast<pid_t>(sim.processId()), SIGUSR1);
    });
    const double burstS = frames * kTriggeredFrameBytes * kBitsPerByte / kBaud;
    QTimer::singleShot(kBurstDelayMs + static_cast<int>(2000 * burstS) + 2000, &timers,
                       [] { commit(CC_PICBTNStopRecord, mainPanel->recorder.PICBTNStopRecord); });
    Burst b;
    b.recorded = record(path);
    b.unreadBytes = unreadLinkBytes();
    // Up to the last line on disk: a recording that misses frames waits on.
    const double toLastLineS =
        static_cast<double>(burstAt.msecsTo(QFileInfo(path).lastModified())) / 1000.0;
    b.framesPerS = static_cast<double>(b.recorded.lines) / toLastLineS;
    b.sensorSent = reportedBurst(sim);
    return b;
}

void printTable(int samples, const Recorded &byInterval, const Burst &burst)
{
    const double lineLimit = kBaud / kBitsPerByte / kTriggeredFrameBytes;
    const double targetS = samples * kIntervalS;
    std::printf("%-24s %7s %7s %8s %8s %7s %8s %8s %7s %6s  %s\n", "case", "sent", "lines",
                "wall s", "target s", "off %", "rate/s", "limit/s", "/limit", "CPU %", "recorder");
    std::printf("%-24s %7lld %7lld %8.3f %8.3f %+7.2f %8.2f %8s %7s %6.2f  %s\n",
                "STATIC(REC) 0.1 s", static_cast<long long>(byInterval.requests),
                static_cast<long long>(byInterval.lines), byInterval.wallS, targetS,
                100.0 * (byInterval.wallS - targetS) / targetS,
                static_cast<double>(byInterval.lines) / byInterval.wallS, "-", "-",
                byInterval.cpuPercent, qPrintable(byInterval.status));
    std::printf("%-24s %7d %7lld %8.3f %8s %7s %8.1f %8.1f %7.3f %6.2f  %s\n",
                "EXT-IN0-L/H 115200 baud", burst.sensorSent,
                static_cast<long long>(burst.recorded.lines), burst.recorded.wallS, "-", "-",
                burst.framesPerS, lineLimit, burst.framesPerS / lineLimit,
                burst.recorded.cpuPercent, qPrintable(burst.recorded.status));
    std::printf("STATIC(REC) requests: %.2f ms apart on average, %.2f ms at most\n",
                byInterval.meanGapMs, byInterval.longestGapMs);
    std::printf("EXT-IN0-L/H: %zu bytes (%.1f frames) left unread in the link at the end\n",
                burst.unreadBytes, static_cast<double>(burst.unreadBytes) / kTriggeredFrameBytes);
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
    const int samples = args.size() > 1 ? std::clamp(args[1].toInt(), 1, 32000) : 600;
    const int frames = args.size() > 2 ? std::clamp(args[2].toInt(), 1, 32000) : 2000;
    const QString simProgram =
        args.size() > 3 ? args[3] : app.applicationDirPath() + QStringLiteral("/../sim/vk-sim");

    QProcess sim;
    const auto where = bench::startSimulator(
        sim, simProgram,
        {QStringLiteral("--object"), QStringLiteral("static"), QStringLiteral("--baud-limit"),
         QString::number(kBaud), QStringLiteral("--trigger-rate"), QStringLiteral("0"),
         QStringLiteral("--trigger-burst"), QString::number(frames)});
    if (!where)
        return bench::fail("vk-sim did not start", simProgram);

    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("VK-Divor.ini"));
    if (!bench::writeTcpSettings(settingsFile, where->tcpPort))
        return bench::fail("cannot write the settings file", settingsFile);
    setPopupHandler(&popups);
    if (!bench::startProgram(settingsFile))
        return bench::fail("the program did not identify the simulated sensor", statusText);

    const Recorded byInterval =
        recordByInterval(dir.filePath(QStringLiteral("STATIC.DAT")), samples);
    const Burst burst = recordBurst(sim, dir.filePath(QStringLiteral("TRIGGER.DAT")), frames);
    printTable(samples, byInterval, burst);

    setStatusSink({});
    shutDown();
    setPopupHandler(nullptr);
    bench::stopSimulator(sim);
    const bool complete =
        byInterval.lines == samples && burst.recorded.lines == frames && burst.sensorSent == frames;
    return complete ? 0 : 1;
}
