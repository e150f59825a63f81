#pragma once
// What the run and video loops share: their cycles driven by the link's
// exchanges, the sensor requests they serve between two cycles, the sign of
// life in the status line, the link-failure view and the common end procedure.

#include "link/com232.h"

#include <span>

// Serve each request the session holds, in the order send, get, teach, reset,
// calibration start, store, stop. A served calibration stop also ends the loop
// (runState idle).
void serveDeferredRequests();

// What a loop or a recording still holds at its end, served before its
// starters are enabled again (a request pressed while one is served is served
// too). A link failure leaves them for the next loop, named in connLog in red;
// once the program closes nothing is served.
void serveRequestsLeftAtEnd();

// What both loops do at their start: the graph of the mode in front, the
// buttons that would start a second exchange dimmed, RAM as memory target,
// runState active and the arrow of the sign of life reset.
void beginLoop(bool video);

// "Transmission successful" with an arrow that alternates from one record to
// the next, into statusText, and into statusLine at the next screen refresh.
void showLineOk();

// What a loop shows when an exchange fails: nothing, or the connection page
// in front with its log and the status line red, and also the time-out text.
enum class FailureView { Quiet, ConnectPage, ConnectPageWithText };

// How a loop ends after a failed exchange: a refusal of the busy link or a
// quit ends it idle, anything else is a link failure shown as `view`.
void endLoopOnFailure(const LinkOutcome &outcome, FailureView view);

// One exchange of a loop's cycle: the request it sends (built in txFrame, its
// length returned), what it takes from a reply that ended well, and what a
// failure does to the loop.
struct LoopStep {
    uint16_t (*build)();
    void (*take)();
    void (*failed)(const LinkOutcome &outcome);
};

// A loop begun with beginLoop: its steps one after another, each request sent
// once the reply before it is in, then `cycleDone`, the deferred requests and
// the next cycle, for as long as runState stays active; then finishLoop with
// `restartLoop`. With no deferred request to serve, the next cycle's first
// request goes out just before `cycleDone`. Returns at once: the cycles go on
// from the event loop, whichever runs, a modal dialog's too.
void runCycles(std::span<const LoopStep> steps, void (*cycleDone)(), void (*restartLoop)());
// A loop or a recording has begun and not yet finished.
bool loopRunning();

// The loop's end: stopTransfer, and a refusal of the busy link kept in view.
// After a link failure the window's link-loss hook (PanelState::onLinkLoss) is
// told, with the loop that would start again.
void finishLoop(const LinkOutcome &lastOutcome, void (*restartLoop)());

// Common end of the run and video loops; also what the STOP button commits.
void stopTransfer();

// The status line and the connection log back to black, as every start of a
// loop does.
void resetLinkColours();
