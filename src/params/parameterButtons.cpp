/*
 * Routes SEND and GET to the sensor or to a parameter file, by the memory target that the radio
 * buttons keep in the window's state. SEND first collects the controls into the session's
 * parameter frame, then either saves that frame to a file or hands a request to runOrDefer(). GET
 * with target FILE first fills the frame from a file; for each target it then requests
 * getParameterFrame(), which also shows the result. On both buttons LeftClick only sets a status
 * text, the work starts at Commit, and a right click toggles the help box.
 */
#include "params/parameterButtons.h"
#include "link/sensorSession.h"

#include "core/calibrationData.h"
#include "core/parameterFile.h"
#include "core/parameterFrame.h"
#include "core/programFiles.h"
#include "link/runState.h"
#include "link/status.h"
#include "params/parameterTransfer.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"
#include "toolkit/popups.h"
#include "window/mainPanel.h"

#include <QFileInfo>

#include <array>

namespace
{

struct ButtonHelp {
    int raise; // the box's top edge lies this far above the button's
    const char *text;
};

constexpr ButtonHelp kSendHelp{
    20, "SEND-BUTTON:\nSend parameter-frame to EEPROM- or\nRAM-memory of the sensor!"};
constexpr ButtonHelp kGetHelp{
    40, "GET-BUTTON:\nGet parameter-frame of sensor\nfrom EEPROM- or RAM-memory ..."};
constexpr int kHelpGap = 20;

void toggleButtonHelp(const QWidget *button, const ButtonHelp &help)
{
    // The box opens kHelpGap to the right of the button and help.raise above its top: with
    // kSendHelp, a button whose top is at 300 gets its box at 280.
    const QRect r = rectInWindow(button);
    toggleHelpBox(helpBox(button, 1), QPoint(r.left() + r.width() + kHelpGap, r.top() - help.raise),
                  QString::fromLatin1(help.text));
}

FileSelectRequest parameterFileRequest(bool forSaving)
{
    FileSelectRequest request;
    request.title = QStringLiteral("K-ZIR-VK-DUNO-Series Parameter-File");
    request.startFolder = programDirectory();
    request.defaultName = QStringLiteral("K-ZIR-VKpara.ini");
    request.filter = QStringLiteral("*.ini");
    request.forSaving = forSaving;
    request.restrictToFilter = true;
    return request;
}

std::optional<QString> chooseParameterFile(bool forSaving)
{
    std::optional<QString> path = fileSelectPopup(parameterFileRequest(forSaving));
    // An empty path counts as no choice, so callers need to test only for nullopt.
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

// Writes the session's frame as it stands, so CC_BTNSend collects the controls before it calls
// this.
void saveToChosenFile()
{
    const std::optional<QString> path = chooseParameterFile(true);
    if (!path) {
        showStatusLine(QStringLiteral("Parameter saving to file failed!"));
        return;
    }
    // The question comes only for a file that exists; a refusal returns before anything is
    // written.
    if (QFileInfo::exists(*path) &&
        !confirmPopup(QStringLiteral("ATTENTION!"),
                      QStringLiteral("Parameter-File already exists - overwrite ?"))) {
        showStatusLine(QStringLiteral("Parameter not saved to file!"));
        return;
    }
    showStatusLine(saveParameterFile(*path, session().parameterFrame, session().calibrationData)
                       ? QStringLiteral("Parameter saved to file!")
                       : QStringLiteral("Parameter saving to file failed!"));
}

// Loads straight into the session's frame and calibration data; a false result keeps CC_BTNGet
// from requesting the GET that would show them.
bool loadFromChosenFile()
{
    const std::optional<QString> path = chooseParameterFile(false);
    if (!path || !loadParameterFile(*path, session().parameterFrame, session().calibrationData)) {
        showStatusLine(QStringLiteral("Parameter not read from file!"));
        return false;
    }
    showStatusLine(QStringLiteral("Parameter read from file!"));
    return true;
}

// Exactly one of the three radio buttons is on and the memory target names it.
void selectTarget(MainPanel &window, uint16_t target)
{
    auto &m = window.main;
    window.state.memoryTarget = target;
    setValue(m.RBTRam, target == TARGET_RAM);
    setValue(m.RBTEeprom, target == TARGET_EEPROM);
    setValue(m.RBTFile, target == TARGET_FILE);
}

// A radio button switched off by the user hands the target back to RAM.
int onTargetButton(MainPanel &window, const QWidget *button, Event event, uint16_t target)
{
    // Switching RAM itself off turns it straight on again, since its own target is also the
    // fallback.
    if (event == Event::ValueChanged)
        selectTarget(window, getInt(button) != 0 ? target : uint16_t{TARGET_RAM});
    return 0;
}

} // namespace

int CC_BTNSend(QWidget *panel, QWidget *control, Event event)
{
    switch (event) {
    case Event::LeftClick:
        showStatusLine(QStringLiteral("Transmit parameter-frame ..."));
        break;
    case Event::Commit:
        // Collected before the branch, so the file and the sensor request both get the values the
        // controls show now.
        collectParameters();
        if (windowOf(panel).state.memoryTarget == TARGET_FILE)
            saveToChosenFile();
        else
            // What the controls showed at the press goes out, also when a GET
            // or a teach has replaced the frame before the request is served.
            runOrDefer(DeferredRequest::Send, [pressed = session().parameterFrame] {
                // The copy goes back into the session because sendParameterFrame() is given only a
                // target and sends the session's frame.
                session().parameterFrame = pressed;
                sendParameterFrame(mainPanel->state.memoryTarget);
            });
        break;
    case Event::RightClick:
        toggleButtonHelp(control, kSendHelp);
        break;
    default:
        break;
    }
    return 0;
}

int CC_BTNGet(QWidget *panel, QWidget *control, Event event)
{
    switch (event) {
    case Event::LeftClick:
        showStatusLine(QStringLiteral("Waiting for parameter-frame ..."));
        break;
    case Event::Commit:
        // RAM and EEPROM skip the file choice through the short circuit. With FILE the request
        // follows only after a successful load, so a cancelled or failed one ends here with its
        // status text.
        if (windowOf(panel).state.memoryTarget != TARGET_FILE || loadFromChosenFile())
            runOrDefer(DeferredRequest::Get,
                       [] { getParameterFrame(mainPanel->state.memoryTarget); });
        break;
    case Event::RightClick:
        toggleButtonHelp(control, kGetHelp);
        break;
    default:
        break;
    }
    return 0;
}

int CC_RBTRam(QWidget *panel, QWidget *control, Event event)
{
    return onTargetButton(windowOf(panel), control, event, TARGET_RAM);
}

int CC_RBTEeprom(QWidget *panel, QWidget *control, Event event)
{
    return onTargetButton(windowOf(panel), control, event, TARGET_EEPROM);
}

int CC_RBTFile(QWidget *panel, QWidget *control, Event event)
{
    return onTargetButton(windowOf(panel), control, event, TARGET_FILE);
}

std::span<const CallbackEntry> parameterButtonCallbacks()
{
    // Static storage keeps the returned span valid after the call; a local array would leave it
    // dangling.
    static constexpr std::array<CallbackEntry, 5> table{{
        {"BTNSend", CC_BTNSend},
        {"BTNGet", CC_BTNGet},
        {"RBTRam", CC_RBTRam},
        {"RBTEeprom", CC_RBTEeprom},
        {"RBTFile", CC_RBTFile},
    }};
    return table;
}
