// The window for a keyboard and screen-reader user: every control says what it
// is over the accessibility interface, Tab reaches every enabled control of
// every page, and the switches flip with the space bar.
#include "panel/panelFixture.h"

#include "core/parameterFrame.h"
#include "display/unitSwitch.h"
#include "toolkit/binarySwitch.h"
#include "toolkit/ledIndicator.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

#include <map>
#include <set>

using paneltest::PanelTest;

namespace
{

bool isGraph(const QWidget *w)
{
    return w->inherits("QCustomPlot");
}

bool hasControlClass(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QTabBar *>(w) || qobject_cast<const LedIndicator *>(w) || isGraph(w);
}

// The control a widget belongs to: the outermost control around it, so that a
// spin box's line edit or a text box's scroll bar counts as the box itself.
QWidget *controlOf(QWidget *w)
{
    QWidget *control = nullptr;
    for (; w && w != mainPanel; w = w->parentWidget())
        if (hasControlClass(w))
            control = w;
    return control;
}

std::vector<QWidget *> allControls()
{
    std::vector<QWidget *> controls;
    for (QWidget *w : mainPanel->findChildren<QWidget *>())
        if (controlOf(w) == w)
            controls.push_back(w);
    return controls;
}

// A tab bar is named by its tab widget's page, the rest by their object names.
QString nameOf(const QWidget *control)
{
    if (qobject_cast<const QTabBar *>(control))
        return control->parentWidget()->objectName() + QStringLiteral(" (tab bar)");
    return control->objectName();
}

std::string listed(const QStringList &names)
{
    return names.join(QStringLiteral(", ")).toStdString();
}

// What a screen reader announces as the control's name. On this platform a
// combo box answers its current item as its name; the label it is a buddy of
// names it, through the label relation.
QString spokenName(QWidget *control)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    if (!iface)
        return {};
    if (!qobject_cast<QComboBox *>(control))
        return iface->text(QAccessible::Name);
    QStringList labels;
    for (const auto &[label, relation] : iface->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    return labels.join(u' ');
}

// The nearest page (of TABmain or TABcalib) a control sits on, or the window.
QString pageOf(const QWidget *control)
{
    static const QStringList pages{"paraPage",    "videoPage",     "calibPage",    "recorderPage",
                                   "connectPage", "calibStepPage", "calibDataPage"};
    for (const QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (pages.contains(w->objectName()))
            return w->objectName();
    return QStringLiteral("mainPanel");
}

// Presses Tab from the focused control until the focus is back on it, and
// returns every control it passed.
std::set<QWidget *> tabRound()
{
    constexpr int kMaxStops = 200;
    QWidget *start = QApplication::focusWidget();
    std::set<QWidget *> reached;
    for (int stop = 0; stop < kMaxStops && QApplication::focusWidget(); ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(controlOf(QApplication::focusWidget()));
        if (QApplication::focusWidget() == start)
            break;
    }
    return reached;
}

// The controls a keyboard user must be able to reach now but Tab did not.
QStringList missedByTab(const std::set<QWidget *> &reached)
{
    QStringList missed;
    for (QWidget *control : allControls())
        if (control->isVisible() && control->isEnabled() && !isGraph(control) &&
            !reached.count(control))
            missed << nameOf(control);
    return missed;
}

void expectTabReachesAll(const QWidget *shownPage)
{
    const QStringList missed = missedByTab(tabRound());
    EXPECT_TRUE(missed.isEmpty()) << "with " << shownPage->objectName().toStdString()
                                  << " shown, Tab does not reach: " << listed(missed);
}

// The next page of a tab control, chosen as a keyboard user does: with the
// arrow key on its tab bar.
void nextPageByKey(QTabWidget *tabs)
{
    tabs->tabBar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
}

class AccessibilityTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(startProgramWithTcpSimulator());
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainPanel));
    }
};

} // namespace

