#include "monitor/measurementBacklog.h"

#include <utility>

MeasurementBacklog::Verdict MeasurementBacklog::offer()
{
    if (!online)
        return Verdict::Drop;
    if (!dropping && waiting < limit) {
        ++waiting;
        return Verdict::Send;
    }
    ++dropped;
    return std::exchange(dropping, true) ? Verdict::Drop : Verdict::StartDropping;
}

void MeasurementBacklog::add()
{
    ++waiting;
}

std::optional<int> MeasurementBacklog::done()
{
    // A retained message of the connection before, sent again on this one,
    // is answered here without having been counted here.
    if (waiting > 0)
        --waiting;
    return waiting <= limit / 2 ? endDropping() : std::nullopt;
}

std::optional<int> MeasurementBacklog::connected()
{
    online = true;
    return endDropping();
}

bool MeasurementBacklog::disconnected()
{
    waiting = 0;
    return std::exchange(online, false);
}

std::optional<int> MeasurementBacklog::endDropping()
{
    if (!std::exchange(dropping, false))
        return std::nullopt;
    return std::exchange(dropped, 0);
}
