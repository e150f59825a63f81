#include "toolkit/binarySwitch.h"

BinarySwitch::BinarySwitch(QWidget *parent) : QCheckBox(parent)
{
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
