/*
 * Folds replot requests into one PlotRedraw per plot, found again among the plot's children.
 * Requests leave their wishes in draw and whole. When the redraw runs, drawNow acts on both and
 * clears them for the next slot.
 */
#include "display/plotRedraw.h"

#include "toolkit/queuedRedraw.h"

#include <qcustomplot.h>

namespace
{

// One per graph, owned by the graph, so it goes when the window goes.
class PlotRedraw : public QueuedRedraw
{
  public:
    explicit PlotRedraw(QCustomPlot *plot) : QueuedRedraw([this] { drawNow(); }, plot), plot(plot)
    {
    }

    QCPLayer *(*draw)(QCustomPlot *) = nullptr;
    bool whole = false;

  private:
    void drawNow()
    {
        // Runs even when whole is set, since draw also moves the newest data into the plot.
        QCPLayer *changed = draw ? draw(plot) : nullptr;
        if (changed && !whole)
            changed->replot();
        else
            plot->replot(QCustomPlot::rpQueuedRefresh);
        draw = nullptr;
        whole = false;
    }

    QCustomPlot *plot;
};

PlotRedraw *redrawOf(QCustomPlot *plot)
{
    // The cast holds only while no other kind of QueuedRedraw is a direct child of the plot.
    if (auto *existing = plot->findChild<QueuedRedraw *>(QString(), Qt::FindDirectChildrenOnly))
        return static_cast<PlotRedraw *>(existing);
    return new PlotRedraw(plot);
}

} // namespace

void queueReplot(QCustomPlot *plot)
{
    PlotRedraw *redraw = redrawOf(plot);
    redraw->whole = true;
    redraw->request();
}

void queueReplot(QCustomPlot *plot, QCPLayer *(*draw)(QCustomPlot *))
{
    PlotRedraw *redraw = redrawOf(plot);
    redraw->draw = draw;
    redraw->request();
}

void replotNow(QCustomPlot *plot)
{
    PlotRedraw *redraw = redrawOf(plot);
    if (redraw->pending())
        redraw->redrawNow();
}
