#pragma once
// The firmware information text: the line shown for it, the family it names and
// the firmware versions this program can drive. Pure functions; the caller shows
// the popups (title "Attention !!!") and writes the texts.

#include <QByteArray>
#include <QString>

#include <cstdint>

// Data bytes of the firmware information reply that carry the text.
constexpr int kFirmwareInfoSize = 72;

// The firmware line built from the raw reply: token 1 up to the first ".",
// token 2 up to the next ".", token 3 up to the next blank, token 4 up to the
// next blank, split like strtok (leading delimiters skipped, a missing token
// empty); the line is token1 + "." + token2 + three blanks + token4. Only the
// first 72 bytes count and the text ends at the first NUL byte.
QString firmwareLineFromRaw(const QByteArray &raw72);

struct FamilyCheck {
    bool supported = false;       // identification goes on
    bool dimControls = true;      // argument of lockSensorControls
    QString popupText;            // empty: no popup
    QString statusText;           // empty: statusText stays the firmware line
    bool logFirmwareLine = false; // log text gets the firmware line and a line feed
    QString connLogNow;           // appended to connLog at once; empty: nothing
};

// The family named by the first characters of the firmware line (case-sensitive).
FamilyCheck checkFirmwareFamily(const QString &firmwareText);

constexpr int16_t kLowestFirmwareVersion = 200; // version x 100
constexpr int16_t kHighestFirmwareVersion = 209;

struct VersionCheck {
    bool ok = true;
    QString popupText;  // empty when ok
    QString statusText; // empty when ok
};

VersionCheck checkFirmwareVersion(int16_t version);
