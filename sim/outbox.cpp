#include "outbox.h"

#include <sys/timerfd.h>
#include <unistd.h>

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

// Qt's timers count whole milliseconds, a tenth of an exchange at 115200 baud:
// the wake-ups come from a timer descriptor, to the microsecond.
Outbox::Outbox(Sink sink, QObject *parent)
    : QObject(parent), sink_(std::move(sink)),
      wakeFd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      wakeNotifier_(wakeFd_, QSocketNotifier::Read)
{
    clock_.start();
    connect(&wakeNotifier_, &QSocketNotifier::activated, this, &Outbox::onWake);
}

Outbox::~Outbox()
{
    wakeNotifier_.setEnabled(false);
    ::close(wakeFd_);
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
    wakeIn(0.0);
}

void Outbox::onWake()
{
    uint64_t expirations = 0;
    if (::read(wakeFd_, &expirations, sizeof expirations) == sizeof expirations)
        pump(nowMs());
}

void Outbox::pump(double now)
{
    while (!items_.empty()) {
        Item &item = items_.front();
        const double pauseEnd = frontSinceMs_ + item.pauseMs;
        if (now < pauseEnd) {
            wakeIn(pauseEnd - now);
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
    wakeIn(std::min(lastByteDue, std::max(sentUpTo + byteMs, now + kMinSliceMs)) - now);
    return false;
}

// 0 disarms the timer.
void Outbox::wakeIn(double ms)
{
    const auto ns = static_cast<long long>(std::ceil(ms * 1e6));
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    ::timerfd_settime(wakeFd_, 0, &when, nullptr);
}

} // namespace sim
