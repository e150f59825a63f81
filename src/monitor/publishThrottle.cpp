/*
 * Lets sends through at least gapMs apart; offers that come too early merge into one, which
 * takeDue grants later.
 */
#include "monitor/publishThrottle.h"

#include <algorithm>

bool PublishThrottle::offer(double nowMs)
{
    if (!lastSentMs || nowMs - *lastSentMs >= gapMs) {
        lastSentMs = nowMs;
        waiting = false;
        return true;
    }
    waiting = true;
    return false;
}

bool PublishThrottle::takeDue(double nowMs)
{
    // offer sets waiting only after a first send, so lastSentMs holds a value here.
    if (!waiting || nowMs - *lastSentMs < gapMs)
        return false;
    waiting = false;
    lastSentMs = nowMs;
    return true;
}

std::optional<double> PublishThrottle::dueInMs(double nowMs) const
{
    if (!waiting)
        return std::nullopt;
    return std::max(0.0, *lastSentMs + gapMs - nowMs);
}
