// The data recorder of the real main window, run offscreen against the
// simulator running as its own process on a line paced at 115200 baud, writing
// its files to a folder on a disk (where every line is synced):
//  - STATIC(REC) at the smallest interval the page takes: the wall time of N
//    samples against N intervals, samples per second against the line's limit,
//    and the processor time the program spends meanwhile;
//  - STATIC(REC) at 0.1 s with a modal popup open for a few seconds: the
//    longest time between two requests and the mean period;
//  - EXT-IN0-L/H: a burst of triggered frames that follow each other on the
//    line without a gap, the frames the sensor reports sent against the lines
//    in the data file, and frames per second against the line's limit.
// The recorder is driven through its callbacks, as a user's clicks run them;
// the requests are counted where the simulator receives them.
//
//   bench_recorder [STATIC(REC) samples, default 600] [triggered frames,
//                  default 2000] [path of vk-sim]
// The files go to a new folder in $VK_BENCH_DIR (default /var/tmp).

#include "app/startup.h"
#include "codec/frameCodec.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/vfs.h>

#include <csignal>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kBaud = 115200;
constexpr double kBitsPerByte = 10.0;
constexpr int kStaticRecMode = 0;
constexpr int kTriggeredMode = 1;
// A data exchange: the request's header, the reply's header and 36-byte record.
constexpr double kExchangeBytes = 2 * frame::kHeaderSize + 36;
// A triggered frame: header and the whole 36-byte data record.
constexpr double kTriggeredFrameBytes = frame::kHeaderSize + 36;
// The recording at 0.1 s that a popup interrupts: 8 s, the popup open from
// 2 s to 5 s after START.
constexpr double kPopupIntervalS = 0.1;
constexpr int kPopupSamples = 80;
constexpr int kPopupFromMs = 2000;
constexpr int kPopupToMs = 5000;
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
    bench::press(CC_BTNSend, mainPanel->main.BTNSend);
}

void chooseFile(const QString &path)
{
    popups.file = path;
    bench::press(CC_PICBTNrecfile, mainPanel->recorder.PICBTNrecfile);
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

// START RECORD, and the events until the recording has ended and RUN is
// enabled again.
Recorded record(const QString &path, const bench::SimLog &log)
{
    const double cpuAtStart = bench::cpuSecondsUsed();
    QElapsedTimer clock;
    clock.start();
    const std::size_t firstRequest = log.requestTimesMs().size();
    bench::press(CC_CBTNStartRecord, mainPanel->recorder.CBTNStartRecord);
    bench::runEventsUntil([] { return mainPanel->main.BTNRun->isEnabled(); }, 24 * 3600 * 1000);
    Recorded r;
    const std::vector<double> &times = log.requestTimesMs();
    for (std::size_t i = firstRequest + 1; i < times.size(); ++i)
        r.longestGapMs = std::max(r.longestGapMs, times[i] - times[i - 1]);
    r.requests = static_cast<qint64>(times.size() - firstRequest);
    if (r.requests > 1)
        r.meanGapMs = (times.back() - times[firstRequest]) / static_cast<double>(r.requests - 1);
    r.wallS = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    r.cpuPercent = 100.0 * (bench::cpuSecondsUsed() - cpuAtStart) / r.wallS;
    r.lines = sampleLines(path);
    r.status = getText(mainPanel->recorder.TEXTRecorderStatus);
    return r;
}

// STATIC(REC): the interval entered is the one the page keeps, clamped to its
// range, as a user's typing would be.
Recorded recordByInterval(const QString &path, int samples, double intervalS,
                          const bench::SimLog &log, bench::Disturbance disturbance = {})
{
    chooseMode(kStaticRecMode);
    enterValue(CC_NUMsample, mainPanel->recorder.NUMsample, samples);
    enterValue(CC_NUMinctime, mainPanel->recorder.NUMinctime, intervalS);
    chooseFile(path);
    QObject timers; // whatever has not fired when the recording ends goes with it
    bench::Disturber disturber;
    QTimer::singleShot(kPopupFromMs, Qt::PreciseTimer, &timers,
                       [&] { disturber.begin(disturbance); });
    QTimer::singleShot(kPopupToMs, Qt::PreciseTimer, &timers, [&] { disturber.end(); });
    return record(path, log);
}

double intervalOnPage()
{
    return getValue(mainPanel->recorder.NUMinctime);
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

// The recording waits for as many samples as the burst has frames; a frame
// lost leaves it waiting, and STOP ends it once the burst is long over.
Burst recordBurst(QProcess &sim, const bench::SimLog &log, const QString &path, int frames)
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
    QTimer::singleShot(kBurstDelayMs + static_cast<int>(2000 * burstS) + 2000, &timers, [] {
        bench::press(CC_PICBTNStopRecord, mainPanel->recorder.PICBTNStopRecord);
    });
    Burst b;
    b.recorded = record(path, log);
    b.unreadBytes = unreadLinkBytes();
    // Up to the last line on disk: a recording that misses frames waits on.
    const double toLastLineS =
        static_cast<double>(burstAt.msecsTo(QFileInfo(path).lastModified())) / 1000.0;
    b.framesPerS = static_cast<double>(b.recorded.lines) / toLastLineS;
    // The simulator's "TRIGGERED n" once the burst is out.
    bench::runEventsUntil([&] { return log.lastBurst() >= 0; }, 5000);
    b.sensorSent = log.lastBurst();
    return b;
}

// The kind of file system that holds `path`, by its magic number.
QString fileSystemOf(const QString &path)
{
    struct statfs info {
    };
    if (::statfs(path.toLocal8Bit().constData(), &info) != 0)
        return QStringLiteral("unknown");
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:
        return QStringLiteral("ext2/3/4");
    case 0x58465342:
        return QStringLiteral("xfs");
    case 0x9123683E:
        return QStringLiteral("btrfs");
    case 0x794C7630:
        return QStringLiteral("overlayfs");
    case 0x01021994:
        return QStringLiteral("tmpfs, in memory: no disk");
    default:
        return QStringLiteral("magic 0x%1").arg(static_cast<unsigned long>(info.f_type), 0, 16);
    }
}

