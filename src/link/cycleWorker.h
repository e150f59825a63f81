#pragma once
// The cycles of a loop (RUN, VIDEO) on a thread of their own. The transport
// lends them the loop's port; there each request goes out the moment the reply
// before it is in, whatever the window does meanwhile (painting, resizing,
// answering the accessibility bus). The window takes the exchanges' reports
// afterwards, in their order, at its own pace; when it falls far behind, the
// cycles wait for it rather than drop a reply.

#include "codec/frameCodec.h"
#include "link/com232.h"
#include "link/replyCheck.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class LinkPort;
class CycleRunner;

// One exchange of a cycle as it ended on the loop's thread.
struct CycleReport {
    LinkOutcome outcome;
    std::size_t step = 0; // which request of the cycle
    qint64 sentAtMs = 0;
    qint64 endedAtMs = 0;
    bool headerTaken = false; // the reply's header passed its checks
    bool peerClosed = false;  // the other end went away during the exchange
    // The triggered frames dropped as no reply, for the trace.
    std::vector<StrayFrame> strays;
    // What came, as the session's rxFrame would hold it.
    uint32_t rxCount = 0;
    std::array<uint8_t, frame::kBufferSize> rx{};
};

// How long a reply header and a reply's data part may take on the lent port.
struct CycleLimits {
    int headerMs = 0;
    int dataMs = 0;
};

class CycleWorker : public QObject
{
    Q_OBJECT
  public:
    CycleWorker();
    ~CycleWorker() override;
    CycleWorker(const CycleWorker &) = delete;
    CycleWorker &operator=(const CycleWorker &) = delete;

    // Run `requests` (whole request frames) one after the other, cycle after
    // cycle, on `port`, which nothing in this thread may touch until
    // portReturned. A failed exchange ends the cycles at once.
    void start(LinkPort &port, std::vector<std::vector<uint8_t>> requests, CycleLimits limits);
    // End once the current cycle is complete.
    void stopAtCycleEnd();
    // The port back at once; the exchange in flight is dropped unanswered.
    void abandon();
    bool holdsPort() const { return holding; }
    // Reports told at most once per `gapMs` however fast the cycles run (the
    // window shows them no more often than its screen refreshes, and each
    // notice wakes it); 0: each as it comes.
    void setReportGapMs(int gapMs) { reportGapMs = gapMs; }
    // The oldest report not yet taken; false when none waits.
    bool takeReport(CycleReport &into);

  signals:
    // Reports wait to be taken.
    void reportsWaiting();
    // The port is back in this thread.
    void portReturned();
    // The cycles have ended; every report came before.
    void cyclesEnded();

  private:
    friend class CycleRunner;
    // Over a second of RUN's records at 115200 baud: a window held that long
    // finds every one when it comes back; held longer, the cycles wait for it.
    static constexpr std::size_t kReportRoom = 256;

    // Called on the loop's thread.
    bool hasRoom();
    void post(const CycleReport &report);
    void noticeEnd(int run);
    bool stopWanted() const { return stopRequested.load(); }

    void portHome();
    // In this thread: reportsWaiting, unless the last notice lies less than the gap back.
    void tellReports();
    void paceReports();

    QThread thread;
    CycleRunner *runner;
    bool holding = false;
    int run = 0;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> wakePosted{false};
    int reportGapMs = 0;
    QElapsedTimer sinceTold;
    // While it runs the loop's thread posts no notices: it tells of what came meanwhile.
    QTimer reportPacer;

    QMutex ringLock;
    std::vector<CycleReport> ring;
    std::size_t ringHead = 0;
    std::size_t ringCount = 0;
    bool runnerWaitsForRoom = false;
};
