// N gauges on one machine: N `vk-divor monitor` processes, each on its own
// vk-sim paced at 115200 baud, all publishing every record to one mosquitto,
// the data files on the machine's disk. A subscriber in this process counts
// each gauge's measurement messages and checks that their sample numbers run
// on without a gap or a repeat after the gauge's first message; next to them,
// a bare blocking client on a simulator of its own gives the processor time a
// record costs at the least on the same link.

#include "codec/orders.h"
#include "simPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <mosquitto.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// 8 bytes out, 44 back, 10 bits a byte.
constexpr double kLineLimit = 115200.0 / 10.0 / 52.0;
// The reply size of 44 is also part of the 52 bytes in kLineLimit, so the two have to change
// together.
const bench::Exchange kGetData{"ORDER_GET_DATA", ORDER_GET_DATA, 44};

// The processes are held by pointer because a QProcess can be neither copied nor moved, while
// std::vector needs elements it can move when resized.
struct Gauge {
    std::unique_ptr<QProcess> sim;
    std::unique_ptr<QProcess> monitor;
    QString folder;
    // Written by the subscriber's thread, under the lock.
    long long messages = 0;
    // -1 means no message has arrived yet; the first one only sets the starting point and is not
    // compared with anything.
    long long firstSample = -1;
    long long lastSample = -1;
    // Counts missing sample numbers, not interruptions: 9 arriving after 5 adds 3.
    long long gaps = 0;
    long long repeats = 0;
};

// Shared between runFleet and the subscriber's thread. The vector gets its final size before the
// subscriber exists; after that the counters in it are touched under the lock.
struct Fleet {
    std::vector<Gauge> gauges;
    std::mutex lock;
};

double secondsNow()
{
    // The monotonic clock does not jump when the system time is set, so differences between two
    // readings are usable as time spans.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor time (user and system) of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last ')'. Skipping two characters makes the state field index 0.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
    return static_cast<double>(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

QString loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(load.readAll().split(' ').mid(0, 3).join(' '));
}

QString fileSystemOf(const QString &path)
{
    struct statfs fs {
    };
    // The function and the struct share the name statfs, hence the struct keyword in the
    // declaration above.
    if (::statfs(path.toLocal8Bit().constData(), &fs) != 0)
        return QStringLiteral("unknown");
    // The constants are the file system magic numbers of Linux. A type not listed is returned in
    // hexadecimal, so that the report still identifies it.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:
        return QStringLiteral("ext4");
    case 0x58465342:
        return QStringLiteral("xfs");
    case 0x9123683E:
        return QStringLiteral("btrfs");
    case 0x01021994:
        return QStringLiteral("tmpfs (not a disk)");
    case 0x794c7630:
        return QStringLiteral("overlayfs");
    default:
        return QStringLiteral("0x%1").arg(static_cast<unsigned long>(fs.f_type), 0, 16);
    }
}

// "bench/g17/4711/measurement" and {"time":...,"sample":N,...}
void takeMessage(Fleet &fleet, const mosquitto_message &message)
{
    const char *topic = message.topic;
    // The gauge's index follows the prefix directly: for "bench/g17/4711/measurement" atoi starts
    // at "17" and stops at the slash.
    const int gauge = std::atoi(topic + std::strlen("bench/g"));
    // The payload comes with a length and need not end in a zero byte. The QByteArray copy does,
    // which keeps atoll below within bounds.
    const QByteArray payload(static_cast<const char *>(message.payload), message.payloadlen);
    const qsizetype at = payload.indexOf("\"sample\":");
    if (at < 0)
        return;
    // 9 is the length of the searched key with its quotes and colon, so atoll starts at the first
    // character of the value.
    const long long sample = std::atoll(payload.constData() + at + 9);
    // Parsing is finished before the lock is taken, which keeps the time short in which runFleet
    // has to wait for it.
    const std::lock_guard<std::mutex> held(fleet.lock);
    if (gauge < 0 || gauge >= static_cast<int>(fleet.gauges.size()))
        return;
    Gauge &g = fleet.gauges[static_cast<std::size_t>(gauge)];
    ++g.messages;
    // With 7 as the last sample, 8 changes neither count, 7 or 5 is a repeat, and 11 adds 3 to the
    // gaps for 8, 9 and 10.
    if (g.firstSample < 0)
        g.firstSample = sample;
    else if (sample <= g.lastSample)
        ++g.repeats;
    else if (sample != g.lastSample + 1)
        g.gaps += sample - g.lastSample - 1;
    // A late, older number must not pull the mark back: after 7 and then 5, the next 8 still
    // counts as following on.
    g.lastSample = std::max(g.lastSample, sample);
}

