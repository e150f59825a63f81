#include "toolkit/queuedRedraw.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// How long a due redraw waits for a request to go out before its timer draws it.
constexpr int kWaitForRequestMs = 4;

std::vector<QueuedRedraw *> &allRedraws()
{
    static std::vector<QueuedRedraw *> redraws;
    return redraws;
}

} // namespace

int frameIntervalMs()
{
    constexpr double kFallbackHz = 60.0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double hz = screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : kFallbackHz;
    // Rounded down and at least 1: 144 Hz gives 6 ms.
    return std::max(1, static_cast<int>(std::floor(1000.0 / hz)));
}

QueuedRedraw::QueuedRedraw(std::function<void()> draw, QObject *parent)
    : QObject(parent), draw(std::move(draw)), intervalMs(frameIntervalMs())
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &QueuedRedraw::redrawNow);
    allRedraws().push_back(this);
}

QueuedRedraw::~QueuedRedraw()
{
    // Keeps the static functions from reaching a destroyed object.
    std::erase(allRedraws(), this);
}

void QueuedRedraw::request()
{
    if (timer.isActive())
        return;
    const qint64 since = sinceLast.isValid() ? sinceLast.elapsed() : intervalMs;
    // With a 16 ms interval, a redraw 5 ms ago gives a wait of 15 ms, none so far gives 4 ms, and
    // one 30 ms ago gives 0.
    timer.start(static_cast<int>(std::max<qint64>(0, intervalMs + kWaitForRequestMs - since)));
}

void QueuedRedraw::redrawNow()
{
    // Stopped before drawing, so a request made inside draw() can start the timer again.
    timer.stop();
    sinceLast.restart();
    draw();
}

bool QueuedRedraw::due() const
{
    return timer.isActive() && (!sinceLast.isValid() || sinceLast.elapsed() >= intervalMs);
}

void QueuedRedraw::drawOneDue()
{
    QueuedRedraw *longest = nullptr;
    for (QueuedRedraw *redraw : allRedraws())
        if (redraw->due() &&
            (!longest || redraw->timer.remainingTime() < longest->timer.remainingTime()))
            longest = redraw;
    if (longest)
        longest->redrawNow();
}

// Runs after every request sent, so it walks the list itself rather than a
// copy; by index, as a redraw may add another (a graph's first replot).
void QueuedRedraw::drawAllDue()
{
    const std::vector<QueuedRedraw *> &redraws = allRedraws();
    for (std::size_t i = 0; i < redraws.size(); ++i)
        if (redraws[i]->due())
            redraws[i]->redrawNow();
}
