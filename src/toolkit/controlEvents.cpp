#include "toolkit/controlEvents.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>

namespace {

// Mouse and key events of one control and of the widgets it is built from
// (a spin box's line edit, an editable combo box's line edit).
class ControlEventFilter : public QObject
{
public:
    ControlEventFilter(QWidget *panel, QWidget *control, Callback callback)
        : QObject(control), panel(panel), control(control), callback(callback)
    {
    }

    void fire(Event event) { callback(panel, control, event); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto button = static_cast<QMouseEvent *>(event)->button();
            if (button == Qt::LeftButton)
                fire(Event::LeftClick);
            else if (button == Qt::RightButton)
                fire(Event::RightClick);
            break;
        }
        case QEvent::MouseButtonDblClick: {
            const auto button = static_cast<QMouseEvent *>(event)->button();
            fire(button == Qt::RightButton ? Event::RightDoubleClick : Event::LeftDoubleClick);
            break;
        }
        case QEvent::KeyPress:
            fire(Event::KeyPress);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *panel;
    QWidget *control;
    Callback callback;
};

void connectValueSignals(QWidget *control, ControlEventFilter *filter)
{
    auto changed = [filter] {
        filter->fire(Event::ValueChanged);
        filter->fire(Event::Commit);
    };
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        // clicked() comes only from the user (mouse release inside, or the keyboard).
        QObject::connect(button, &QAbstractButton::clicked, filter, [filter, button] {
            if (button->isCheckable())
                filter->fire(Event::ValueChanged);
            filter->fire(Event::Commit);
        });
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QObject::connect(combo, &QComboBox::activated, filter, changed);
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setKeyboardTracking(false);
        QObject::connect(spin, &QSpinBox::valueChanged, filter, changed);
    } else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(control)) {
        dspin->setKeyboardTracking(false);
        QObject::connect(dspin, &QDoubleSpinBox::valueChanged, filter, changed);
    } else if (auto *slider = qobject_cast<QAbstractSlider *>(control)) {
        slider->setTracking(false);
        QObject::connect(slider, &QAbstractSlider::valueChanged, filter, changed);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        QObject::connect(edit, &QLineEdit::editingFinished, filter, [filter, edit, changed] {
            if (!edit->isModified())
                return;
            edit->setModified(false);
            changed();
        });
    }
}

void attach(QWidget *panel, QWidget *control, Callback callback)
{
    auto *filter = new ControlEventFilter(panel, control, callback);
    control->installEventFilter(filter);
    for (QWidget *part : control->findChildren<QWidget *>())
        part->installEventFilter(filter);
    // A right click belongs to the callback (help texts), not to a context menu.
    control->setContextMenuPolicy(Qt::NoContextMenu);
    for (QWidget *part : control->findChildren<QWidget *>())
        part->setContextMenuPolicy(Qt::NoContextMenu);
    connectValueSignals(control, filter);
}

class PanelEventFilter : public QObject
{
public:
    PanelEventFilter(QWidget *panel, Callback callback)
        : QObject(panel), panel(panel), callback(callback)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != panel)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            callback(panel, panel, Event::Close);
            break;
        case QEvent::Resize:
            callback(panel, panel, Event::Resize);
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                callback(panel, panel, Event::RightDoubleClick);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *panel;
    Callback callback;
};

} // namespace

int installCallbacks(QWidget *panel, std::span<const CallbackEntry> table)
{
    int missing = 0;
    for (const CallbackEntry &entry : table) {
        QWidget *control = panel->objectName() == QLatin1String(entry.control)
                               ? panel
                               : panel->findChild<QWidget *>(QLatin1String(entry.control));
        if (!control) {
            qWarning("No control named %s for its callback", entry.control);
            ++missing;
            continue;
        }
        attach(panel, control, entry.callback);
    }
    return missing;
}

void installPanelCallback(QWidget *panel, Callback callback)
{
    panel->installEventFilter(new PanelEventFilter(panel, callback));
}
