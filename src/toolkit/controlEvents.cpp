#include "toolkit/controlEvents.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>

namespace
{

// Qt hands a press that a widget leaves unused on to its parent as a copy
// that is no longer spontaneous: the click was on the child, not on the parent.
bool passedOnByChild(const QEvent *event)
{
    return !event->spontaneous();
}

// Shift, Ctrl or Alt pressed on their way to a combination (the Ctrl of
// Ctrl+S) is no key press of the control's own.
bool isModifierAlone(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return true;
    default:
        return false;
    }
}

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
        // A dimmed control answers no input: Qt still shows the filter its
        // mouse presses, which the widget itself then ignores.
        if (!control->isEnabled())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            if (passedOnByChild(event))
                break;
            const auto button = static_cast<QMouseEvent *>(event)->button();
            if (button == Qt::LeftButton)
                fire(Event::LeftClick);
            else if (button == Qt::RightButton)
                fire(Event::RightClick);
            break;
        }
        case QEvent::MouseButtonDblClick: {
            if (passedOnByChild(event))
                break;
            const auto button = static_cast<QMouseEvent *>(event)->button();
            fire(button == Qt::RightButton ? Event::RightDoubleClick : Event::LeftDoubleClick);
            break;
        }
        case QEvent::KeyPress:
            if (!isModifierAlone(static_cast<QKeyEvent *>(event)))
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

// Qt builds a control from widgets it leaves unnamed or names "qt_..." (a spin
// box's line edit, a text box's viewport, a tab control's bar and page stack).
// Every widget of the layout has a name of its own: the pages of a tab control
// and everything on them are not part of it.
bool isBuiltInPart(const QWidget *widget)
{
    const QString name = widget->objectName();
    return name.isEmpty() || name.startsWith(QLatin1String("qt_"));
}

void collectParts(QWidget *widget, QList<QWidget *> &parts)
{
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!isBuiltInPart(child))
            continue;
        parts.append(child);
        collectParts(child, parts);
    }
}

constexpr const char *kHasCallback = "vkHasCallback";

void attach(QWidget *panel, QWidget *control, Callback callback)
{
    control->setProperty(kHasCallback, true);
    auto *filter = new ControlEventFilter(panel, control, callback);
    QList<QWidget *> widgets{control};
    collectParts(control, widgets);
    for (QWidget *widget : widgets) {
        widget->installEventFilter(filter);
        // A right click belongs to the callback (help texts), not to a context menu.
        widget->setContextMenuPolicy(Qt::NoContextMenu);
    }
    connectValueSignals(control, filter);
}

// Whether a double click that `panel` receives from the widget at `pos` fell on
// the window's background: the window itself, a page, a frame, a label, a
// display, anything but a control with a callback of its own (or a part of one),
// which answers its clicks itself.
bool onBackground(const QWidget *panel, const QMouseEvent *click)
{
    if (!passedOnByChild(click))
        return true;
    const QWidget *owner = panel->childAt(click->position().toPoint());
    while (owner && owner != panel && isBuiltInPart(owner))
        owner = owner->parentWidget();
    return !owner || !owner->property(kHasCallback).toBool();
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
        case QEvent::MouseButtonDblClick: {
            // Qt passes a double click that a page, a frame or a control leaves
            // unused on to the window.
            const auto *click = static_cast<QMouseEvent *>(event);
            if (click->button() == Qt::RightButton && onBackground(panel, click))
                callback(panel, panel, Event::RightDoubleClick);
            break;
        }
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
