/*
 * A write takes the next scripted reply and queues its steps; runSteps() plays them one at a time
 * through single-shot timers, filling the input that read() drains and emitting the port's
 * signals. With the script used up, a write is still recorded but brings no answer.
 */
#include "fakeLinkPort.h"

#include <QTimer>

#include <algorithm>

namespace peer
{

void FakeLinkPort::script(std::vector<FakeReply> next)
{
    // Replaces replies not yet used; steps already pending still play.
    replies.assign(next.begin(), next.end());
}

void FakeLinkPort::play(FakeReply steps)
{
    pending.insert(pending.end(), steps.begin(), steps.end());
    runSteps();
}

void FakeLinkPort::write(std::span<const uint8_t> bytes)
{
    receivedBytes.insert(receivedBytes.end(), bytes.begin(), bytes.end());
    ++requests;
    if (replies.empty())
        return;
    play(replies.front());
    replies.pop_front();
}

std::size_t FakeLinkPort::read(std::span<uint8_t> into)
{
    const std::size_t n = std::min(into.size(), input.size());
    std::copy_n(input.begin(), n, into.begin());
    input.erase(input.begin(), input.begin() + static_cast<long>(n));
    return n;
}

void FakeLinkPort::runSteps()
{
    // Steps run from the event loop, as bytes on a real line arrive after the write returned.
    if (running || pending.empty())
        return;
    running = true;
    const FakeStep step = pending.front();
    pending.pop_front();
    const int delayMs = std::holds_alternative<Pause>(step) ? std::get<Pause>(step).ms : 0;
    QTimer::singleShot(delayMs, this, [this, step] {
        if (const auto *bytes = std::get_if<Bytes>(&step)) {
            input.insert(input.end(), bytes->begin(), bytes->end());
            emit bytesArrived();
        } else if (std::holds_alternative<Close>(step)) {
            open = false;
            emit closedByPeer();
        } else if (const auto *error = std::get_if<LineStatus>(&step)) {
            emit lineError(error->bits);
        }
        // Cleared only after the signals, so a slot that writes again just appends to pending and
        // order holds. Bytes, a 20 ms pause, Bytes: the second batch comes at least 20 ms after
        // the first.
        running = false;
        runSteps();
    });
}

} // namespace peer
