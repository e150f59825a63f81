#pragma once
// Who owns the link, and the sensor requests deferred while a loop owns it.

#include <cstdint>

enum RunState { RUN_FAILED = -1, RUN_ACTIVE = 0, RUN_IDLE = 1, RUN_RECORDED = 2 };

// The requests a loop serves between two cycles, in the order it serves them.
enum class DeferredRequest : uint8_t { Send, Get, Teach, Reset, CalibStart, CalibStore, CalibStop };

// The set of requests waiting for a loop. A request asked twice is served once.
class DeferredRequests
{
  public:
    void ask(DeferredRequest request) { bits_ |= bit(request); }
    void clear(DeferredRequest request) { bits_ &= static_cast<uint8_t>(~bit(request)); }
    bool asked(DeferredRequest request) const { return (bits_ & bit(request)) != 0; }
    bool any() const { return bits_ != 0; }

  private:
    static uint8_t bit(DeferredRequest request)
    {
        return static_cast<uint8_t>(1u << static_cast<unsigned>(request));
    }
    uint8_t bits_ = 0;
};

// With no loop on the link the action runs at once and its request is
// cleared; otherwise the request is left for the loop to serve after its cycle.
void runOrDefer(void (*action)(), DeferredRequest request);
