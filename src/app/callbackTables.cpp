#include "callbackTables.h"

#include "calibDataPage.h"
#include "connectionPage.h"
#include "controlEvents.h"
#include "displayControls.h"
#include "mainPanel.h"
#include "panelCallbacks.h"
#include "parameterButtons.h"

#include <array>

void installAllCallbacks(MainPanel &panel)
{
    installPanelCallback(&panel, CC_PANEL);
    static constexpr std::array<CallbackEntry, 1> application{{{"TABmain", CC_TABmain}}};
    installCallbacks(&panel, application);
    installCallbacks(&panel, displayControlCallbacks());
    installCallbacks(&panel, calibDataPageCallbacks());
    installCallbacks(&panel, parameterButtonCallbacks());
    prepareConnectionPage();
    installCallbacks(&panel, connectionPageCallbacks());
}
