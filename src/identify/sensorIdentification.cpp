/*
 * Identifies the sensor and turns the answers into window state: dimmed buttons, model settings,
 * status line and log. identifySensor gives runIdentification three hooks that update the window
 * between the exchanges, then showIdentification maps the step reached to the return value. The
 * hooks and the final step share one log string, which they assign rather than append to, so the
 * last writer decides what is logged. The status text travels through the session and is shown
 * once at the end.
 */
#include "identify/sensorIdentification.h"
#include "link/sensorSession.h"

#include "calib/calibDataPage.h"
#include "core/firmwareInfo.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "link/identification.h"
#include "link/status.h"
#include "params/parameterTransfer.h"
#include "toolkit/controls.h"
#include "toolkit/popups.h"
#include "window/mainPanel.h"

#include <QTabWidget>
#include <qcustomplot.h>

namespace
{

constexpr int kConnectPage = 4;
const QString kAttention = QStringLiteral("Attention !!!");

// Echo failed: the user lands on the connection settings.
void echoFailed(QString &log)
{
    mainPanel->main.TABmain->setCurrentIndex(kConnectPage);
    log = session().statusText;
    setDimmed(mainPanel->connect.CBTNAcceptComSetting, true);
    lockSensorControls(1);
}

// What the family check says the window shows.
void showFamily(const FamilyCheck &family, QString &log)
{
    lockSensorControls(family.dimControls ? 1 : 0);
    if (!family.popupText.isEmpty())
        messagePopup(kAttention, family.popupText);
    if (!family.statusText.isEmpty())
        session().statusText = family.statusText;
    // Goes to the log at once, ahead of the text collected in `log`, which identifySensor appends
    // only at the end.
    if (!family.connLogNow.isEmpty())
        appendConnLog(family.connLogNow + QLatin1Char('\n'));
    // Provisional: refuseFirmwareVersion or showIdentifiedSensor overwrites it when the
    // identification gets that far. If it stops in between, this line is what gets logged.
    if (family.logFirmwareLine)
        log = session().firmwareText + QLatin1Char('\n');
}

void refuseFirmwareVersion(QString &log)
{
    // Repeats the check runIdentification made, because IdentifyStep carries no texts. The version
    // in the session has not changed since, so both checks see the same input.
    const VersionCheck version = checkFirmwareVersion(session().hardwareInfo.firmwareVersion);
    messagePopup(kAttention, version.popupText);
    session().statusText = version.statusText;
    log = session().firmwareText + QLatin1Char('\n');
    lockSensorControls(1);
}

// Three states: true enables, false dims, and an empty value leaves the control as it is.
void showSettingEnabled(QWidget *control, const std::optional<bool> &enabled)
{
    if (enabled)
        setDimmed(control, !*enabled);
}

// Runs as a hook before the firmware version is checked, so the settings are shown even for a
// sensor refused afterwards. Empty optionals leave their controls untouched; the trigger and
// output lists, serial number, hardware type and video axis are set on each call.
void showModelSettings(const ModelSettings &s)
{
    auto &m = mainPanel->main;
    auto &para = mainPanel->para;
    auto &video = mainPanel->video;
    if (s.modelInfoLines)
        setText(mainPanel->calib.modelInfoBox,
                QStringList(s.modelInfoLines->begin(), s.modelInfoLines->end())
                    .join(QLatin1Char('\n')));
    if (s.measValuePrecision)
        setPrecision(m.NUMMeasValueMm, *s.measValuePrecision);
    if (s.tolerancePrecision) {
        setPrecision(m.NUMTolUpperMm, *s.tolerancePrecision);
        setPrecision(m.NUMTolLowerMm, *s.tolerancePrecision);
    }
    if (s.ccdModeItems)
        setRingItems(video.DROPopMode, *s.ccdModeItems);
    if (s.thresholdTarget) {
        setValue(video.BINSWTarget, s.thresholdTarget->value);
        setDimmed(video.BINSWTarget, !s.thresholdTarget->enabled);
    }
    setRingItems(video.DROP_TrigMode, s.triggerModeItems);
    setRingItems(para.DROPoutmode, s.outputModeItems);
    if (s.hardwareModeDimmed)
        setDimmed(video.DROPhardware, *s.hardwareModeDimmed);
    showSettingEnabled(para.DROPintrgMode, s.intTriggerModeEnabled);
    showSettingEnabled(para.NUMtrgPix, s.triggerPixelEnabled);
    showSettingEnabled(para.DROPoutmode, s.outputModeEnabled);
    // The casts give the list one element type; the three controls are of different widget classes
    // and share one setting.
    for (QWidget *w :
         {static_cast<QWidget *>(m.NUMDarkPixels), static_cast<QWidget *>(m.LEDTrigger),
          static_cast<QWidget *>(m.DECOintTrigger)})
        showSettingEnabled(w, s.triggerGroupEnabled);
    setValue(mainPanel->calib.NUMSerNo, s.serialNumber);
    setValue(mainPanel->calib.DROPhwtype, s.hardwareType);
    m.GRAPHVideo->xAxis->setRange(1.0, s.videoAxisMax);
    // A queued replot waits for the event loop, so several requests in a row cost one drawing.
    m.GRAPHVideo->replot(QCustomPlot::rpQueuedReplot);
}

// An identified sensor: its calibration record on the page, its parameter frame
// from RAM, its firmware line in the status line and the log.
void showIdentifiedSensor(QString &log)
{
    showCalibrationDataPage();
    getParameterFrame(TARGET_RAM);
    // Set after the page and the parameter transfer, so the firmware line is what identifySensor
    // shows, whatever those two left in statusText.
    session().statusText = session().firmwareText;
    log = session().firmwareText + QStringLiteral("\nSerial-No:") +
          QString::number(session().hardwareInfo.serialNumber) + QLatin1Char('\n');
}

// 1 when the sensor answered (identified, or of a family whose controls stay dimmed).
int showIdentification(IdentifyStep reached, QString &log)
{
    switch (reached) {
    case IdentifyStep::Echo:
        echoFailed(log);
        return 0;
    case IdentifyStep::Family:
        // showFamily has already shown the refusal and set the lock. The sensor did answer, hence
        // 1.
        return 1;
    case IdentifyStep::FirmwareVersion:
        refuseFirmwareVersion(log);
        return 0;
    case IdentifyStep::Done:
        showIdentifiedSensor(log);
        return 1;
    case IdentifyStep::FirmwareInfo:
    case IdentifyStep::HardwareInfo:
    case IdentifyStep::CalibrationRecord:
        // runIdentification has put the reason into statusText. The lock stays as it was, and
        // `log` keeps what showFamily may have written.
        break;
    }
    return 0;
}

} // namespace

