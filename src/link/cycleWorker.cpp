#include "link/cycleWorker.h"

#include "link/linkPort.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <span>
#include <utility>

namespace
{

// The report's fields and as many bytes as it received.
void copyReport(const CycleReport &from, CycleReport &to)
{
    to.outcome = from.outcome;
    to.step = from.step;
    to.sentAtMs = from.sentAtMs;
    to.endedAtMs = from.endedAtMs;
    to.headerTaken = from.headerTaken;
    to.peerClosed = from.peerClosed;
    to.strays = from.strays;
    to.rxCount = from.rxCount;
    std::copy_n(from.rx.begin(), std::min<std::size_t>(from.rxCount, from.rx.size()),
                to.rx.begin());
}

} // namespace

// Lives on the loop's thread, and with it the lent port: everything here runs
// from that thread's event loop.
class CycleRunner : public QObject
{
  public:
    explicit CycleRunner(CycleWorker &worker) : owner(worker)
    {
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        connect(&limit, &QTimer::timeout, this, &CycleRunner::timeUp);
    }

    void begin(LinkPort *lent, std::vector<std::vector<uint8_t>> cycle, CycleLimits replyLimits,
               int runNumber, QThread *home)
    {
        port = lent;
        requests = std::move(cycle);
        limits = replyLimits;
        run = runNumber;
        homeThread = home;
        step = 0;
        atCycleEnd = false;
        links = {connect(port, &LinkPort::bytesArrived, this, &CycleRunner::onBytes),
                 connect(port, &LinkPort::lineError, this,
                         [this](int bits) {
                             lineStatus |= bits;
                             advance();
                         }),
                 connect(port, &LinkPort::closedByPeer, this, [this] {
                     current.peerClosed = true;
                     advance();
                 })};
        sendNext();
    }

    // Room for a report again, or a stop asked for.
    void resume()
    {
        if (port && !inExchange)
            sendNext();
    }

    void giveBack()
    {
        if (!port)
            return;
        limit.stop();
        inExchange = false;
        for (const QMetaObject::Connection &c : links)
            disconnect(c);
        port->moveToThread(homeThread);
        port = nullptr;
        owner.noticeEnd(run);
    }

  private:
    void sendNext()
    {
        if (atCycleEnd && owner.stopWanted()) {
            giveBack();
            return;
        }
        if (!owner.hasRoom())
            return; // resume() comes once the window has taken a report
        atCycleEnd = false;
        current.step = step;
        current.rxCount = 0;
        current.headerTaken = false;
        current.peerClosed = false;
        current.strays.clear();
        lineStatus = 0;
        dataPhase = false;
        port->discardInput();
        current.sentAtMs = QDateTime::currentMSecsSinceEpoch();
        inExchange = true;
        limit.start(limits.headerMs);
        if (port->isOpen())
            port->write(requests[step]);
        advance();
    }

    void onBytes()
    {
        // Late bytes stay queued in the port; the next request drops them.
        if (!inExchange)
            return;
        readQueued();
        advance();
    }

    // As much as the port holds and fits behind what came before.
    void readQueued()
    {
        if (current.rxCount < current.rx.size())
            current.rxCount += static_cast<uint32_t>(port->read(std::span<uint8_t>(
                current.rx.data() + current.rxCount, current.rx.size() - current.rxCount)));
    }

    std::span<const uint8_t> received() const
    {
        return {current.rx.data(), std::min<std::size_t>(current.rxCount, current.rx.size())};
    }

    // The triggered frames ahead of the reply are dropped, the bytes behind
    // them moved up, and the port read again for the room they left.
    ReplyCheck checkReceived()
    {
        return checkReplyPastTriggeredFrames(
            [this] { return received(); }, requestOrder(requests[step]),
            [this](std::span<const uint8_t> frame) {
                current.strays.push_back(strayFrameNow(frame));
                const auto rest = received().subspan(frame.size());
                std::copy(rest.begin(), rest.end(), current.rx.begin());
                current.rxCount = static_cast<uint32_t>(rest.size());
                readQueued();
            });
    }

    // The same steps as the session's own exchange, in the same order.
    void advance()
    {
        if (!inExchange)
            return;
        if (lineStatus != 0) {
            end({LinkResult::LineError, 0, std::exchange(lineStatus, 0)});
            return;
        }
        if (!port->isOpen()) {
            end({LinkResult::Timeout});
            return;
        }
        const ReplyCheck check = checkReceived();
        current.headerTaken = check.headerTaken;
        if (check.oversized) {
            port->discardInput();
            current.rxCount = 0;
        }
        if (check.end) {
            end(*check.end);
            return;
        }
        if (check.headerTaken && !dataPhase) {
            dataPhase = true;
            limit.start(limits.dataMs);
        }
    }

    void timeUp()
    {
        if (inExchange)
            end({LinkResult::Timeout, 0, std::exchange(lineStatus, 0)});
    }

