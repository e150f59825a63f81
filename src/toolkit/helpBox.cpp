#include "toolkit/helpBox.h"

#include "toolkit/controls.h"

namespace
{
QLabel *box1 = nullptr;
QLabel *box2 = nullptr;
} // namespace

void initHelpBoxes(QLabel *helpBox1, QLabel *helpBox2)
{
    box1 = helpBox1;
    box2 = helpBox2;
}

QLabel *helpBox1()
{
    return box1;
}
QLabel *helpBox2()
{
    return box2;
}

void resetHelpBoxes()
{
    for (auto [box, text] : {std::pair{box1, "HELPTEXT1"}, std::pair{box2, "HELPTEXT2"}}) {
        if (!box)
            continue;
        box->move(10, 110);
        box->hide();
        setText(box, QString::fromLatin1(text));
    }
}

void toggleHelpBox(QLabel *box, QPoint topLeft, const QString &text)
{
    box->move(topLeft);
    box->setVisible(!box->isVisible());
    setText(box, text);
    box->adjustSize();
    box->raise();
}

void hideHelpBoxes()
{
    if (box1)
        box1->hide();
    if (box2)
        box2->hide();
}

void toggleHelpBesideControl(const QWidget *control, int gap, int raise, const char *text)
{
    const QRect r = rectInWindow(control);
    toggleHelpBox(helpBox1(), QPoint(r.left() + r.width() + gap, r.top() - raise),
                  QString::fromLatin1(text));
}

QRect rectInWindow(const QWidget *control)
{
    const QWidget *window = box1 ? box1->parentWidget() : control->window();
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

QPoint pageOrigin(const QWidget *page)
{
    const QWidget *window = box1 ? box1->parentWidget() : page->window();
    return page->mapTo(window, QPoint(0, 0));
}
