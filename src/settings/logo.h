#pragma once
// The branding strip at the top of the main window: a blue box, the logo and
// five text lines (vendor, telephone, web, program name, version).

#include <QColor>
#include <QString>

class QFont;
class QWidget;

// The program's name and build line, as the strip and the hardware information
// file give them.
QString programName();
QString buildText();

// Vendor texts and the logo file: configuration values.
struct BrandingConfig {
    QString vendorName;
    QString telephone;
    QString web;
    QString logoFile; // bare file name, looked up next to the program
};
const BrandingConfig &brandingConfig();

// Draws the strip on the main window, with the texts of this moment.
void drawBrandingArea();
// One text line on the main window; the program keeps no handle to it.
void addBrandingLine(const QColor &background, const QColor &textColor, const QString &text,
                     int left, int top, int pointSize);
// Left edge of the version line: its place in the strip, or further right when
// the program name, drawn in `nameFont`, would reach it.
int versionLineLeft(const QFont &nameFont, const QString &name);
