#include "outbox.h"

#include <algorithm>
#include <cmath>

namespace sim
{

namespace
{

constexpr double kBitsPerByte = 10.0;
// Paced output goes out in slices at most this often, so a slow line does not
// wake the simulator for every byte.
constexpr double kMinSliceMs = 4.0;

} // namespace

Outbox::Outbox(Sink sink, QObject *parent) : QObject(parent), sink_(std::move(sink))
{
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Outbox::pump);
}

double Outbox::nowMs() const
{
    return static_cast<double>(clock_.nsecsElapsed()) / 1e6;
}

void Outbox::post(const QByteArray &bytes, int pauseMs, std::function<void()> afterSent)
{
    if (items_.empty())
        frontSinceMs_ = nowMs();
    items_.push_back({bytes, pauseMs, std::move(afterSent)});
    pump();
}

void Outbox::clear()
{
    items_.clear();
    sentOfFront_ = 0;
    timer_.stop();
}

void Outbox::pump()
{
    const double now = nowMs();
    while (!items_.empty()) {
        Item &item = items_.front();
        const double readyAt = frontSinceMs_ + item.pauseMs;
        if (now < readyAt) {
            wakeAt(readyAt, now);
            return;
        }
        if (!deliver(item, readyAt, now))
            return;
        auto afterSent = std::move(item.afterSent);
        items_.pop_front();
        sentOfFront_ = 0;
        frontSinceMs_ = baud_ > 0 ? std::max(lineFreeAtMs_, readyAt) : now;
        if (afterSent)
            afterSent();
    }
}

bool Outbox::deliver(Item &item, double readyAtMs, double now)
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
    const double start = std::max(lineFreeAtMs_, readyAtMs);
    const auto due = static_cast<qsizetype>(std::floor((now - start) / byteMs + 1e-9));
    const qsizetype count = std::clamp<qsizetype>(due, 0, remaining);
    if (count > 0) {
        sink_(item.bytes.mid(sentOfFront_, count));
        sentOfFront_ += count;
        lineFreeAtMs_ = start + static_cast<double>(count) * byteMs;
    }
    if (sentOfFront_ < item.bytes.size()) {
        wakeAt(std::max(std::max(lineFreeAtMs_, start) + byteMs, now + kMinSliceMs), now);
        return false;
    }
    return true;
}

void Outbox::wakeAt(double atMs, double nowMs)
{
    timer_.start(static_cast<int>(std::ceil(std::max(0.0, atMs - nowMs))));
}

} // namespace sim