TEST_F(AccessibilityTest, everyControlHasANameOfItsOwnAndATabStop)
{
    QStringList unnamed;
    QStringList noTabStop;
    std::map<std::pair<QString, QString>, QStringList> sharedNames; // (page, name) -> controls
    for (QWidget *control : allControls()) {
        const QString name = spokenName(control).trimmed();
        if (name.isEmpty())
            unnamed << nameOf(control);
        else
            sharedNames[{pageOf(control), name}] << nameOf(control);
        // Graphs show what the displays beside them hold: they are named, but no stop.
        if (!isGraph(control) && !(control->focusPolicy() & Qt::TabFocus))
            noTabStop << nameOf(control);
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "no accessible name (set accessibleName, or a buddy "
                                      "label for a combo box): "
                                   << listed(unnamed);
    EXPECT_TRUE(noTabStop.isEmpty()) << "focus policy without Tab: " << listed(noTabStop);
    for (const auto &[where, controls] : sharedNames)
        EXPECT_EQ(controls.size(), 1)
            << "on " << where.first.toStdString() << " these controls share the name \""
            << where.second.toStdString() << "\": " << listed(controls);

    for (QTabWidget *tabs : {mainPanel->main.TABmain, mainPanel->calib.TABcalib})
        for (int page = 0; page < tabs->count(); ++page)
            EXPECT_FALSE(tabs->tabText(page).isEmpty())
                << nameOf(tabs->tabBar()).toStdString() << " page " << page;
}

TEST_F(AccessibilityTest, tabReachesEveryEnabledControlOfEveryPage)
{
    QTabWidget *pages = mainPanel->main.TABmain;
    QTabWidget *calibPages = mainPanel->calib.TABcalib;
    ASSERT_EQ(pages->currentIndex(), 0);
    ASSERT_EQ(calibPages->currentIndex(), 0);
    for (int page = 0; page < pages->count(); ++page) {
        if (page > 0)
            nextPageByKey(pages);
        ASSERT_EQ(pages->currentIndex(), page) << "the arrow key did not turn the page";
        expectTabReachesAll(pages->currentWidget());
        if (pages->currentWidget() == mainPanel->calibPage) {
            nextPageByKey(calibPages);
            ASSERT_EQ(calibPages->currentWidget(), mainPanel->calibDataPage);
            expectTabReachesAll(mainPanel->calibDataPage);
        }
    }
}

TEST_F(AccessibilityTest, switchesFlipWithTheSpaceBarAndSayTheirPosition)
{
    BinarySwitch *unit = mainPanel->main.BINSWmillimeter;
    unit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(unit, Qt::Key_Space);
    EXPECT_EQ(panelState().mmMode, 1) << "the displays did not switch to millimetres";
    EXPECT_TRUE(spokenName(unit).endsWith(QStringLiteral("MM"))) << spokenName(unit).toStdString();

    QRadioButton *eeprom = mainPanel->main.RBTEeprom;
    eeprom->setFocus(Qt::TabFocusReason);
    QTest::keyClick(eeprom, Qt::Key_Space);
    EXPECT_EQ(panelState().memoryTarget, TARGET_EEPROM);
    EXPECT_FALSE(mainPanel->main.RBTRam->isChecked());

    mainPanel->main.TABmain->setCurrentWidget(mainPanel->videoPage);
    BinarySwitch *target = mainPanel->video.BINSWTarget;
    const QString before = spokenName(target);
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, Qt::Key_Space);
    EXPECT_EQ(target->value(), 2);
    EXPECT_NE(spokenName(target), before) << "the name does not follow the position";

    LedIndicator *lamp = mainPanel->main.LEDStatus0;
    lamp->setOn(false);
    const QString off = spokenName(lamp);
    lamp->setOn(true);
    EXPECT_NE(spokenName(lamp), off) << "the lamp's name does not tell on from off";
}

TEST_F(AccessibilityTest, theThresholdReadoutSaysItsValueAndFollowsTheSlider)
{
    mainPanel->main.TABmain->setCurrentWidget(mainPanel->videoPage);
    choose(mainPanel->video.DROPvthdmode, 0); // the fixed threshold
    session().model.videoMax = 1024;
    QWidget *readout = mainPanel->video.TEXTVideoThreshold;
    for (const auto &[percent, said] :
         {std::pair{57, "57 % = 583 of 1024 counts"}, std::pair{40, "40 % = 409 of 1024 counts"}}) {
        enter(mainPanel->video.SLIDEVideoThreshold, percent);
        EXPECT_EQ(spokenName(readout).toStdString(), said);
    }
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(readout);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->text(QAccessible::Description), "Video threshold set by the slider");
}
