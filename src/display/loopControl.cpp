#include "display/loopControl.h"
#include "link/sensorSession.h"

#include "core/parameterFrame.h"
#include "core/recordFormat.h"
#include "display/measurementDisplays.h"
#include "link/frameExchange.h"
#include "link/linkTexts.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "toolkit/controls.h"
#include "toolkit/queuedRedraw.h"
#include "window/mainPanel.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace
{

constexpr unsigned int kFailureRed = 0xFF0000;

// A served request's failure, kept in the status line until the user presses
// a key or a mouse button anywhere in the program.
class HeldFailure : public QObject
{
  public:
    HeldFailure() : QObject(mainPanel) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
            // Released at once: what the press itself starts may speak.
            qApp->removeEventFilter(this);
            mainPanel->state.heldFailure.clear();
            deleteLater();
        }
        return false;
    }
};

bool failureHeld()
{
    return bool(mainPanel->state.heldFailure);
}

// What a loop says of itself; it does not cover a served request's failure.
void showLoopText(const QString &text)
{
    if (!failureHeld())
        showStatusLine(text);
}

void holdFailure(const QString &text)
{
    delete mainPanel->state.heldFailure;
    setTextColor(mainPanel->connect.connLog, rgb(kFailureRed));
    setTextColor(mainPanel->main.statusLine, rgb(kFailureRed));
    showStatusLine(text);
    appendConnLog(text + QLatin1Char('\n'));
    mainPanel->state.heldFailure = new HeldFailure;
}

// A served request runs its own exchanges; one that fails (a quit is no
// failure) leaves its operation's text in statusText.
void serveWatched(const DeferredRequests::Action &action)
{
    bool failed = false;
    const QMetaObject::Connection watch = QObject::connect(
        &session().exchange, &FrameExchange::finished, [&failed](const LinkOutcome &outcome) {
            failed = failed || (!outcome.ok() && outcome.result != LinkResult::Quit);
        });
    action();
    QObject::disconnect(watch);
    if (failed)
        holdFailure(session().statusText);
}

// The status line is redrawn at most once per screen refresh: a text that
// changes with every record would otherwise cost the link more than the record.
QueuedRedraw *signOfLife()
{
    QPointer<QueuedRedraw> &redraw = mainPanel->state.redraws.signOfLife;
    if (!redraw)
        redraw = new QueuedRedraw([] { showLoopText(session().statusText); }, mainPanel);
    return redraw;
}

void selectRamTarget()
{
    auto &m = mainPanel->main;
    setValue(m.RBTRam, 1);
    setValue(m.RBTEeprom, 0);
    setValue(m.RBTFile, 0);
    mainPanel->state.memoryTarget = TARGET_RAM;
}

void showModeGraph(bool video)
{
    auto &m = mainPanel->main;
    setShown(m.GRAPHRaw, !video);
    setShown(m.TOGGButtonZoom, !video);
    setShown(m.GRAPHVideo, video);
    setShown(m.TEXTVideoUnit, video);
    setShown(m.TOGGButtonRaw, video);
}

// The cycles of one loop, each step started when the exchange before it has
// ended: on a thread of their own when the port can be lent to one, so that
// nothing the window does holds a request back, else here. Only the end of an
// exchange this loop started is its own: requests served between cycles run
// their own exchanges meanwhile.
class LoopCycles : public QObject
{
  public:
    // A child of the window, which it goes with.
    LoopCycles(std::span<const LoopStep> loopSteps, void (*done)(), void (*restart)())
        : QObject(mainPanel), steps(loopSteps), cycleDone(done), restartLoop(restart),
          report(std::make_unique<CycleReport>())
    {
        session().deferred.holdForLoop(true);
        QObject::connect(&session().exchange, &FrameExchange::finished, this,
                         [this](const LinkOutcome &outcome) {
                             if (awaited)
                                 stepEnded(outcome);
                         });
        CycleWorker &worker = session().transport.cycles();
        QObject::connect(&worker, &CycleWorker::reportsWaiting, this, [this] { takeReports(); });
        QObject::connect(&worker, &CycleWorker::cyclesEnded, this, [this] { threadEnded(); });
        // Whatever may end the loop tells the transport: STOP, a failure, a quit.
        QObject::connect(&session().transport, &LinkTransport::activity, this,
                         [this] { endIfOver(); });
    }
    // The window goes: the port comes back, the request in flight unanswered.
    // A loop that has ended released its hold then: by the time it is deleted
    // the hold may be the next loop's.
    ~LoopCycles() override
    {
        if (ended)
            return;
        abandon();
        session().deferred.holdForLoop(false);
    }

