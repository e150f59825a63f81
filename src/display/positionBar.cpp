#include "display/positionBar.h"

#include "display/plotRedraw.h"

#include <qcustomplot.h>

#include <cmath>

namespace
{

// A cursor marks its x with a thin line through the whole strip: a crosshair's
// horizontal line would lie on the border of the shadow and the window and
// hide both.
class CursorLine : public QCPItemTracer
{
  public:
    using QCPItemTracer::QCPItemTracer;

  protected:
    void draw(QCPPainter *painter) override
    {
        const QRect strip = clipRect();
        const double x = std::round(position->pixelPosition().x());
        if (x < strip.left() || x > strip.right())
            return;
        painter->setPen(mainPen());
        painter->drawLine(QLineF(x, strip.top(), x, strip.bottom()));
    }
};

// A frame around the strip and nothing else: ticks, tick labels and grid
// lines are unreadable at the bar's height and would cover the shadow and the
// window.
void frameOnly(QCPAxisRect *strip)
{
    strip->setupFullAxesBox();
    for (QCPAxis *axis : strip->axes()) {
        axis->setTicks(false);
        axis->setTickLabels(false);
        axis->grid()->setVisible(false);
        axis->setBasePen(QPen(Qt::gray, 1));
    }
    strip->setAutoMargins(QCP::msNone);
    strip->setMargins(QMargins(1, 1, 1, 1));
}

constexpr const char *kCursorProperty = "positionBarCursors";

QCPItemTracer *cursorItem(QCustomPlot *bar, int cursor)
{
    const auto cursors = bar->property(kCursorProperty).value<QList<QCPItemTracer *>>();
    if (cursor < 1 || cursor > cursors.size())
        return nullptr;
    return cursors[cursor - 1];
}

void placeCursor(QCustomPlot *bar, int cursor, double x, double y)
{
    if (QCPItemTracer *tracer = cursorItem(bar, cursor))
        tracer->position->setCoords(x, y);
}

// Deleted rectangles are only hidden and taken again by the next drawing, so
// a bar redrawn for every record keeps its few items.
QCPItemRect *freeRect(QCustomPlot *bar)
{
    for (int i = 0; i < bar->itemCount(); ++i)
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(i)); rect && !rect->visible())
            return rect;
    return new QCPItemRect(bar);
}

void drawRect(QCustomPlot *bar, double x1, double y1, double x2, double y2, const QColor &color)
{
    QCPItemRect *rect = freeRect(bar);
    rect->topLeft->setCoords(x1, y2);
    rect->bottomRight->setCoords(x2, y1);
    if (rect->pen().color() != color) {
        rect->setPen(QPen(color));
        rect->setBrush(QBrush(color));
    }
    rect->setVisible(true);
}

void hideRects(QCustomPlot *bar)
{
    for (int i = 0; i < bar->itemCount(); ++i)
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(i)))
            rect->setVisible(false);
}

void drawRects(QCustomPlot *bar, const BarRects &rects)
{
    for (const BarRect &r : rects)
        drawRect(bar, r.x1, r.y1, r.x2, r.y2, QColor::fromRgb(static_cast<QRgb>(r.colour)));
}

} // namespace

void preparePositionBar(QCustomPlot *bar)
{
    if (bar->property(kCursorProperty).isValid())
        return;
    frameOnly(bar->axisRect());
    bar->xAxis->setRange(1, 6144);
    bar->yAxis->setRange(0, 1);
    QList<QCPItemTracer *> cursors;
    // The measured position in black, the evaluation-window limits in blue.
    const QColor colours[] = {Qt::black, Qt::blue, Qt::blue};
    for (const QColor &colour : colours) {
        auto *cursor = new CursorLine(bar);
        cursor->position->setType(QCPItemPosition::ptPlotCoords);
        cursor->setPen(QPen(colour, 0));
        cursor->setAntialiased(false);
        cursor->setLayer(QStringLiteral("overlay"));
        cursors.append(cursor);
    }
    bar->setProperty(kCursorProperty, QVariant::fromValue(cursors));
}

void deletePositionBarPlots(QCustomPlot *bar)
{
    hideRects(bar);
    queueReplot(bar);
}

void setPositionBarCursor(QCustomPlot *bar, int cursor, double x, double y)
{
    placeCursor(bar, cursor, x, y);
    queueReplot(bar);
}

void addPositionBarRect(QCustomPlot *bar, double x1, double y1, double x2, double y2,
                        const QColor &color)
{
    drawRect(bar, x1, y1, x2, y2, color);
    queueReplot(bar);
}

void setPositionBarRange(QCustomPlot *bar, double xMin, double xMax)
{
    bar->xAxis->setRange(xMin, xMax);
    queueReplot(bar);
}

void showPositionBar(QCustomPlot *bar, const PositionBarModel &model)
{
    bar->xAxis->setRange(model.xMin, model.xMax);
    placeCursor(bar, 2, model.evalBegin.x, model.evalBegin.y);
    placeCursor(bar, 3, model.evalEnd.x, model.evalEnd.y);
    hideRects(bar);
    placeCursor(bar, 1, model.position.x, model.position.y);
    drawRects(bar, model.shadow);
    drawRects(bar, model.toleranceWindows);
    queueReplot(bar);
}
