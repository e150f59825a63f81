/*
 * Gives each plot one redraw object as its child, made on first use, and sends all replot requests
 * through it. When the redraw runs, a stored draw function first fills the plot, then the plot is
 * replotted.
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

    void (*draw)(QCustomPlot *) = nullptr;

  private:
    void drawNow()
    {
        if (draw)
            draw(plot);
        // Cleared after use, so that a later plain replot does not run an old draw function again.
        draw = nullptr;
        plot->replot(QCustomPlot::rpQueuedRefresh);
    }

    QCustomPlot *plot;
};

PlotRedraw *redrawOf(QCustomPlot *plot)
{
    // PlotRedraw has no Q_OBJECT, so the search can only ask for its base class. The cast holds as
    // long as no other kind of QueuedRedraw is made a direct child of a plot.
    if (auto *existing = plot->findChild<QueuedRedraw *>(QString(), Qt::FindDirectChildrenOnly))
        return static_cast<PlotRedraw *>(existing);
    return new PlotRedraw(plot);
}

} // namespace

void queueReplot(QCustomPlot *plot)
{
    // A draw function already waiting is kept, so a plain request does not lose the data it would
    // bring.
    redrawOf(plot)->request();
}

void queueReplot(QCustomPlot *plot, void (*draw)(QCustomPlot *))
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
