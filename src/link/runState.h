#pragma once
// Who owns the link, and the sensor requests deferred while a loop owns it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

enum RunState { RUN_FAILED = -1, RUN_ACTIVE = 0, RUN_IDLE = 1, RUN_RECORDED = 2 };

// The requests a loop serves between two cycles, in the order it serves them.
enum class DeferredRequest : uint8_t { Send, Get, Teach, Reset, CalibStart, CalibStore, CalibStop };

// The requests waiting for a loop, each with what serves it: the exchange and
// whatever the one who asked shows of its outcome. A request asked again
// before it is served is served once, by the action asked last.
class DeferredRequests
{
  public:
    using Action = std::function<void()>;

    void ask(DeferredRequest request, Action action)
    {
        actions[index(request)] = std::move(action);
        if (asked_)
            asked_();
    }
    // Told whenever a request is asked: a loop that runs ahead of the window
    // learns of it at once, not when the window next takes its records.
    void whenAsked(std::function<void()> hook) { asked_ = std::move(hook); }
    void clear(DeferredRequest request) { actions[index(request)] = nullptr; }
    bool asked(DeferredRequest request) const { return bool(actions[index(request)]); }
    bool any() const;
    // Each request asked, in the order above, cleared just before `serve` runs
    // its action (an action may ask again). True when a calibration stop was served.
    bool serveAll(const std::function<void(const Action &)> &serve = [](const Action &a) { a(); });

    // From a loop's start until its last cycle has ended and what it holds is
    // served: STOP has made the link idle by then, but the cycle in flight
    // still owns it, and a request asked meanwhile waits for the loop's end.
    void holdForLoop(bool held) { loopHolds_ = held; }
    bool heldForLoop() const { return loopHolds_; }

  private:
    static std::size_t index(DeferredRequest request) { return static_cast<std::size_t>(request); }
    std::array<Action, 7> actions;
    std::function<void()> asked_;
    bool loopHolds_ = false;
};

// With no loop on the link the action runs at once and its request is
// cleared, also after a loop that ended by a link failure (the action then
// fails with its own text); otherwise the request is left for the loop to
// serve after its cycle, or at its end.
void runOrDefer(DeferredRequest request, DeferredRequests::Action action);
