#include "settings/settings.h"

#include "link/sensorLink.h"
#include "link/transport.h"
#include "settings/settingsFile.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

QString settingsPath;

namespace
{

AppSettings linkSettings()
{
    AppSettings s;
    s.commType = sensorLink.commType;
    s.comPort = sensorLink.comPort;
    s.baudIndex = sensorLink.baudIndex;
    s.ipAddress = sensorLink.ipAddress;
    s.portNumberText = sensorLink.portNumberText;
    s.comPortDevices = comPortDevices;
    return s;
}

void applyWindowGeometry(const WindowGeometry &geometry)
{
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
    setValue(c.DROPComType, sensorLink.commType);
    setValue(c.NUMrs232comport, sensorLink.comPort);
    setValue(c.DROPBaudRate, sensorLink.baudIndex);
    setText(c.STRINGipAddress, sensorLink.ipAddress);
    setText(c.StringPortNumber, sensorLink.portNumberText);
}

} // namespace

void readLinkValuesFromPage()
{
    auto &c = mainPanel->connect;
    sensorLink.commType = static_cast<uint16_t>(getInt(c.DROPComType));
    sensorLink.comPort = static_cast<uint16_t>(getInt(c.NUMrs232comport));
    sensorLink.baudIndex = static_cast<uint16_t>(getInt(c.DROPBaudRate));
    sensorLink.ipAddress = getText(c.STRINGipAddress);
    sensorLink.portNumberText = getText(c.StringPortNumber);
}

void loadSettings(const QString &path)
{
    const AppSettings s = loadSettingsFile(path, linkSettings());
    sensorLink.commType = s.commType;
    sensorLink.comPort = s.comPort;
    sensorLink.baudIndex = s.baudIndex;
    sensorLink.ipAddress = s.ipAddress;
    sensorLink.portNumberText = s.portNumberText;
    comPortDevices = s.comPortDevices;
    setValue(mainPanel->connect.CHECKAutoReconnect, s.autoReconnect ? 1 : 0);
    QComboBox *addresses = mainPanel->connect.STRINGipAddress;
    for (const QString &address : s.addresses)
        addresses->addItem(address);
    if (s.window)
        applyWindowGeometry(*s.window);
    showLinkValues();
}

WriteResult saveSettings(const QString &path)
{
    readLinkValuesFromPage();
    AppSettings s = linkSettings();
    s.autoReconnect = getInt(mainPanel->connect.CHECKAutoReconnect) == 1;
    const QComboBox *addresses = mainPanel->connect.STRINGipAddress;
    for (int i = 0; i < addresses->count() && i < kMaxListedAddresses; ++i)
        s.addresses.append(addresses->itemText(i));
    s.window = WindowGeometry{mainPanel->isMaximized(), mainPanel->pos(), mainPanel->size()};
    return saveSettingsFile(path, s);
}

QString settingsNotSavedText(const QString &path, const WriteResult &failed)
{
    return QStringLiteral("Settings not saved - %1: %2").arg(path, failed.error);
}
