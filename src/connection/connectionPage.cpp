/*
 * Runs the connection page: opens and closes the link, enables or dims what depends on it, and
 * starts the baud-rate change, the service file and the protocol trace. The callbacks are listed
 * by control name in the table at the end and hand larger jobs to the helpers above them, which
 * share the session and mainPanel. For the action buttons a left click only sets runState to
 * RUN_IDLE, and the commit does the work. Connecting takes the page's values into the session,
 * opens the link and identifies the sensor, and only then are the sensor buttons enabled.
 */
#include "connection/connectionPage.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "connection/controlStates.h"
#include "connection/hwInfoFile.h"
#include "core/programFiles.h"
#include "identify/sensorIdentification.h"
#include "link/com232.h"
#include "link/identification.h"
#include "link/linkTexts.h"
#include "link/protocolTrace.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "settings/settings.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

#include <array>

namespace
{

constexpr int kMaxAddresses = 10;
constexpr int kParaPage = 0;

// Called when the address or port is edited or the link does not open; connectConfiguredSensor
// enables Accept again once a sensor is identified.
void dimAccept()
{
    setDimmed(mainPanel->connect.CBTNAcceptComSetting, true);
}

// Connecting and disconnecting both walk this one list, so a button added here is enabled and
// dimmed alike.
QList<QWidget *> sensorButtons()
{
    auto &m = mainPanel->main;
    return {m.BTNVideo,
            m.BTNRun,
            m.BTNStop,
            mainPanel->recorder.CBTNStartRecord,
            m.BTNSend,
            m.BTNGet,
            mainPanel->para.ButtonTeach};
}

// Both ways of opening return 1 for success, and the caller treats every other value as failure.
int openConfiguredLink()
{
    if (session().link.commType == COMM_RS232)
        return openComPort(session().link.comPort, session().link.baudIndex);
    session().link.tcpConnected = connectTcp();
    return session().link.tcpConnected;
}

void tryToConnect()
{
    session().runState = RUN_IDLE;
    // The old link is closed while the session still holds its settings, before the page's values
    // replace them.
    closeLink();
    setTextColor(mainPanel->connect.connLog, Qt::black);
    setTextColor(mainPanel->main.statusLine, Qt::black);
    reportConnection(QStringLiteral("TRY TO CONNECT! ..."));
    readLinkValuesFromPage();
    // The page delivers the port as text; the number must be derived from it before the link is
    // opened.
    session().link.tcpPort = portNumberFromText(session().link.portNumberText);
    showLinkMode(session().link.commType);
    connectConfiguredSensor();
}

void disconnectSensor()
{
    session().runState = RUN_IDLE;
    session().link.comPort = static_cast<uint16_t>(getInt(mainPanel->connect.NUMrs232comport));
    closeLink();
    reportConnection(QStringLiteral("SENSOR DISCONNECTED!"));
    for (QWidget *w : sensorButtons())
        setDimmed(w, true);
}

void acceptSettings()
{
    auto &c = mainPanel->connect;
    // The address and TCP port are not read here: editing either dims Accept, so a successful new
    // connection has to come first.
    session().link.commType = static_cast<uint16_t>(getInt(c.DROPComType));
    session().link.comPort = static_cast<uint16_t>(getInt(c.NUMrs232comport));
    session().link.baudIndex = static_cast<uint16_t>(getInt(c.DROPBaudRate));
    const QString &path = mainPanel->state.settingsPath;
    // A failed save keeps the user on this page with the reason shown; the parameter page opens
    // only once the settings are stored.
    if (const WriteResult saved = saveSettings(path); !saved) {
        reportConnection(settingsNotSavedText(path, saved));
        return;
    }
    mainPanel->main.TABmain->setCurrentIndex(kParaPage);
}

// The link's rate is the one the port runs at: a change the sensor did not
// confirm leaves it, and the ring shows it again (the settings save it).
void changeBaudRate()
{
    const auto wanted = static_cast<uint16_t>(getInt(mainPanel->connect.DROPBaudRate));
    session().link.comPort = static_cast<uint16_t>(getInt(mainPanel->connect.NUMrs232comport));
    // The sensor answers at the present speed and switches after its reply.
    const LinkOutcome outcome = transactOrder(ORDER_SET_BAUDRATE, wanted);
    if (!outcome.ok()) {
        setFailureStatus(outcome, LinkOperation::BaudRateChange);
        setValue(mainPanel->connect.DROPBaudRate, session().link.baudIndex);
    } else {
        // Updated only after the sensor's confirmation, and before the port is opened again, since
        // both calls below take the new index from here.
        session().link.baudIndex = wanted;
        reportConnection(QStringLiteral("Baudrate-change OK!"));
        openComPort(session().link.comPort, session().link.baudIndex);
        const int reopened = reopenComPort(session().link.comPort, session().link.baudIndex);
        // Any result but 1 means the port did not come back, and its error text replaces the
        // status shown below.
        if (reopened != 1)
            session().statusText = comOpenErrorText(reopened);
    }
    showStatusLine(session().statusText);
    // The line break is added after the status line has been set, because only the log needs it.
    session().statusText += QLatin1Char('\n');
    appendConnLog(session().statusText);
}

// Every button of the page asks a running loop to end on its left click.
bool endLoopOnLeftClick(Event event)
{
    // The click comes ahead of the commit, so a running loop is told to end before the button's
    // action begins.
    if (event == Event::LeftClick)
        session().runState = RUN_IDLE;
    // True for the commit alone, so one press of a button runs its action once.
    return event == Event::Commit;
}

} // namespace

