#pragma once
// Frames the sensor sends on its own (triggered frames) pile up in rxFrame one
// behind the other; a recorder takes them from the front.

#include "link/com232.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/transport.h"

#include <algorithm>
#include <cstdint>
#include <span>

// The received bytes not yet taken.
inline std::span<const uint8_t> receivedBytes()
{
    return {session().rxFrame.data(),
            std::min<std::size_t>(session().link.rxCount, session().rxFrame.size())};
}

// Takes `count` bytes (at most all) from the front of the received bytes.
inline void dropReceivedBytes(std::size_t count)
{
    const std::span<const uint8_t> bytes = receivedBytes();
    count = std::min(count, bytes.size());
    if (count == 0)
        return;
    const auto moved =
        std::copy(bytes.begin() + static_cast<long>(count), bytes.end(), session().rxFrame.begin());
    // What a reply does not carry reads as 0, as it did before the frame came.
    std::fill(moved, session().rxFrame.begin() + static_cast<long>(bytes.size()), 0);
    session().link.rxCount = static_cast<uint32_t>(bytes.size() - count);
    // A full buffer left the rest of a burst queued in the port, where no new
    // arrival would ever fetch it.
    linkTransport().takeQueuedBytes();
}