// Owns the mosquitto client, whose network thread feeds takeMessage. The client holds a pointer to
// this object, so the object must stay where it was built, and the fleet must outlive it.
class Subscriber
{
  public:
    Subscriber(Fleet &fleet, quint16 port) : fleet_(fleet)
    {
        // The last argument comes back as `self` in the callback. The client id must differ from
        // the monitors' "bench-g<number>", as a broker disconnects the older of two clients with
        // the same id.
        client_ = mosquitto_new("bench-gauges", true, this);
        mosquitto_message_callback_set(
            client_, [](mosquitto *, void *self, const mosquitto_message *message) {
                takeMessage(static_cast<Subscriber *>(self)->fleet_, *message);
            });
        // The steps run in this order and stop at the first failure. The subscription uses QoS 0,
        // so a message lost on the way is not sent again and shows up as a gap.
        connected_ =
            mosquitto_connect(client_, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS &&
            mosquitto_subscribe(client_, nullptr, "bench/+/+/measurement", 0) == MOSQ_ERR_SUCCESS &&
            mosquitto_loop_start(client_) == MOSQ_ERR_SUCCESS;
    }
    ~Subscriber()
    {
        // The disconnect must come first: mosquitto_loop_stop without force waits for the network
        // thread, which ends only after a disconnect.
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    bool connected() const { return connected_; }

  private:
    Fleet &fleet_;
    mosquitto *client_ = nullptr;
    bool connected_ = false;
};

// The bare client on its own simulator over the measured window: records and
// the processor time of its thread.
struct BareRun {
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    // These three are not atomic: the client's thread writes them, and runFleet reads them only
    // after joining it.
    long long records = 0;
    double cpuS = 0;
    double wallS = 0;
};

// Runs in a thread of its own and keeps the line busy from the start, but counts only while
// `measuring` is set.
void runBareClient(int fd, BareRun &run)
{
    bench::BareClient client(fd, {&kGetData, 1});
    bool counting = false;
    timespec cpuStart{};
    double wallStart = 0;
    while (!run.stop) {
        // Counting starts and ends between two cycles, so the records, the processor time and the
        // wall time cover the same whole cycles.
        if (!counting && run.measuring) {
            counting = true;
            // This clock covers the calling thread alone, so both readings have to be taken here
            // and not in runFleet.
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
            wallStart = secondsNow();
        }
        if (counting && !run.measuring)
            break;
        if (!client.runCycle())
            return;
        if (counting)
            ++run.records;
    }
    timespec cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    run.cpuS = static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) +
               static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
    run.wallS = secondsNow() - wallStart;
}

// True only if the file opened and write() accepted every byte; the comparison is in encoded
// bytes, not in characters.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toLocal8Bit()) == text.toLocal8Bit().size();
}

