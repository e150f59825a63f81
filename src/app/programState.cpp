#include "programState.h"

#include "calibrationData.h"
#include "com232.h"
#include "connectionPage.h"
#include "controls.h"
#include "hardwareInfo.h"
#include "helpBox.h"
#include "logo.h"
#include "mainPanel.h"
#include "measurementDisplays.h"
#include "parameterFrame.h"
#include "positionBar.h"
#include "recorder.h"
#include "runState.h"
#include "sensorLink.h"
#include "settings.h"
#include "status.h"
#include "transport.h"
#include "unitSwitch.h"
#include "videoData.h"
#include "xflash.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QPlainTextEdit>
#include <qcustomplot.h>

MainPanel *mainPanel = nullptr;
QString settingsPath;

QString programDirectory() { return QCoreApplication::applicationDirPath(); }

namespace {

QString withoutTrailingLineFeed(const QString &text)
{
    return text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text;
}

void setStartValues()
{
    parameterFrame = ParameterFrame{};
    calibrationData = CalibrationData{};
    umPerPixel = 0.0;
    resetSensorLink();
    resetCurrentHeader();
    memoryTarget = TARGET_RAM;
    resetRunState();
    quitRequest = 0;
    calibLocked = 1;
    mmMode = 0;
    resetHardwareInfo();
    resetVideoData();
    resetBrandingTexts();
    statusText.clear();
}

void preparePositionBarAtStart()
{
    QCustomPlot *bar = mainPanel->main.GRAPHData;
    preparePositionBar(bar);
    deletePositionBarPlots(bar);
    const ParameterFrame &f = parameterFrame;
    setPositionBarCursor(bar, 1, f.teachValue, 1.0);
    setPositionBarCursor(bar, 2, f.evalBegin, 1.0);
    setPositionBarCursor(bar, 3, f.evalEnd, 1.0);
    addPositionBarRect(bar, f.teachValue - f.lowerTolerance, 0.0, f.teachValue + f.upperTolerance,
                       0.25, rgb(0x00FF00));
}

} // namespace

void connectStatusToWindow()
{
    setStatusSink(StatusSink{
        [](const QString &text) { setText(mainPanel->main.statusLine, withoutTrailingLineFeed(text)); },
        [](const QString &text) {
            mainPanel->connect.connLog->appendPlainText(withoutTrailingLineFeed(text));
        },
        [](bool busy) {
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

void initState()
{
    setStartValues();
    mainPanel->setWindowTitle(QStringLiteral("K-ZIR-VK-DUNO-Series CONTROL-PANEL"));
    drawBrandingArea();
    setBackgroundColor(mainPanel->connect.STRINGipAddress, rgb(0xE0E0E0));
    loadSettings(settingsPath);
    recordFile = QDir(programDirectory()).filePath(QStringLiteral("RECORD.DAT"));
    setText(mainPanel->recorder.TEXTRecordFile, recordFile);
    setText(mainPanel->recorder.TEXTRecordDate, QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")));
    preparePositionBarAtStart();
    setTextColor(mainPanel->connect.connLog, Qt::black);
    setTextColor(mainPanel->main.statusLine, Qt::black);
    fixedThresholdCurve = flatCurve(model.videoMax, parameterFrame.videoThdFix);
    storedThresholdCurve = fixedThresholdCurve;
}

void setupControlStates()
{
    auto &m = mainPanel->main;
    auto &para = mainPanel->para;
    auto &video = mainPanel->video;
    auto &rec = mainPanel->recorder;

    showLinkMode(sensorLink.commType);
    setValue(m.comPortIndicator, sensorLink.comPort);
    setText(m.ipAddressIndicator, sensorLink.ipAddress);

    const int hardwareMode = getInt(video.DROPhardware);
    const bool tolerancesEditable = hardwareMode == 0 || hardwareMode == 2;
    setDimmed(para.NEDITToleranceUP, !tolerancesEditable);
    setDimmed(para.NEDITToleranceLO, !tolerancesEditable);

    if (getInt(para.DROPintrgMode) != 0) {
        if (model.outputVariant == 1) {
            setValue(para.DROPoutmode, 3);
            setDimmed(para.DROPoutmode, true);
        } else {
            setDimmed(para.DROPoutmode, false);
        }
        setDimmed(para.NUMtrgPix, false);
        showIntTriggerGroup(true);
    } else {
        if (model.outputVariant == 2)
            setValue(para.DROPoutmode, 0);
        setDimmed(para.DROPoutmode, false);
        setDimmed(para.NUMtrgPix, true);
        showIntTriggerGroup(false);
    }

    showAnalogOutputGroup(getInt(para.DROPanaMode) != 0);

    if (getInt(video.DROPvthdmode) == 0) {
        setDimmed(video.CBTNSaveThreshold, true);
    } else {
        setDimmed(video.CBTNSaveThreshold, false);
        if (fetchVideo(1) == 1) {
            storedThresholdCurve = autoThresholdCurve;
            thresholdPreviewCurve = storedThresholdCurve;
            showStatusLine(firmwareText);
        }
    }

    const int recorderMode = getInt(rec.DROPrs232mode);
    const bool recordable = recorderMode != 2 && recorderMode != 3;
    setDimmed(rec.NUMinctime, recorderMode >= 1 && recorderMode <= 3);
    for (QWidget *w : {static_cast<QWidget *>(rec.NUMsample), static_cast<QWidget *>(rec.CBTNStartRecord),
                       static_cast<QWidget *>(rec.PICBTNrecfile),
                       static_cast<QWidget *>(rec.PICBTNStopRecord)})
        setDimmed(w, !recordable);

    setValue(m.NUMTolUpperMm, pixelsToMm(parameterFrame.upperTolerance));
    setValue(m.NUMTolLowerMm, pixelsToMm(parameterFrame.lowerTolerance));

    resetHelpBoxes();
}
