// What the window gives its graphs and its position bar at the start size and
// filling a large screen, measured on the widgets and on the drawn pixels.
#include "display/positionBar.h"
#include "imagePixels.h"
#include "toolkit/binarySwitch.h"
#include "window/mainPanel.h"

#include <QFontMetrics>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <algorithm>

namespace
{

constexpr QSize kStartSize{780, 548};
constexpr QSize kFullHd{1920, 1080};

// Object 2000..3000 in the upper half, tolerance window 3500..4500 in the
// lower half, the measured position inside the shadow, the evaluation window
// 1000..5000.
PositionBarModel barWithShadowAndWindow()
{
    PositionBarModel m;
    m.xMin = 1;
    m.xMax = 6144;
    m.position = {2500, 0.5};
    m.evalBegin = {1000, 0.5};
    m.evalEnd = {5000, 0.5};
    m.shadow.add({2000, 0.5, 3000, 1.0, BarColour::Shadow});
    m.toleranceWindows.add({3500, 0.0, 4500, 0.5, BarColour::Tolerance});
    return m;
}

QImage drawnBar(MainPanel &panel)
{
    QCustomPlot *bar = panel.main.GRAPHData;
    preparePositionBar(bar);
    showPositionBar(bar, barWithShadowAndWindow());
    bar->replot();
    return bar->toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

using imagetest::linesWith;
using imagetest::widestRow;

// Exactly this colour: the bar is drawn without smoothing.
auto exactly(QRgb colour)
{
    return [colour](QRgb pixel) { return pixel == colour; };
}

struct Sizes {
    QSize roll;
    QSize bar;
};

Sizes sizesAt(MainPanel &panel, QSize windowSize)
{
    panel.resize(windowSize);
    panel.layout()->activate();
    return {panel.main.GRAPHRaw->size(), panel.main.GRAPHData->size()};
}

class WindowLayout : public testing::Test
{
  protected:
    void SetUp() override
    {
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ASSERT_EQ(panel.size(), kStartSize);
    }

    MainPanel panel;
};

TEST_F(WindowLayout, positionBarShowsShadowWindowAndCursorsApartAtTheStartSize)
{
    const QImage image = drawnBar(panel);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    EXPECT_GE(linesWith(image, exactly(red), Qt::Vertical), 10) << "shadow";
    EXPECT_GE(linesWith(image, exactly(green), Qt::Vertical), 10) << "tolerance window";

    // The shadow spans 1000 of the 6143 pixels; the black cursor inside it
    // takes a thin line of it, not a band.
    QCustomPlot *bar = panel.main.GRAPHData;
    const double shadowWidth = bar->xAxis->coordToPixel(3000) - bar->xAxis->coordToPixel(2000);
    EXPECT_GE(widestRow(image, exactly(red)), shadowWidth - 3);
    const int cursorX = qRound(bar->xAxis->coordToPixel(2500));
    const int midShadow = qRound(bar->yAxis->coordToPixel(0.75));
    const int midWindow = qRound(bar->yAxis->coordToPixel(0.25));
    EXPECT_EQ(image.pixel(cursorX, midShadow), qRgb(0, 0, 0)) << "cursor 1 over the shadow";
    EXPECT_EQ(image.pixel(cursorX, midWindow), qRgb(0, 0, 0)) << "cursor 1 over the whole bar";
    EXPECT_EQ(image.pixel(cursorX + 2, midShadow), red);
    EXPECT_EQ(image.pixel(cursorX - 2, midShadow), red);
    const int beginX = qRound(bar->xAxis->coordToPixel(1000));
    EXPECT_EQ(image.pixel(beginX, midWindow), qRgb(0, 0, 255)) << "cursor 2 in its own colour";
}

TEST_F(WindowLayout, graphsAndPositionBarGrowWithTheWindow)
{
    const Sizes start = sizesAt(panel, kStartSize);
    // The room the roll graph had before (335 x 175) and the bar's full width
    // under the displays.
    EXPECT_GE(start.roll.width(), 335);
    EXPECT_GE(start.roll.height(), 200);
    EXPECT_GE(start.bar.width(), 500);
    EXPECT_GE(start.bar.height(), 30);

    const Sizes full = sizesAt(panel, kFullHd);
    EXPECT_GE(full.roll.width(), 2 * start.roll.width());
    EXPECT_GE(full.roll.height(), 2 * start.roll.height());
    EXPECT_GE(full.bar.width(), 2 * start.bar.width());
    EXPECT_GE(full.bar.height(), 2 * start.bar.height());
}

TEST_F(WindowLayout, graphsKeepTheirPlaceWhenRunAndVideoTakeTurns)
{
    auto &m = panel.main;
    const QRect roll = m.GRAPHRaw->geometry();
    const QRect bar = m.GRAPHData->geometry();
    m.GRAPHRaw->hide();
    m.TOGGButtonZoom->hide();
    m.GRAPHVideo->show();
    m.TEXTVideoUnit->show();
    m.TOGGButtonRaw->show();
    panel.layout()->activate();
    EXPECT_EQ(m.GRAPHVideo->geometry(), roll);
    EXPECT_EQ(m.GRAPHData->geometry(), bar);
}

TEST_F(WindowLayout, tabsTakeTheHeightOfThePageOnShow)
{
    QTabWidget *tabs = panel.main.TABmain;
    tabs->setCurrentWidget(panel.paraPage);
    panel.layout()->activate();
    const int withParameters = panel.main.GRAPHRaw->height();
    EXPECT_LE(panel.paraPage->height(), panel.paraPage->sizeHint().height() + 4)
        << "empty room below the parameters";
    tabs->setCurrentWidget(panel.videoPage);
    panel.layout()->activate();
    EXPECT_LE(panel.videoPage->height(), panel.videoPage->sizeHint().height() + 4);
    EXPECT_GE(withParameters, panel.main.GRAPHRaw->height());
}

// The start shows the empty roll graph without the toggles and the unit of
// the loops that have not run: ZOOM comes with RUN, 2-LEVEL and the video
// unit with VIDEO.
TEST_F(WindowLayout, theEmptyRollGraphStartsWithoutTheLoopsToggles)
{
    auto &m = panel.main;
    EXPECT_TRUE(m.GRAPHRaw->isVisible());
    for (QWidget *hidden : std::initializer_list<QWidget *>{m.TOGGButtonZoom, m.TOGGButtonRaw,
                                                            m.TEXTVideoUnit, m.GRAPHVideo})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
}

// Both positions' names are on show, so the switch says what ticking selects.
TEST_F(WindowLayout, binarySwitchesShowBothPositions)
{
    panel.main.TABmain->setCurrentWidget(panel.videoPage);
    panel.layout()->activate();
    for (BinarySwitch *binary : {panel.main.BINSWmillimeter, panel.video.BINSWTarget}) {
        SCOPED_TRACE(binary->objectName().toStdString());
        QFont bold = binary->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const int names = metrics.horizontalAdvance(binary->offText()) +
                          metrics.horizontalAdvance(binary->onText());
        EXPECT_GT(binary->sizeHint().width(), names);
        EXPECT_GE(binary->width(), binary->sizeHint().width());
    }
}

// The longest lines of the model table stay whole at the start size.
TEST_F(WindowLayout, modelBoxShowsItsLinesWholeAtTheStartSize)
{
    QPlainTextEdit *box = panel.calib.modelInfoBox;
    box->setPlainText(QStringLiteral("-------- K-ZIR-VK-(F)-16-CL --------\n"
                                     "2048 subpixel - pixel-pitch =  7.938 µm\n"
                                     "working range = 16.2 mm\n"
                                     "resolution    = +/- 8 µm"));
    panel.main.TABmain->setCurrentWidget(panel.calibPage);
    panel.layout()->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0) << "a line runs out on the right";
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << "a line is below the box";
}

} // namespace
