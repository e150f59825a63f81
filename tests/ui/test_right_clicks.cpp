// Right clicks on the real window offscreen: a click belongs to the control
// under the pointer, never also to the tab control or the window around it.
#include "panel/panelFixture.h"

#include "calib/calibDataPage.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <optional>

using paneltest::PanelTest;

namespace
{

// Index of the calibration page in TABmain. The other page numbers in the tables below are such
// indexes too: a test brings that page to the front, and its visibility check fails if the tabs
// are reordered without the tables.
constexpr int kCalibTab = 2;

struct PageControl {
    const char *name;
    int page;
    // A function, not a pointer: GoogleTest builds the parameter values before any SetUp runs, so
    // the widget can only be looked up from the test body.
    std::function<QWidget *()> control;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PageControl. Failures then show the name instead of raw bytes.
void PrintTo(const PageControl &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace

class RightClick : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        writeSettings("[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 200\r\n\r\n");
        startProgram();
        // Popups from the start are dropped, so the tests count only what their own clicks open.
        popups.shown.clear();
    }

    // Matches title and text together, so a popup a control opens for itself is not counted as the
    // tab info.
    long infoPopups() const
    {
        return std::count_if(popups.shown.begin(), popups.shown.end(), [](const auto &s) {
            return s.title == "INFO!" && s.text == "TabInfoMain";
        });
    }
};

class RightClickInsideAPage : public RightClick, public ::testing::WithParamInterface<PageControl>
{
};

TEST_P(RightClickInsideAPage, ShowsNoTabInfo)
{
    mainPanel->main.TABmain->setCurrentIndex(GetParam().page);
    QWidget *control = GetParam().control();
    ASSERT_TRUE(control->isVisible());
    rightClick(control);
    EXPECT_EQ(infoPopups(), 0);
}

// The log is clicked on its viewport and the port number on its inner line edit, because those
// children lie under the pointer there. The names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Controls, RightClickInsideAPage,
    ::testing::Values(
        PageControl{"connLog", 4, [] { return mainPanel->connect.connLog->viewport(); }},
        PageControl{"CBTNTryToConnect", 4, [] { return mainPanel->connect.CBTNTryToConnect; }},
        PageControl{"CBTNAcceptComSetting_dimmed", 4,
                    [] { return mainPanel->connect.CBTNAcceptComSetting; }},
        PageControl{"NUMrs232comport", 4,
                    [] { return mainPanel->connect.NUMrs232comport->findChild<QLineEdit *>(); }},
        PageControl{"TEXTcalibration", kCalibTab, [] { return mainPanel->calib.TEXTcalibration; }},
        PageControl{"paraPage", 0, [] { return mainPanel->paraPage; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RightClick, OnTheTabBarShowsTheTabInfoOnce)
{
    QTabBar *tabs = mainPanel->main.TABmain->tabBar();
    QTest::mousePress(tabs, Qt::RightButton, {}, tabs->tabRect(1).center());
    QTest::mouseRelease(tabs, Qt::RightButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(infoPopups(), 1);
    // Counts popups of every kind, so a second one with another text fails here although the line
    // above passes.
    EXPECT_EQ(popups.shown.size(), 1u);
}

namespace
{

struct Spot {
    const char *name;
    int page;
    std::function<QWidget *()> widget;
    bool restores; // a background spot brings the window back to its layout size
};

void PrintTo(const Spot &s, std::ostream *os)
{
    *os << s.name;
}

// A point of `w` where none of its children lies, in its own coordinates.
std::optional<QPoint> emptySpotOf(const QWidget *w)
{
    // A coarse grid is enough: a widget 10 pixels wide is probed at x = 1, 4 and 7. A bare strip
    // narrower than the step can be missed.
    constexpr int kStep = 3;
    for (int y = 1; y < w->height(); y += kStep)
        for (int x = 1; x < w->width(); x += kStep)
            if (!w->childAt(x, y))
                return QPoint(x, y);
    // Reached when children cover every probed point, or when the widget has no area; the caller's
    // assertion then ends the test.
    return std::nullopt;
}

} // namespace

class RightDoubleClickOn : public RightClick, public ::testing::WithParamInterface<Spot>
{
};

TEST_P(RightDoubleClickOn, RestoresTheLayoutSizeOnlyOnTheBackground)
{
    mainPanel->main.TABmain->setCurrentIndex(GetParam().page);
    // Differs from the layout size of 780 x 548, so a restored window can be told from an
    // untouched one.
    mainPanel->resize(900, 700);
    // Lays the children out now instead of at a later event, so the search for a bare spot sees
    // their final places.
    mainPanel->layout()->activate();
    QWidget *widget = GetParam().widget();
    ASSERT_TRUE(widget->isVisible());
    const std::optional<QPoint> spot = emptySpotOf(widget);
    ASSERT_TRUE(spot) << "no bare spot on it";
    // QTest hands the events straight to `widget` without looking for a child at that point. Over
    // a child, this would be a click no user could make.
    QTest::mouseDClick(widget, Qt::RightButton, {}, *spot);
    EXPECT_EQ(mainPanel->size(), GetParam().restores ? QSize(780, 548) : QSize(900, 700));
}

INSTANTIATE_TEST_SUITE_P(
    Spots, RightDoubleClickOn,
    ::testing::Values(
        Spot{"windowMargin", 4, [] { return static_cast<QWidget *>(mainPanel); }, true},
        Spot{"brandingStrip", 4, [] { return mainPanel->main.brandingBox; }, true},
        Spot{"logo", 4, [] { return mainPanel->main.PICTlogo; }, true},
        Spot{"underLink", 4, [] { return mainPanel->main.labelLinkIndicator; }, true},
        Spot{"caption", 4, [] { return mainPanel->main.labelNUMEdgeLeft; }, true},
        Spot{"connectPage", 4, [] { return mainPanel->connectPage; }, true},
        Spot{"paraPage", 0, [] { return mainPanel->paraPage; }, true},
        Spot{"thresholdFrame", 1, [] { return mainPanel->video.thresholdFrame; }, true},
        Spot{"calibStepPage", kCalibTab, [] { return mainPanel->calibStepPage; }, true},
        Spot{"runButton", 4, [] { return mainPanel->main.BTNRun; }, false},
        Spot{"tryToConnect", 4, [] { return mainPanel->connect.CBTNTryToConnect; }, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RightClick, DoubleClickOnTheCalibrationCaptionOnlySwitchesTheServiceMode)
{
    mainPanel->main.TABmain->setCurrentIndex(kCalibTab);
    mainPanel->resize(900, 700);
    rightDoubleClick(mainPanel->calib.TEXTcalibration);
    // Shows that the double click reached the caption; without this, the two checks below would
    // also pass for a click that did nothing.
    EXPECT_EQ(panelState().calibLocked, 0);
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_EQ(mainPanel->size(), QSize(900, 700)) << "the window's own double click fired too";
}
