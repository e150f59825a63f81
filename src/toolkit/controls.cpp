/*
 * Gives callers one set of functions for many widget types: getValue(), setValue(), getText() and
 * setText() try one qobject_cast after another and act on the first that fits. Setters that change
 * a value, a text, the decimals or the ring items hold a QSignalBlocker, so the callbacks
 * connected to those signals stay silent. A ring is a combo box whose items carry an integer as
 * item data, and it is read and set by that integer rather than by its index.
 */
#include "toolkit/controls.h"

#include "toolkit/ledIndicator.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace
{

// Two-position switches carry the values of their two positions as properties.
bool isValueSwitch(const QWidget *control)
{
    // property() returns an invalid QVariant for a name the control does not have, so an ordinary
    // check box fails this test and is treated as 0 or 1.
    return control->property("onValue").isValid() && control->property("offValue").isValid();
}

// The value a double spin box keeps when given `value`: rounded to its
// decimals as the box itself rounds (through the decimal text) and held within
// its range. A value that differs only below the shown decimals leaves the box
// as it is, and setting it anyway would repaint it for nothing.
double shownValue(const QDoubleSpinBox *spin, double value)
{
    if (value == spin->value())
        return value;
    // With two decimals and a range of 0 to 10, 1.234 becomes 1.23 and 12.5 becomes 10. If the box
    // already shows that result, setValue() leaves it alone.
    const double rounded = QString::number(value, 'f', spin->decimals()).toDouble();
    return std::clamp(rounded, spin->minimum(), spin->maximum());
}

} // namespace

// A control of none of these types gives 0, which a caller cannot tell from a real 0.
double getValue(const QWidget *control)
{
    if (auto *spin = qobject_cast<const QSpinBox *>(control))
        return spin->value();
    if (auto *dspin = qobject_cast<const QDoubleSpinBox *>(control))
        return dspin->value();
    if (auto *slider = qobject_cast<const QAbstractSlider *>(control))
        return slider->value();
    if (auto *ring = qobject_cast<const QComboBox *>(control))
        return ringValue(ring);
    if (auto *led = qobject_cast<const LedIndicator *>(control))
        return led->isOn() ? 1 : 0;
    if (auto *button = qobject_cast<const QAbstractButton *>(control)) {
        // Tested before the plain 0 or 1: a switch with offValue 3 and onValue 5 reads as 3 or 5.
        if (isValueSwitch(control))
            return button->isChecked() ? control->property("onValue").toInt()
                                       : control->property("offValue").toInt();
        return button->isChecked() ? 1 : 0;
    }
    return 0;
}

void setValue(QWidget *control, double value)
{
    const QSignalBlocker quiet(control);
    // Unchanged values are skipped: the live displays are set for every record.
    if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        // Held within the range while still a double, because converting a double too large for
        // int is undefined. The cast then drops the fraction: in a range of 0 to 255, 300 gives
        // 255 and 2.9 gives 2.
        const int v = static_cast<int>(std::clamp<double>(value, spin->minimum(), spin->maximum()));
        if (v != spin->value())
            spin->setValue(v);
    } else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(control)) {
        // Compares what the box would keep, not the raw value, which may carry more digits than
        // the box can hold and would then differ every time.
        if (shownValue(dspin, value) != dspin->value())
            dspin->setValue(value);
    } else if (auto *slider = qobject_cast<QAbstractSlider *>(control))
        slider->setValue(static_cast<int>(value));
    else if (auto *ring = qobject_cast<QComboBox *>(control))
        setRingValue(ring, static_cast<int>(value));
    else if (auto *led = qobject_cast<LedIndicator *>(control))
        led->setOn(value != 0);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setChecked(isValueSwitch(control)
                               ? static_cast<int>(value) == control->property("onValue").toInt()
                               : value != 0);
}

QString getText(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (auto *box = qobject_cast<const QPlainTextEdit *>(control))
        return box->toPlainText();
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    // Other controls, numeric boxes among them, give an empty string.
    return {};
}