void reportConnection(const QString &text)
{
    showStatusLine(text);
    appendConnLog(text + QLatin1Char('\n'));
}

bool connectConfiguredSensor()
{
    if (openConfiguredLink() != 1) {
        dimAccept();
        return false;
    }
    // A locked sensor counts as a failure even if it was identified. Either way this function
    // returns without enabling anything, and the link is not closed here.
    if (identifySensor() != 1 || session().sensorLocked)
        return false;
    for (QWidget *w : sensorButtons())
        setDimmed(w, false);
    setDimmed(mainPanel->connect.CBTNAcceptComSetting, false);
    // Comes after the general enabling, so that the states derived from other controls have the
    // last word.
    setupControlStates();
    return true;
}

// Changes visibility only, on this page and in the main panel's indicators. Hidden fields keep
// their contents, so switching the type back and forth loses nothing.
void showLinkMode(uint16_t commType)
{
    const bool tcp = commType != 0;
    auto &c = mainPanel->connect;
    setShown(c.STRINGipAddress, tcp);
    setShown(c.StringPortNumber, tcp);
    setShown(c.DROPBaudRate, !tcp);
    setShown(c.NUMrs232comport, !tcp);
    setShown(c.CBTNChangeBaudRate, !tcp);
    setShown(mainPanel->main.ipAddressIndicator, tcp);
    setShown(mainPanel->main.comPortIndicator, !tcp);
}

