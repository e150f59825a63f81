#include "toolkit/queuedRedraw.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

int frameIntervalMs()
{
    constexpr double kFallbackHz = 60.0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double hz = screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : kFallbackHz;
    return std::max(1, static_cast<int>(std::floor(1000.0 / hz)));
}

QueuedRedraw::QueuedRedraw(std::function<void()> draw, QObject *parent)
    : QObject(parent), draw(std::move(draw))
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &QueuedRedraw::redraw);
}

void QueuedRedraw::request()
{
    if (timer.isActive())
        return;
    const qint64 since = sinceLast.isValid() ? sinceLast.elapsed() : frameIntervalMs();
    timer.start(static_cast<int>(std::max<qint64>(0, frameIntervalMs() - since)));
}

void QueuedRedraw::redraw()
{
    sinceLast.restart();
    draw();
}
