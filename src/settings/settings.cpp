/*
 * Carries settings between the file, session().link and the widgets of the main window. Loading
 * runs from file to session to connection page, saving from page to session to file. The address
 * list, the reconnect check box and the window geometry skip the session and go directly between
 * file and widgets. useSettingsFiles() has to store the paths before loadStartSettings() chooses
 * between them.
 */
#include "settings/settings.h"
#include "link/sensorSession.h"

#include "core/settingsFile.h"
#include "link/sensorLink.h"
#include "link/status.h"
#include "link/transport.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

namespace
{

AppSettings linkSettings()
{
    AppSettings s;
    s.commType = session().link.commType;
    s.comPort = session().link.comPort;
    s.baudIndex = session().link.baudIndex;
    s.ipAddress = session().link.ipAddress;
    s.portNumberText = session().link.portNumberText;
    s.comPortDevices = session().comPortDevices;
    return s;
}

void applyWindowGeometry(const WindowGeometry &geometry)
{
    // A maximised window leaves the stored position and size unused; otherwise each is applied
    // only if it is present.
    if (geometry.maximised) {
        mainPanel->showMaximized();
        return;
    }
    if (geometry.position)
        mainPanel->move(*geometry.position);
    if (geometry.size)
        mainPanel->resize(*geometry.size);
}

void showLinkValues()
{
    auto &c = mainPanel->connect;
    setValue(c.DROPComType, session().link.commType);
    setValue(c.NUMrs232comport, session().link.comPort);
    setValue(c.DROPBaudRate, session().link.baudIndex);
    setText(c.STRINGipAddress, session().link.ipAddress);
    setText(c.StringPortNumber, session().link.portNumberText);
}

} // namespace

void readLinkValuesFromPage()
{
    auto &c = mainPanel->connect;
    session().link.commType = static_cast<uint16_t>(getInt(c.DROPComType));
    session().link.comPort = static_cast<uint16_t>(getInt(c.NUMrs232comport));
    session().link.baudIndex = static_cast<uint16_t>(getInt(c.DROPBaudRate));
    session().link.ipAddress = getText(c.STRINGipAddress);
    session().link.portNumberText = getText(c.StringPortNumber);
}

void loadSettings(const QString &path)
{
    const AppSettings s = loadSettingsFile(path, linkSettings());
    session().link.commType = s.commType;
    session().link.comPort = s.comPort;
    session().link.baudIndex = s.baudIndex;
    session().link.ipAddress = s.ipAddress;
    session().link.portNumberText = s.portNumberText;
    session().comPortDevices = s.comPortDevices;
    setValue(mainPanel->connect.CHECKAutoReconnect, s.autoReconnect ? 1 : 0);
    QComboBox *addresses = mainPanel->connect.STRINGipAddress;
    for (const QString &address : s.addresses)
        addresses->addItem(address);
    if (s.window)
        applyWindowGeometry(*s.window);
    // Comes after the addresses were added: the first item added to an empty combo box becomes its
    // current text, and this puts the link's own address back.
    showLinkValues();
}

void useSettingsFiles(const SettingsFiles &files)
{
    PanelState &state = mainPanel->state;
    state.settingsPath = files.write;
    // An empty read path stands for "same file as written"; loadStartSettings() then takes
    // settingsPath.
    state.settingsReadPath = files.read == files.write ? QString() : files.read;
    state.settingsNote = files.note;
}

void loadStartSettings()
{
    const PanelState &state = mainPanel->state;
    loadSettings(state.settingsReadPath.isEmpty() ? state.settingsPath : state.settingsReadPath);
    if (!state.settingsNote.isEmpty())
        appendConnLog(state.settingsNote);
}

WriteResult saveSettings(const QString &path)
{
    // Has to come first, since linkSettings() copies the session and would otherwise miss what was
    // typed on the page.
    readLinkValuesFromPage();
    AppSettings s = linkSettings();
    s.autoReconnect = getInt(mainPanel->connect.CHECKAutoReconnect) == 1;
    const QComboBox *addresses = mainPanel->connect.STRINGipAddress;
    // Items from index kMaxListedAddresses on are left out of the file.
    for (int i = 0; i < addresses->count() && i < kMaxListedAddresses; ++i)
        s.addresses.append(addresses->itemText(i));
    s.window = WindowGeometry{mainPanel->isMaximized(), mainPanel->pos(), mainPanel->size()};
    return saveSettingsFile(path, s);
}

QString settingsNotSavedText(const QString &path, const WriteResult &failed)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path stays as it
    // is.
    return QStringLiteral("Settings not saved - %1: %2").arg(path, failed.error);
}
