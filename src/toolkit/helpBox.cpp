/*
 * Finds the help labels by object name at each call, so no pointer to a box is kept. Positions are
 * worked out in the coordinates of the boxes' parent, because move() places a child relative to
 * its parent. The toggle state is the box's own visibility and not tied to a control.
 */
#include "toolkit/helpBox.h"

#include "toolkit/controls.h"

namespace
{

QLabel *boxIn(const QWidget *window, int number)
{
    // Any number other than 1 means the second box.
    return window->findChild<QLabel *>(number == 1 ? QStringLiteral("helpBox1")
                                                   : QStringLiteral("helpBox2"));
}

// Where the boxes are placed: their parent, else the control's window.
const QWidget *boxesParent(const QWidget *control)
{
    const QLabel *box = helpBox(control, 1);
    return box ? box->parentWidget() : control->window();
}

} // namespace

QLabel *helpBox(const QWidget *control, int number)
{
    return boxIn(control->window(), number);
}

void resetHelpBoxes(const QWidget *window)
{
    for (auto [number, text] : {std::pair{1, "HELPTEXT1"}, std::pair{2, "HELPTEXT2"}}) {
        QLabel *box = boxIn(window, number);
        if (!box)
            continue;
        box->move(10, 110);
        box->hide();
        setText(box, QString::fromLatin1(text));
    }
}

void toggleHelpBox(QLabel *box, QPoint topLeft, const QString &text)
{
    if (!box)
        return;
    box->move(topLeft);
    // The text is set on hiding too. With the box already showing, a right click on a second
    // control hides it.
    box->setVisible(!box->isVisible());
    setText(box, text);
    // The size depends on the new text, so this has to follow setText.
    box->adjustSize();
    box->raise();
}

void hideHelpBoxes(const QWidget *window)
{
    for (int number : {1, 2})
        if (QLabel *box = boxIn(window, number))
            box->hide();
}

void toggleHelpBesideControl(const QWidget *control, int gap, int raise, const char *text)
{
    // A control at left 100, top 200, width 50 with gap 20 and raise 10 puts the box at (170,
    // 190).
    const QRect r = rectInWindow(control);
    toggleHelpBox(helpBox(control, 1), QPoint(r.left() + r.width() + gap, r.top() - raise),
                  QString::fromLatin1(text));
}

QRect rectInWindow(const QWidget *control)
{
    // mapTo needs the boxes' parent to be an ancestor of the control.
    return QRect(control->mapTo(boxesParent(control), QPoint(0, 0)), control->size());
}

QPoint pageOrigin(const QWidget *page)
{
    return page->mapTo(boxesParent(page), QPoint(0, 0));
}
