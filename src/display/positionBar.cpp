#include "display/positionBar.h"

#include <qcustomplot.h>

namespace
{

constexpr const char *kCursorProperty = "positionBarCursors";

QCPItemTracer *cursorItem(QCustomPlot *bar, int cursor)
{
    const auto cursors = bar->property(kCursorProperty).value<QList<QCPItemTracer *>>();
    if (cursor < 1 || cursor > cursors.size())
        return nullptr;
    return cursors[cursor - 1];
}

} // namespace

void preparePositionBar(QCustomPlot *bar)
{
    if (bar->property(kCursorProperty).isValid())
        return;
    bar->xAxis->setRange(1, 6144);
    bar->yAxis->setRange(0, 1);
    bar->yAxis->setVisible(false);
    // A one-line picture of the CCD line: too narrow for readable tick labels.
    bar->xAxis->setTickLabels(false);
    bar->axisRect()->setAutoMargins(QCP::msBottom);
    bar->axisRect()->setMargins(QMargins(4, 2, 4, 0));
    QList<QCPItemTracer *> cursors;
    const QColor colours[] = {Qt::black, Qt::blue, Qt::blue};
    for (const QColor &colour : colours) {
        auto *tracer = new QCPItemTracer(bar);
        tracer->setStyle(QCPItemTracer::tsCrosshair);
        tracer->position->setType(QCPItemPosition::ptPlotCoords);
        tracer->setPen(QPen(colour, 1));
        tracer->setSize(6);
        tracer->setLayer(QStringLiteral("overlay"));
        cursors.append(tracer);
    }
    bar->setProperty(kCursorProperty, QVariant::fromValue(cursors));
}

void deletePositionBarPlots(QCustomPlot *bar)
{
    for (int i = bar->itemCount() - 1; i >= 0; --i)
        if (qobject_cast<QCPItemRect *>(bar->item(i)))
            bar->removeItem(i);
    bar->replot(QCustomPlot::rpQueuedReplot);
}

void setPositionBarCursor(QCustomPlot *bar, int cursor, double x, double y)
{
    if (QCPItemTracer *tracer = cursorItem(bar, cursor)) {
        tracer->position->setCoords(x, y);
        bar->replot(QCustomPlot::rpQueuedReplot);
    }
}

void addPositionBarRect(QCustomPlot *bar, double x1, double y1, double x2, double y2,
                        const QColor &color)
{
    auto *rect = new QCPItemRect(bar);
    rect->topLeft->setCoords(x1, y2);
    rect->bottomRight->setCoords(x2, y1);
    rect->setPen(QPen(color));
    rect->setBrush(QBrush(color));
    bar->replot(QCustomPlot::rpQueuedReplot);
}

void setPositionBarRange(QCustomPlot *bar, double xMin, double xMax)
{
    bar->xAxis->setRange(xMin, xMax);
    bar->replot(QCustomPlot::rpQueuedReplot);
}
