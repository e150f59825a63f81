#include "display/runLoop.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/dataRecord.h"
#include "display/loopControl.h"
#include "display/measurementDisplays.h"
#include "display/rollGraph.h"
#include "display/statisticsPage.h"
#include "link/linkTexts.h"
#include "link/recordExchanges.h"
#include "link/runState.h"
#include "link/status.h"
#include "link/transport.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

#include <array>

namespace
{

constexpr const char *kRunHelp = "RUN-BUTTON:\nStart the continuosly serial RS232-data-\ntransfer "
                                 "between PC and sensor...\nA frame of 16 meas.-values is "
                                 "transferred!";
constexpr const char *kStopHelp =
    "STOP-BUTTON:\nStop the serial RS232-data-transfer\nbetween PC and sensor.";

// Button help boxes stand 10 right of the button and 10 above its top.
constexpr int kHelpGap = 10;

} // namespace

namespace
{

const LoopStep kRunSteps[] = {{buildDataRecordRequest, takeDataRecord, [](const LinkOutcome &o) {
                                   setFailureStatus(o, LinkOperation::Command);
                                   endLoopOnFailure(o, FailureView::ConnectPageWithText);
                               }}};

// The loop's own thread hears of it at once, not when the window next takes
// its reports.
void endLoopAtCycleEnd()
{
    session().runState = RUN_IDLE;
    session().transport.cycles().stopAtCycleEnd();
    // A recording between two requests learns of it now, not when its next
    // request falls due.
    session().transport.wake();
}

void showRunRecord()
{
    showLineOk();
    queueDataRecordDisplay();
    countDataRecord();
    updateRollGraph();
    if (mainPanel->state.onRunRecord)
        mainPanel->state.onRunRecord();
}

} // namespace

void runLoop()
{
    beginLoop(false);
    runCycles(kRunSteps, showRunRecord, runLoop);
}

int CC_BTNRun(QWidget *, QWidget *control, Event event)
{
    switch (event) {
    // The click prepares the graph and Commit starts the loop. Without the traces the history
    // would still grow, but drawHistory would draw nothing.
    case Event::LeftClick:
        setRollGraphTraces(mainPanel->main.GRAPHRaw);
        resetLinkColours();
        break;
    case Event::Commit:
        runLoop();
        break;
    case Event::RightClick:
        toggleHelpBesideControl(control, kHelpGap, kHelpGap, kRunHelp);
        break;
    default:
        break;
    }
    return 0;
}

int CC_BTNStop(QWidget *, QWidget *control, Event event)
{
    switch (event) {
    case Event::LeftClick:
    case Event::KeyPress:
        endLoopAtCycleEnd();
        break;
    case Event::Commit:
        endLoopAtCycleEnd();
        // A loop still waiting for its last reply ends itself, and enables the
        // buttons only then: a press before would find the link taken.
        if (!loopRunning())
            stopTransfer();
        break;
    case Event::RightClick:
        toggleHelpBesideControl(control, kHelpGap, kHelpGap, kStopHelp);
        break;
    default:
        break;
    }
    return 0;
}

std::span<const CallbackEntry> runLoopCallbacks()
{
    // The returned span only points at the table, so the table must be static to outlive the call.
    static constexpr std::array<CallbackEntry, 2> table{{
        {"BTNRun", CC_BTNRun},
        {"BTNStop", CC_BTNStop},
    }};
    return table;
}
