#pragma once
// The branding strip at the top of the main window: a blue box, the logo and
// five text lines (vendor, telephone, web, program name, version).

#include <QColor>
#include <QString>

class QFont;
class QWidget;

extern QString programName; // "K-ZIR-VK-DUNO-Divor"
extern QString buildText;   // "Build: V2.0.0  20/Oct/2014"

// Vendor texts and the logo file: configuration values.
struct BrandingConfig {
    QString vendorName;
    QString telephone;
    QString web;
    QString logoFile; // bare file name, looked up next to the program
};
const BrandingConfig &brandingConfig();

void resetBrandingTexts();
// Draws the strip on the main window, with the texts of this moment.
void drawBrandingArea();
// One text line on the main window; the program keeps no handle to it.
void addBrandingLine(const QColor &background, const QColor &textColor, const QString &text,
                     int left, int top, int pointSize);
// Left edge of the version line: its place in the strip, or further right when
// the program name, drawn in `nameFont`, would reach it.
int versionLineLeft(const QFont &nameFont, const QString &name);