    // A cycle from its first step: the loop's first, or the next after requests were served.
    void begin()
    {
        awaited = true;
        if (!startOnOwnThread())
            sendStep();
    }
    // Once the loop is over, or the program closes: finishLoop, and it goes.
    void endIfOver()
    {
        if (ended)
            return;
        if (session().quitRequested)
            abandon();
        else if (!over())
            return;
        ended = true;
        // Requests pressed after STOP, while the last cycle was still on the
        // line, are the loop's last. After a link failure they wait for the
        // next loop; a press from then on is served at once.
        serveRequestsLeftAtEnd();
        finishLoop(lastOutcome, restartLoop);
        session().deferred.holdForLoop(false);
        mainPanel->state.runningLoop = nullptr;
        deleteLater();
    }

  private:
    // The loop has stopped, its last request is answered and its requests served.
    bool over() const { return !awaited && !servingPending && session().runState != RUN_ACTIVE; }
    // The program is closing: the request on the line is not waited for.
    void abandon()
    {
        if (onOwnThread)
            session().transport.cycles().abandon();
        else if (awaited)
            session().exchange.abandon();
    }

    bool startOnOwnThread()
    {
        LinkTransport &transport = session().transport;
        if (!transport.canLendPort())
            return false;
        requests.clear();
        for (const LoopStep &s : steps) {
            const uint16_t length = s.build();
            requests.emplace_back(session().txFrame.begin(), session().txFrame.begin() + length);
        }
        // A frame's reports at once, a millisecond after the frame slot, so the
        // redraws they ask for are due when they have been taken.
        transport.cycles().setReportGapMs(frameIntervalMs() + 1);
        onOwnThread = transport.lendPortToCycles(requests);
        // Requests already waiting are served after this one cycle.
        if (onOwnThread && !goesStraightOn())
            transport.cycles().stopAtCycleEnd();
        return onOwnThread;
    }

    void sendStep()
    {
        awaited = true;
        const LinkOutcome sent = sendRequest(steps[step].build());
        if (!sent.ok()) {
            awaited = false;
            stepEnded(sent);
        }
    }

    // What the loop's thread has done since it last told: each exchange taken
    // as if it had run here, in its order. A few at a time, the window's own
    // events between them: on a fast line the thread can be far ahead.
    void takeReports(int most = kReportsPerTurn)
    {
        CycleWorker &worker = session().transport.cycles();
        int taken = 0;
        while (onOwnThread && taken < most && worker.takeReport(*report)) {
            session().exchange.takeOver(*report, requests[report->step]);
            ++taken;
        }
        if (taken == most)
            QTimer::singleShot(0, this, [this] { takeReports(); });
        // The next request is on the line already: time to draw.
        QueuedRedraw::drawAllDue();
    }

    void threadEnded()
    {
        // The cycles' last words come after every report: all of them first.
        takeReports(std::numeric_limits<int>::max());
        onOwnThread = false;
        awaited = false;
        if (lastOutcome.ok() && !session().quitRequested && session().deferred.any())
            serveBetweenCycles();
        goOn();
        session().transport.wake();
    }

