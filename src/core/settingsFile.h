#pragma once
// The settings file "VK-Divor.ini": how the program reaches the sensor, the
// recent server addresses and the main window's geometry. Pure logic: the
// window and the connection page are read and written by their own code,
// which hands AppSettings over and applies what comes back.

#include "core/iniFile.h"

#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Geometry of the main window. When written, the window's code fills every
// part; when read, only the parts the file asks to apply are set.
struct WindowGeometry {
    bool maximised = false;
    std::optional<QPoint> position;
    std::optional<QSize> size;

    bool operator==(const WindowGeometry &) const = default;
};

struct AppSettings {
    uint16_t commType = 0;  // 0 RS-232, 1 TCP
    uint16_t comPort = 1;   // 1 to 255
    uint16_t baudIndex = 4; // 0..4 = 9600, 19200, 38400, 57600, 115200
    QString ipAddress;
    QString portNumberText = QStringLiteral("10001");
    // Reopen a lost link during RUN and VIDEO; written only when on, so files
    // of the default stay as they were.
    bool autoReconnect = false;
    QStringList addresses; // recent server addresses, newest first
    // Written when set. Read: what the file asks for; nullopt keeps the
    // window's geometry of the layout.
    std::optional<WindowGeometry> window;
    // COM port number -> device path (/dev/ttyUSB0, /dev/serial/by-id/...,
    // a pseudo-terminal); numbers not listed use /dev/ttyS(n-1).
    QMap<int, QString> comPortDevices;

    bool operator==(const AppSettings &) const = default;
};

constexpr qsizetype kMaxListedAddresses = 10;

IniFile settingsToIni(const AppSettings &settings);
// Values missing from the file or out of range keep the ones in `current`.
AppSettings settingsFromIni(const IniFile &ini, const AppSettings &current);
// For a settings file that is missing or cannot be read.
AppSettings settingsFallback(const AppSettings &current);

AppSettings loadSettingsFile(const QString &path, const AppSettings &current);
WriteResult saveSettingsFile(const QString &path, const AppSettings &settings);

// Where the settings file is read at start and written at close. It is kept in
// the folder of the program's own files (core/programFiles.h): next to the
// binary when the program may write there, otherwise, and always for an
// installed program, in the user's configuration folder. A file provisioned
// next to a program whose folder cannot be written is read as long as it is
// newer than the user's own (it was changed since the program last wrote the
// user's file), so that neither the provisioned values nor the user's later
// changes are lost.
struct SettingsFiles {
    QString read;
    QString write;
    // The log line at start that says where the settings go when that is not
    // next to the program; empty when it is.
    QString note;

    bool operator==(const SettingsFiles &) const = default;
};

SettingsFiles settingsFiles();
SettingsFiles settingsFilesFor(const QString &binaryDir, bool binaryDirWritable);
