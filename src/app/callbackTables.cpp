#include "app/callbackTables.h"

#include "app/panelCallbacks.h"
#include "calib/calibDataPage.h"
#include "calib/sensorActions.h"
#include "display/displayControls.h"
#include "params/parameterButtons.h"
#include "settings/connectionPage.h"
#include "toolkit/controlEvents.h"
#include "window/mainPanel.h"

#include <array>

void installAllCallbacks(MainPanel &panel)
{
    installPanelCallback(&panel, CC_PANEL);
    static constexpr std::array<CallbackEntry, 1> application{{{"TABmain", CC_TABmain}}};
    installCallbacks(&panel, application);
    installCallbacks(&panel, displayControlCallbacks());
    installCallbacks(&panel, calibDataPageCallbacks());
    installCallbacks(&panel, sensorActionCallbacks());
    installCallbacks(&panel, parameterButtonCallbacks());
    prepareConnectionPage();
    installCallbacks(&panel, connectionPageCallbacks());
}
