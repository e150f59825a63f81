#pragma once
// At most N measurement messages a second, the newest always among them: a
// record that comes too soon after the last one sent waits, and a newer one
// takes its place; whichever waits goes out once its turn comes.

#include <optional>

class PublishThrottle
{
  public:
    // 0: no limit, every record goes out as it comes.
    explicit PublishThrottle(int maxPerSecond) : gapMs(maxPerSecond > 0 ? 1000.0 / maxPerSecond : 0)
    {
    }

    // A record at `nowMs`: true when it goes out now; else it is the one that
    // waits, and dueInMs() says when to ask again.
    bool offer(double nowMs);
    // The record waiting goes out when this returns true.
    bool takeDue(double nowMs);
    // Milliseconds until the waiting record's turn; nullopt when none waits.
    std::optional<double> dueInMs(double nowMs) const;

  private:
    double gapMs;
    std::optional<double> lastSentMs;
    bool waiting = false;
};
