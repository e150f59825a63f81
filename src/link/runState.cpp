/*
 * Runs a sensor request at once or parks its action, one slot per request, until serveAll takes
 * it.
 */
#include "link/runState.h"

#include "link/sensorSession.h"

#include <algorithm>
#include <utility>

bool DeferredRequests::any() const
{
    return std::any_of(actions.begin(), actions.end(), [](const Action &a) { return bool(a); });
}

bool DeferredRequests::serveAll(const std::function<void(const Action &)> &serve)
{
    bool stopServed = false;
    // An action that asks for a later slot is served in this pass: Teach (2) asking Reset (3) runs
    // now, asking Send (0) waits.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (!actions[i])
            continue;
        // Taken out first: the action may ask for its request again.
        const Action action = std::exchange(actions[i], nullptr);
        serve(action);
        stopServed = stopServed || i == index(DeferredRequest::CalibStop);
    }
    return stopServed;
}

void runOrDefer(DeferredRequest request, DeferredRequests::Action action)
{
    SensorSession &s = session();
    if (!s.deferred.heldForLoop() && s.runState != RUN_ACTIVE) {
        // Drops an older parked action, which the next serveAll would otherwise still run.
        s.deferred.clear(request);
        action();
    } else {
        s.deferred.ask(request, std::move(action));
    }
}
