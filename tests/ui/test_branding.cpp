// The branding strip drawn at start-up.
#include "panel/panelFixture.h"

#include "settings/logo.h"

#include <QLabel>

using paneltest::PanelTest;

namespace
{

// Searches only the window's direct children, so a label inside a page or box is not found. The
// first match wins, and callers have to check for null.
const QLabel *lineWithText(const QString &text)
{
    for (const QLabel *label : mainPanel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->text() == text)
            return label;
    return nullptr;
}

// Where the line's text is drawn, in window coordinates.
QRect textRectOf(const QLabel *line)
{
    // The rectangle covers the text as aligned within the label, not the label itself, whose size
    // may differ from that of its text.
    const QRect inLine =
        QFontMetrics(line->font())
            .boundingRect(line->contentsRect(), static_cast<int>(line->alignment()), line->text());
    // pos() is relative to the parent, which is the window for the labels lineWithText finds.
    return inLine.translated(line->pos());
}

} // namespace

TEST_F(PanelTest, BrandingStripShowsVendorProgramAndVersion)
{
    writeSettings("[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 200\r\n\r\n");
    startProgram();
    const QColor blue(0x00, 0x80, 0xFF);
    EXPECT_EQ(mainPanel->main.brandingBox->palette().color(QPalette::Window), blue);
    const QLabel *logo = mainPanel->main.PICTlogo;
    // mapTo gives window coordinates whatever widget the logo sits in.
    EXPECT_EQ(logo->mapTo(mainPanel, QPoint(0, 0)), QPoint(300, 10));
    // The test binary has no logo file beside it: the picture stays empty.
    EXPECT_TRUE(logo->pixmap().isNull());

    struct Line {
        QString text;
        QPoint at;
        int points;
    };
    // The vendor texts are read from the configuration, so the test checks their place and style
    // and does not fix their wording.
    const BrandingConfig &vendor = brandingConfig();
    const Line lines[] = {{vendor.vendorName, {15, 10}, 11},
                          {vendor.telephone, {15, 25}, 11},
                          {vendor.web, {15, 40}, 11},
                          {"K-ZIR-VK-DUNO-Divor", {300, 35}, 18},
                          {"V2.0", {500, 42}, 11}};
    for (const Line &expected : lines) {
        const QLabel *line = lineWithText(expected.text);
        // Stops the test here, since the checks below dereference the label.
        ASSERT_NE(line, nullptr) << expected.text.toStdString();
        // The version's x depends on how wide the name turns out in the font at hand, so only its
        // lower bound of 500 is fixed, while y is exact.
        if (expected.text == "V2.0") {
            // Right of the program name when the name reaches past its place.
            EXPECT_GE(line->x(), expected.at.x());
            EXPECT_EQ(line->y(), expected.at.y());
        } else {
            EXPECT_EQ(line->pos(), expected.at) << expected.text.toStdString();
        }
        EXPECT_EQ(line->font().pointSize(), expected.points);
        EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(line->palette().color(QPalette::Window), blue);
        EXPECT_EQ(line->toolTip(), "Build: V2.0.0  20/Oct/2014");
        EXPECT_TRUE(line->isVisible());
    }
}

TEST_F(PanelTest, TheVersionIsNotDrawnOverTheProgramName)
{
    writeSettings("[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 200\r\n\r\n");
    startProgram();
    const QLabel *name = lineWithText("K-ZIR-VK-DUNO-Divor");
    const QLabel *version = lineWithText("V2.0");
    ASSERT_TRUE(name && version);
    // Compares with the drawn text of the name rather than its label, so empty label space around
    // the text does not count as an overlap.
    EXPECT_FALSE(version->geometry().intersects(textRectOf(name)))
        << "version at x " << version->x() << ", name text ends at x " << textRectOf(name).right();
}

// Draws its own pairs of lines through addBrandingLine, with name sizes from 8 to 40 points, so
// that both short and long names are covered.
TEST_F(PanelTest, TheVersionFollowsTheProgramNameAtEveryNameSize)
{
    const QColor blue(0x00, 0x80, 0xFF);
    for (const int points : {8, 18, 26, 40}) {
        // The size is part of both texts, as in V8 and V18, so lineWithText finds this round's
        // labels and not those of an earlier round.
        const QString name = QStringLiteral("Name-%1-K-ZIR-VK-DUNO-Divor").arg(points);
        const QString version = QStringLiteral("V%1").arg(points);
        addBrandingLine(blue, Qt::white, name, 300, 35, points);
        const QLabel *nameLine = lineWithText(name);
        ASSERT_NE(nameLine, nullptr);
        // The left edge is worked out from the font the name label really has, so the measured
        // width belongs to the text as drawn.
        addBrandingLine(blue, Qt::white, version, versionLineLeft(nameLine->font(), name), 42, 11);
        const QLabel *versionLine = lineWithText(version);
        ASSERT_NE(versionLine, nullptr);
        EXPECT_FALSE(versionLine->geometry().intersects(textRectOf(nameLine)))
            << points << " points: version at x " << versionLine->x() << ", name ends at x "
            << textRectOf(nameLine).right();
        // However short the name is, the version does not move left of its usual place at 500.
        EXPECT_GE(versionLine->x(), 500);
    }
}
