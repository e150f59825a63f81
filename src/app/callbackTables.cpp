/*
 * Binds the window's controls to their handlers in a single pass at start-up. Most subsystems hand
 * over a table pairing a control's name with its handler, which installCallbacks() attaches to the
 * panel; the others bring an install or prepare function of their own. createMainWindow() calls
 * this once the panel exists and before any start value is set.
 */
#include "app/callbackTables.h"

#include "app/panelCallbacks.h"
#include "calib/calibDataPage.h"
#include "calib/sensorActions.h"
#include "calib/twoObjectCalibration.h"
#include "connection/connectionPage.h"
#include "connection/plantPublishing.h"
#include "connection/reconnect.h"
#include "core/parameterFrame.h"
#include "display/displayControls.h"
#include "display/graphExport.h"
#include "display/loopControl.h"
#include "display/runLoop.h"
#include "display/statisticsPage.h"
#include "display/videoLoop.h"
#include "params/parameterButtons.h"
#include "params/parameterPage.h"
#include "params/parameterTransfer.h"
#include "recorder/recorder.h"
#include "toolkit/controlEvents.h"
#include "video/videoPage.h"
#include "window/mainPanel.h"

#include <array>

void installAllCallbacks(MainPanel &panel)
{
    installPanelCallback(&panel, CC_PANEL);
    // Static storage keeps the table alive after this function returns.
    static constexpr std::array<CallbackEntry, 1> application{{{"TABmain", CC_TABmain}}};
    installCallbacks(&panel, application);
    installCallbacks(&panel, displayControlCallbacks());
    installCallbacks(&panel, runLoopCallbacks());
    installCallbacks(&panel, videoLoopCallbacks());
    installReconnect(panel);
    installCallbacks(&panel, calibDataPageCallbacks());
    installCallbacks(&panel, sensorActionCallbacks());
    installCallbacks(&panel, twoObjectCalibrationCallbacks());
    installCallbacks(&panel, parameterButtonCallbacks());
    installCallbacks(&panel, parameterPageCallbacks());
    installCallbacks(&panel, videoPageCallbacks());
    // This call, showStatistics() and prepareConnectionPage() are given no panel;
    // createMainWindow() has set the global mainPanel before coming here.
    installThresholdReadout();
    installCallbacks(&panel, recorderCallbacks());
    installCallbacks(&panel, statisticsCallbacks());
    showStatistics();
    installGraphSaving(&panel);
    prepareConnectionPage();
    installCallbacks(&panel, connectionPageCallbacks());
    installPlantPublishing(panel);
}
