// The program against a sensor whose line fails in every way it can, struck at
// random from a fixed seed: RUN, VIDEO and the recorder by interval and by
// trigger, each started again after every failure as an operator would, for
// more than 20 000 exchanges. Every ending must be the one the last reply calls
// for, with the program's own texts; every sample the recorder counted must be
// in its file; nothing may hang; and the heap must not grow.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"
#include "panel/recordings.h"

#include "codec/orders.h"
#include "core/recordFormat.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "recorder/recorder.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VK_HEAP_BY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_HEAP_BY_ASAN 1
#endif
#endif
#ifdef VK_HEAP_BY_ASAN
// The sanitizer runtime's own count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using paneltest::fileBytes;
using paneltest::PanelTest;
using paneltest::sampleLines;
using paneltest::soundFrames;
using sim::FaultKind;

namespace
{

using Hits = std::array<int, sim::kFaultKinds>;

constexpr uint64_t kSeed = 20261215;
constexpr int kMinExchanges = 20000;
constexpr int kMinHitsOfEachKind = 5;

// Chance per frame. Drops and closes cost the reply time limit each, so they
// are the rarest; a delay stays well inside the limit and a split frame is
// whole long before it, so neither may end anything.
struct Rate {
    FaultKind kind;
    double perFrame;
};
constexpr std::array<Rate, sim::kFaultKinds> kRates{{
    {FaultKind::Drop, 0.0005},
    {FaultKind::Close, 0.0003},
    {FaultKind::ErrorReply, 0.003},
    {FaultKind::HeaderCrc, 0.003},
    {FaultKind::DataCrc, 0.003},
    {FaultKind::Garbage, 0.003},
    {FaultKind::Split, 0.02},
    {FaultKind::Delay, 0.003},
}};
constexpr int kDelayMs = 200;
constexpr int kSplitPieces = 3;
constexpr int kSplitPauseMs = 10;
constexpr int kGarbageBytes = 5;
// The limits of a reply over the soak's TCP link, in place of the program's
// 2 s, on which most of the run would wait for drops: three times the delay,
// room enough for a delayed reply while the program draws on a loaded machine.
constexpr int kReplyLimitMs = 600;
// A recording by interval takes a sample per 0.1 s at best: its few requests
// meet faults this many times as often, so that each kind still ends some.
constexpr double kIntervalRecorderScale = 8.0;

// What the sensor sends is a frame per exchange; how many of them each phase
// of a round gets.
struct Round {
    int run;
    int video;
    int intervalRecorder;
    int triggeredRecorder;
};
constexpr Round kWarmUp{600, 400, 20, 300};
constexpr Round kRound{5000, 3000, 60, 2000};
constexpr int kRounds = 2;
constexpr int kBurstFrames = 400;

// Nothing sent by the sensor for this long while something runs is a hang.
constexpr int kHangMs = 15000;
// How long the program may take to notice the sensor's end going away.
constexpr int kCloseNoticedMs = 2000;
// After a burst, how long the recorder may take for the frames it holds; a
// stalled header costs the data limit before it is passed over.
constexpr int kBurstSettleMs = 6000;
// A heap that grows by more than this over the rounds after the warm-up leaks.
constexpr long long kHeapMarginBytes = 2 * 1024 * 1024;
constexpr int kMaxMismatches = 20;

std::size_t heapInUse()
{
    // Objects whose deletion is only queued would count as growth.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#ifdef VK_HEAP_BY_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

Hits operator-(const Hits &a, const Hits &b)
{
    Hits d{};
    for (std::size_t k = 0; k < d.size(); ++k)
        d[k] = a[k] - b[k];
    return d;
}

bool struck(const Hits &hits, FaultKind kind)
{
    return hits[static_cast<std::size_t>(kind)] > 0;
}

std::string kindsOf(const Hits &hits)
{
    std::string kinds;
    for (const Rate &r : kRates)
        if (struck(hits, r.kind))
            kinds +=
                std::string(kinds.empty() ? "" : "+") + std::string(sim::faultKindName(r.kind));
    return kinds.empty() ? "none" : kinds;
}

// How the exchange of a reply ends, by the faults that struck it, in the order
// in which they act on the frame.
enum class ReplyEnd { Sound, Timeout, BadHeader, ErrorReply, BadData };

ReplyEnd replyEnd(const Hits &hits)
{
    if (struck(hits, FaultKind::Drop) || struck(hits, FaultKind::Close))
        return ReplyEnd::Timeout;
    if (struck(hits, FaultKind::Garbage) || struck(hits, FaultKind::HeaderCrc))
        return ReplyEnd::BadHeader;
    if (struck(hits, FaultKind::ErrorReply))
        return ReplyEnd::ErrorReply;
    if (struck(hits, FaultKind::DataCrc))
        return ReplyEnd::BadData;
    return ReplyEnd::Sound;
}

// The transaction's own text for a failed reply.
QString transactionText(ReplyEnd end)
{
    switch (end) {
    case ReplyEnd::Timeout:
        return QStringLiteral("TIMEOUT!");
    case ReplyEnd::BadHeader:
        return QStringLiteral("ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!");
    case ReplyEnd::ErrorReply:
        return QStringLiteral("COMM ERROR! YOU MAY REDUCE BAUDRATE!");
    case ReplyEnd::BadData:
        return QStringLiteral("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!");
    case ReplyEnd::Sound:
        break;
    }
    return {};
}

// What the window shows once a loop or a recording has ended. An empty
// expected statusText is not compared: after STOP it holds the last sign of life.
struct Ending {
    int runState = RUN_IDLE;
    QString statusLine;
    QString statusText;
    QString recorderStatus;
    bool onConnectPage = false;
    bool red = false;

    bool matches(const Ending &seen) const
    {
        return runState == seen.runState && statusLine == seen.statusLine &&
               (statusText.isEmpty() || statusText == seen.statusText) &&
               recorderStatus == seen.recorderStatus && onConnectPage == seen.onConnectPage &&
               red == seen.red;
    }
    std::string describe() const
    {
        return "runState " + std::to_string(runState) + ", status line \"" +
               statusLine.toStdString() + "\", statusText \"" + statusText.toStdString() +
               "\", recorder \"" + recorderStatus.toStdString() + "\"" +
               (onConnectPage ? ", connection page" : "") + (red ? ", red" : "");
    }
};

Ending seenEnding()
{
    Ending seen;
    seen.runState = session().runState;
    seen.statusLine = getText(mainPanel->main.statusLine);
    seen.statusText = session().statusText;
    seen.recorderStatus = getText(mainPanel->recorder.TEXTRecorderStatus);
    seen.onConnectPage = mainPanel->main.TABmain->currentWidget() == mainPanel->connectPage;
    seen.red =
        mainPanel->main.statusLine->palette().color(QPalette::WindowText) == QColor(0xFF0000);
    return seen;
}

enum class Loop { Run, Video };

// The end of a RUN or VIDEO loop whose last reply, to `lastOrder`, ended so.
Ending loopEnding(Loop loop, uint8_t lastOrder, ReplyEnd end, const QString &recorderStatus)
{
    Ending e;
    e.recorderStatus = recorderStatus;
    if (end == ReplyEnd::Sound) {
        e.statusLine = QStringLiteral("Data-Transfer Stopped!");
        return e;
    }
    e.runState = RUN_FAILED;
    e.statusLine = QStringLiteral("Timeout TCP-Server-error!");
    if (loop == Loop::Video && lastOrder == ORDER_GET_DATA) {
        // The record fetch of VIDEO fails quietly: no page switch, no red.
        e.statusText = QStringLiteral("TCP-Server-error!");
        return e;
    }
    e.onConnectPage = true;
    e.red = true;
    e.statusText =
        loop == Loop::Run ? QStringLiteral("Timeout TCP-Server-error!") : transactionText(end);
    return e;
}

// The end of a recording by interval whose last reply ended so; one by trigger
// ends by STOP only.
Ending recordingEnding(ReplyEnd end)
{
    Ending e;
    if (end == ReplyEnd::Sound) {
        e.statusLine = QStringLiteral("Data-Recorder stopped!");
        e.recorderStatus = QStringLiteral("DATA-RECORDER STOPPED!");
        return e;
    }
    e.statusLine = QStringLiteral("Data-Recorder error - rs232 timeout!");
    e.recorderStatus = QStringLiteral("DATA-REC. ERROR - TIMEOUT!");
    e.statusText = transactionText(end);
    return e;
}

struct Tally {
    std::map<std::string, Hits> hitsByPhase;
    std::map<std::string, int> framesByPhase;
    std::map<std::string, int> reportedTexts; // failures by what the program said
    int loopStarts = 0;
    int restarts = 0; // starts after a failure
    int reconnects = 0;
    int recordings = 0;
    long long samplesCounted = 0;
    long long linesInFiles = 0;
    int mismatches = 0;
};

} // namespace

class FaultSoakTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        sim::SensorConfig config;
        config.seed = kSeed;
        startTcpSimulator(config);
        writeTcpSettings(tcpPort);
        session().times.tcpHeaderMs = kReplyLimitMs;
        session().times.tcpDataMs = kReplyLimitMs;
        ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString();
        panelState().recordFile = dir.filePath(QStringLiteral("RECORD.DAT"));
        QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                         [this](const frame::FrameHeader &h) {
                             lastOrder = h.order;
                             hitsAtRequest = hitsNow();
                         });
        QObject::connect(simulator.get(), &sim::Simulator::triggerBurstSent, simulator.get(),
                         [this](int) { burstOver = true; });
        strikeFaults(1.0);
    }

    int frames() const { return simulator->faults().frames(); }
    Hits hitsNow() const
    {
        Hits hits{};
        for (const Rate &r : kRates)
            hits[static_cast<std::size_t>(r.kind)] = simulator->faults().hits(r.kind);
        return hits;
    }
    // The faults that struck the reply to the latest request.
    Hits lastReplyHits() const { return hitsNow() - hitsAtRequest; }

    void strikeFaults(double scale)
    {
        faultScale = scale;
        for (const Rate &r : kRates) {
            sim::FaultPlan plan{r.kind};
            plan.probability = std::min(1.0, r.perFrame * scale);
            plan.delayMs = kDelayMs;
            plan.pieces = kSplitPieces;
            plan.pauseMs = kSplitPauseMs;
            plan.garbageBytes = kGarbageBytes;
            simulator->setFault(plan);
        }
    }
    // What an operator does between measurements: the line is sound meanwhile.
    void withoutFaults(const std::function<void()> &action)
    {
        simulator->clearFaults();
        action();
        strikeFaults(faultScale);
    }

    // Press `start`; while what it started runs, `step` is called every 5 ms
    // (inside the program's waits, as a user's clicks come). A run in which
    // the sensor sends nothing for kHangMs is reported as a hang and stopped.
    void runWhile(QWidget *start, QWidget *stop, const std::function<void()> &step)
    {
        QTimer timer;
        timer.setInterval(5);
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        int seenFrames = frames();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (session().runState != RUN_ACTIVE)
                return;
            if (frames() != seenFrames) {
                seenFrames = frames();
                sinceFrame.restart();
            } else if (sinceFrame.elapsed() > kHangMs) {
                ADD_FAILURE() << "nothing for " << kHangMs << " ms: the program hangs";
                ++tally.mismatches;
                click(stop);
                return;
            }
            step();
        });
        timer.start();
        click(start);
    }

    // `failed`: the reply called for a failure, which the tally counts by what
    // the program said.
    void expectEnding(const Ending &expected, const Hits &hits, bool failed, const char *what)
    {
        const Ending seen = seenEnding();
        if (!expected.matches(seen)) {
            ++tally.mismatches;
            ADD_FAILURE() << what << " after a reply struck by " << kindsOf(hits)
                          << "\n  expected: " << expected.describe()
                          << "\n  seen:     " << seen.describe();
        }
        if (failed)
            ++tally.reportedTexts[seen.statusLine.toStdString() + " | " +
                                  seen.statusText.toStdString()];
    }

    // The connection page's CONNECT, after the sensor's end went away.
    void reconnect()
    {
        // A recording stopped right after the frame before the close may end
        // before the close itself has come round the event loop.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return session().link.tcpConnected == 0; }, kCloseNoticedMs))
            << "the program missed the closed connection";
        ++tally.reconnects;
        withoutFaults([] {
            mainPanel->main.TABmain->setCurrentWidget(mainPanel->connectPage);
            click(mainPanel->connect.CBTNTryToConnect);
        });
        ASSERT_EQ(session().link.tcpConnected, 1) << statusLineText().toStdString();
        ASSERT_TRUE(mainPanel->main.BTNRun->isEnabled()) << statusLineText().toStdString();
    }

    // Bytes of a split reply may still be on their way after its exchange failed.
    void letTheLineSettle(const Hits &hits)
    {
        if (struck(hits, FaultKind::Split))
            QTest::qWait(kSplitPieces * kSplitPauseMs + 20);
    }

    bool goOn(int until) const
    {
        return frames() < until && tally.mismatches <= kMaxMismatches && !HasFatalFailure();
    }

    void soakLoop(Loop loop, int exchanges)
    {
        const int until = frames() + exchanges;
        QWidget *start = loop == Loop::Run ? mainPanel->main.BTNRun : mainPanel->main.BTNVideo;
        bool afterFailure = false;
        while (goOn(until)) {
            mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
            const QString recorderStatus = getText(mainPanel->recorder.TEXTRecorderStatus);
            bool stopped = false;
            runWhile(start, mainPanel->main.BTNStop, [&] {
                if (!stopped && frames() >= until) {
                    stopped = true;
                    click(mainPanel->main.BTNStop);
                }
            });
            ++tally.loopStarts;
            tally.restarts += afterFailure ? 1 : 0;
            const Hits hits = lastReplyHits();
            const ReplyEnd end = replyEnd(hits);
            expectEnding(loopEnding(loop, lastOrder, end, recorderStatus), hits,
                         end != ReplyEnd::Sound, loop == Loop::Run ? "RUN" : "VIDEO");
            afterFailure = session().runState == RUN_FAILED;
            if (struck(hits, FaultKind::Close))
                reconnect();
            else if (afterFailure)
                letTheLineSettle(hits);
        }
    }

    // The sensor and the program both in this RS-232 mode, as a user sets it:
    // the ring, then SEND to RAM.
    void enterRecorderMode(int mode)
    {
        // After a failed loop SEND would wait for the next loop: STOP puts the
        // failed one to rest first.
        if (session().runState == RUN_FAILED)
            click(mainPanel->main.BTNStop);
        withoutFaults([mode] {
            choose(mainPanel->recorder.DROPrs232mode, mode);
            click(mainPanel->main.BTNSend);
        });
        ASSERT_EQ(simulator->device().externalTriggerEnabled(), mode == RS232_EXT_TRIGGER)
            << statusLineText().toStdString();
    }

    void startRecording(const std::function<void()> &step)
    {
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->recorderPage);
        tap->clear();
        popups.confirmAnswers = {true}; // the previous recording's file goes
        runWhile(mainPanel->recorder.CBTNStartRecord, mainPanel->recorder.PICBTNStopRecord, step);
        ++tally.recordings;
    }

    // Every sample the recorder counted is a line of its file.
    std::vector<paneltest::Values> checkFileAgainstCount()
    {
        const int counted = getInt(mainPanel->recorder.NUMSampleCount);
        const auto lines = sampleLines(fileBytes(panelState().recordFile));
        tally.samplesCounted += counted;
        tally.linesInFiles += static_cast<long long>(lines.size());
        if (static_cast<int>(lines.size()) != counted) {
            ++tally.mismatches;
            ADD_FAILURE() << "the recorder counted " << counted << " samples, its file holds "
                          << lines.size();
        }
        return lines;
    }

    void soakIntervalRecorder(int exchanges)
    {
        enterRecorderMode(RS232_STATIC_REC);
        enter(mainPanel->recorder.NUMsample, kMaxRecordSamples);
        enter(mainPanel->recorder.NUMinctime, 0.1);
        strikeFaults(kIntervalRecorderScale);
        const int until = frames() + exchanges;
        bool afterFailure = false;
        while (goOn(until)) {
            startRecording([&] {
                if (frames() >= until)
                    click(mainPanel->recorder.PICBTNStopRecord);
            });
            tally.restarts += afterFailure ? 1 : 0;
            const Hits hits = lastReplyHits();
            const ReplyEnd end = replyEnd(hits);
            expectEnding(recordingEnding(end), hits, end != ReplyEnd::Sound,
                         "recording by interval");
            afterFailure = end != ReplyEnd::Sound;
            // The file holds the sound replies in order; a frame behind noise
            // is sound in itself but failed its exchange, and ended the recording.
            const auto lines = checkFileAgainstCount();
            auto sound = soundFrames(*tap, ORDER_GET_DATA);
            const std::size_t unrecorded =
                end == ReplyEnd::Sound || sound.size() <= lines.size() ? 0 : 1;
            if (sound.size() != lines.size() + unrecorded ||
                !std::equal(lines.begin(), lines.end(), sound.begin())) {
                ++tally.mismatches;
                ADD_FAILURE() << "recording by interval: " << lines.size() << " lines, "
                              << sound.size() << " sound replies";
            }
            if (struck(hits, FaultKind::Close))
                reconnect();
        }
        strikeFaults(1.0);
    }

    void soakTriggeredRecorder(int exchanges)
    {
        enterRecorderMode(RS232_EXT_TRIGGER);
        enter(mainPanel->recorder.NUMsample, kMaxRecordSamples);
        const int until = frames() + exchanges;
        while (goOn(until)) {
            const Hits before = hitsNow();
            const int burst = std::min(kBurstFrames, until - frames());
            bool started = false;
            QElapsedTimer sinceBurst;
            burstOver = false;
            startRecording([&] {
                if (!started) {
                    started = true;
                    simulator->triggerBurst(burst);
                    return;
                }
                if (!burstOver)
                    return;
                if (!sinceBurst.isValid())
                    sinceBurst.start();
                const bool allTaken =
                    getInt(mainPanel->recorder.NUMSampleCount) ==
                    static_cast<int>(soundFrames(*tap, ORDER_GET_DATA_TRIGGERED).size());
                if (allTaken || sinceBurst.elapsed() > kBurstSettleMs)
                    click(mainPanel->recorder.PICBTNStopRecord);
            });
            const Hits hits = hitsNow() - before;
            expectEnding(recordingEnding(ReplyEnd::Sound), hits, false, "recording by trigger");
            const auto lines = checkFileAgainstCount();
            if (lines != soundFrames(*tap, ORDER_GET_DATA_TRIGGERED)) {
                ++tally.mismatches;
                ADD_FAILURE() << "recording by trigger: " << lines.size() << " lines, "
                              << soundFrames(*tap, ORDER_GET_DATA_TRIGGERED).size()
                              << " sound frames sent";
            }
            if (struck(hits, FaultKind::Close)) {
                // No trigger comes any more; the operator notices, connects again.
                reconnect();
                enterRecorderMode(RS232_EXT_TRIGGER);
            }
        }
    }

    void phase(const std::string &name, const std::function<void()> &body)
    {
        const Hits hits = hitsNow();
        const int framesBefore = frames();
        body();
        Hits &sum = tally.hitsByPhase[name];
        const Hits delta = hitsNow() - hits;
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += delta[k];
        tally.framesByPhase[name] += frames() - framesBefore;
    }

    void soakRound(const Round &round)
    {
        phase("RUN", [&] { soakLoop(Loop::Run, round.run); });
        phase("VIDEO", [&] { soakLoop(Loop::Video, round.video); });
        phase("recorder/interval", [&] { soakIntervalRecorder(round.intervalRecorder); });
        phase("recorder/trigger", [&] { soakTriggeredRecorder(round.triggeredRecorder); });
    }

    void printFigures(std::size_t heapStart, std::size_t heapEnd, double seconds) const
    {
        std::printf("fault soak, seed %llu, %.1f s\n", static_cast<unsigned long long>(kSeed),
                    seconds);
        std::printf("  %-18s %8s", "phase", "frames");
        for (const Rate &r : kRates)
            std::printf(" %10s", std::string(sim::faultKindName(r.kind)).c_str());
        std::printf("\n");
        for (const auto &[name, hits] : tally.hitsByPhase) {
            std::printf("  %-18s %8d", name.c_str(), tally.framesByPhase.at(name));
            for (int h : hits)
                std::printf(" %10d", h);
            std::printf("\n");
        }
        std::printf("  %-18s %8d", "all", frames());
        for (int h : hitsNow())
            std::printf(" %10d", h);
        std::printf("\n  failures reported, by status line | statusText:\n");
        for (const auto &[text, count] : tally.reportedTexts)
            std::printf("    %6d  %s\n", count, text.c_str());
        std::printf("  RUN/VIDEO starts %d, recordings %d, restarts after a failure %d, "
                    "reconnects %d\n",
                    tally.loopStarts, tally.recordings, tally.restarts, tally.reconnects);
        std::printf("  recorder samples counted %lld, lines in the files %lld\n",
                    tally.samplesCounted, tally.linesInFiles);
        std::printf("  heap in use (%s) after the warm-up %zu bytes, at the end %zu bytes, "
                    "growth %lld bytes\n",
#ifdef VK_HEAP_BY_ASAN
                    "ASan",
#else
                    "mallinfo2",
#endif
                    heapStart, heapEnd,
                    static_cast<long long>(heapEnd) - static_cast<long long>(heapStart));
        std::fflush(stdout);
    }

    uint8_t lastOrder = 0;
    Hits hitsAtRequest{};
    bool burstOver = false;
    double faultScale = 1.0;
    Tally tally;
};

TEST_F(FaultSoakTest, EveryFaultAtRandomForTwentyThousandExchanges)
{
    QElapsedTimer clock;
    clock.start();
    // The warm-up meets every path once, so that what is made once and kept
    // (caches, pools, the wait levels) is in the heap before it is measured.
    soakRound(kWarmUp);
    const std::size_t heapStart = heapInUse();
    for (int i = 0; i < kRounds && tally.mismatches <= kMaxMismatches && !HasFatalFailure(); ++i)
        soakRound(kRound);
    const std::size_t heapEnd = heapInUse();
    printFigures(heapStart, heapEnd, static_cast<double>(clock.elapsed()) / 1000.0);

    EXPECT_LE(tally.mismatches, kMaxMismatches) << "the soak gave up early";
    EXPECT_GE(frames(), kMinExchanges);
    for (const Rate &r : kRates)
        EXPECT_GE(simulator->faults().hits(r.kind), kMinHitsOfEachKind)
            << sim::faultKindName(r.kind) << " struck too seldom";
    EXPECT_GT(tally.restarts, 0);
    EXPECT_GT(tally.reconnects, 0);
    EXPECT_LT(static_cast<long long>(heapEnd) - static_cast<long long>(heapStart),
              kHeapMarginBytes);
}
