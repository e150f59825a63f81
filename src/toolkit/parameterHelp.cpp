/*
 * Looks up a control's row by its object name and places that row's help box beside the control,
 * or runs the control's own handler when the event is the handled one.
 */
#include "toolkit/parameterHelp.h"

#include "toolkit/helpBox.h"

#include <algorithm>

void toggleParameterHelp(std::span<const ParameterHelp> table, const QWidget *control)
{
    const auto help = std::find_if(table.begin(), table.end(), [control](const ParameterHelp &h) {
        return control->objectName() == QLatin1String(h.control);
    });
    if (help == table.end())
        return;
    const QRect r = rectInWindow(control);
    toggleHelpBox(helpBox(control, help->box),
                  QPoint(r.left() + r.width() + help->dx, r.top() - help->dy),
                  QString::fromLatin1(help->text));
}

int handleOrToggleHelp(std::span<const ParameterHelp> table, QWidget *control, Event event,
                       Event handled, void (*handle)(QWidget *))
{
    // Tested first, so a control whose handled event is the right click runs its handler and shows
    // no help.
    if (event == handled)
        handle(control);
    else if (event == Event::RightClick)
        toggleParameterHelp(table, control);
    return 0;
}
