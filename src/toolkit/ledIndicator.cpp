#include "toolkit/ledIndicator.h"

#include <QPainter>

LedIndicator::LedIndicator(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(12, 12);
}

void LedIndicator::setOn(bool on)
{
    if (lit == on)
        return;
    lit = on;
    update();
}

void LedIndicator::setOnColor(const QColor &color)
{
    colorOn = color;
    update();
}

void LedIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height()) - 2;
    const QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor fill = lit ? colorOn : colorOn.darker(isEnabled() ? 350 : 500);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(fill);
    painter.drawEllipse(lamp);
}
