/*
 * Turns events of the controls around the graphs into changes of the display and of the session's
 * parameters. A table at the end pairs control names with callbacks, and most callbacks hand over
 * to a few shared helpers: one opens help on a right click, one closes the help boxes, one commits
 * an evaluation edge. Help texts and their places come from a second table searched by object
 * name. The callbacks meet through the session, the main panel and the window's state, and each
 * returns 0.
 */
#include "display/displayControls.h"
#include "link/sensorSession.h"

#include "core/evalWindow.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "display/positionBar.h"
#include "display/unitSwitch.h"
#include "display/videoData.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

#include <QString>

#include <algorithm>
#include <array>
#include <iterator>

namespace
{

// Where a help box goes, from the bounding rectangle of its anchor control:
// left = anchor left + widths x anchor width + dx, top = anchor top + dy.
struct HelpPlacement {
    // Compared with the object name of the clicked control, so it must match that name exactly.
    const char *control;
    int box;            // 1 or 2
    const char *anchor; // every graph's text sits over the roll graph
    // Counted in widths of the anchor: 1 starts from its right side, 0 from its left side, -1 one
    // full width further left.
    int widths;
    int dx;
    int dy;
    const char *text;
};

constexpr const char *kVideoGraphHelp =
    "VIDEO-GRAPH-WINDOW:\nVisualizes the actual video signal\nof the CCD-sensor. The video "
    "signal\nrepresents the analog-value of each pixel.\nBecause of the limited baudrate of "
    "the\nserial RS232 interface, the graph is\nrefreshed slowly.\n";

// The first row whose control name matches is used, so a control needs one row here to have help.
// A control without a row stays silent on a right click.
constexpr HelpPlacement kHelpPlacements[] = {
    {"TOGGButtonZoom", 1, "TOGGButtonZoom", 1, 10, -10,
     "ZOOM-TOGGLE-BUTTON:\nActivate / Deactivate automatic\nzoom function for y-axis of "
     "\nmeasurement-values. RUN-mode"},
    {"NEDITEdgeLeft", 1, "NEDITEdgeLeft", 1, 10, -20,
     "E-BEG:\nSet evaluation begin at the sensor\nEvaluation starts with this pixel ..."},
    {"NEDITEdgeRight", 1, "NEDITEdgeRight", -1, -100, -20,
     "E-END:\nSet evaluation end at the sensor\nEvaluation ends with this pixel ..."},
    {"GRAPHRaw", 2, "GRAPHRaw", 0, 80, 40,
     "ROLL-GRAPH-WINDOW:\nVisualizes the actual measurement value\nin pixel. The Graph is "
     "displayed in a\n'roll-mode', the latest value is rolling from\nthe left (index=100) to "
     "the right.\nThe baudrate of the serial rs232-interface\nlimits the update-rate of this "
     "graph."},
    {"GRAPHVideo", 2, "GRAPHRaw", 0, 80, 40, kVideoGraphHelp},
    {"GRAPHData", 2, "GRAPHRaw", 0, 80, 40, kVideoGraphHelp},
};

void toggleHelpOf(const QWidget *control)
{
    const auto *entry = std::find_if(
        std::begin(kHelpPlacements), std::end(kHelpPlacements),
        [control](const HelpPlacement &p) { return control->objectName() == p.control; });
    if (entry == std::end(kHelpPlacements))
        return;
    // With an anchor at left 300 and 80 wide, the E-BEG row gives 300 + 80 + 10 = 390, the E-END
    // row 300 - 80 - 100 = 120. The anchor is looked up by object name below the main panel, so a
    // renamed widget needs its row changed too.
    const QRect r = rectInWindow(mainPanel->findChild<QWidget *>(QLatin1String(entry->anchor)));
    toggleHelpBox(helpBox(control, entry->box),
                  QPoint(r.left() + entry->widths * r.width() + entry->dx, r.top() + entry->dy),
                  QString::fromLatin1(entry->text));
}

int helpOnRightClick(QWidget *control, Event event)
{
    if (event == Event::RightClick)
        toggleHelpOf(control);
    return 0;
}

int hideBothOnClick(Event event)
{
    // Either button closes both boxes, whichever of the two was clicked.
    if (event == Event::LeftClick || event == Event::RightClick)
        hideHelpBoxes(mainPanel);
    return 0;
}

// The evaluation-window cursors of the position bar stand at its full height.
constexpr int kEvalBeginCursor = 2;
constexpr int kEvalEndCursor = 3;
constexpr double kEvalCursorY = 1.0;

using EvalCorrect = EvalCorrection (*)(uint16_t, EvalLimits);

void commitEvalEdge(QWidget *input, EvalCorrect correct, uint16_t &field, int cursor)
{
    // Taken from the session at each commit, so the limits are those of the hardware information
    // held at that moment.
    const EvalLimits limits{session().hardwareInfo.evalMinPixel,
                            session().hardwareInfo.evalMaxPixel};
    const EvalCorrection edge = correct(static_cast<uint16_t>(getInt(input)), limits);
    if (edge.corrected)
        field = edge.value;
    // The input and the cursor both get the value that `correct` returned, not the typed one, so
    // the two agree after every commit.
    setValue(input, edge.value);
    setPositionBarCursor(mainPanel->main.GRAPHData, cursor, edge.value, kEvalCursorY);
}

// `field` is a reference into the session's parameter frame, so a commit works on the frame itself
// and not on a copy. An event that is neither a commit nor a right click changes nothing.
int evalEdgeEvent(QWidget *input, Event event, EvalCorrect correct, uint16_t &field, int cursor)
{
    if (event == Event::Commit)
        commitEvalEdge(input, correct, field, cursor);
    return helpOnRightClick(input, event);
}

} // namespace

