// Every help box of the real window, opened by a right click on each control of
// each page: it stands wholly inside the window and shows its whole text, at the
// start size and filling a large screen. The same tests run a second time with
// the screen scaled twofold (QT_SCALE_FACTOR=2, tests/CMakeLists.txt).
#include "panel/panelFixture.h"

#include "toolkit/helpBox.h"

#include <QLabel>
#include <QTabWidget>

using paneltest::PanelTest;

void PrintTo(const QSize &size, std::ostream *os)
{
    *os << size.width() << " x " << size.height();
}

namespace
{

constexpr QSize kStartSize{780, 548};
constexpr QSize kFullHd{1920, 1080};

// Qt's own pieces of a control (a spin box's line edit) are the control's.
bool isNamedWidget(const QWidget *w)
{
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

// The controls a user sees now. The simulated model dims some of them, which
// another model enables: their boxes are checked too.
QList<QWidget *> shownControls()
{
    QList<QWidget *> shown;
    for (QWidget *w : mainPanel->findChildren<QWidget *>())
        if (isNamedWidget(w) && w->isVisible() &&
            !w->objectName().startsWith(QLatin1String("helpBox")))
            shown << w;
    return shown;
}

QList<QLabel *> shownBoxes()
{
    QList<QLabel *> boxes;
    for (int number : {1, 2})
        if (QLabel *box = helpBox(mainPanel, number); box && box->isVisible())
            boxes << box;
    return boxes;
}

struct Page {
    int main;
    int calib; // the calibration page's inner page, -1 elsewhere
};

constexpr Page kPages[] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {3, -1}, {4, -1}};

class HelpBoxes : public PanelTest, public ::testing::WithParamInterface<QSize>
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(startProgramWithTcpSimulator());
        mainPanel->resize(GetParam());
        mainPanel->layout()->activate();
    }

    static void showPage(Page page)
    {
        mainPanel->main.TABmain->setCurrentIndex(page.main);
        if (page.calib >= 0)
            mainPanel->calib.TABcalib->setCurrentIndex(page.calib);
    }

    // Right-clicks each control of the shown page and checks each box it opens.
    // Returns how many boxes were opened, to show the page was searched.
    int checkBoxesOfShownPage()
    {
        int opened = 0;
        for (QWidget *control : shownControls()) {
            hideHelpBoxes(mainPanel);
            const bool dimmed = !control->isEnabled();
            control->setEnabled(true);
            rightClick(control);
            control->setEnabled(!dimmed);
            for (QLabel *box : shownBoxes()) {
                ++opened;
                expectWhole(control, box);
            }
        }
        hideHelpBoxes(mainPanel);
        return opened;
    }

    static void expectWhole(const QWidget *control, const QLabel *box)
    {
        const std::string where = control->objectName().toStdString() + " at " +
                                  std::to_string(mainPanel->width()) + " x " +
                                  std::to_string(mainPanel->height());
        const QRect window = mainPanel->rect();
        EXPECT_TRUE(window.contains(box->geometry()))
            << where << ": box at " << box->x() << "," << box->y() << " size " << box->width()
            << " x " << box->height();
        EXPECT_GE(box->width(), box->sizeHint().width()) << where << ": text cut on the right";
        EXPECT_GE(box->height(), box->sizeHint().height()) << where << ": text cut below";
    }
};

} // namespace

TEST_P(HelpBoxes, StandInsideTheWindowAndShowTheirWholeText)
{
    int opened = 0;
    for (const Page page : kPages) {
        showPage(page);
        opened += checkBoxesOfShownPage();
    }
    EXPECT_GT(opened, 40) << "the right clicks opened hardly any help box";
}

// A box opened in a large window stays inside when the window shrinks back.
TEST_P(HelpBoxes, StayInsideWhenTheWindowShrinks)
{
    mainPanel->resize(kFullHd);
    mainPanel->layout()->activate();
    showPage({0, -1});
    rightClick(mainPanel->main.BTNGet);
    ASSERT_EQ(shownBoxes().size(), 1);
    mainPanel->resize(GetParam());
    mainPanel->layout()->activate();
    expectWhole(mainPanel->main.BTNGet, shownBoxes().front());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, HelpBoxes, ::testing::Values(kStartSize, kFullHd),
                         [](const auto &info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });
