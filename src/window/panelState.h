#pragma once
// What the window keeps between two events beside its controls: the choices,
// collected values and working objects of its pages. The sensor's own state
// lives in the session; this is the window's, and it starts and ends with it.

#include "core/calibrationFit.h"
#include "core/measurementStatistics.h"
#include "core/parameterFrame.h"
#include "core/rollTraces.h"
#include "core/videoCurves.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>

class GaugePublishing;
class QTimer;
class QueuedRedraw;

// The two-object calibration of the calibration steps page.
struct TwoObjectCalibState {
    // The point of each object, kept for the whole run of the program; at the
    // start those of a typical pair of reference objects.
    CalibPoints points{CalibPoint{241, 7960}, CalibPoint{662, 21960}};
    // Set by an accept button and never cleared, so a later fit uses the last
    // accepted point of each object.
    uint16_t object1Accepted = 0;
    uint16_t object2Accepted = 0;
    // The line of the last fit that had one; two equal pixel values keep it.
    CalibLine fit;
};

// The countdown to the next automatic reconnect after a loop lost its link.
struct ReconnectCountdown {
    QPointer<QTimer> ticker;
    int secondsLeft = 0;
    void (*restartLoop)() = nullptr;
};

// RUN's records on the plant's broker while the CONNECTION page's box is ticked.
struct PlantPublishingState {
    // A child of the window: it goes with it, and tells the broker "offline" as it goes.
    QPointer<GaugePublishing> publishing;
    // RUN's records since the box was ticked.
    uint64_t samples = 0;
};

// Redraws queued to the next screen refresh, one of each per window.
struct QueuedRedraws {
    QPointer<QueuedRedraw> signOfLife;
    QPointer<QueuedRedraw> record;
    QPointer<QueuedRedraw> statistics;
};

struct PanelState {
    // Where SEND and GET go: the radio button of the PARAMETER page that is on.
    uint16_t memoryTarget = TARGET_RAM;
    // Unit of the live displays: 0 = pixels, 1 = millimetres.
    int mmMode = 0;
    // x positions the video graph uses: the pixel or the millimetre scale of
    // the session's model; none before a unit or a loop has chosen one.
    const std::array<double, 256> *videoXScale = nullptr;
    // The roll graph's history: zero at start-up and never cleared, so a new
    // run continues the last one.
    RollHistory rollHistory{};
    // What the STATISTICS page shows, since its last RESET.
    MeasurementStatistics statistics;
    // Alternates from record to record: the status line's sign of life.
    int arrowToggle = 0;

    Curve fixedThresholdCurve{};   // flat: videoMax x videoThdFix / 100
    Curve storedThresholdCurve{};  // automatic curve as last taken from the sensor
    Curve thresholdPreviewCurve{}; // preview of a new automatic threshold

    // 1 = normal view, 0 = service mode (the calibration record can be edited
    // and written).
    int calibLocked = 1;
    TwoObjectCalibState twoObject;

    // Where the settings file is written to, and read from at start unless
    // settingsReadPath names another file (one provisioned next to a program
    // whose folder cannot be written).
    QString settingsPath;
    QString settingsReadPath;
    // Said in the log at start: where the settings go when that is not next
    // to the program.
    QString settingsNote;
    // Path of the recorder's data file; "RECORD.DAT" in the program's
    // directory at start-up.
    QString recordFile;

    ReconnectCountdown reconnect;
    // What follows a loop that ended on a failed link, with the loop that would
    // start again: the automatic reconnect, which the program installs.
    void (*onLinkLoss)(void (*restartLoop)()) = nullptr;
    // Told of each record RUN has shown (the session's data record): the
    // publishing on the plant's broker, which the program installs.
    void (*onRunRecord)() = nullptr;
    PlantPublishingState plant;
    // The run or video loop from its start to its finishLoop, or the
    // recorder's recording from its start to its last words.
    QPointer<QObject> runningLoop;
    // A request served by a loop that failed: its text stands in the status
    // line until the user's next press, whatever the loop shows meanwhile.
    QPointer<QObject> heldFailure;
    QueuedRedraws redraws;
};