    void stepEnded(const LinkOutcome &outcome)
    {
        // On the loop's thread the cycles go on by themselves until it ends.
        awaited = onOwnThread;
        lastOutcome = outcome;
        const LoopStep &ended = steps[step];
        if (!outcome.ok()) {
            step = 0;
            ended.failed(outcome);
            return;
        }
        ended.take();
        if (++step < steps.size()) {
            if (!onOwnThread)
                sendStep();
            return;
        }
        step = 0;
        if (onOwnThread) {
            if (!goesStraightOn())
                session().transport.cycles().stopAtCycleEnd();
            cycleDone();
            return;
        }
        // With nothing to serve between the cycles, the next one's first request
        // goes out before this one is shown: the sensor answers while the window draws.
        if (goesStraightOn()) {
            sendStep();
            cycleDone();
            return;
        }
        cycleDone();
        if (!session().deferred.any()) {
            goOn();
            return;
        }
        // Served from the event loop, not from inside the report of the reply
        // that ended the cycle: a served request waits for a reply of its own,
        // and the port reports no new bytes until that report has returned.
        servingPending = true;
        QTimer::singleShot(0, this, [this] {
            serveBetweenCycles();
            goOn();
            session().transport.wake();
        });
    }

    // The requests' own exchanges tell of activity too: until they are
    // served, that does not end the loop.
    void serveBetweenCycles()
    {
        servingPending = true;
        serveDeferredRequests();
        servingPending = false;
    }

    // The next cycle, unless the loop has stopped.
    void goOn()
    {
        if (session().quitRequested)
            session().runState = RUN_IDLE;
        if (session().runState == RUN_ACTIVE)
            begin();
    }

    static bool goesStraightOn()
    {
        return session().runState == RUN_ACTIVE && !session().quitRequested &&
               !session().deferred.any();
    }

    static constexpr int kReportsPerTurn = 16;

    std::span<const LoopStep> steps;
    void (*cycleDone)();
    void (*restartLoop)();
    bool ended = false;
    std::size_t step = 0;
    bool awaited = false;
    bool servingPending = false;
    bool onOwnThread = false;
    // The steps' requests as the loop's thread sends them.
    std::vector<std::vector<uint8_t>> requests;
    std::unique_ptr<CycleReport> report;
    LinkOutcome lastOutcome;
};

} // namespace

void runCycles(std::span<const LoopStep> steps, void (*cycleDone)(), void (*restartLoop)())
{
    // A loop still finishing its last cycle (STOP has just enabled the buttons
    // again) holds the link until it has: the new one is refused as a busy
    // link refuses its first request.
    if (loopRunning()) {
        const LinkOutcome busy{LinkResult::Busy};
        wordExchangeEnd(busy, session().statusText);
        steps.front().failed(busy);
        finishLoop(busy, restartLoop);
        return;
    }
    auto *loop = new LoopCycles(steps, cycleDone, restartLoop);
    mainPanel->state.runningLoop = loop;
    loop->begin();
    loop->endIfOver();
}

bool loopRunning()
{
    return mainPanel && mainPanel->state.runningLoop;
}

void serveDeferredRequests()
{
    if (session().deferred.serveAll(serveWatched))
        session().runState = RUN_IDLE;
}

// The requests a failed link leaves for the next loop, by the names of their buttons.
QString waitingRequests()
{
    static constexpr std::array<std::pair<DeferredRequest, const char *>, 7> kNames{{
        {DeferredRequest::Send, "SEND"},
        {DeferredRequest::Get, "GET"},
        {DeferredRequest::Teach, "TEACH"},
        {DeferredRequest::Reset, "RESET"},
        {DeferredRequest::CalibStart, "CALIBRATION START"},
        {DeferredRequest::CalibStore, "CALIBRATION STORE"},
        {DeferredRequest::CalibStop, "CALIBRATION STOP"},
    }};
    QStringList names;
    for (const auto &[request, name] : kNames)
        if (session().deferred.asked(request))
            names << QLatin1String(name);
    return names.join(QStringLiteral(", "));
}

void serveRequestsLeftAtEnd()
{
    if (session().quitRequested)
        return;
    if (session().runState == RUN_FAILED) {
        // Kept for the next loop, and said so: the press must not look served.
        if (session().deferred.any()) {
            setTextColor(mainPanel->connect.connLog, rgb(kFailureRed));
            appendConnLog(waitingRequests() +
                          QStringLiteral(" not sent - waiting for the next RUN or VIDEO!\n"));
        }
        return;
    }
    while (session().deferred.any() && session().runState != RUN_FAILED && !session().quitRequested)
        serveDeferredRequests();
}

