#include "identify/sensorIdentification.h"
#include "link/sensorSession.h"

#include "calib/calibDataPage.h"
#include "calib/calibrationData.h"
#include "calib/xflash.h"
#include "link/firmwareInfo.h"
#include "link/hardwareInfo.h"
#include "link/identification.h"
#include "link/status.h"
#include "link/transport.h"
#include "params/parameterFrame.h"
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
    log = statusText;
    setDimmed(mainPanel->connect.CBTNAcceptComSetting, true);
    lockSensorControls(1);
}

// Family check of the firmware line; false when the family is not supported.
bool acceptFamily(QString &log)
{
    const FamilyCheck family = checkFirmwareFamily(session().firmwareText);
    lockSensorControls(family.dimControls ? 1 : 0);
    if (!family.popupText.isEmpty())
        messagePopup(kAttention, family.popupText);
    if (!family.statusText.isEmpty())
        statusText = family.statusText;
    if (!family.connLogNow.isEmpty())
        appendConnLog(family.connLogNow + QLatin1Char('\n'));
    if (family.logFirmwareLine)
        log = session().firmwareText + QLatin1Char('\n');
    return family.supported;
}

bool acceptFirmwareVersion(QString &log)
{
    const VersionCheck version = checkFirmwareVersion(session().hardwareInfo.firmwareVersion);
    if (version.ok)
        return true;
    messagePopup(kAttention, version.popupText);
    statusText = version.statusText;
    log = session().firmwareText + QLatin1Char('\n');
    lockSensorControls(1);
    return false;
}

void showSettingEnabled(QWidget *control, const std::optional<bool> &enabled)
{
    if (enabled)
        setDimmed(control, !*enabled);
}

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
    for (QWidget *w :
         {static_cast<QWidget *>(m.NUMDarkPixels), static_cast<QWidget *>(m.LEDTrigger),
          static_cast<QWidget *>(m.DECOintTrigger)})
        showSettingEnabled(w, s.triggerGroupEnabled);
    setValue(mainPanel->calib.NUMSerNo, s.serialNumber);
    setValue(mainPanel->calib.DROPhwtype, s.hardwareType);
    m.GRAPHVideo->xAxis->setRange(1.0, s.videoAxisMax);
    m.GRAPHVideo->replot(QCustomPlot::rpQueuedReplot);
}

// Hardware information, version check, calibration record and parameter frame.
int identifySupportedSensor(QString &log)
{
    std::optional<ModelSettings> applied;
    if (readHardwareInfo(applied) == 0) {
        statusText = QStringLiteral("Error reading HARDWARE-info!");
        return 0;
    }
    if (applied)
        showModelSettings(*applied);
    if (!acceptFirmwareVersion(log))
        return 0;
    std::array<uint8_t, kCalibrationRecordSize> record{};
    if (readCalibrationData(record.data(), static_cast<uint16_t>(record.size())) <= 0) {
        statusText = QStringLiteral("Error reading Xflash-Data");
        return 0;
    }
    session().calibrationData = unpackCalibrationData(record);
    session().umPerPixel = session().calibrationData.umSlopeX16384 / 16384.0;
    showCalibrationDataPage();
    getParameterFrame(TARGET_RAM);
    statusText = session().firmwareText;
    log = session().firmwareText + QStringLiteral("\nSerial-No:") +
          QString::number(session().hardwareInfo.serialNumber) + QLatin1Char('\n');
    return 1;
}

int identifyAnsweringSensor(QString &log)
{
    delayMs(50);
    if (readFirmwareInfo() < static_cast<int>(kFirmwareInfoSize)) {
        statusText = QStringLiteral("Timeout/Error reading firmware-info!");
        return 0;
    }
    setSecondaryText(mainPanel->main.statusLine, QString::fromLatin1(session().firmwareRaw));
    if (!acceptFamily(log))
        return 1; // the sensor answered; its controls stay dimmed
    return identifySupportedSensor(log);
}

} // namespace

void lockSensorControls(int dim)
{
    const bool dimmed = dim >= 1;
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
    int r = echoCheck();
    if (r == 1)
        r = identifyAnsweringSensor(log);
    else
        echoFailed(log);
    showStatusLine(statusText);
    log += QLatin1Char('\n');
    appendConnLog(log);
    return r;
}
