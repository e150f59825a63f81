#include "display/displayControls.h"

#include "toolkit/helpBox.h"

#include <array>

namespace
{

int hideBothOnClick(Event event)
{
    if (event == Event::LeftClick || event == Event::RightClick)
        hideHelpBoxes();
    return 0;
}

} // namespace

int CC_HelpText1(QWidget *, QWidget *, Event event)
{
    return hideBothOnClick(event);
}

int CC_HelpText2(QWidget *, QWidget *, Event event)
{
    return hideBothOnClick(event);
}

std::span<const CallbackEntry> displayControlCallbacks()
{
    static constexpr std::array<CallbackEntry, 2> table{{
        {"helpBox1", CC_HelpText1},
        {"helpBox2", CC_HelpText2},
    }};
    return table;
}