void setText(QWidget *control, const QString &text)
{
    const QSignalBlocker quiet(control);
    // QLineEdit::setText() also clears the modified flag, which the editingFinished handler in
    // controlEvents.cpp tests. Text set here is therefore not reported as the user's entry when
    // the field loses focus.
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // A read-only field only ever holds the program's text: the same text
        // again would be laid out and painted anew for nothing.
        if (!edit->isReadOnly() || edit->text() != text)
            edit->setText(text);
        // Puts the start of a text longer than the field in view.
        edit->setCursorPosition(0);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
    } else if (auto *box = qobject_cast<QPlainTextEdit *>(control)) {
        box->setPlainText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // Changes only the edit line and selects no item; a combo box that is not editable ignores
        // it.
        combo->setEditText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->setText(text);
    }
}

void setDimmed(QWidget *control, bool dimmed)
{
    // ControlEventFilter checks isEnabled(), so a dimmed control passes no mouse or key events to
    // its callback.
    control->setEnabled(!dimmed);
}

void setShown(QWidget *control, bool shown)
{
    control->setVisible(shown);
}

void setTextColor(QWidget *control, const QColor &color)
{
    if (control->palette().color(QPalette::Text) == color &&
        control->palette().color(QPalette::WindowText) == color)
        return;
    QPalette palette = control->palette();
    // setColor() without a colour group sets the active, inactive and disabled colours alike, so
    // the control keeps this colour while dimmed. Which of the three roles is painted depends on
    // the widget type.
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    control->setPalette(palette);
}

void setBackgroundColor(QWidget *control, const QColor &color)
{
    // The fill flag is tested as well as the colour: a control may already have this Base colour
    // by default without painting its background.
    if (control->autoFillBackground() && control->palette().color(QPalette::Base) == color)
        return;
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Button, color);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

void setPrecision(QWidget *control, int digits)
{
    if (auto *dspin = qobject_cast<QDoubleSpinBox *>(control)) {
        // Fewer decimals can round the value held, which would emit valueChanged: 1.27 with one
        // digit becomes 1.3. Raising the digits later does not bring the lost ones back.
        const QSignalBlocker quiet(control);
        dspin->setDecimals(digits);
    }
}

void setSecondaryText(QWidget *control, const QString &text)
{
    control->setToolTip(text);
}

void setRingItems(QComboBox *ring, const std::vector<RingItem> &items)
{
    const QSignalBlocker quiet(ring);
    // Read before clear(), which drops the selection. If 5 was selected and the new items have the
    // values 3 and 5, the second is selected; if no new item has the value, the first is, and no
    // signal tells of the change.
    const int current = ringValue(ring);
    ring->clear();
    for (const RingItem &item : items)
        ring->addItem(item.text, item.value);
    const int index = ring->findData(current);
    ring->setCurrentIndex(index >= 0 ? index : 0);
}

std::vector<RingItem> ringItems(const QComboBox *ring)
{
    std::vector<RingItem> items;
    for (int i = 0; i < ring->count(); ++i)
        items.push_back({ring->itemText(i), ring->itemData(i).toInt()});
    return items;
}

int ringValue(const QComboBox *ring)
{
    const QVariant data = ring->currentData();
    // An item without data counts by its index; with nothing selected the result is -1.
    return data.isValid() ? data.toInt() : ring->currentIndex();
}

void setRingValue(QComboBox *ring, int value)
{
    // Nesting inside setValue() is harmless, as the inner blocker restores the blocked state it
    // found.
    const QSignalBlocker quiet(ring);
    int index = ring->findData(value);
    if (index < 0) {
        // Setting 7 where no item has it appends an item "7" with the value 7 and selects it. The
        // item stays until setRingItems() rebuilds the list.
        ring->addItem(QString::number(value), value);
        index = ring->count() - 1;
    }
    ring->setCurrentIndex(index);
}
