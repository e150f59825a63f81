#pragma once
// Redraws asked for faster than the screen refreshes are folded into one: the
// first request schedules a redraw for the next frame slot, later requests
// before it only mark it wanted. The redraw then draws the newest data.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QueuedRedraw : public QObject
{
    Q_OBJECT
  public:
    explicit QueuedRedraw(std::function<void()> draw, QObject *parent = nullptr);

    // Redraw at the next frame slot; at once when the last redraw lies a frame back.
    void request();
    bool pending() const { return timer.isActive(); }

  private:
    void redraw();

    std::function<void()> draw;
    QTimer timer;
    QElapsedTimer sinceLast;
};

// The time between two frames of the primary screen (16 ms at 60 Hz).
int frameIntervalMs();
