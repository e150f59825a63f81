/*
 * Converts the program settings to and from an INI file and decides which file to read and which
 * to write. Loading starts from the caller's current settings and overlays what the file holds,
 * with limits on numbers, text lengths and list sizes; an unreadable file leads to a fixed
 * fallback instead. Saving builds the INI contents from an empty one, through one helper per
 * section. The paths depend on whether the program is installed and whether its folder is
 * writable, and a note for the user goes with them when the settings live elsewhere.
 */
#include "core/settingsFile.h"

#include "core/programFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace
{

// Section and key texts are the file format itself: reading and writing share these constants, and
// changing one makes the entry in existing files unreadable.
const QString kConnection = QStringLiteral("CONNECTION");
const QString kAddresses = QStringLiteral("IP ADDRESSES");
const QString kApplication = QStringLiteral("APPLICATION");
const QString kComPorts = QStringLiteral("COM PORTS");

const QString kCommType = QStringLiteral("COMM TYPE");
const QString kComPort = QStringLiteral("RS232 PORT");
const QString kBaudRate = QStringLiteral("RS232 BAUDRATE");
const QString kIpAddress = QStringLiteral("IP ADDRESS");
const QString kPortNumber = QStringLiteral("PORT NUMBER");
const QString kAutoReconnect = QStringLiteral("AUTO RECONNECT");
const QString kListItems = QStringLiteral("LIST ITEMS");
const QString kPanelMax = QStringLiteral("Panel max");
const QString kPanelX = QStringLiteral("Panel pos. x");
const QString kPanelY = QStringLiteral("Panel pos. y");
// Written with its trailing blank as files always had it; keys are matched
// without surrounding blanks, so reading finds it either way.
const QString kPanelWidth = QStringLiteral("Panel width ");
const QString kPanelHeight = QStringLiteral("Panel height");

const QString kDefaultPortNumber = QStringLiteral("10001");
const QString kFileName = QStringLiteral("VK-Divor.ini");

// The link texts were held in 260-byte buffers and a list item was read into
// 1024 bytes, each with its terminating NUL.
constexpr qsizetype kMaxLinkTextLength = 259;
constexpr qsizetype kMaxAddressLength = 1023;
// Limits both the selected port and the numbers looked up in the COM PORTS section.
constexpr int kMaxComPort = 255;

QString addressKey(qsizetype number)
{
    return QStringLiteral("IP ADDR %1").arg(number);
}

QString comPortKey(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

void putConnection(IniFile &ini, const AppSettings &s)
{
    ini.putInt(kConnection, kCommType, s.commType);
    ini.putInt(kConnection, kComPort, s.comPort);
    ini.putInt(kConnection, kBaudRate, s.baudIndex);
    ini.putString(kConnection, kIpAddress, s.ipAddress);
    ini.putString(kConnection, kPortNumber, s.portNumberText);
    // Written only when on. Reading a file without the key leaves the caller's value as it is.
    if (s.autoReconnect)
        ini.putInt(kConnection, kAutoReconnect, 1);
}

void putAddresses(IniFile &ini, const QStringList &addresses)
{
    const qsizetype count = std::min(addresses.size(), kMaxListedAddresses);
    ini.putInt(kAddresses, kListItems, count);
    // Keys count from 1 while the list counts from 0: the first address is stored under "IP ADDR
    // 1".
    for (qsizetype i = 0; i < count; ++i)
        ini.putString(kAddresses, addressKey(i + 1), addresses.at(i));
}

void putWindow(IniFile &ini, const WindowGeometry &window)
{
    ini.putInt(kApplication, kPanelMax, window.maximised ? 1 : 0);
    // Position and size are independent: each is written as a whole pair or left out, which
    // matches how pairOf reads them.
    if (window.position) {
        ini.putInt(kApplication, kPanelX, window.position->x());
        ini.putInt(kApplication, kPanelY, window.position->y());
    }
    if (window.size) {
        ini.putInt(kApplication, kPanelWidth, window.size->width());
        ini.putInt(kApplication, kPanelHeight, window.size->height());
    }
}

void putComPorts(IniFile &ini, const QMap<int, QString> &devices)
{
    for (auto it = devices.cbegin(); it != devices.cend(); ++it)
        ini.putString(kComPorts, comPortKey(it.key()), it.value());
}

// Takes the value only when it is present and lies in [low, high].
void takeInRange(const IniFile &ini, const QString &key, int low, int high, uint16_t &field)
{
    const std::optional<int64_t> value = ini.getInt(kConnection, key);
    // The check is made on the 64-bit value before narrowing. Otherwise 65537 would wrap to 1 and
    // pass as a valid port; as it is, the field keeps its former value.
    if (value && *value >= low && *value <= high)
        field = static_cast<uint16_t>(*value);
}

QStringList readAddresses(const IniFile &ini)
{
    QStringList addresses;
    const std::optional<int64_t> listed = ini.getInt(kAddresses, kListItems);
    // The cap keeps a huge LIST ITEMS from driving the loop. A missing or negative count reads no
    // address.
    const int64_t count = std::min<int64_t>(listed.value_or(0), kMaxListedAddresses);
    // A number without an entry is skipped and the rest move up: with 1 and 3 present, the list
    // gets two addresses.
    for (int64_t k = 1; k <= count; ++k)
        if (const std::optional<QString> address = ini.getString(kAddresses, addressKey(k)))
            addresses.append(address->left(kMaxAddressLength));
    return addresses;
}

// Builds a QPoint or QSize from two keys, all or nothing: an x without its y gives no position
// rather than one with an invented half.
template <typename T>
std::optional<T> pairOf(const IniFile &ini, const QString &first, const QString &second)
{
    const std::optional<int64_t> a = ini.getInt(kApplication, first);
    const std::optional<int64_t> b = ini.getInt(kApplication, second);
    if (!a || !b)
        return std::nullopt;
    return T(static_cast<int>(*a), static_cast<int>(*b));
}

// The geometry is applied only when "Panel max" is there; a maximised window
// takes nothing else from the file.
std::optional<WindowGeometry> readWindow(const IniFile &ini)
{
    const std::optional<int64_t> panelMax = ini.getInt(kApplication, kPanelMax);
    if (!panelMax)
        return std::nullopt;
    WindowGeometry window;
    // Only 1 means maximised; any other number is a normal window, whose position and size are
    // then looked up.
    window.maximised = *panelMax == 1;
    if (!window.maximised) {
        window.position = pairOf<QPoint>(ini, kPanelX, kPanelY);
        window.size = pairOf<QSize>(ini, kPanelWidth, kPanelHeight);
    }
    return window;
}

void readComPorts(const IniFile &ini, QMap<int, QString> &devices)
{
    // Ports are looked up by number because the section carries no count. An empty path is passed
    // over, so it neither adds a device nor replaces one the map already has.
    for (int port = 1; port <= kMaxComPort; ++port) {
        const QString path = ini.getString(kComPorts, comPortKey(port)).value_or(QString());
        if (!path.isEmpty())
            devices.insert(port, path);
    }
}

} // namespace

IniFile settingsToIni(const AppSettings &settings)
{
    IniFile ini;
    putConnection(ini, settings);
    putAddresses(ini, settings.addresses);
    // Without a known geometry no panel key is written, and reading such a file gives no window
    // either.
    if (settings.window)
        putWindow(ini, *settings.window);
    putComPorts(ini, settings.comPortDevices);
    return ini;
}

AppSettings settingsFromIni(const IniFile &ini, const AppSettings &current)
{
    // Whatever the file does not settle stays as the caller had it. This holds for the numbers,
    // the reconnect flag and the device map, but not for the link texts and the window, which are
    // assigned in any case.
    AppSettings s = current;
    takeInRange(ini, kCommType, 0, 1, s.commType);
    takeInRange(ini, kComPort, 1, kMaxComPort, s.comPort);
    takeInRange(ini, kBaudRate, 0, 4, s.baudIndex);
    // The listed addresses go behind those already in the current settings. The cap applies to
    // what is read, not to the joined list, and duplicates are kept.
    s.addresses.append(readAddresses(ini));
    // A missing address becomes empty instead of keeping the current one, whereas a missing port
    // number becomes the default 10001.
    s.ipAddress =
        ini.getString(kConnection, kIpAddress).value_or(QString()).left(kMaxLinkTextLength);
    s.portNumberText = ini.getString(kConnection, kPortNumber)
                           .value_or(kDefaultPortNumber)
                           .left(kMaxLinkTextLength);
    // Any number other than 1 switches reconnecting off; only a missing value leaves it alone.
    if (const std::optional<int64_t> reconnect = ini.getInt(kConnection, kAutoReconnect))
        s.autoReconnect = *reconnect == 1;
    s.window = readWindow(ini);
    readComPorts(ini, s.comPortDevices);
    return s;
}

AppSettings settingsFallback(const AppSettings &current)
{
    // Address list, reconnect flag and device map survive, as only the link choice and the window
    // are reset.
    AppSettings s = current;
    s.commType = 0;
    s.baudIndex = 1;
    s.comPort = 1;
    s.portNumberText = kDefaultPortNumber;
    s.ipAddress.clear();
    s.window.reset();
    return s;
}

AppSettings loadSettingsFile(const QString &path, const AppSettings &current)
{
    const std::optional<IniFile> ini = IniFile::readFile(path);
    // The fallback applies only when reading yields no IniFile at all. A file that was read but
    // lacks keys goes through settingsFromIni, where a missing baud rate keeps the current one
    // instead of becoming 1.
    return ini ? settingsFromIni(*ini, current) : settingsFallback(current);
}

WriteResult saveSettingsFile(const QString &path, const AppSettings &settings)
{
    return settingsToIni(settings).writeFile(path);
}

namespace
{

// Whether the provisioned file is to be read in place of the user's own.
bool provisionedFileIsNewer(const QString &provisioned, const QString &own)
{
    const QFileInfo provisionedInfo(provisioned);
    const QFileInfo ownInfo(own);
    // Strictly newer: with equal times the user's own file wins. Once the user's settings are
    // saved, that file is normally the newer one and is read from then on, until the file beside
    // the program is changed again.
    return provisionedInfo.isFile() &&
           (!ownInfo.exists() || provisionedInfo.lastModified() > ownInfo.lastModified());
}

QString settingsNote(const QString &binaryDir, const SettingsFiles &files)
{
    // Asked only when the settings are not written beside the binary. Being installed comes first,
    // since the folder's write permission does not matter then.
    if (isInstalledProgram(binaryDir))
        return QStringLiteral("Settings are kept in %1").arg(files.write);
    if (files.read != files.write)
        return QStringLiteral("Settings read from %1 - the program's folder cannot be written: "
                              "they are saved to %2")
            .arg(files.read, files.write);
    return QStringLiteral("The program's folder cannot be written: settings are kept in %1")
        .arg(files.write);
}

} // namespace

SettingsFiles settingsFilesFor(const QString &binaryDir, bool binaryDirWritable)
{
    const QString beside = QDir(binaryDir).filePath(kFileName);
    SettingsFiles files;
    // For an installed program or an unwritable folder this also creates the user's configuration
    // folder.
    files.write = QDir(programDirectoryFor(binaryDir, binaryDirWritable)).filePath(kFileName);
    files.read = files.write;
    // Both paths are built from the same folder text, so they match exactly when the program's own
    // folder is used. The note then stays empty.
    if (files.write == beside)
        return files;
    // An installed program never reads a settings file lying beside its binary. Only the read path
    // changes here; saving still goes to the user's folder.
    if (!isInstalledProgram(binaryDir) && provisionedFileIsNewer(beside, files.write))
        files.read = beside;
    files.note = settingsNote(binaryDir, files);
    return files;
}

SettingsFiles settingsFiles()
{
    const QString binaryDir = QCoreApplication::applicationDirPath();
    return settingsFilesFor(binaryDir, folderIsWritable(binaryDir));
}
