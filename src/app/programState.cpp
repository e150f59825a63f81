/*
 * Prepares the window for its first showing and routes the link's reports into it.
 * connectStatusToWindow() installs callbacks that write to the status line, the log, the cursor
 * and the port indicator. initState() then loads the settings and fills the controls, the position
 * bar and the threshold curves from the session. Both work on the global mainPanel, which must
 * exist by then.
 */
#include "app/programState.h"
#include "link/sensorSession.h"

#include "calib/calibDataPage.h"
#include "calib/twoObjectCalibration.h"
#include "connection/connectionPage.h"
#include "core/calibrationData.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "core/programFiles.h"
#include "display/measurementDisplays.h"
#include "display/positionBar.h"
#include "display/unitSwitch.h"
#include "display/videoData.h"
#include "link/com232.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "params/parameterTransfer.h"
#include "recorder/recorder.h"
#include "settings/logo.h"
#include "settings/settings.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "toolkit/queuedRedraw.h"
#include "window/mainPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QPlainTextEdit>
#include <qcustomplot.h>

namespace
{

// appendPlainText() starts a new paragraph by itself, so a line feed left at the end would show as
// an empty line in the log. Just one is removed: a text ending in two keeps the first.
QString withoutTrailingLineFeed(const QString &text)
{
    return text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text;
}

void setStartValues()
{
    session().statusText.clear();
}

void preparePositionBarAtStart()
{
    QCustomPlot *bar = mainPanel->main.GRAPHData;
    preparePositionBar(bar);
    // Old plots go first, so that the cursors and the tolerance band are not drawn on top of
    // earlier ones.
    deletePositionBarPlots(bar);
    const ParameterFrame &f = session().parameterFrame;
    setPositionBarCursor(bar, 1, f.teachValue, 1.0);
    setPositionBarCursor(bar, 2, f.evalBegin, 1.0);
    setPositionBarCursor(bar, 3, f.evalEnd, 1.0);
    // The band may be lopsided: a teach value of 3000 with tolerances of 100 below and 200 above
    // covers 2900 to 3200.
    addPositionBarRect(bar, f.teachValue - f.lowerTolerance, 0.0, f.teachValue + f.upperTolerance,
                       0.25, rgb(0x00FF00));
}

} // namespace

void connectStatusToWindow()
{
    // Graphs and displays due for a redraw use the time a request spends on the line.
    QObject::connect(&linkTransport(), &LinkTransport::requestSent, mainPanel,
                     &QueuedRedraw::drawAllDue);
    setStatusSink(StatusSink{
        [](const QString &text) {
            setText(mainPanel->main.statusLine, withoutTrailingLineFeed(text));
        },
        [](const QString &text) {
            mainPanel->connect.connLog->appendPlainText(withoutTrailingLineFeed(text));
        },
        [](bool busy) {
            // Qt stacks override cursors, so every busy report needs its matching end, or the wait
            // cursor stays.
            if (busy)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        },
        [](int port) { setValue(mainPanel->main.comPortIndicator, port); },
        // The window learns of a lost link from the time-out of the next exchange.
        {},
    });
}

// Runs before the link is opened, so whatever is shown here comes from the settings and the
// session's start values, not from a sensor.
void initState()
{
    setStartValues();
    mainPanel->setWindowTitle(QStringLiteral("K-ZIR-VK-DUNO-Series CONTROL-PANEL"));
    drawBrandingArea();
    setBackgroundColor(mainPanel->connect.STRINGipAddress, rgb(0xE0E0E0));
    PanelState &state = mainPanel->state;
    loadStartSettings();
    state.recordFile = QDir(programDirectory()).filePath(QStringLiteral("RECORD.DAT"));
    setText(mainPanel->recorder.TEXTRecordFile, state.recordFile);
    setText(mainPanel->recorder.TEXTRecordDate,
            QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")));
    // Without a sensor no frame has been shown: the controls start from the frame's values.
    showFrameFields();
    preparePositionBarAtStart();
    setTextColor(mainPanel->connect.connLog, Qt::black);
    setTextColor(mainPanel->main.statusLine, Qt::black);
    // Both curves start as the same flat line, built from the frame's fixed threshold and the
    // model's video maximum, so there is a threshold to use before any other is stored.
    state.fixedThresholdCurve =
        flatCurve(session().model.videoMax, session().parameterFrame.videoThdFix);
    state.storedThresholdCurve = state.fixedThresholdCurve;
}
