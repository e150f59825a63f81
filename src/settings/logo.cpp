#include "settings/logo.h"

#include "toolkit/controls.h"
#include "link/hardwareInfo.h"
#include "window/mainPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPixmap>

QString programName;
QString buildText;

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

void resetBrandingTexts()
{
    programName = QStringLiteral("K-ZIR-VK-DUNO-Divor");
    buildText = QStringLiteral("Build: V2.0.0  20/Oct/2014");
}

void addBrandingLine(const QColor &background, const QColor &textColor, const QString &text,
                     int left, int top, int pointSize)
{
    auto *line = new QLabel(mainPanel);
    line->move(left, top);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    line->setFont(font);
    setBackgroundColor(line, background);
    setTextColor(line, textColor);
    setSecondaryText(line, buildText);
    line->setText(text);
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
    const QString logoPath =
        QDir(QCoreApplication::applicationDirPath()).filePath(brandingConfig().logoFile);
    QPixmap picture(logoPath);
    if (!picture.isNull())
        logo->setPixmap(picture);
    const BrandingConfig &vendor = brandingConfig();
    addBrandingLine(blue, white, vendor.vendorName, 15, 10, 11);
    addBrandingLine(blue, white, vendor.telephone, 15, 25, 11);
    addBrandingLine(blue, white, vendor.web, 15, 40, 11);
    addBrandingLine(blue, white, programName, 300, 35, 18);
    addBrandingLine(blue, white, firmwareText, 500, 42, 11);
}
