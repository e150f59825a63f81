/*
 * Checks how AppSettings become an INI file and come back, and where that file is looked for and
 * written. Saving is compared byte for byte with fixtures. Loading starts from settings already
 * held, and the tests pin down which of them survive a missing, invalid or unreadable value. The
 * later tests build folder trees in temporary directories and redirect the config folder with
 * ScopedConfigHome, which has to be in place before a path is asked for.
 */
#include "core/programFiles.h"
#include "core/settingsFile.h"
#include "scopedConfigHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::ScopedConfigHome;

namespace
{

QString fixturePath(const char *name)
{
    return QStringLiteral(VK_FIXTURES_DIR "/settings/") + QLatin1String(name);
}

QByteArray fixture(const char *name)
{
    // A fixture that cannot be opened is reported here and then yields empty bytes, since a
    // function with a return value cannot use ASSERT.
    QFile file(fixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Gives empty bytes for an unreadable file without reporting it; the comparison with a fixture
    // then fails instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Much longer than a plain /dev/ttyUSB0, to show that a device path is written and read back
// uncut.
const QString kLongDevicePath =
    QStringLiteral("/dev/serial/by-id/"
                   "usb-Prolific_Technology_Inc._USB-Serial_Controller_D_ABCDEF123456-if00-port0");

AppSettings classicSettings()
{
    AppSettings s;
    s.commType = 1;
    s.comPort = 3;
    s.baudIndex = 2;
    s.ipAddress = QStringLiteral("192.168.0.20");
    s.addresses.append(QStringLiteral("192.168.0.20"));
    // Ten more addresses after the first make eleven, one more than a load takes.
    // SavedSettingsLoadAgain relies on this.
    for (int i = 2; i <= 11; ++i)
        s.addresses.append(QStringLiteral("10.0.0.%1").arg(i));
    // The negative y checks that a position partly off the screen keeps its sign.
    s.window = WindowGeometry{false, QPoint(120, -8), QSize(1024, 768)};
    return s;
}

AppSettings comPortSettings()
{
    AppSettings s;
    s.comPort = 4;
    s.portNumberText = QStringLiteral("4001");
    s.window = WindowGeometry{true, QPoint(0, 0), QSize(1280, 1024)};
    // Listed out of order on purpose. The map sorts by number, so 10 comes after 4, where sorting
    // the names as text would put COM10 before COM4.
    s.comPortDevices = {{10, QStringLiteral("/dev/pts/7")},
                        {1, QStringLiteral("/dev/ttyUSB0")},
                        {4, kLongDevicePath}};
    return s;
}

TEST(SettingsFile, WritesTheClassicLayout)
{
    EXPECT_EQ(settingsToIni(classicSettings()).toBytes(), fixture("classic.ini"));
}

TEST(SettingsFile, WritesComPortDevicesAfterTheClassicSections)
{
    EXPECT_EQ(settingsToIni(comPortSettings()).toBytes(), fixture("com-ports.ini"));
}

TEST(SettingsFile, SavedSettingsLoadAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("VK-Divor.ini"));
    ASSERT_TRUE(saveSettingsFile(path, classicSettings()));
    EXPECT_EQ(fileBytes(path), fixture("classic.ini"));

    AppSettings expected = classicSettings();
    // All eleven addresses are in the file, as the byte comparison shows, but loading stops after
    // ten, so the last one is missing.
    expected.addresses.removeLast();
    EXPECT_EQ(loadSettingsFile(path, AppSettings{}), expected);
}

// The automatic reconnect is an addition: only a file that turns it on names
// it, so the files of the default keep their classic layout (above).
TEST(SettingsFile, AutoReconnectIsWrittenOnlyWhenOnAndLoadsAgain)
{
    AppSettings on = classicSettings();
    on.autoReconnect = true;
    const QByteArray bytes = settingsToIni(on).toBytes();
    // 10001 is the default port text, which classicSettings() leaves as it is. The match across
    // two lines also fixes the place of the new key, directly after PORT NUMBER.
    EXPECT_TRUE(bytes.contains("PORT NUMBER = \"10001\"\r\nAUTO RECONNECT = 1\r\n"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("VK-Divor.ini"));
    ASSERT_TRUE(saveSettingsFile(path, on));
    EXPECT_TRUE(loadSettingsFile(path, AppSettings{}).autoReconnect);
    // A file without the key loads as off, so files in the classic layout need no change.
    EXPECT_FALSE(loadSettingsFile(fixturePath("classic.ini"), AppSettings{}).autoReconnect);
}

TEST(SettingsFile, MaximisedWindowAndDevicesLoadFromTheFile)
{
    const AppSettings loaded = loadSettingsFile(fixturePath("com-ports.ini"), AppSettings{});
    // comPortSettings() sets no address, and the empty text and the empty list load as such.
    EXPECT_EQ(loaded.ipAddress, QString());
    EXPECT_EQ(loaded.portNumberText, QStringLiteral("4001"));
    EXPECT_EQ(loaded.comPort, 4);
    EXPECT_TRUE(loaded.addresses.isEmpty());
    // A maximised window takes neither position nor size from the file.
    EXPECT_EQ(loaded.window, (WindowGeometry{true, std::nullopt, std::nullopt}));
    EXPECT_EQ(loaded.comPortDevices, comPortSettings().comPortDevices);
}

TEST(SettingsFile, OutOfRangeValuesKeepTheValuesHeldBefore)
{
    // The held values differ from the fallbacks, so it shows which of the two a load ends with.
    AppSettings current;
    current.commType = 1;
    current.ipAddress = QStringLiteral("old address");
    current.portNumberText = QStringLiteral("2000");
    const AppSettings loaded = loadSettingsFile(fixturePath("out-of-range.ini"), current);

    EXPECT_EQ(loaded.commType, 1);
    EXPECT_EQ(loaded.comPort, 1);
    EXPECT_EQ(loaded.baudIndex, 4);
    // The two texts do not keep what was held: they end as empty and "10001", the same values an
    // unreadable file gives.
    EXPECT_EQ(loaded.ipAddress, QString());
    EXPECT_EQ(loaded.portNumberText, QStringLiteral("10001"));
    // The list is cut after the tenth entry.
    QStringList firstTen;
    for (int i = 1; i <= 10; ++i)
        firstTen.append(QStringLiteral("host%1").arg(i));
    EXPECT_EQ(loaded.addresses, firstTen);
    // Without "Panel max" the geometry keys are not applied.
    EXPECT_FALSE(loaded.window.has_value());
}

TEST(SettingsFile, LinkValuesAreTakenUpToTheEdgesOfTheirRanges)
{
    struct Case {
        const char *key;
        int value;
        uint16_t AppSettings::*field;
        uint16_t expected;
    };
    // The held values lie inside their ranges, so a rejected number shows as 1, 7 or 2. For the
    // serial port, 1 and 255 are taken, while 0 and 256 leave the 7.
    AppSettings current;
    current.commType = 1;
    current.comPort = 7;
    current.baudIndex = 2;
    const Case cases[] = {
        {"COMM TYPE", 0, &AppSettings::commType, 0},
        {"COMM TYPE", 2, &AppSettings::commType, 1},
        {"RS232 PORT", 0, &AppSettings::comPort, 7},
        {"RS232 PORT", 1, &AppSettings::comPort, 1},
        {"RS232 PORT", 255, &AppSettings::comPort, 255},
        {"RS232 PORT", 256, &AppSettings::comPort, 7},
        {"RS232 BAUDRATE", -1, &AppSettings::baudIndex, 2},
        {"RS232 BAUDRATE", 0, &AppSettings::baudIndex, 0},
        {"RS232 BAUDRATE", 4, &AppSettings::baudIndex, 4},
        {"RS232 BAUDRATE", 5, &AppSettings::baudIndex, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
        // A new INI with a single key for each case, so no other entry can influence the field
        // that is checked.
        IniFile ini;
        ini.putInt(QStringLiteral("CONNECTION"), QLatin1String(c.key), c.value);
        EXPECT_EQ(settingsFromIni(ini, current).*c.field, c.expected);
    }
}

TEST(SettingsFile, ComPortDevicesAreReadForPortsOneTo255)
{
    IniFile ini;
    // One number on each side of both edges: 0 and 256 are ignored, 1 and 255 are kept.
    for (int port : {0, 1, 255, 256})
        ini.putString(QStringLiteral("COM PORTS"), QStringLiteral("COM%1").arg(port),
                      QStringLiteral("/dev/port%1").arg(port));
    const QMap<int, QString> devices{{1, QStringLiteral("/dev/port1")},
                                     {255, QStringLiteral("/dev/port255")}};
    EXPECT_EQ(settingsFromIni(ini, AppSettings{}).comPortDevices, devices);
}

TEST(SettingsFile, HandEditedFileWithOddCaseBlanksAndGaps)
{
    // Values are held in advance for the list and the device map, because these two are merged
    // with the file and not replaced by it.
    AppSettings current;
    current.comPort = 7;
    current.addresses = {QStringLiteral("already listed")};
    current.comPortDevices = {{1, QStringLiteral("/dev/ttyUSB1")}, {2, QStringLiteral("/dev/old")}};
    const AppSettings loaded = loadSettingsFile(fixturePath("odd-case.ini"), current);

    EXPECT_EQ(loaded.commType, 1);
    EXPECT_EQ(loaded.comPort, 7);
    EXPECT_EQ(loaded.baudIndex, 0);
    EXPECT_EQ(loaded.ipAddress, QStringLiteral("192.168.1.5"));
    // Leading blanks of the port text are kept; nothing trims it while loading.
    EXPECT_EQ(loaded.portNumberText, QStringLiteral("  8000"));
    // Addresses from the file go behind those already listed, and a gap in the numbering neither
    // ends the list nor leaves an empty entry.
    EXPECT_EQ(loaded.addresses, (QStringList{QStringLiteral("already listed"),
                                             QStringLiteral("first"), QStringLiteral("third")}));
    // Position and size are taken separately: a file that gives only a usable position leaves the
    // size unset.
    EXPECT_EQ(loaded.window, (WindowGeometry{false, QPoint(-5, 30), std::nullopt}));
    // Devices are merged by port number: port 2 takes the path from the file, port 1 is not named
    // there and keeps its own.
    const QMap<int, QString> devices{{1, QStringLiteral("/dev/ttyUSB1")},
                                     {2, QStringLiteral("/dev/pts/3")}};
    EXPECT_EQ(loaded.comPortDevices, devices);
}

TEST(SettingsFile, OverlongTextsAreCutToTheirBuffers)
{
    IniFile ini;
    ini.putString(QStringLiteral("CONNECTION"), QStringLiteral("IP ADDRESS"), QString(300, u'a'));
    ini.putString(QStringLiteral("CONNECTION"), QStringLiteral("PORT NUMBER"), QString(300, u'1'));
    ini.putInt(QStringLiteral("IP ADDRESSES"), QStringLiteral("LIST ITEMS"), 1);
    ini.putString(QStringLiteral("IP ADDRESSES"), QStringLiteral("IP ADDR 1"), QString(2000, u'b'));
    const AppSettings loaded = settingsFromIni(ini, AppSettings{});
    // The limits are one below 260 and 1024, which leaves room for a terminating zero in a buffer
    // of that size. The text is shortened, not rejected.
    EXPECT_EQ(loaded.ipAddress, QString(259, u'a'));
    EXPECT_EQ(loaded.portNumberText, QString(259, u'1'));
    EXPECT_EQ(loaded.addresses, QStringList{QString(1023, u'b')});
}

TEST(SettingsFile, UnreadableFilesGiveTheFallBackValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppSettings current = classicSettings();
    current.comPortDevices = {{1, QStringLiteral("/dev/pts/2")}};

    // An unreadable file differs from a readable one with bad values: the link settings are reset,
    // so the held commType 1 becomes 0, and the window is dropped. The address list and the device
    // map stay as held.
    AppSettings expected = current;
    expected.commType = 0;
    expected.comPort = 1;
    expected.baudIndex = 1;
    expected.ipAddress.clear();
    expected.portNumberText = QStringLiteral("10001");
    expected.window.reset();

    // The three ways to fail match those of the parameter file: a folder, a missing file and
    // unusable content.
    for (const QString &path : {dir.path(), dir.filePath(QStringLiteral("missing.ini")),
                                QStringLiteral(VK_FIXTURES_DIR "/ini/garbage.bin")})
        EXPECT_EQ(loadSettingsFile(path, current), expected) << path.toStdString();
}

TEST(SettingsFile, FailedSaveReportsFalse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither a folder as the target nor a path through missing folders can be written, and the
    // caller learns it only from the result.
    EXPECT_FALSE(saveSettingsFile(dir.path(), classicSettings()));
    EXPECT_FALSE(
        saveSettingsFile(dir.filePath(QStringLiteral("no/such/dir.ini")), classicSettings()));
}

TEST(SettingsFile, PathIsTheProgramDirectoryWhenWritableElseTheConfigFolder)
{
    QTemporaryDir programDir;
    QTemporaryDir configHome;
    ASSERT_TRUE(programDir.isValid() && configHome.isValid());
    const QString beside = programDir.filePath(QStringLiteral("VK-Divor.ini"));
    // With a writable program folder, one file serves for reading and writing, and there is no
    // note for the user.
    EXPECT_EQ(settingsFilesFor(programDir.path(), true), (SettingsFiles{beside, beside, {}}));

    // The lambda limits the redirected config folder to this one call, so the environment is
    // restored before the checks.
    const SettingsFiles fallback = [&] {
        const ScopedConfigHome scoped(configHome.path());
        return settingsFilesFor(programDir.filePath(QStringLiteral("gone")), false);
    }();

    const QFileInfo info(fallback.write);
    EXPECT_TRUE(fallback.write.startsWith(configHome.path() + u'/'))
        << fallback.write.toStdString();
    EXPECT_EQ(fallback.read, fallback.write);
    EXPECT_EQ(info.fileName(), QStringLiteral("VK-Divor.ini"));
    // The folder must already exist when the path is handed out, since saveSettingsFile() does not
    // create one and would report false.
    EXPECT_TRUE(info.dir().exists());
}

// What the program asks before it writes: the folder itself, not its mode
// bits alone (root writes past those).
TEST(SettingsFile, OnlyAFolderThatExistsIsWritable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(folderIsWritable(dir.path()));
    // A plain file is no folder, even though it exists and can be written.
    EXPECT_FALSE(folderIsWritable(file.fileName()));
    EXPECT_FALSE(folderIsWritable(dir.filePath(QStringLiteral("gone"))));
}

namespace
{

// Older and Newer set the modification time relative to the user's own file; None means that no
// file is put next to the program.
enum class File { None, Older, Newer };

// One row of the table: the first fields describe which files exist, readsBeside is the expected
// choice between them.
struct ProvisionedCase {
    const char *name;
    File beside; // next to the program, against the user's own file
    bool ownFile;
    bool readsBeside;
};

// GoogleTest finds this overload through the argument's namespace and prints the name; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const ProvisionedCase &c, std::ostream *os)
{
    *os << c.name;
}

// A failed ASSERT leaves only this helper, not the test that called it; the test is still marked
// as failed.
void writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.flush()); // a write at close would stamp the file anew
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// A program folder that cannot be written (an immutable folder, a read-only
// mount): its answer is given, since root writes to a folder whose mode says no.
class ProvisionedSettings : public ::testing::TestWithParam<ProvisionedCase>
{
};

TEST_P(ProvisionedSettings, AreReadUntilTheUsersOwnFileIsNewerAndWrittenToTheConfigFolder)
{
    QTemporaryDir programDir;
    QTemporaryDir configHome;
    ASSERT_TRUE(programDir.isValid() && configHome.isValid());
    const ScopedConfigHome scoped(configHome.path());
    const QString beside = programDir.filePath(QStringLiteral("VK-Divor.ini"));
    // The first call only finds out the user's path, and leaves its folder in place so that
    // writeFile() can create the file there. The call that is tested comes after the files exist.
    const QString own = settingsFilesFor(programDir.path(), false).write;
    ASSERT_NE(own, beside);
    // A day back, so that a file 60 seconds newer still does not lie in the future.
    const QDateTime then = QDateTime::currentDateTime().addDays(-1);
    if (GetParam().ownFile)
        writeFile(own, "[CONNECTION]\r\nRS232 PORT = 7\r\n", then);
    if (GetParam().beside != File::None)
        writeFile(beside, "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 4\r\n",
                  then.addSecs(GetParam().beside == File::Newer ? 60 : -60));

    const SettingsFiles files = settingsFilesFor(programDir.path(), false);
    EXPECT_EQ(files.write, own);
    EXPECT_EQ(files.read, GetParam().readsBeside ? beside : own);
    // The port number tells which file was really loaded: 4 comes from the one beside the program,
    // 7 from the user's own, and 1 is the fallback when neither exists.
    EXPECT_EQ(loadSettingsFile(files.read, {}).comPort, GetParam().readsBeside ? 4
                                                        : GetParam().ownFile   ? 7
                                                                               : 1);
    // The note names the place of writing in all cases, and the provisioned file only when it is
    // the one being read.
    EXPECT_TRUE(files.note.contains(own)) << files.note.toStdString();
    EXPECT_EQ(files.note.contains(beside), GetParam().readsBeside) << files.note.toStdString();
}

// A provisioned file is read if there is no own file or if it is the newer one. With no file at
// all, the path for reading is still the user's own, although nothing is there yet.
INSTANTIATE_TEST_SUITE_P(
    Files, ProvisionedSettings,
    ::testing::Values(ProvisionedCase{"provisionedAlone", File::Newer, false, true},
                      ProvisionedCase{"provisionedChangedSince", File::Newer, true, true},
                      ProvisionedCase{"usersOwnSavedSince", File::Older, true, false},
                      ProvisionedCase{"noneProvisioned", File::None, true, false},
                      ProvisionedCase{"noFileAtAll", File::None, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// An installed tree: the binary in <prefix>/bin, what it ships with in
// <prefix>/share/vk-divor. The prefix is writable here (tests run as root, and a
// user may install to a prefix of their own), yet bin/ is no place for settings.
TEST(SettingsFile, InstalledProgramKeepsItsFilesInTheConfigFolderAndReadsItsDataFromShare)
{
    QTemporaryDir prefix;
    QTemporaryDir configHome;
    ASSERT_TRUE(prefix.isValid() && configHome.isValid());
    const QString binDir = prefix.filePath(QStringLiteral("bin"));
    const QString dataDir = prefix.filePath(QStringLiteral("share/vk-divor"));
    // Both folders are needed: the data folder beside bin/ is what marks the tree as installed, as
    // the end of the test shows by removing it.
    ASSERT_TRUE(QDir().mkpath(binDir) && QDir().mkpath(dataDir));

    const ScopedConfigHome scoped(configHome.path());
    // A settings file left in bin/ is not read either.
    QFile inBin(QDir(binDir).filePath(QStringLiteral("VK-Divor.ini")));
    ASSERT_TRUE(inBin.open(QIODevice::WriteOnly));
    inBin.close();
    // The folder is reported as writable, and the config folder is chosen all the same: for an
    // installed program the layout decides, not the permission.
    const SettingsFiles files = settingsFilesFor(binDir, true);
    const QString settingsPath = files.write;
    const QString ownFiles = programDirectoryFor(binDir);

    EXPECT_TRUE(isInstalledProgram(binDir));
    EXPECT_EQ(programDataDirectoryFor(binDir), dataDir);
    EXPECT_TRUE(ownFiles.startsWith(configHome.path() + u'/')) << ownFiles.toStdString();
    EXPECT_EQ(settingsPath, QDir(ownFiles).filePath(QStringLiteral("VK-Divor.ini")));
    EXPECT_EQ(files.read, settingsPath);
    EXPECT_EQ(files.note, QStringLiteral("Settings are kept in %1").arg(settingsPath));
    EXPECT_TRUE(QDir(ownFiles).exists());
    EXPECT_TRUE(saveSettingsFile(settingsPath, classicSettings()));
    // The file in bin/ was created empty, so a size of 0 proves that the save above did not go
    // there.
    EXPECT_EQ(inBin.size(), 0);

    // The same binary folder without the data folder beside it is a build folder.
    ASSERT_TRUE(QDir(dataDir).removeRecursively());
    // The layout is looked at anew on each call, so removing the folder changes the answer at
    // once. Data and settings then both belong to the binary's own folder, which is writable.
    EXPECT_FALSE(isInstalledProgram(binDir));
    EXPECT_EQ(programDataDirectoryFor(binDir), binDir);
    EXPECT_EQ(settingsFilesFor(binDir, true).write,
              QDir(binDir).filePath(QStringLiteral("VK-Divor.ini")));
}

} // namespace