    void end(const LinkOutcome &outcome)
    {
        limit.stop();
        inExchange = false;
        current.outcome = outcome;
        current.endedAtMs = QDateTime::currentMSecsSinceEpoch();
        if (!outcome.ok()) {
            // The port may say more in the same breath (a serial device that
            // vanished reports a line error, then that it went away): heard
            // before the report goes and the port with it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!port)
                        return;
                    owner.post(current);
                    giveBack();
                },
                Qt::QueuedConnection);
            return;
        }
        owner.post(current);
        step = (step + 1) % requests.size();
        atCycleEnd = step == 0;
        sendNext();
    }

    CycleWorker &owner;
    LinkPort *port = nullptr;
    QThread *homeThread = nullptr;
    std::vector<std::vector<uint8_t>> requests;
    CycleLimits limits;
    int run = 0;
    std::array<QMetaObject::Connection, 3> links;
    QTimer limit{this}; // a child: it moves with the runner to the loop's thread
    std::size_t step = 0;
    bool atCycleEnd = false; // a cycle is complete and the next not begun
    bool inExchange = false;
    bool dataPhase = false;
    int lineStatus = 0;
    CycleReport current;
};

CycleWorker::CycleWorker() : runner(new CycleRunner(*this))
{
    runner->moveToThread(&thread);
    connect(&thread, &QThread::finished, runner, &QObject::deleteLater);
    reportPacer.setSingleShot(true);
    reportPacer.setTimerType(Qt::PreciseTimer);
    connect(&reportPacer, &QTimer::timeout, this, &CycleWorker::paceReports);
}

CycleWorker::~CycleWorker()
{
    abandon();
    if (thread.isRunning()) {
        thread.quit();
        thread.wait();
    } else {
        delete runner;
    }
}

void CycleWorker::start(LinkPort &port, std::vector<std::vector<uint8_t>> requests,
                        CycleLimits limits)
{
    if (!thread.isRunning()) {
        thread.start();
        ring.resize(kReportRoom);
    }
    {
        const QMutexLocker locked(&ringLock);
        ringHead = 0;
        ringCount = 0;
        runnerWaitsForRoom = false;
    }
    stopRequested = false;
    holding = true;
    ++run;
    port.moveToThread(&thread);
    QMetaObject::invokeMethod(runner, [r = runner, p = &port, cycle = std::move(requests), limits,
                                       n = run, home = QThread::currentThread()]() mutable {
        r->begin(p, std::move(cycle), limits, n, home);
    });
}

void CycleWorker::stopAtCycleEnd()
{
    stopRequested = true;
    // Only cycles that run hear of it; without them nothing is posted to a
    // thread that may never have started.
    if (holding)
        QMetaObject::invokeMethod(runner, &CycleRunner::resume);
}

void CycleWorker::abandon()
{
    if (!holding)
        return;
    QMetaObject::invokeMethod(runner, &CycleRunner::giveBack, Qt::BlockingQueuedConnection);
    portHome();
}

bool CycleWorker::takeReport(CycleReport &into)
{
    bool wakeRunner = false;
    {
        const QMutexLocker locked(&ringLock);
        if (ringCount == 0)
            return false;
        copyReport(ring[ringHead], into);
        ringHead = (ringHead + 1) % ring.size();
        --ringCount;
        wakeRunner = std::exchange(runnerWaitsForRoom, false);
    }
    if (wakeRunner)
        QMetaObject::invokeMethod(runner, &CycleRunner::resume);
    return true;
}

bool CycleWorker::hasRoom()
{
    const QMutexLocker locked(&ringLock);
    runnerWaitsForRoom = ringCount == ring.size();
    return !runnerWaitsForRoom;
}

void CycleWorker::post(const CycleReport &report)
{
    {
        const QMutexLocker locked(&ringLock);
        copyReport(report, ring[(ringHead + ringCount) % ring.size()]);
        ++ringCount;
    }
    // One notice at a time: the window takes every report waiting when it comes.
    if (!wakePosted.exchange(true))
        QMetaObject::invokeMethod(this, &CycleWorker::tellReports);
}

void CycleWorker::tellReports()
{
    if (reportGapMs > 0 && sinceTold.isValid() && sinceTold.elapsed() < reportGapMs) {
        if (!reportPacer.isActive())
            reportPacer.start(static_cast<int>(reportGapMs - sinceTold.elapsed()));
        return;
    }
    sinceTold.restart();
    if (reportGapMs > 0)
        reportPacer.start(reportGapMs);
    else
        wakePosted = false;
    emit reportsWaiting();
}

void CycleWorker::paceReports()
{
    wakePosted = false;
    bool waiting = false;
    {
        const QMutexLocker locked(&ringLock);
        waiting = ringCount > 0;
    }
    // A report posted since the flag fell has posted its own notice.
    if (waiting && !wakePosted.exchange(true))
        tellReports();
}

void CycleWorker::noticeEnd(int endedRun)
{
    QMetaObject::invokeMethod(this, [this, endedRun] {
        if (endedRun != run)
            return;
        portHome();
        emit cyclesEnded();
    });
}

void CycleWorker::portHome()
{
    if (!holding)
        return;
    holding = false;
    emit portReturned();
}
