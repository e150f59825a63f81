#pragma once
// What the bytes received so far make of a reply. The same checks serve the
// session's exchange and the cycles of a loop on a thread of their own.

#include "link/com232.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct ReplyCheck {
    // How the exchange ends, once the bytes decide it.
    std::optional<LinkOutcome> end;
    // The header passed its checks: its order, param, length and data CRC
    // describe the reply.
    bool headerTaken = false;
    // The header announces more data than fits behind it in the receive
    // buffer: the reply is refused and what came with it is dropped.
    bool oversized = false;
    // The bytes start with a whole, sound triggered frame (order 18) that the
    // sensor sent on its own while a reply to another order was awaited: no
    // reply. Its `strayFrame` bytes are dropped, the reply is still awaited.
    std::size_t strayFrame = 0;
};

// `received`: the reply's bytes so far, from its first one; `requestOrder`:
// the order of the request they answer. A reply of any other order is taken
// as its answer, but for a triggered frame, which answers only its own order.
ReplyCheck checkReply(std::span<const uint8_t> received, uint8_t requestOrder);

// The order of a request frame; 0 for fewer bytes than a header.
uint8_t requestOrder(std::span<const uint8_t> request);

// checkReply once every triggered frame ahead of the reply is gone: each is
// handed to `drop`, which takes it from the front of what `received` returns.
template <typename Received, typename Drop>
ReplyCheck checkReplyPastTriggeredFrames(Received received, uint8_t requestOrder, Drop drop)
{
    ReplyCheck check = checkReply(received(), requestOrder);
    while (check.strayFrame > 0) {
        drop(received().first(check.strayFrame));
        check = checkReply(received(), requestOrder);
    }
    return check;
}

// A triggered frame an exchange dropped as no reply, and when: the protocol
// trace shows it among the exchange's lines.
struct StrayFrame {
    qint64 atMs = 0;
    std::vector<uint8_t> bytes;
};

StrayFrame strayFrameNow(std::span<const uint8_t> bytes);
