#include "outbox.h"

#include <algorithm>
#include <cmath>

namespace sim
{

namespace
{

constexpr double kBitsPerByte = 10.0;
// Paced output goes out in slices at most this often, so a slow line does not
// wake the simulator for every byte; the last slice of a frame goes out when
// its last byte is due.
constexpr double kMinSliceMs = 4.0;

} // namespace

Outbox::Outbox(Sink sink, QObject *parent) : QObject(parent), sink_(std::move(sink))
{
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Outbox::onWake);
}

double Outbox::nowMs() const
{
    return static_cast<double>(clock_.nsecsElapsed()) / 1e6;
}

double Outbox::receive(qsizetype count)
{
    if (baud_ <= 0)
        return 0.0;
    const double byteMs = 1000.0 * kBitsPerByte / baud_;
    inboundFreeAtMs_ = std::max(inboundFreeAtMs_, nowMs()) + static_cast<double>(count) * byteMs;
    return inboundFreeAtMs_;
}

void Outbox::post(const QByteArray &bytes, int pauseMs, std::function<void()> afterSent,
                  double notBeforeMs)
{
    const double now = nowMs();
    if (items_.empty())
        frontSinceMs_ = now;
    items_.push_back({bytes, pauseMs, notBeforeMs, std::move(afterSent)});
    pump(now);
}

void Outbox::clear()
{
    items_.clear();
    sentOfFront_ = 0;
    timer_.stop();
}

// A timer rounded to fewer milliseconds fires before the moment it was armed
// for; the bytes due then go out, which is what keeps the average exact.
void Outbox::onWake()
{
    pump(std::max(nowMs(), wakeAtMs_));
}

void Outbox::pump(double now)
{
    while (!items_.empty()) {
        Item &item = items_.front();
        const double pauseEnd = frontSinceMs_ + item.pauseMs;
        if (now < pauseEnd) {
            wakeAfterPause(pauseEnd);
            return;
        }
        if (!deliver(item, pauseEnd, now))
            return;
        auto afterSent = std::move(item.afterSent);
        items_.pop_front();
        sentOfFront_ = 0;
        frontSinceMs_ = baud_ > 0 ? std::max(lineFreeAtMs_, pauseEnd) : now;
        if (afterSent)
            afterSent();
    }
}

bool Outbox::deliver(Item &item, double pauseEndMs, double now)
{
    const qsizetype remaining = item.bytes.size() - sentOfFront_;
    if (remaining == 0)
        return true;
    if (baud_ <= 0) {
        sink_(item.bytes.mid(sentOfFront_));
        return true;
    }
    // A byte arrives at the far end once its stop bit is through: the first
    // one a byte time after the line starts sending.
    const double byteMs = 1000.0 * kBitsPerByte / baud_;
    const double start = std::max({lineFreeAtMs_, pauseEndMs, item.notBeforeMs});
    const auto due = static_cast<qsizetype>(std::floor((now - start) / byteMs + 1e-9));
    const qsizetype count = std::clamp<qsizetype>(due, 0, remaining);
    if (count > 0) {
        sink_(item.bytes.mid(sentOfFront_, count));
        sentOfFront_ += count;
        lineFreeAtMs_ = start + static_cast<double>(count) * byteMs;
    }
    if (count == remaining)
        return true;
    const double sentUpTo = start + static_cast<double>(count) * byteMs;
    const double lastByteDue = sentUpTo + static_cast<double>(remaining - count) * byteMs;
    wakeForBytes(std::min(lastByteDue, std::max(sentUpTo + byteMs, now + kMinSliceMs)));
    return false;
}

// A pause ends no earlier than asked: the timer is rounded up.
void Outbox::wakeAfterPause(double atMs)
{
    arm(static_cast<int>(std::ceil(std::max(0.0, atMs - nowMs()))), atMs);
}

// Measured from the clock, not from the moment a wake-up stood for, so that
// the carry holds how early or late the timers really run.
void Outbox::wakeForBytes(double atMs)
{
    roundingCarryMs_ += atMs - nowMs();
    const long inMs = std::max(0L, std::lround(roundingCarryMs_));
    roundingCarryMs_ -= static_cast<double>(inMs);
    arm(static_cast<int>(inMs), atMs);
}

void Outbox::arm(int inMs, double atMs)
{
    wakeAtMs_ = atMs;
    timer_.start(inMs);
}

} // namespace sim
