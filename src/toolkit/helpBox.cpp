#include "toolkit/helpBox.h"

#include "toolkit/controls.h"

#include <QEvent>

#include <algorithm>

namespace
{

QLabel *boxIn(const QWidget *window, int number)
{
    // Any number other than 1 means the second box.
    return window->findChild<QLabel *>(number == 1 ? QStringLiteral("helpBox1")
                                                   : QStringLiteral("helpBox2"));
}

// A box placed at `wanted` moved left and up as far as it must go to stand
// wholly inside `area`; a box larger than the area keeps its top left corner in it.
QPoint insideArea(QPoint wanted, QSize box, QSize area)
{
    return {std::max(0, std::min(wanted.x(), area.width() - box.width())),
            std::max(0, std::min(wanted.y(), area.height() - box.height()))};
}

void moveInside(QLabel *box, QPoint wanted)
{
    box->move(insideArea(wanted, box->size(), box->parentWidget()->size()));
}

// A box opened in a large window stays in sight when the window shrinks.
class BoxesKeptInside : public QObject
{
  public:
    explicit BoxesKeptInside(QWidget *window) : QObject(window), window(window)
    {
        setObjectName(QStringLiteral("helpBoxesKeptInside"));
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Resize)
            for (int number : {1, 2})
                if (QLabel *box = boxIn(window, number); box && box->isVisible())
                    moveInside(box, box->pos());
        return false;
    }

  private:
    QWidget *window;
};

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
        QWidget *parent = box->parentWidget();
        if (!parent->findChild<QObject *>(QStringLiteral("helpBoxesKeptInside"),
                                          Qt::FindDirectChildrenOnly))
            new BoxesKeptInside(parent);
    }
}

void toggleHelpBox(QLabel *box, QPoint topLeft, const QString &text)
{
    if (!box)
        return;
    setText(box, text);
    box->adjustSize();
    moveInside(box, topLeft);
    box->setVisible(!box->isVisible());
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
