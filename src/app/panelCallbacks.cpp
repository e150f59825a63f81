/*
 * Handles events of the main window and its tab control. Closing does the most: it idles the run,
 * requests the quit, saves the settings and then ends the event loop. Both handlers return 0 for
 * every event.
 */
#include "app/panelCallbacks.h"
#include "link/sensorSession.h"

#include "app/programState.h"
#include "display/rollGraph.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "settings/settings.h"
#include "toolkit/popups.h"
#include "window/mainPanel.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <cstdio>

namespace
{

void restoreLayoutSize(QWidget *panel)
{
    // A maximised window has to return to its normal state first, or the new size would not show.
    panel->showNormal();
    panel->resize(kPanelWidth, kPanelHeight);
    // On a free area of 1920 x 1040 at the origin the centres are (959, 519) and (389, 273), so
    // the window moves to (570, 246).
    if (const QScreen *screen = panel->screen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
}

void closeRequested(const MainPanel &window)
{
    session().runState = RUN_IDLE;
    requestQuit();
    // The window is going: what outlives it is standard error. A popup here
    // would hold up an end asked for by a signal.
    const QString &path = window.state.settingsPath;
    if (const WriteResult saved = saveSettings(path); !saved)
        std::fprintf(stderr, "vk-divor: %s\n", qPrintable(settingsNotSavedText(path, saved)));
    if (session().link.commType == COMM_RS232)
        linkTransport().discardInput();
    // This has no effect while no event loop runs; for a close during start-up runProgram checks
    // quitRequested and skips exec().
    QCoreApplication::exit(0);
}

} // namespace

int CC_PANEL(QWidget *panel, QWidget *, Event event)
{
    switch (event) {
    case Event::RightDoubleClick:
        restoreLayoutSize(panel);
        break;
    case Event::Close:
        closeRequested(windowOf(panel));
        break;
    case Event::Resize:
        setRollGraphTraces(mainPanel->main.GRAPHRaw);
        break;
    default:
        break;
    }
    return 0;
}

int CC_TABmain(QWidget *, QWidget *, Event event)
{
    if (event == Event::RightClick)
        messagePopup(QStringLiteral("INFO!"), QStringLiteral("TabInfoMain"));
    return 0;
}