int CC_BINSWmillimeter(QWidget *, QWidget *control, Event event)
{
    if (event == Event::ValueChanged)
        applyUnit(getInt(control));
    return 0;
}

int CC_TOGGButtonZoom(QWidget *, QWidget *control, Event event)
{
    return helpOnRightClick(control, event);
}

// Flat curves at the two threshold levels: the video loop draws the profile
// against them as a black-and-white view. Switching off keeps them.
int CC_TOGGButtonRaw(QWidget *panel, QWidget *control, Event event)
{
    // Only switching on computes the curves. They hold the levels of that moment: this callback
    // does not follow a later change of either percentage until the toggle is switched on again.
    if (event == Event::ValueChanged && getInt(control) != 0) {
        PanelState &state = windowOf(panel).state;
        state.fixedThresholdCurve =
            flatCurve(session().model.videoMax, session().parameterFrame.videoThdFix);
        // The preview is flat as well: videoMax 1000 and an automatic level of 40 put 400 at all
        // 256 positions, whatever the profile looks like.
        state.thresholdPreviewCurve =
            flatCurve(session().model.videoMax, session().parameterFrame.videoThdAuto);
    }
    return 0;
}

int CC_NEDITEdgeLeft(QWidget *, QWidget *control, Event event)
{
    // The correction, the field and the cursor number belong to the same edge and must be changed
    // together, here and in the callback for the right edge.
    return evalEdgeEvent(control, event, correctEvalBegin, session().parameterFrame.evalBegin,
                         kEvalBeginCursor);
}

int CC_NEDITEdgeRight(QWidget *, QWidget *control, Event event)
{
    return evalEdgeEvent(control, event, correctEvalEnd, session().parameterFrame.evalEnd,
                         kEvalEndCursor);
}

int CC_GRAPHRaw(QWidget *, QWidget *control, Event event)
{
    return helpOnRightClick(control, event);
}

int CC_GRAPHVideo(QWidget *, QWidget *control, Event event)
{
    return helpOnRightClick(control, event);
}

int CC_GRAPHData(QWidget *, QWidget *control, Event event)
{
    return helpOnRightClick(control, event);
}

int CC_HelpText1(QWidget *, QWidget *, Event event)
{
    return hideBothOnClick(event);
}

int CC_HelpText2(QWidget *, QWidget *, Event event)
{
    return hideBothOnClick(event);
}

std::span<const CallbackEntry> displayControlCallbacks()
{
    // Static storage keeps the returned span valid after the call. The array size has to follow
    // the rows: one row too many does not compile, one too few leaves an entry with null members
    // at the end.
    static constexpr std::array<CallbackEntry, 10> table{{
        {"BINSWmillimeter", CC_BINSWmillimeter},
        {"TOGGButtonZoom", CC_TOGGButtonZoom},
        {"TOGGButtonRaw", CC_TOGGButtonRaw},
        {"NEDITEdgeLeft", CC_NEDITEdgeLeft},
        {"NEDITEdgeRight", CC_NEDITEdgeRight},
        {"GRAPHRaw", CC_GRAPHRaw},
        {"GRAPHVideo", CC_GRAPHVideo},
        {"GRAPHData", CC_GRAPHData},
        {"helpBox1", CC_HelpText1},
        {"helpBox2", CC_HelpText2},
    }};
    return table;
}
