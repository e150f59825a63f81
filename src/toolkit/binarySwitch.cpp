#include "toolkit/binarySwitch.h"

#include <QAccessible>
#include <QAccessibleWidget>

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
        if (action != toggleAction())
            QAccessibleWidget::doAction(action);
        else if (binarySwitch()->isEnabled())
            binarySwitch()->click();
    }

  private:
    BinarySwitch *binarySwitch() const { return static_cast<BinarySwitch *>(widget()); }
};

QAccessibleInterface *binarySwitchAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("BinarySwitch") && object && object->isWidgetType())
        return new BinarySwitchAccessible(static_cast<BinarySwitch *>(object));
    return nullptr;
}

} // namespace

BinarySwitch::BinarySwitch(QWidget *parent) : QCheckBox(parent)
{
    static const bool accessibleInstalled =
        (QAccessible::installFactory(binarySwitchAccessible), true);
    Q_UNUSED(accessibleInstalled);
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

void BinarySwitch::showPositionText()
{
    setText(isChecked() ? textOn : textOff);
}
