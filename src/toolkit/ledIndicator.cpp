/*
 * Paints a lamp from one flag and one colour and reports the same flag to screen readers. setOn
 * changes the flag, asks for a repaint and announces a new accessible name, since the name built
 * by the accessible object contains the state. The factory that creates this object is installed
 * by the first lamp constructed.
 */
#include "toolkit/ledIndicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace
{

// A lamp has no text: a screen reader hears what it shows (its accessible name
// or its label) followed by whether it is lit.
class LedAccessible : public QAccessibleWidget
{
  public:
    explicit LedAccessible(LedIndicator *led) : QAccessibleWidget(led, QAccessible::Indicator) {}

    QString text(QAccessible::Text t) const override
    {
        const QString base = QAccessibleWidget::text(t);
        if (t != QAccessible::Name)
            return base;
        // A lamp named "Laser" reads as "Laser: on"; one without a name reads as just "on" or
        // "off".
        const QString lit = static_cast<LedIndicator *>(widget())->isOn() ? QStringLiteral("on")
                                                                          : QStringLiteral("off");
        return base.isEmpty() ? lit : base + QStringLiteral(": ") + lit;
    }
};

QAccessibleInterface *ledAccessible(const QString &className, QObject *object)
{
    // Returning nullptr for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("LedIndicator") && object && object->isWidgetType())
        return new LedAccessible(static_cast<LedIndicator *>(object));
    return nullptr;
}

} // namespace

LedIndicator::LedIndicator(QWidget *parent) : QWidget(parent)
{
    // A function-local static is initialised once, so further lamps do not install the factory
    // again.
    static const bool accessibleInstalled = (QAccessible::installFactory(ledAccessible), true);
    Q_UNUSED(accessibleInstalled);
    setMinimumSize(12, 12);
    // A Tab stop, so that a screen-reader user can land on the lamp and hear it.
    setFocusPolicy(Qt::TabFocus);
}

void LedIndicator::setOn(bool on)
{
    // Without this check, setting the same state repeatedly would repaint and announce the lamp
    // each time.
    if (lit == on)
        return;
    lit = on;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void LedIndicator::setOnColor(const QColor &color)
{
    colorOn = color;
    update();
}

void LedIndicator::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two pixels less than the shorter side leave room for the outline: a 30 by 18 widget gets a
    // circle of 16 at x 7, y 1.
    const int side = std::min(width(), height()) - 2;
    const QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // Unlit, the lamp shows its own colour at 1/3.5 of the brightness, or 1/5 when disabled.
    const QColor fill = lit ? colorOn : colorOn.darker(isEnabled() ? 350 : 500);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(fill);
    painter.drawEllipse(lamp);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
