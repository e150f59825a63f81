#pragma once
// The settings file of the main window: how the program reaches the sensor,
// the recent server addresses and the window geometry.

#include "core/checkedWrite.h"
#include "core/settingsFile.h"

#include <QString>

// Read the file into the link record, the address list and the window, and show
// the link values on the connection page. A missing or unreadable file gives
// the fall-back values.
void loadSettings(const QString &path);
// Where the window reads its settings at start and writes them at close.
void useSettingsFiles(const SettingsFiles &files);
// At start: the settings from where the window reads them, and in the log
// where they go when that is not next to the program.
void loadStartSettings();
// The link values shown on the connection page into the link record.
void readLinkValuesFromPage();

// Take the link values from the connection page and write the whole file;
// the reason when the file could not be written.
WriteResult saveSettings(const QString &path);
// The text that says the settings file was not written.
QString settingsNotSavedText(const QString &path, const WriteResult &failed);
