/*
 * Brings dependent controls into line in one pass, from the session's data and from what other
 * controls show at that moment. The link fields come first, then the tolerance, trigger, analog
 * and video controls, and last the recorder mode and the tolerances in millimetres. Dimming
 * follows control values, whereas the millimetre figures come from the session's parameter frame
 * and calibration data, so both sources must be current before the call.
 */
#include "connection/controlStates.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "connection/connectionPage.h"
#include "core/calibrationData.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "display/measurementDisplays.h"
#include "display/videoData.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "recorder/recorder.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

void setupControlStates()
{
    auto &m = mainPanel->main;
    auto &para = mainPanel->para;
    auto &video = mainPanel->video;
    auto &rec = mainPanel->recorder;

    showLinkMode(session().link.commType);
    setValue(m.comPortIndicator, session().link.comPort);
    setText(m.ipAddressIndicator, session().link.ipAddress);

    // Hardware modes 0 and 2 leave the tolerance inputs editable; any other value dims both.
    const int hardwareMode = getInt(video.DROPhardware);
    const bool tolerancesEditable = hardwareMode == 0 || hardwareMode == 2;
    setDimmed(para.NEDITToleranceUP, !tolerancesEditable);
    setDimmed(para.NEDITToleranceLO, !tolerancesEditable);

    if (getInt(para.DROPintrgMode) != 0) {
        // With a trigger mode other than 0, output variant 1 is pinned to output mode 3, and
        // dimming keeps the user from changing it.
        if (session().model.outputVariant == 1) {
            setValue(para.DROPoutmode, 3);
            setDimmed(para.DROPoutmode, true);
        } else {
            setDimmed(para.DROPoutmode, false);
        }
        setDimmed(para.NUMtrgPix, false);
        showIntTriggerGroup(true);
    } else {
        // Back at trigger mode 0, variant 2 returns to output mode 0. Other variants keep their
        // value, so the 3 forced on variant 1 stays but can be edited again.
        if (session().model.outputVariant == 2)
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
        // Stored and preview curve are replaced together, and only after a successful fetch;
        // otherwise both keep their previous contents.
        if (fetchVideo(kVideoParamAutoThreshold).ok()) {
            mainPanel->state.storedThresholdCurve = session().autoThresholdCurve;
            mainPanel->state.thresholdPreviewCurve = session().autoThresholdCurve;
            showStatusLine(session().firmwareText);
        }
    }

    applyRecorderMode(ringValue(rec.DROPrs232mode));

    setValue(m.NUMTolUpperMm,
             pixelsToMm(session().calibrationData, session().parameterFrame.upperTolerance));
    setValue(m.NUMTolLowerMm,
             pixelsToMm(session().calibrationData, session().parameterFrame.lowerTolerance));

    resetHelpBoxes(mainPanel);
}
