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

QString programDirectoryFor(const QString &binaryDir)
{
    // access(2) decides, as the file operations later will: a read-only mount
    // says no even to root, while root may write to a folder whose mode says no.
    const QFileInfo folder(binaryDir);
    if (isInstalledProgram(binaryDir) || !folder.isDir() || !folder.isWritable())
        return userConfigDirectory();
    return binaryDir;
}

QString programDirectory()
{
    return programDirectoryFor(QCoreApplication::applicationDirPath());
}
