/*
 * Draws a check box with a name on either side and reports the chosen position to screen readers.
 * parts() works out the three rectangles that sizeHint and paintEvent share, so the size asked for
 * and the drawing agree. Each toggle and each change of a name runs showPositionText, which puts
 * the current name into the inherited text; paintEvent does not draw that text, but the accessible
 * interface reads it.
 */
#include "toolkit/binarySwitch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace
{

// A check box's checked state says nothing about which of the two values is
// chosen, so a screen reader hears the position in the switch's name: what the
// switch sets (its accessible name or its label), then the position shown.
class BinarySwitchAccessible : public QAccessibleWidget
{
  public:
    explicit BinarySwitchAccessible(BinarySwitch *binarySwitch)
        : QAccessibleWidget(binarySwitch, QAccessible::CheckBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString base = QAccessibleWidget::text(t);
        if (t != QAccessible::Name)
            return base;
        // With the name Link and the position TCP this gives "Link: TCP"; without a name, just the
        // position.
        const QString position = binarySwitch()->text();
        return base.isEmpty() ? position : base + QStringLiteral(": ") + position;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = binarySwitch()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << toggleAction();
    }

    void doAction(const QString &action) override
    {
        // The toggle goes through click(), which emits clicked() as a mouse click does;
        // setChecked() would emit only toggled(), and code connected to clicked() would miss the
        // change. A disabled switch ignores the action.
        if (action != toggleAction())
            QAccessibleWidget::doAction(action);
        else if (binarySwitch()->isEnabled())
            binarySwitch()->click();
    }

  private:
    BinarySwitch *binarySwitch() const { return static_cast<BinarySwitch *>(widget()); }
};

// Returning nullptr leaves other classes to the remaining factories. The class name match is what
// permits the static_cast.
QAccessibleInterface *binarySwitchAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("BinarySwitch") && object && object->isWidgetType())
        return new BinarySwitchAccessible(static_cast<BinarySwitch *>(object));
    return nullptr;
}

// Room around the names for the focus frame.
constexpr int kFrame = 2;

} // namespace

BinarySwitch::BinarySwitch(QWidget *parent) : QCheckBox(parent)
{
    // The static's initialiser runs once, so later switches do not install the factory again; the
    // comma operator only supplies a value to store.
    static const bool accessibleInstalled =
        (QAccessible::installFactory(binarySwitchAccessible), true);
    Q_UNUSED(accessibleInstalled);
    // toggled() also follows a setChecked() that changes the state, so setValue() keeps the text
    // current too.
    connect(this, &QCheckBox::toggled, this, &BinarySwitch::showPositionText);
}

void BinarySwitch::setOffText(const QString &text)
{
    textOff = text;
    showPositionText();
}

void BinarySwitch::setOnText(const QString &text)
{
    textOn = text;
    showPositionText();
}

QSize BinarySwitch::sizeHint() const
{
    // Only the horizontal places and the box height are used, so the hint does not depend on the
    // widget's current height.
    const Parts p = parts();
    const int height = std::max(p.box.height(), fontMetrics().height()) + 2 * kFrame;
    return {p.on.right() + 1 + kFrame, height};
}

QSize BinarySwitch::minimumSizeHint() const
{
    return sizeHint();
}

void BinarySwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Parts p = parts();
    QStyleOptionButton box;
    initStyleOption(&box);
    box.rect = p.box;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
    paintName(painter, p.off, textOff, !isChecked());
    paintName(painter, p.on, textOn, isChecked());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = isChecked() ? p.on : p.off;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

bool BinarySwitch::hitButton(const QPoint &pos) const
{
    // The base class tests the style's usual check box layout, which has no name on the left.
    return rect().contains(pos);
}

// Each name gets the room of its bold form, so the switch keeps its size when
// the position changes.
BinarySwitch::Parts BinarySwitch::parts() const
{
    const int boxWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int boxHeight = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    const int gap = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    const int middle = height() / 2;
    const int offWidth = nameWidth(textOff);
    const QRect off(kFrame, 0, offWidth, height());
    // QRect::right() is the last pixel inside, hence the + 1. With an off name 40 wide, a gap of 6
    // and a box 13 wide, the name covers 2 to 41, the box 48 to 60, and the on name starts at 67.
    const QRect box(off.right() + 1 + gap, middle - boxHeight / 2, boxWidth, boxHeight);
    const QRect on(box.right() + 1 + gap, 0, nameWidth(textOn), height());
    return {off, box, on};
}

int BinarySwitch::nameWidth(const QString &name) const
{
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(name) + 2;
}

// The current position in bold, the other one muted: both say what they
// select, one says what is selected.
void BinarySwitch::paintName(QPainter &painter, const QRect &place, const QString &name,
                             bool current) const
{
    QFont shown = font();
    shown.setBold(current);
    painter.setFont(shown);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(
        palette().color(group, current ? QPalette::WindowText : QPalette::PlaceholderText));
    painter.drawText(place, Qt::AlignCenter, name);
}

void BinarySwitch::showPositionText()
{
    setText(isChecked() ? textOn : textOff);
}
