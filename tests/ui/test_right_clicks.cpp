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

using paneltest::PanelTest;

namespace
{

// Position of the calibration page in TABmain, counted from 0. The page numbers in the parameter
// list below follow the same order, so moving a tab means changing them too.
constexpr int kCalibTab = 2;

struct PageControl {
    const char *name;
    int page;
    // A function rather than a pointer, because GoogleTest builds the parameter list before any
    // SetUp has run. The widget is looked up inside the test body.
    std::function<QWidget *()> control;
};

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
        // Drops whatever popped up during program start, so that later counts cover the test's own
        // clicks.
        popups.shown.clear();
    }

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
    // A widget on a tab page that is not current is not visible. A wrong page number therefore
    // stops the test here instead of letting the zero count pass for the wrong reason.
    ASSERT_TRUE(control->isVisible());
    rightClick(control);
    EXPECT_EQ(infoPopups(), 0);
}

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
    // Press and release are sent as separate events, so a handler reacting to both would raise the
    // count to 2.
    QTest::mousePress(tabs, Qt::RightButton, {}, tabs->tabRect(1).center());
    QTest::mouseRelease(tabs, Qt::RightButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(infoPopups(), 1);
    EXPECT_EQ(popups.shown.size(), 1u);
}

TEST_F(RightClick, DoubleClickOnTheCalibrationCaptionOnlySwitchesTheServiceMode)
{
    mainPanel->main.TABmain->setCurrentIndex(kCalibTab);
    // A known size to compare with at the end, where a changed size reveals that the window
    // handled the double click as well.
    mainPanel->resize(900, 700);
    rightDoubleClick(mainPanel->calib.TEXTcalibration);
    EXPECT_EQ(panelState().calibLocked, 0);
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_EQ(mainPanel->size(), QSize(900, 700)) << "the window's own double click fired too";
}
