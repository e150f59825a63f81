/*
 * Asks the sensor for an echo and shows the outcome in the status line and the connection log.
 * When the echo fails, the user is taken to the connection page and the controls that need a
 * sensor are locked. Success does not unlock them here; that takes a call of lockSensorControls
 * with 0.
 */
#include "sensorIdentification.h"

#include "controls.h"
#include "identification.h"
#include "mainPanel.h"
#include "programState.h"
#include "status.h"

#include <QTabWidget>

namespace {

// Tab position in TABmain; it must follow the tab order, as must the constant of the same name in
// startup.cpp.
constexpr int kConnectPage = 4;

// Echo failed: the user lands on the connection settings.
void echoFailed(QString &log)
{
    mainPanel->main.TABmain->setCurrentIndex(kConnectPage);
    log = statusText;
    setDimmed(mainPanel->connect.CBTNAcceptComSetting, true);
    lockSensorControls(1);
}

void finish(QString log)
{
    showStatusLine(statusText);
    log += QLatin1Char('\n');
    appendConnLog(log);
}

} // namespace

void lockSensorControls(int dim)
{
    const bool dimmed = dim >= 1;
    const QColor colour = dimmed ? rgb(0xFF0000) : QColor(Qt::black);
    setTextColor(mainPanel->connect.connLog, colour);
    setTextColor(mainPanel->main.statusLine, colour);
    auto &m = mainPanel->main;
    // The casts give the list one element type, since the buttons may be of different classes.
    for (QWidget *w : {static_cast<QWidget *>(m.BTNSend), static_cast<QWidget *>(m.BTNGet),
                       static_cast<QWidget *>(m.BTNVideo), static_cast<QWidget *>(m.BTNRun),
                       static_cast<QWidget *>(m.ButtonReset),
                       static_cast<QWidget *>(mainPanel->para.ButtonTeach)})
        setDimmed(w, dimmed);
}

int identifySensor()
{
    QString log;
    const int r = echoCheck();
    if (r != 1)
        echoFailed(log);
    finish(log);
    return r;
}
