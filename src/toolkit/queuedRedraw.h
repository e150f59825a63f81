#pragma once
// Redraws asked for faster than the screen refreshes are folded into one: the
// first request schedules a redraw for the next frame slot, later requests
// before it only mark it wanted. The redraw then draws the newest data.
//
// A redraw takes a millisecond or two. Drawn at a random moment it can hold
// back a reply that arrives meanwhile; drawn just after a request has gone out
// it uses time in which the link is busy anyway. So a redraw that is due is
// drawn by drawOneDue(), which the program calls whenever a request has been
// sent, and its timer only catches it a little later when no request goes out.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QueuedRedraw : public QObject
{
    Q_OBJECT
  public:
    explicit QueuedRedraw(std::function<void()> draw, QObject *parent = nullptr);
    ~QueuedRedraw() override;

    // Redraw at the next frame slot; at once when the last redraw lies a frame back.
    void request();
    bool pending() const { return timer.isActive(); }
    // Redraw at once; a queued redraw is then no longer due.
    void redrawNow();
    // Forget a queued redraw.
    void cancel() { timer.stop(); }

    // Of the redraws whose frame slot has come, draw the one waiting longest.
    static void drawOneDue();
    static void drawAllDue();

  private:
    bool due() const;

    std::function<void()> draw;
    QTimer timer;
    QElapsedTimer sinceLast;
    int intervalMs;
};

// The time between two frames of the primary screen (16 ms at 60 Hz).
int frameIntervalMs();
