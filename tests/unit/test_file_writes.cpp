// Every file the program replaces as a whole, written on a disk that fills up:
// the write is reported as failed with a reason, and the file keeps what it
// held before (no empty or half file in its place, no temporary file left).
#include "core/calibrationData.h"
#include "core/checkedWrite.h"
#include "core/hwInfoText.h"
#include "core/iniFile.h"
#include "core/parameterFile.h"
#include "core/parameterFrame.h"
#include "core/settingsFile.h"
#include "fileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

using testsupport::FileSizeLimit;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

IniFile someIni()
{
    IniFile ini;
    ini.putString(QStringLiteral("GENERAL INFO"), QStringLiteral("FILE TYPE:    "),
                  QStringLiteral("Hardware Initial File"));
    putParameterSections(ini, ParameterFrame{}, CalibrationData{});
    return ini;
}

struct WholeFileWriter {
    const char *name;
    std::function<WriteResult(const QString &path)> write;
};

const std::vector<WholeFileWriter> &wholeFileWriters()
{
    static const std::vector<WholeFileWriter> writers{
        {"parameter file",
         [](const QString &path) {
             return saveParameterFile(path, ParameterFrame{}, CalibrationData{});
         }},
        {"settings file",
         [](const QString &path) { return saveSettingsFile(path, AppSettings{}); }},
        {"hardware info file",
         [](const QString &path) { return writeHwInfoFile(path, someIni()); }},
        {"graph export",
         [](const QString &path) { return writeWholeFile(path, QByteArray(4096, 'x')); }},
    };
    return writers;
}

TEST(FileWrites, AFullDiskIsReportedAndTheOldFileStays)
{
    constexpr rlim_t kRoomLeft = 16;
    for (const WholeFileWriter &writer : wholeFileWriters()) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("file"));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old\r\n");
        }
        WriteResult result;
        {
            const FileSizeLimit full(kRoomLeft);
            result = writer.write(path);
        }
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(fileBytes(path), QByteArray("old\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file")});

        // With room again the same write goes through.
        EXPECT_TRUE(writer.write(path)) << writer.write(path).error.toStdString();
        EXPECT_GT(fileBytes(path).size(), static_cast<qsizetype>(kRoomLeft));
    }
}

} // namespace
