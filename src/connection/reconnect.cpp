#include "connection/reconnect.h"
#include "link/sensorSession.h"

#include "connection/connectionPage.h"
#include "display/loopControl.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <QPointer>
#include <QTimer>

namespace
{

ReconnectCountdown &countdown()
{
    return mainPanel->state.reconnect;
}

// The loop's failure leaves runState failed; anything else means the user has
// taken the link over since.
bool stillWanted()
{
    return session().runState == RUN_FAILED && !session().quitRequested &&
           getInt(mainPanel->connect.CHECKAutoReconnect) == 1;
}

void showCountdown()
{
    showStatusLine(
        QStringLiteral("LINK LOST! Reconnecting in %1 s ...").arg(countdown().secondsLeft));
}

void tick();

QTimer *ticker()
{
    if (!countdown().ticker) {
        countdown().ticker = new QTimer(mainPanel);
        QObject::connect(countdown().ticker, &QTimer::timeout, tick);
    }
    return countdown().ticker;
}

void startCountdown()
{
    countdown().secondsLeft = kReconnectSeconds;
    showCountdown();
    ticker()->start(session().times.secondMs);
}

// The link is opened and the sensor identified as the CONNECT button does;
// the identification's exchanges wait inside, so the user may act meanwhile.
void attempt()
{
    appendConnLog(QStringLiteral("TRY TO RECONNECT! ...\n"));
    closeLink();
    const bool connected = connectConfiguredSensor();
    if (!stillWanted())
        return;
    if (connected) {
        resetLinkColours();
        countdown().restartLoop();
    } else
        startCountdown();
}

void tick()
{
    if (!stillWanted()) {
        ticker()->stop();
        return;
    }
    if (--countdown().secondsLeft > 0) {
        showCountdown();
        return;
    }
    ticker()->stop();
    attempt();
}

void onLinkLost(void (*restartLoop)())
{
    if (!stillWanted())
        return;
    countdown().restartLoop = restartLoop;
    startCountdown();
}

} // namespace

void installReconnect(MainPanel &panel)
{
    panel.state.onLinkLoss = onLinkLost;
}