void rememberAddress(const QString &address)
{
    QComboBox *box = mainPanel->connect.STRINGipAddress;
    // Removing and inserting items changes the box's current index; with its signals blocked,
    // these changes do not look like a choice by the user.
    const QSignalBlocker quiet(box);
    // MatchFixedString alone would ignore case; the second flag makes the comparison exact.
    const int existing = box->findText(address, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // Removing the old entry first turns a repeat into a move to the top: A, B, C with C
    // remembered again becomes C, A, B.
    if (existing >= 0)
        box->removeItem(existing);
    box->insertItem(0, address);
    // The oldest address is at the end, so an eleventh entry pushes that one out.
    while (box->count() > kMaxAddresses)
        box->removeItem(box->count() - 1);
    // An insertion at the top shifts the item that was current, so the new address is selected
    // explicitly.
    box->setCurrentIndex(0);
}

void prepareConnectionPage()
{
    QComboBox *box = mainPanel->connect.STRINGipAddress;
    // An editable combo box creates its text field itself, and a box that is not editable has
    // none. The name must equal the one in the callback table, or CC_EDITIpAdress cannot be
    // matched to the field.
    if (box->lineEdit())
        box->lineEdit()->setObjectName(QLatin1String(kAddressEditName));
}

int CC_DROPComType(QWidget *, QWidget *control, Event event)
{
    if (event == Event::Commit) {
        const int type = getInt(control);
        // Previews the controls of the chosen type; the session's commType is not touched here.
        showLinkMode(static_cast<uint16_t>(type));
        setShown(mainPanel->connect.TEXTtcpNote, type != 0);
    }
    return 0;
}

int CC_STRINGipAddress(QWidget *, QWidget *control, Event event)
{
    if (event == Event::Commit) {
        dimAccept();
        session().link.ipAddress = getText(control);
        rememberAddress(session().link.ipAddress);
    }
    return 0;
}

int CC_EDITIpAdress(QWidget *, QWidget *, Event event)
{
    if (event == Event::Commit) {
        dimAccept();
        // The text is taken from the box, not from its inner field, and the session's address is
        // left alone, unlike in CC_STRINGipAddress.
        rememberAddress(getText(mainPanel->connect.STRINGipAddress));
    }
    return 0;
}

int CBF_StringPortNumber(QWidget *, QWidget *, Event event)
{
    if (event == Event::Commit)
        dimAccept();
    return 0;
}

int CC_CBTNTryToConnect(QWidget *, QWidget *, Event event)
{
    if (endLoopOnLeftClick(event))
        tryToConnect();
    return 0;
}

int CC_CBTNDisconnect(QWidget *, QWidget *, Event event)
{
    if (endLoopOnLeftClick(event))
        disconnectSensor();
    return 0;
}

int CC_CBTNAcceptComSetting(QWidget *, QWidget *, Event event)
{
    if (endLoopOnLeftClick(event))
        acceptSettings();
    return 0;
}

int CC_CBTNChangeBaudRate(QWidget *, QWidget *, Event event)
{
    // The attempt is announced on the click, so the message is out before the exchange with the
    // sensor starts on the commit.
    if (event == Event::LeftClick) {
        session().runState = RUN_IDLE;
        reportConnection(QStringLiteral("Try to change baudrate..."));
    } else if (event == Event::Commit) {
        changeBaudRate();
    }
    return 0;
}

int CC_CBTNGenerateHWInfoFile(QWidget *, QWidget *, Event event)
{
    if (endLoopOnLeftClick(event))
        generateHwInfoFile();
    return 0;
}

int CC_TOGGProtocolTrace(QWidget *, QWidget *control, Event event)
{
    if (event != Event::ValueChanged)
        return 0;
    const QString path = QDir(programDirectory()).filePath(QStringLiteral("VK-Divor-trace.txt"));
    QString error;
    if (getInt(control) == 0) {
        stopProtocolTrace();
        showStatusLine(QStringLiteral("Protocol trace stopped."));
    } else if (startProtocolTrace(path, error, [control](const QString &failure) {
                   // Belongs to a trace that had started and then failed: the toggle goes back to
                   // off. The lambda keeps the control's pointer, so the control must outlive the
                   // trace.
                   setValue(control, 0);
                   reportConnection(QStringLiteral("Protocol trace stopped - %1").arg(failure));
               })) {
        showStatusLine(QStringLiteral("Protocol trace to %1").arg(path));
    } else {
        // No trace is running, so the toggle must not stay checked.
        setValue(control, 0);
        showStatusLine(QStringLiteral("Protocol trace not started - %1: %2").arg(path, error));
    }
    return 0;
}

std::span<const CallbackEntry> connectionPageCallbacks()
{
    // Static, because the returned span only points at the table and would dangle if it were
    // local. The count has to follow the rows: too many do not compile, too few leave an empty
    // entry.
    static constexpr std::array<CallbackEntry, 10> table{{
        {"DROPComType", CC_DROPComType},
        {"STRINGipAddress", CC_STRINGipAddress},
        {kAddressEditName, CC_EDITIpAdress},
        {"StringPortNumber", CBF_StringPortNumber},
        {"CBTNTryToConnect", CC_CBTNTryToConnect},
        {"CBTNDisconnect", CC_CBTNDisconnect},
        {"CBTNAcceptComSetting", CC_CBTNAcceptComSetting},
        {"CBTNChangeBaudRate", CC_CBTNChangeBaudRate},
        {"CBTNGenerateHWInfoFile", CC_CBTNGenerateHWInfoFile},
        {"TOGGProtocolTrace", CC_TOGGProtocolTrace},
    }};
    return table;
}
