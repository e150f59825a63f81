/*
 * Builds the branding strip from separate labels on the main window. drawBrandingArea colours the
 * box, loads the logo and hands the texts to addBrandingLine at fixed positions, except that
 * versionLineLeft works out the version line's left edge from the measured program name. mainPanel
 * must exist first, and the firmware text is read from the session at each call.
 */
#include "settings/logo.h"
#include "link/sensorSession.h"

#include "core/hardwareInfo.h"
#include "core/programFiles.h"
#include "toolkit/controls.h"
#include "window/mainPanel.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace
{

constexpr QPoint kNameAt{300, 35};
constexpr int kNamePoints = 18;
// The x is a minimum: versionLineLeft moves the line right when the name needs the room.
constexpr QPoint kVersionAt{500, 42};
constexpr int kVersionPoints = 11;

QFont brandingFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    return font;
}

} // namespace

const BrandingConfig &brandingConfig()
{
    static const BrandingConfig config{
        QStringLiteral("K-ZIR Sensor Systems"),
        QStringLiteral("Tel.: +49 (0) 7000 123456"),
        QStringLiteral("www.k-zir-sensors.example"),
        QStringLiteral("logo.png"),
    };
    return config;
}

QString programName()
{
    return QStringLiteral("K-ZIR-VK-DUNO-Divor");
}

QString buildText()
{
    return QStringLiteral("Build: V2.0.0  20/Oct/2014");
}

void addBrandingLine(const QColor &background, const QColor &textColor, const QString &text,
                     int left, int top, int pointSize)
{
    auto *line = new QLabel(mainPanel);
    line->move(left, top);
    line->setFont(brandingFont(pointSize));
    setBackgroundColor(line, background);
    setTextColor(line, textColor);
    setSecondaryText(line, buildText());
    line->setText(text);
    // Sized after font and text are set, so that the label fits them. A child added to a window
    // already visible stays hidden until show().
    line->adjustSize();
    line->show();
    line->raise();
}

void drawBrandingArea()
{
    const QColor blue = rgb(0x0080FF);
    const QColor white = rgb(0xFFFFFF);
    setBackgroundColor(mainPanel->main.brandingBox, blue);
    QLabel *logo = mainPanel->main.PICTlogo;
    logo->move(300, 10);
    const QString logoPath = QDir(programDataDirectory()).filePath(brandingConfig().logoFile);
    QPixmap picture(logoPath);
    // If the picture can't be loaded, the label keeps what it has.
    if (!picture.isNull())
        logo->setPixmap(picture);
    const BrandingConfig &vendor = brandingConfig();
    addBrandingLine(blue, white, vendor.vendorName, 15, 10, 11);
    addBrandingLine(blue, white, vendor.telephone, 15, 25, 11);
    addBrandingLine(blue, white, vendor.web, 15, 40, 11);
    addBrandingLine(blue, white, programName(), kNameAt.x(), kNameAt.y(), kNamePoints);
    addBrandingLine(blue, white, session().firmwareText,
                    versionLineLeft(brandingFont(kNamePoints), programName()), kVersionAt.y(),
                    kVersionPoints);
}

int versionLineLeft(const QFont &nameFont, const QString &name)
{
    const QFontMetrics metrics(nameFont);
    // The glyphs may reach past the advance (italics, wide bearings); half an
    // average character keeps the two texts apart at every font size.
    const int nameWidth =
        std::max(metrics.horizontalAdvance(name), metrics.boundingRect(name).right() + 1);
    // With a name 180 wide and an average character of 12, the name ends at 300 + 180 + 6 = 486
    // and the version stays at 500; with a name 220 wide it starts at 526.
    const int nameEnd = kNameAt.x() + nameWidth + metrics.averageCharWidth() / 2;
    return std::max(kVersionAt.x(), nameEnd);
}
