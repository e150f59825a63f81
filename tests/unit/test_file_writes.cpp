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
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <vector>

namespace
{

using testsupport::FileSizeLimit;

// The placeholder makes a missing or unreadable file differ from the expected old content. It is
// 12 bytes long, so it also fails the later check for more than 16 bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A small but complete input for the hardware info writer: one text entry plus the parameter
// sections of default data.
IniFile someIni()
{
    IniFile ini;
    ini.putString(QStringLiteral("GENERAL INFO"), QStringLiteral("FILE TYPE:    "),
                  QStringLiteral("Hardware Initial File"));
    putParameterSections(ini, ParameterFrame{}, CalibrationData{});
    return ini;
}

// Hides the differing arguments of the save functions, so that both tests can run each of them
// with a path alone.
struct WholeFileWriter {
    const char *name;
    std::function<WriteResult(const QString &path)> write;
};

const std::vector<WholeFileWriter> &wholeFileWriters()
{
    // Built on the first call and shared by both tests. A writer added here is put through the
    // full disk and the odd targets without further code. Its output has to exceed 16 bytes, or
    // the limit in the first test would not stop it.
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
    // More than the 5 bytes of the old file, so that one fits, and less than what each writer
    // produces, so the write breaks off partway.
    constexpr rlim_t kRoomLeft = 16;
    for (const WholeFileWriter &writer : wholeFileWriters()) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("file"));
        {
            // The inner scope closes the file, which flushes the old content to disk before the
            // limit is set.
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old\r\n");
        }
        WriteResult result;
        {
            // The limit on file size stands in for the full disk and lasts only for this scope.
            // The checks below and the second write run without it.
            const FileSizeLimit full(kRoomLeft);
            result = writer.write(path);
        }
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(fileBytes(path), QByteArray("old\r\n"));
        // An exact list of one name: a leftover file under another name fails here, and so does
        // the loss of the old one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file")});

        // With room again the same write goes through.
        EXPECT_TRUE(writer.write(path)) << writer.write(path).error.toStdString();
        // Shows that the new content has replaced the 5 old bytes and that the limit really was
        // too small for this writer.
        EXPECT_GT(fileBytes(path).size(), static_cast<qsizetype>(kRoomLeft));
    }
}

// A FIFO, a directory or a link to one at the path: refused with a reason,
// and still what it was; nothing else appears beside it.
TEST(FileWrites, WhatIsNotARegularFileIsRefusedAndLeftAlone)
{
    struct Target {
        const char *name;
        std::function<bool(const QString &path)> make;
        std::function<bool(const QString &path)> stillThere;
    };
    // lstat looks at the path itself and does not follow a link, so a link to a FIFO does not
    // count as a FIFO here.
    const auto isFifo = [](const QString &path) {
        struct stat info {
        };
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
    };
    const auto makeFifo = [](const QString &path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    };
    // Each target brings its own way to make it and to recognise it afterwards. The link case
    // makes two entries, the FIFO under the path plus ".fifo" and the link at the path, and both
    // must survive.
    const Target targets[] = {
        {"FIFO", makeFifo, isFifo},
        {"directory", [](const QString &path) { return QDir().mkdir(path); },
         [](const QString &path) { return QFileInfo(path).isDir(); }},
        {"link to a FIFO",
         [&](const QString &path) {
             return makeFifo(path + QStringLiteral(".fifo")) &&
                    QFile::link(path + QStringLiteral(".fifo"), path);
         },
         [&](const QString &path) {
             return QFileInfo(path).isSymLink() && isFifo(path + QStringLiteral(".fifo"));
         }},
    };
    // Pairs each writer with each target in a fresh directory, so nothing one pair leaves behind
    // can affect the next.
    for (const WholeFileWriter &writer : wholeFileWriters()) {
        for (const Target &target : targets) {
            SCOPED_TRACE(std::string(writer.name) + " onto a " + target.name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(QStringLiteral("target"));
            ASSERT_TRUE(target.make(path));
            // QDir::System is needed because Qt leaves FIFOs out of a listing without it. The list
            // is taken after the target is made, so the link case starts with two names.
            const QStringList before =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

            // Nothing here reads the FIFO, and an ordinary blocking open for writing waits for a
            // reader. A writer that opened the target before looking at its type would hang the
            // test rather than fail it.
            const WriteResult result = writer.write(path);

            EXPECT_FALSE(result);
            EXPECT_FALSE(result.error.isEmpty());
            EXPECT_TRUE(target.stillThere(path));
            EXPECT_EQ(
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                before);
        }
    }
}

} // namespace