void printHeader(const QString &folder)
{
    std::printf("files in %s (%s)\n", qPrintable(folder), qPrintable(fileSystemOf(folder)));
    std::printf("%-26s %7s %7s %8s %8s %7s %8s %8s %7s %6s  %s\n", "case", "sent", "lines",
                "wall s", "target s", "off %", "rate/s", "limit/s", "/limit", "CPU %", "recorder");
}

// `intervalS` 0: no target time.
void printRow(const QString &name, long long sent, const Recorded &r, double intervalS, double rate,
              double limit)
{
    std::printf("%-26s %7lld %7lld %8.3f ", qPrintable(name), sent, static_cast<long long>(r.lines),
                r.wallS);
    if (intervalS > 0) {
        const double targetS = static_cast<double>(r.lines) * intervalS;
        std::printf("%8.3f %+7.2f ", targetS, 100.0 * (r.wallS - targetS) / targetS);
    } else {
        std::printf("%8s %7s ", "-", "-");
    }
    std::printf("%8.2f %8.1f %7.3f %6.2f  %s\n", rate, limit, rate / limit, r.cpuPercent,
                qPrintable(r.status));
}

void printGaps(const QString &name, const Recorded &r)
{
    std::printf("%s: requests %.2f ms apart on average, %.2f ms at most\n", qPrintable(name),
                r.meanGapMs, r.longestGapMs);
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
         QStringLiteral("--trigger-burst"), QString::number(frames), QStringLiteral("--verbose")});
    if (!where)
        return bench::fail("vk-sim did not start", simProgram);
    bench::SimLog log(sim);

    const QString base = qEnvironmentVariable("VK_BENCH_DIR", QStringLiteral("/var/tmp"));
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("vk-bench-XXXXXX")));
    if (!dir.isValid())
        return bench::fail("cannot make a folder in", base);
    const QString settingsFile = dir.filePath(QStringLiteral("VK-Divor.ini"));
    if (!bench::writeSettings(settingsFile, where->tcpPort))
        return bench::fail("cannot write the settings file", settingsFile);
    setPopupHandler(&popups);
    if (!bench::startProgram(settingsFile))
        return bench::fail("the program did not identify the simulated sensor",
                           bench::statusLineText());

    const double exchangeLimit = kBaud / kBitsPerByte / kExchangeBytes;
    printHeader(dir.path());
    std::fflush(stdout);
    const Recorded fastest =
        recordByInterval(dir.filePath(QStringLiteral("STATIC.DAT")), samples, 0.0, log);
    const QString fastestName = QStringLiteral("STATIC(REC) %1 s").arg(intervalOnPage());
    printRow(fastestName, fastest.requests, fastest, intervalOnPage(),
             static_cast<double>(fastest.lines) / fastest.wallS, exchangeLimit);
    std::fflush(stdout);
    const Recorded interrupted =
        recordByInterval(dir.filePath(QStringLiteral("POPUP.DAT")), kPopupSamples, kPopupIntervalS,
                         log, bench::Disturbance::Popup);
    const QString popupName = QStringLiteral("STATIC(REC) %1 s, popup").arg(kPopupIntervalS);
    printRow(popupName, interrupted.requests, interrupted, kPopupIntervalS,
             static_cast<double>(interrupted.lines) / interrupted.wallS, exchangeLimit);
    std::fflush(stdout);
    const Burst burst = recordBurst(sim, log, dir.filePath(QStringLiteral("TRIGGER.DAT")), frames);
    printRow(QStringLiteral("EXT-IN0-L/H 115200 baud"), burst.sensorSent, burst.recorded, 0,
             burst.framesPerS, kBaud / kBitsPerByte / kTriggeredFrameBytes);
    printGaps(fastestName, fastest);
    printGaps(QStringLiteral("%1 open %2 to %3 s after START")
                  .arg(popupName, QString::number(kPopupFromMs / 1000.0),
                       QString::number(kPopupToMs / 1000.0)),
              interrupted);
    std::printf("EXT-IN0-L/H: %zu bytes (%.1f frames) left unread in the link at the end\n",
                burst.unreadBytes, static_cast<double>(burst.unreadBytes) / kTriggeredFrameBytes);

    setStatusSink({});
    shutDown();
    setPopupHandler(nullptr);
    bench::stopSimulator(sim);
    const bool complete = fastest.lines == samples && interrupted.lines == kPopupSamples &&
                          burst.recorded.lines == frames && burst.sensorSent == frames;
    return complete ? 0 : 1;
}
