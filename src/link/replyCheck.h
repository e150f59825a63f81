#pragma once
// What the bytes received so far make of a reply. The same checks serve the
// session's exchange and the cycles of a loop on a thread of their own.

#include "link/com232.h"

#include <cstdint>
#include <optional>
#include <span>

struct ReplyCheck {
    // How the exchange ends, once the bytes decide it.
    std::optional<LinkOutcome> end;
    // The header passed its checks: its order, param, length and data CRC
    // describe the reply.
    bool headerTaken = false;
    // The header announces more data than fits behind it in the receive
    // buffer: the reply is refused and what came with it is dropped.
    bool oversized = false;
};

// `received`: the reply's bytes so far, from its first one.
ReplyCheck checkReply(std::span<const uint8_t> received);
