#include "core/programFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{

QString installedDataDirectory(const QString &binaryDir)
{
    return QDir::cleanPath(QDir(binaryDir).filePath(QStringLiteral(VK_DATA_FROM_BINARY)));
}

// ~/.config/K-ZIR/VK-Divor, created when missing.
QString userConfigDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

bool isInstalledProgram(const QString &binaryDir)
{
    return QDir(installedDataDirectory(binaryDir)).exists();
}

QString programDataDirectoryFor(const QString &binaryDir)
{
    return isInstalledProgram(binaryDir) ? installedDataDirectory(binaryDir) : binaryDir;
}

QString programDataDirectory()
{
    return programDataDirectoryFor(QCoreApplication::applicationDirPath());
}

bool folderIsWritable(const QString &folder)
{
    // access(2) decides, as the file operations later will: a read-only mount
    // or an immutable folder says no even to root, while root may write to a
    // folder whose mode says no.
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

QString programDirectoryFor(const QString &binaryDir, bool binaryDirWritable)
{
    if (isInstalledProgram(binaryDir) || !binaryDirWritable)
        return userConfigDirectory();
    return binaryDir;
}

QString programDirectoryFor(const QString &binaryDir)
{
    return programDirectoryFor(binaryDir, folderIsWritable(binaryDir));
}

QString programDirectory()
{
    return programDirectoryFor(QCoreApplication::applicationDirPath());
}
