#pragma once
// INI object in the byte layout the program's files have always had, so files
// written by earlier releases load and files we write load there:
//
//   [SECTION]<CR><LF>
//   key = value<CR><LF>
//   <CR><LF>                      (one empty line after every section)
//
// Sections and items stay in the order they were put (no sorting). Section
// names and keys are matched without regard to case and to blanks before or
// after them; they are written exactly as put, trailing blanks included.
//
// Values: integers in signed decimal; texts between double quotes with the
// escapes \t \n \r \" \\ and \xHH for the other control characters
// (0x00-0x1F, 0x7F-0x9F). A text over 80 characters is put as the items
// "KEY Line0001", "KEY Line0002", ... of 80 characters each, and getString("KEY")
// joins them again. On disk texts are Latin-1 (the micro sign is the byte 0xB5);
// a character outside Latin-1 cannot be stored and is written as '?'.
//
// Reading is tolerant: lines starting with ';' are comments, lines that are
// neither a section, an item ("key=value", blanks optional), blank nor a comment
// are skipped, items before the first section are ignored, and a text without
// quotes is taken as it stands (trimmed). A file is unreadable when it contains
// a NUL byte (binary data), is larger than kMaxFileSize, or has content but no
// section line at all. An empty file is a valid INI file without sections.

#include "core/checkedWrite.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class IniFile
{
  public:
    static constexpr qsizetype kMaxLineLength = 80;
    // Far above anything the program writes (a few kilobytes); guards against a
    // device or a huge unrelated file being chosen as an INI file.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    void putInt(const QString &section, const QString &key, int64_t value);
    void putString(const QString &section, const QString &key, const QString &value);

    // nullopt when the item is missing, empty or not a whole decimal integer.
    std::optional<int64_t> getInt(const QString &section, const QString &key) const;
    // nullopt when the item is missing; a split text is joined again.
    std::optional<QString> getString(const QString &section, const QString &key) const;
    bool hasKey(const QString &section, const QString &key) const;

    QByteArray toBytes() const;
    static std::optional<IniFile> parse(const QByteArray &bytes);

    // Replaces the file atomically, on the disk; the reason when it could not be written.
    WriteResult writeFile(const QString &path) const;
    // nullopt when the file is missing, cannot be read or is not an INI file.
    static std::optional<IniFile> readFile(const QString &path);

  private:
    struct Item {
        QString key;
        QByteArray value; // as it stands on disk after "key = "
    };
    struct Section {
        QString name;
        std::vector<Item> items;
    };

    Section &sectionFor(const QString &name);
    const Section *findSection(const QString &name) const;
    void putItems(const QString &section, const QString &key, std::vector<Item> items);
    const QByteArray *findValue(const QString &section, const QString &key) const;

    std::vector<Section> sections_;
};
