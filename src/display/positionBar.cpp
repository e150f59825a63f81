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

bool isAt(const QCPItemPosition *position, double x, double y)
{
    const QPointF at = position->coords();
    return at.x() == x && at.y() == y;
}

// This and the setters below tell whether the bar shows something else now: a
// record that leaves it as it was (an object at rest) is not drawn again.
bool placeCursor(QCustomPlot *bar, int cursor, double x, double y)
{
    QCPItemTracer *tracer = cursorItem(bar, cursor);
    if (!tracer || isAt(tracer->position, x, y))
        return false;
    tracer->position->setCoords(x, y);
    return true;
}

bool setRange(QCPAxis *axis, double lower, double upper)
{
    const QCPRange before = axis->range();
    axis->setRange(lower, upper);
    return axis->range() != before;
}

bool showRect(QCPItemRect *rect, double x1, double y1, double x2, double y2, const QColor &color)
{
    const bool recoloured = rect->pen().color() != color;
    if (rect->visible() && !recoloured && isAt(rect->topLeft, x1, y2) &&
        isAt(rect->bottomRight, x2, y1))
        return false;
    rect->topLeft->setCoords(x1, y2);
    rect->bottomRight->setCoords(x2, y1);
    if (recoloured) {
        rect->setPen(QPen(color));
        rect->setBrush(QBrush(color));
    }
    rect->setVisible(true);
    return true;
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

void hideRects(QCustomPlot *bar)
{
    for (int i = 0; i < bar->itemCount(); ++i)
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(i)))
            rect->setVisible(false);
}

// The first rectangle from item `index` on; `index` moves past it.
QCPItemRect *rectFrom(QCustomPlot *bar, int &index)
{
    while (index < bar->itemCount())
        if (auto *rect = qobject_cast<QCPItemRect *>(bar->item(index++)))
            return rect;
    return nullptr;
}

// The record's rectangles take the bar's rectangles in item order, as on a bar
// whose rectangles were all deleted first; those left over are hidden.
bool showRects(QCustomPlot *bar, const PositionBarModel &model)
{
    bool changed = false;
    int index = 0;
    const auto show = [&](const BarRect &r) {
        QCPItemRect *rect = rectFrom(bar, index);
        if (!rect) {
            rect = new QCPItemRect(bar);
            index = bar->itemCount();
        }
        changed |=
            showRect(rect, r.x1, r.y1, r.x2, r.y2, QColor::fromRgb(static_cast<QRgb>(r.colour)));
    };
    for (const BarRect &r : model.shadow)
        show(r);
    for (const BarRect &r : model.toleranceWindows)
        show(r);
    while (QCPItemRect *unused = rectFrom(bar, index)) {
        changed |= unused->visible();
        unused->setVisible(false);
    }
    return changed;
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
    showRect(freeRect(bar), x1, y1, x2, y2, color);
    queueReplot(bar);
}

void setPositionBarRange(QCustomPlot *bar, double xMin, double xMax)
{
    bar->xAxis->setRange(xMin, xMax);
    queueReplot(bar);
}

void showPositionBar(QCustomPlot *bar, const PositionBarModel &model)
{
    bool changed = setRange(bar->xAxis, model.xMin, model.xMax);
    changed |= placeCursor(bar, 1, model.position.x, model.position.y);
    changed |= placeCursor(bar, 2, model.evalBegin.x, model.evalBegin.y);
    changed |= placeCursor(bar, 3, model.evalEnd.x, model.evalEnd.y);
    changed |= showRects(bar, model);
    if (changed)
        queueReplot(bar);
}