void beginLoop(bool video)
{
    auto &m = mainPanel->main;
    showModeGraph(video);
    // START RECORD too: a recording would be a second owner of the link, and a
    // dimmed button says so before it is pressed.
    for (QWidget *w : {static_cast<QWidget *>(m.BTNRun), static_cast<QWidget *>(m.BTNVideo),
                       static_cast<QWidget *>(m.BTNGet),
                       static_cast<QWidget *>(mainPanel->video.CBTNSaveThreshold),
                       static_cast<QWidget *>(mainPanel->recorder.CBTNStartRecord)})
        setDimmed(w, true);
    // Deferred sends and gets of a running loop go to RAM unless the user picks
    // another target meanwhile.
    selectRamTarget();
    session().runState = RUN_ACTIVE;
    mainPanel->state.arrowToggle = 0;
}

void showLineOk()
{
    int &arrowToggle = mainPanel->state.arrowToggle;
    session().statusText = arrowToggle == 0
                               ? QStringLiteral("Transmission successful  ---> Line Ok!")
                               : QStringLiteral("Transmission successful <---  Line Ok!");
    arrowToggle = 1 - arrowToggle;
    signOfLife()->request();
}

void endLoopOnFailure(const LinkOutcome &outcome, FailureView view)
{
    if (outcome.result == LinkResult::Busy || outcome.result == LinkResult::Quit) {
        session().runState = RUN_IDLE;
        return;
    }
    session().runState = RUN_FAILED;
    if (view == FailureView::Quiet)
        return;
    mainPanel->main.TABmain->setCurrentWidget(mainPanel->connectPage);
    setTextColor(mainPanel->connect.connLog, rgb(kFailureRed));
    setTextColor(mainPanel->main.statusLine, rgb(kFailureRed));
    if (view == FailureView::ConnectPageWithText)
        showStatusLine(failureText(LinkOperation::Command, session().link.commType));
}

void finishLoop(const LinkOutcome &lastOutcome, void (*restartLoop)())
{
    // The loop's last words are its own: a sign of life still queued must not follow them.
    signOfLife()->cancel();
    flushDataRecordDisplay();
    stopTransfer();
    if (lastOutcome.result == LinkResult::Busy)
        showLoopText(session().statusText);
    if (session().runState == RUN_FAILED && mainPanel->state.onLinkLoss)
        mainPanel->state.onLinkLoss(restartLoop);
}

void stopTransfer()
{
    auto &m = mainPanel->main;
    for (QWidget *w :
         {static_cast<QWidget *>(m.BTNVideo), static_cast<QWidget *>(m.BTNRun),
          static_cast<QWidget *>(m.BTNGet), static_cast<QWidget *>(mainPanel->para.ButtonTeach)})
        setDimmed(w, false);
    // The two 3-byte modes keep it dimmed: the sensor sends nothing to record.
    const int recorderMode = ringValue(mainPanel->recorder.DROPrs232mode);
    setDimmed(mainPanel->recorder.CBTNStartRecord,
              !recorderModeControls(recorderMode).recordingEnabled);
    // A failed link is news over a failed request; a stop is not.
    if (session().runState == RUN_FAILED)
        showStatusLine(failureText(LinkOperation::LoopEnd, session().link.commType));
    else
        showLoopText(QStringLiteral("Data-Transfer Stopped!"));
    setDimmed(mainPanel->video.CBTNSaveThreshold, getInt(mainPanel->video.DROPvthdmode) == 0);
    if (session().runState == RUN_ACTIVE)
        session().runState = RUN_IDLE;
}

void resetLinkColours()
{
    setTextColor(mainPanel->connect.connLog, Qt::black);
    setTextColor(mainPanel->main.statusLine, Qt::black);
}
