#pragma once
// The two floating help boxes of the main window: its labels "helpBox1" and
// "helpBox2". A right click on a control places a box next to it, toggles it
// and sets its text; a click on a box hides both.

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>

// Box 1 or 2 of the window that holds `control`; nullptr when it has none.
QLabel *helpBox(const QWidget *control, int number);

// Start state of the boxes of `window`: both at left 10, top 110, hidden, texts
// "HELPTEXT1" and "HELPTEXT2". From then on a box that a shrinking window would
// cut is moved back inside it.
void resetHelpBoxes(const QWidget *window);
// Set the box's text and size it to the whole text, move it to topLeft
// (main-window coordinates), or left and up from there as far as it must go to
// stand wholly inside the window, and toggle it. No box, nothing to do.
void toggleHelpBox(QLabel *box, QPoint topLeft, const QString &text);
void hideHelpBoxes(const QWidget *window);
// helpBox1 toggled `gap` right of the control's right edge and `raise` above its top.
void toggleHelpBesideControl(const QWidget *control, int gap, int raise, const char *text);

// Bounding rectangle of a control in the coordinates of the window that holds the help boxes.
QRect rectInWindow(const QWidget *control);
// Origin of the page that holds a control, in window coordinates.
QPoint pageOrigin(const QWidget *page);
