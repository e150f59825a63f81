#pragma once
// Reading and writing controls from code. Every setter blocks the control's
// signals, so values set by the program never look like user actions.

#include <QColor>
#include <QComboBox>
#include <QString>
#include <QWidget>

#include "core/ringItem.h"

#include <vector>

// Numeric value of a numeric, slider, ring (the item's value), switch, toggle,
// radio button, check box or LED.
double getValue(const QWidget *control);
void setValue(QWidget *control, double value);
inline int getInt(const QWidget *control)
{
    return static_cast<int>(getValue(control));
}

// Text of a text field, label, text box or editable combo box.
QString getText(const QWidget *control);
void setText(QWidget *control, const QString &text);

void setDimmed(QWidget *control, bool dimmed);
void setShown(QWidget *control, bool shown);
void setTextColor(QWidget *control, const QColor &color);
void setBackgroundColor(QWidget *control, const QColor &color);
// Digits after the point of a numeric control.
void setPrecision(QWidget *control, int digits);
// Secondary text (shown as a tool tip).
void setSecondaryText(QWidget *control, const QString &text);

// Ring items: text and value.
void setRingItems(QComboBox *ring, const std::vector<RingItem> &items);
std::vector<RingItem> ringItems(const QComboBox *ring);
int ringValue(const QComboBox *ring);
// Selects the item with this value; a value without an item gets one, named
// after the number, so no value read from the sensor or a file is lost.
void setRingValue(QComboBox *ring, int value);

inline QColor rgb(unsigned int rrggbb)
{
    return QColor::fromRgb(rrggbb);
}