// The records in a gauge's data files (the lines after each 7-line header).
long long linesInDataFiles(const QString &folder)
{
    long long lines = 0;
    const QDir dir(folder);
    // A file with 1007 line ends holds 1000 records. One whose header is still incomplete counts
    // as 0 rather than lowering the sum.
    for (const QString &name : dir.entryList({QStringLiteral("*.dat")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            lines += std::max<long long>(0, file.readAll().count('\n') - 7);
    }
    return lines;
}

// "stopped, N records taken, M not written to the data files"
std::pair<long long, long long> stopFigures(const QString &logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray text = log.readAll();
    // The last match is taken, in case the words occur earlier in the log. {-1, -1} means that no
    // such line was found, which runFleet treats as a failed gauge.
    const qsizetype at = text.lastIndexOf("stopped, ");
    if (at < 0)
        return {-1, -1};
    // Split at the spaces, "N records taken, M not written" has N as word 0 and M as word 3; a
    // change to the monitor's wording breaks this.
    const QList<QByteArray> words = text.mid(at + 9).split(' ');
    return {words.value(0).toLongLong(), words.value(3).toLongLong()};
}

// Takes a copy, so sorting leaves the caller's order alone. For an even count it returns the upper
// of the two middle values: the sixth smallest of ten.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Options {
    // Each entry is a separate run with its own broker, simulators and folder.
    std::vector<int> counts{1, 10};
    int seconds = 10;
    QString sim;
    QString monitor;
    int syncMs = -1; // -1: the monitor's default
};

// One fleet of `n` gauges; false when a gauge lost or repeated a message, or
// its files do not hold what it took.
bool runFleet(const Options &options, int n)
{
    // Declared first and so destroyed last: the folder is removed only after the process objects
    // below are gone, on the early returns too.
    QTemporaryDir work(qEnvironmentVariable("VK_BENCH_DIR", QStringLiteral("/var/tmp")) +
                       QStringLiteral("/vk-gauges-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder in VK_BENCH_DIR\n");
        return false;
    }
    const quint16 brokerPort = bench::freeTcpPort();
    // Started as root, mosquitto changes to the user named here, so the current one is named. A
    // queue limit of 0 means no limit; messages dropped by the broker would otherwise count as
    // lost by a gauge.
    writeText(work.filePath(QStringLiteral("mosquitto.conf")),
              QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nuser %2\n"
                             "max_queued_messages 0\n")
                  .arg(brokerPort)
                  .arg(QString::fromLocal8Bit(getpwuid(getuid())->pw_name)));
    QProcess broker;
    broker.setStandardOutputFile(work.filePath(QStringLiteral("mosquitto.log")));
    // Both channels share one log file, so the second is opened for appending.
    broker.setStandardErrorFile(work.filePath(QStringLiteral("mosquitto.log")), QIODevice::Append);
    broker.start(QStringLiteral("mosquitto"),
                 {QStringLiteral("-c"), work.filePath(QStringLiteral("mosquitto.conf"))});
    if (!broker.waitForStarted()) {
        std::fprintf(stderr, "mosquitto does not start\n");
        return false;
    }
    // waitForStarted() only tells that the process runs, not that it listens yet.
    QThread::msleep(300);

    Fleet fleet;
    fleet.gauges.resize(static_cast<std::size_t>(n));
    const QStringList simOptions{QStringLiteral("--baud-limit"), QStringLiteral("115200")};
    // The index i names the gauge's folder, settings, log and topic prefix, and takeMessage uses
    // the number in the topic as the index into fleet.gauges.
    for (int i = 0; i < n; ++i) {
        Gauge &g = fleet.gauges[static_cast<std::size_t>(i)];
        g.sim = std::make_unique<QProcess>();
        const std::optional<bench::SimAddress> at =
            bench::startSimulator(*g.sim, options.sim, simOptions);
        if (!at) {
            std::fprintf(stderr, "simulator %d does not start\n", i);
            return false;
        }
        g.folder = work.filePath(QStringLiteral("g%1").arg(i));
        const QString ini = work.filePath(QStringLiteral("g%1.ini").arg(i));
        QString text = QStringLiteral("[SENSOR]\nTCP = \"127.0.0.1:%1\"\n[DATA FILES]\n"
                                      "FOLDER = \"%2\"\n")
                           .arg(at->tcpPort)
                           .arg(g.folder);
        // Has to be added before the [MQTT] heading, or the key would land in that section.
        if (options.syncMs >= 0)
            text += QStringLiteral("SYNC MS = %1\n").arg(options.syncMs);
        // Every simulator has the same serial number: the client ids tell them apart.
        text += QStringLiteral("[MQTT]\nHOST = \"127.0.0.1\"\nPORT = %1\nTOPIC PREFIX = "
                               "\"bench/g%2\"\nCLIENT ID = \"bench-g%2\"\n")
                    .arg(brokerPort)
                    .arg(i);
        writeText(ini, text);
    }
    QProcess bareSim;
    const std::optional<bench::SimAddress> bareAt =
        bench::startSimulator(bareSim, options.sim, simOptions);
    const int bareFd = bareAt ? bench::bareTcp(bareAt->tcpPort) : -1;
    if (bareFd < 0) {
        std::fprintf(stderr, "the bare client's simulator does not answer\n");
        return false;
    }

    // Subscribing before the monitors start lets their first messages be seen. Being declared
    // after the fleet, the subscriber is destroyed before it, so its thread cannot reach a fleet
    // that is gone.
    const Subscriber subscriber(fleet, brokerPort);
    if (!subscriber.connected()) {
        std::fprintf(stderr, "the subscriber cannot reach mosquitto\n");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        Gauge &g = fleet.gauges[static_cast<std::size_t>(i)];
        g.monitor = std::make_unique<QProcess>();
        g.monitor->setStandardOutputFile(QProcess::nullDevice());
        // stopFigures reads this log once the monitor has ended.
        g.monitor->setStandardErrorFile(work.filePath(QStringLiteral("g%1.log").arg(i)));
        g.monitor->start(options.monitor, {QStringLiteral("monitor"), QStringLiteral("--config"),
                                           work.filePath(QStringLiteral("g%1.ini").arg(i))});
    }
    const auto everyGaugePublishes = [&] {
        const std::lock_guard<std::mutex> held(fleet.lock);
        return std::all_of(fleet.gauges.begin(), fleet.gauges.end(),
                           [](const Gauge &g) { return g.messages > 0; });
    };
    const double startS = secondsNow();
    while (!everyGaugePublishes()) {
        if (secondsNow() - startS > 120) {
            std::fprintf(stderr, "not every gauge publishes after two minutes\n");
            return false;
        }
        QThread::msleep(100);
    }
    // Warm-up: the monitors past their start, the disk past the files' creation.
    QThread::msleep(2000);

    BareRun bare;
    // There must be no return between here and the join: destroying a std::thread that is still
    // joinable terminates the program.
    std::thread bareThread(runBareClient, bareFd, std::ref(bare));
    QThread::msleep(500);
    const QString loadBefore = loadAverage();
    std::vector<long long> messagesBefore;
    std::vector<double> cpuBefore;
    // The processor times are laid out as n monitors, n simulators, then the broker. For two
    // gauges: 0 and 1, 2 and 3, 4. The evaluation below relies on this order.
    const auto snapshot = [&](std::vector<long long> &messages, std::vector<double> &cpu) {
        messages.clear();
        cpu.clear();
        const std::lock_guard<std::mutex> held(fleet.lock);
        for (const Gauge &g : fleet.gauges) {
            messages.push_back(g.messages);
            cpu.push_back(cpuSeconds(g.monitor->processId()));
        }
        for (const Gauge &g : fleet.gauges)
            cpu.push_back(cpuSeconds(g.sim->processId()));
        cpu.push_back(cpuSeconds(broker.processId()));
    };
    bare.measuring = true;
    // t1 is taken before the first snapshot and t2 after the second, so the span includes the time
    // both of them take.
    const double t1 = secondsNow();
    snapshot(messagesBefore, cpuBefore);
    QThread::msleep(static_cast<unsigned long>(options.seconds) * 1000);
    std::vector<long long> messagesAfter;
    std::vector<double> cpuAfter;
    snapshot(messagesAfter, cpuAfter);
    const double t2 = secondsNow();
    bare.measuring = false;
    // Clearing `measuring` ends a client that is counting; `stop` also ends one that has not begun
    // to.
    bare.stop = true;
    bareThread.join();
    ::close(bareFd);
    const QString loadAfter = loadAverage();

    // All are asked to end before any is waited for, so they shut down side by side. terminate()
    // sends SIGTERM, which leaves a monitor the chance to log its final figures.
    for (Gauge &g : fleet.gauges)
        g.monitor->terminate();
    for (Gauge &g : fleet.gauges)
        g.monitor->waitForFinished(30000);
    QThread::msleep(500);

    const double span = t2 - t1;
    std::vector<double> rates, cpuShares, cpuPerRecordUs;
    long long lost = 0, repeated = 0, filesShort = 0;
    for (std::size_t i = 0; i < fleet.gauges.size(); ++i) {
        const Gauge &g = fleet.gauges[i];
        const double rate = static_cast<double>(messagesAfter[i] - messagesBefore[i]) / span;
        const double cpu = cpuAfter[i] - cpuBefore[i];
        rates.push_back(rate);
        cpuShares.push_back(100.0 * cpu / span);
        // rate * span is the number of messages again: 0.5 s of processor time over 2000 messages
        // gives 250 us.
        cpuPerRecordUs.push_back(rate > 0 ? 1e6 * cpu / (rate * span) : 0);
        // The subscriber is still running here. Gaps and repeats cover the time since each gauge's
        // first message, not just the measured span.
        const std::lock_guard<std::mutex> held(fleet.lock);
        lost += g.gaps;
        repeated += g.repeats;
        const auto [taken, notWritten] =
            stopFigures(work.filePath(QStringLiteral("g%1.log").arg(i)));
        // A gauge passes only if its stop line was found, nothing was left unwritten, and the
        // files hold exactly the records taken.
        if (taken < 0 || linesInDataFiles(g.folder) != taken - notWritten || notWritten != 0)
            ++filesShort;
    }
    const double brokerShare = 100.0 * (cpuAfter.back() - cpuBefore.back()) / span;
    double simsCpu = 0;
    // Starts after the monitors and leaves out the last entry, the broker's.
    for (std::size_t i = fleet.gauges.size(); i + 1 < cpuAfter.size(); ++i)
        simsCpu += cpuAfter[i] - cpuBefore[i];
    const double bareRate = static_cast<double>(bare.records) / bare.wallS;
    const double bareUs =
        bare.records > 0 ? 1e6 * bare.cpuS / static_cast<double>(bare.records) : 0;
    const double slowest = *std::min_element(rates.begin(), rates.end());
    const double monitorUs = median(cpuPerRecordUs);

    // The figures in parentheses are shares of kLineLimit, about 221.5 records/s: a rate of 200
    // prints as 0.903. Processor percentages are of one core.
    std::printf(
        "%4d gauges | records/s per gauge: slowest %6.1f (%.3f), median %6.1f (%.3f) "
        "| lost %lld, repeated %lld, files short %lld | CPU per gauge: median %.1f %%, "
        "max %.1f %%, %.0f us/record | broker %.1f %% | simulators %.2f cores | bare client "
        "%.1f/s, %.0f us/record | monitor/bare %.2f | load %s -> %s\n",
        n, slowest, slowest / kLineLimit, median(rates), median(rates) / kLineLimit, lost, repeated,
        filesShort, median(cpuShares), *std::max_element(cpuShares.begin(), cpuShares.end()),
        monitorUs, brokerShare, simsCpu / span, bareRate, bareUs,
        bareUs > 0 ? monitorUs / bareUs : 0.0, loadBefore.toLatin1().constData(),
        loadAfter.toLatin1().constData());
    std::fflush(stdout);

    for (Gauge &g : fleet.gauges)
        bench::stopSimulator(*g.sim);
    bench::stopSimulator(bareSim);
    broker.terminate();
    broker.waitForFinished(5000);
    return lost == 0 && repeated == 0 && filesShort == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    if (args.size() > 1) {
        options.counts.clear();
        // "1,10,50" runs three fleets, one after the other.
        for (const QString &count : args[1].split(QLatin1Char(',')))
            options.counts.push_back(count.toInt());
    }
    if (args.size() > 2)
        options.seconds = args[2].toInt();
    const QString here = QCoreApplication::applicationDirPath();
    options.sim = args.size() > 3 && !args[3].isEmpty() ? args[3] : here + "/../sim/vk-sim";
    options.monitor = args.size() > 4 && !args[4].isEmpty() ? args[4] : here + "/../vk-divor";
    if (args.size() > 5)
        options.syncMs = args[5].toInt();

    // Two processes and a few descriptors per gauge, the broker one socket each.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Child processes inherit the limit, so it has to be raised before the first broker starts.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // Must precede the first mosquitto_new; the cleanup below comes after the last subscriber is
    // destroyed.
    mosquitto_lib_init();

    const QString dataDir = qEnvironmentVariable("VK_BENCH_DIR", QStringLiteral("/var/tmp"));
    std::printf("data files in %s (%s), line limit %.1f records/s, %d s measured per fleet\n",
                dataDir.toLocal8Bit().constData(), fileSystemOf(dataDir).toLatin1().constData(),
                kLineLimit, options.seconds);
    bool allGood = true;
    // runFleet stands on the left of the && so that the remaining fleets still run after one has
    // failed.
    for (int n : options.counts)
        allGood = runFleet(options, n) && allGood;
    mosquitto_lib_cleanup();
    return allGood ? 0 : 1;
}
