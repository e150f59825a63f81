// A settings file provisioned next to a program whose folder cannot be written
// (an immutable folder, a read-only mount): the window starts from it, says in
// the log where its settings go, and writes them there, never next to the
// program. The folder's answer is given: root writes past a folder's mode.
#include "panel/panelFixture.h"
#include "panel/recordings.h"
#include "scopedConfigHome.h"

#include "core/settingsFile.h"
#include "settings/settings.h"

#include <QFile>

using paneltest::PanelTest;
using testsupport::ScopedConfigHome;

TEST_F(PanelTest, ProvisionedSettingsNextToAReadOnlyProgramAreReadAndSavedElsewhere)
{
    const QString programDir = dir.filePath(QStringLiteral("program"));
    const QString configHome = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(programDir) && QDir().mkpath(configHome));
    const ScopedConfigHome scoped(configHome);
    // COM 4 leads to a device path that does not exist: no device is opened.
    const QByteArray provisioned = "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 4\r\n\r\n"
                                   "[COM PORTS]\r\nCOM4 = \"" +
                                   QFile::encodeName(dir.filePath(QStringLiteral("no-tty"))) +
                                   "\"\r\n\r\n";
    const QString beside = QDir(programDir).filePath(QStringLiteral("VK-Divor.ini"));
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(provisioned);
    file.close();

    const SettingsFiles files = settingsFilesFor(programDir, false);
    ASSERT_TRUE(files.write.startsWith(configHome + u'/')) << files.write.toStdString();
    useSettingsFiles(files);
    startProgram();
    EXPECT_EQ(session().link.comPort, 4);
    EXPECT_EQ(getInt(mainPanel->connect.NUMrs232comport), 4);
    EXPECT_TRUE(connLogText().contains(QStringLiteral("Settings read from %1").arg(beside)))
        << connLogText().toStdString();
    EXPECT_TRUE(connLogText().contains(QStringLiteral("they are saved to %1").arg(files.write)))
        << connLogText().toStdString();

    ASSERT_TRUE(saveSettings(panelState().settingsPath));
    EXPECT_TRUE(paneltest::fileBytes(files.write).contains("RS232 PORT = 4\r\n"));
    EXPECT_EQ(paneltest::fileBytes(beside), provisioned) << "the provisioned file was touched";
}
