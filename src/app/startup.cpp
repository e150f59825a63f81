#include "app/startup.h"
#include "link/sensorSession.h"

#include "app/callbackTables.h"
#include "app/programState.h"
#include "app/signalClose.h"
#include "connection/controlStates.h"
#include "core/settingsFile.h"
#include "identify/sensorIdentification.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "settings/settings.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

#include <QApplication>
#include <QTabWidget>

namespace
{

constexpr int kParaPage = 0;
constexpr int kConnectPage = 4;

int openConfiguredLink()
{
    if (session().link.commType == COMM_TCP) {
        session().link.tcpPort = portNumberFromText(session().link.portNumberText);
        session().link.tcpConnected = connectTcp();
        return session().link.tcpConnected;
    }
    return openComPort(session().link.comPort, session().link.baudIndex);
}

// A link that does not open leaves the window as a sensor that does not
// answer does: nothing that would ask the sensor invites a press.
int connectAndIdentify()
{
    const int opened = openConfiguredLink();
    if (opened == 1)
        return identifySensor();
    setDimmed(mainPanel->connect.CBTNAcceptComSetting, true);
    lockSensorControls(1);
    return opened;
}

// A missing page ends the program with -1 before settings are loaded or a link is opened.
bool windowIsComplete(const MainPanel &panel)
{
    return panel.paraPage && panel.videoPage && panel.calibPage && panel.recorderPage &&
           panel.connectPage && panel.statisticsPage && panel.calibStepPage && panel.calibDataPage;
}

} // namespace

void createMainWindow()
{
    // The global is set before the callbacks and the status sink are installed, because they work
    // through it.
    mainPanel = new MainPanel;
    installAllCallbacks(*mainPanel);
    connectStatusToWindow();
}

int startUp()
{
    initState();
    const int r = connectAndIdentify();
    if (session().quitRequested)
        return r; // the window was closed while the sensor was being asked
    // Identification picks the connection page itself on a failed echo; this also covers a link
    // that never opened.
    mainPanel->main.TABmain->setCurrentIndex(r == 1 ? kParaPage : kConnectPage);
    setupControlStates();
    mainPanel->show();
    mainPanel->activateWindow();
    mainPanel->main.BTNStop->setFocus();
    return r;
}

void shutDown()
{
    // The link closes while the window still exists, because its status reports write into the
    // window's controls.
    closeLink();
    delete mainPanel;
    mainPanel = nullptr;
}

int runProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VK-Divor"));
    app.setOrganizationName(QStringLiteral("K-ZIR"));
    const ActiveSession sensor;
    createMainWindow();
    if (!windowIsComplete(*mainPanel))
        return -1;
    closeWindowOnTerminationSignals(mainPanel);
    useSettingsFiles(settingsFiles());
    startUp();
    // A close during start-up has ended its waits before the event loop ran.
    const int code = session().quitRequested ? 0 : app.exec();
    shutDown();
    return code;
}