void lockSensorControls(int dim)
{
    const bool dimmed = dim >= 1;
    // Recorded in the session as well as in the widgets, so other code can ask for the lock
    // without looking at a button.
    session().sensorLocked = dimmed;
    const QColor colour = dimmed ? rgb(0xFF0000) : QColor(Qt::black);
    setTextColor(mainPanel->connect.connLog, colour);
    setTextColor(mainPanel->main.statusLine, colour);
    auto &m = mainPanel->main;
    for (QWidget *w : {static_cast<QWidget *>(m.BTNSend), static_cast<QWidget *>(m.BTNGet),
                       static_cast<QWidget *>(m.BTNVideo), static_cast<QWidget *>(m.BTNRun),
                       static_cast<QWidget *>(m.ButtonReset),
                       static_cast<QWidget *>(mainPanel->para.ButtonTeach)})
        setDimmed(w, dimmed);
}

int identifySensor()
{
    QString log;
    IdentifyWatch watch;
    watch.firmwareInfoRead = [] {
        setSecondaryText(mainPanel->main.statusLine, QString::fromLatin1(session().firmwareRaw));
    };
    // Capturing the local by reference works because the hooks are called only inside
    // runIdentification, which returns before `log` goes out of scope.
    watch.familyChecked = [&log](const FamilyCheck &family) { showFamily(family, log); };
    watch.modelRead = showModelSettings;
    // The argument is evaluated first: the whole identification, hooks included, is over before
    // showIdentification looks at the step.
    const int answered = showIdentification(runIdentification(watch), log);
    showStatusLine(session().statusText);
    log += QLatin1Char('\n');
    appendConnLog(log);
    return answered;
}
