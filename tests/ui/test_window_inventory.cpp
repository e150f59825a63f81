// The window holds every control the program addresses, under its name, with
// the kind the code relies on, on its page; the pages sit in their tab order.
#include "codec/modelCodes.h"
#include "toolkit/binarySwitch.h"
#include "window/mainPanel.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

// Lets GoogleTest print a QString as readable text in failure messages. It stands in the global
// namespace, where QString lives, because GoogleTest finds it by argument-dependent lookup; inside
// the unnamed namespace below it would not be found.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace
{

// Each kind stands for a set of properties that hasKind() checks, not just for a widget class. A
// new kind needs its own case there, or its controls fail as unknown.
enum class Kind {
    Ring,          // QComboBox, fixed items
    AddressBox,    // editable QComboBox that never inserts by itself
    IntInput,      // QSpinBox, value taken on commit
    RealInput,     // QDoubleSpinBox, value taken on commit
    Display,       // read-only QDoubleSpinBox without buttons, a Tab stop only, whole numbers
    MmDisplay,     // a display of millimetres, three decimals
    Slider,        // horizontal QSlider
    Button,        // plain QPushButton
    OnOffButton,   // checkable QPushButton
    Radio,         // QRadioButton whose exclusivity the code keeps
    Check,         // QCheckBox
    Switch,        // BinarySwitch
    Led,           // LedIndicator
    Graph,         // QCustomPlot
    PictureButton, // QToolButton
    TextDisplay,   // read-only QLineEdit
    TextInput,     // editable QLineEdit
    TextBox,       // read-only QPlainTextEdit
    Label,         // QLabel
    Decoration,    // QFrame or a subclass (caption labels are frames too)
    Tabs,          // QTabWidget
};

// Serves both combo box kinds. The insert policy matters just for the editable one, where Qt would
// otherwise add typed text to the list when Enter is pressed.
testing::AssertionResult isRing(QWidget *w, bool editable)
{
    auto *box = qobject_cast<QComboBox *>(w);
    if (!box)
        return testing::AssertionFailure() << "is no QComboBox";
    if (box->isEditable() != editable)
        return testing::AssertionFailure() << "editable is " << box->isEditable();
    // NoInsert leaves it to the program which addresses enter the list.
    if (editable && box->insertPolicy() != QComboBox::NoInsert)
        return testing::AssertionFailure() << "inserts entries by itself";
    return testing::AssertionSuccess();
}

// The caller casts to the spin box class it expects, so a null pointer here means a control of the
// wrong class or no spin box at all. The remaining checks are the same for whole and real numbers.
testing::AssertionResult isInput(QAbstractSpinBox *box)
{
    if (!box)
        return testing::AssertionFailure() << "has the wrong spin-box class";
    // With keyboard tracking on, typing 123 would report 1, 12 and 123 in turn; with it off, the
    // value is reported once the entry is committed.
    if (box->isReadOnly() || box->keyboardTracking())
        return testing::AssertionFailure() << "is read-only or tracks every key";
    return testing::AssertionSuccess();
}

// Checks a spin box used as a number readout. The number of decimals is the one thing that
// separates a whole-number display, 0, from a millimetre display, 3.
testing::AssertionResult isDisplay(QWidget *w, int decimals)
{
    auto *box = qobject_cast<QDoubleSpinBox *>(w);
    if (!box)
        return testing::AssertionFailure() << "is no QDoubleSpinBox";
    // Qt::TabFocus is compared exactly, so a display that also takes the focus on a click is
    // refused.
    if (!box->isReadOnly() || box->buttonSymbols() != QAbstractSpinBox::NoButtons ||
        box->focusPolicy() != Qt::TabFocus)
        return testing::AssertionFailure() << "is editable, has buttons or is not a Tab stop only";
    // A spin box clamps what it is given to its range, and Qt's default ends at 99.99. A display
    // with a narrow range would show a wrong number without any error.
    if (box->minimum() > -1e6 || box->maximum() < 1e6)
        return testing::AssertionFailure() << "range too narrow for a display";
    if (box->decimals() != decimals)
        return testing::AssertionFailure() << "shows " << box->decimals() << " decimals";
    return testing::AssertionSuccess();
}

// Both button kinds are the same class; the checkable flag tells an on/off button, which keeps its
// state, from one that just fires.
testing::AssertionResult isPushButton(QWidget *w, bool checkable)
{
    auto *button = qobject_cast<QPushButton *>(w);
    if (!button)
        return testing::AssertionFailure() << "is no QPushButton";
    if (button->isCheckable() != checkable)
        return testing::AssertionFailure() << "checkable is " << button->isCheckable();
    return testing::AssertionSuccess();
}

// One class serves text displays and text inputs, so the read-only flag decides. A display that
// could be typed into fails here.
testing::AssertionResult isLineEdit(QWidget *w, bool readOnly)
{
    auto *edit = qobject_cast<QLineEdit *>(w);
    if (!edit)
        return testing::AssertionFailure() << "is no QLineEdit";
    if (edit->isReadOnly() != readOnly)
        return testing::AssertionFailure() << "read-only is " << edit->isReadOnly();
    return testing::AssertionSuccess();
}

// Compares by class name through the meta-object, so the headers of the graph and the indicator
// are not needed. Subclasses pass as well. The widget must not be null.
testing::AssertionResult isA(QWidget *w, const char *className)
{
    if (!w->inherits(className))
        return testing::AssertionFailure() << "is a " << w->metaObject()->className();
    return testing::AssertionSuccess();
}

// Maps each kind to its check and returns the reason along with the result, so that the failure
// message says what is wrong with the control.
testing::AssertionResult hasKind(QWidget *w, Kind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point to
    // a kind without a case.
    switch (kind) {
    case Kind::Ring:
        return isRing(w, false);
    case Kind::AddressBox:
        return isRing(w, true);
    case Kind::IntInput:
        // The cast happens here because isInput() sees the common base class, which cannot tell
        // the two spin boxes apart.
        return isInput(qobject_cast<QSpinBox *>(w));
    case Kind::RealInput:
        return isInput(qobject_cast<QDoubleSpinBox *>(w));
    case Kind::Display:
        return isDisplay(w, 0);
    case Kind::MmDisplay:
        return isDisplay(w, 3);
    case Kind::Slider: {
        auto *slider = qobject_cast<QSlider *>(w);
        if (!slider || slider->orientation() != Qt::Horizontal)
            return testing::AssertionFailure() << "is no horizontal QSlider";
        return testing::AssertionSuccess();
    }
    case Kind::Button:
        return isPushButton(w, false);
    case Kind::OnOffButton:
        return isPushButton(w, true);
    case Kind::Radio: {
        auto *radio = qobject_cast<QRadioButton *>(w);
        // Auto-exclusion is on by default in a QRadioButton, and Qt would then uncheck siblings
        // under the same parent by itself. The program sets the group's state, so it must be off.
        if (!radio || radio->autoExclusive())
            return testing::AssertionFailure() << "is no QRadioButton free of auto-exclusion";
        return testing::AssertionSuccess();
    }
    case Kind::Check:
        // isA() accepts subclasses too, so a BinarySwitch is turned away first; a control listed
        // as a check box must be a plain one.
        if (qobject_cast<BinarySwitch *>(w))
            return testing::AssertionFailure() << "is a BinarySwitch, not a check box";
        return isA(w, "QCheckBox");
    case Kind::Switch:
        return isA(w, "BinarySwitch");
    case Kind::Led:
        return isA(w, "LedIndicator");
    case Kind::Graph:
        return isA(w, "QCustomPlot");
    case Kind::PictureButton:
        return isA(w, "QToolButton");
    case Kind::TextDisplay:
        return isLineEdit(w, true);
    case Kind::TextInput:
        return isLineEdit(w, false);
    case Kind::TextBox: {
        auto *box = qobject_cast<QPlainTextEdit *>(w);
        if (!box || !box->isReadOnly())
            return testing::AssertionFailure() << "is no read-only QPlainTextEdit";
        return testing::AssertionSuccess();
    }
    case Kind::Label:
        return isA(w, "QLabel");
    // QLabel derives from QFrame, so a caption label passes as decoration, while a bare frame does
    // not pass as a label.
    case Kind::Decoration:
        return isA(w, "QFrame");
    case Kind::Tabs:
        return isA(w, "QTabWidget");
    }
    // Reached when the value matches no case above; the control then fails instead of passing
    // unchecked.
    return testing::AssertionFailure() << "unknown kind";
}

// One expected control: its object name, its kind and the object name of the nearest panel around
// it, as panelOf() finds it.
struct Control {
    const char *name;
    Kind kind;
    const char *page;
};

// Controls on the two inner calibration pages are listed under those pages and not under
// calibPage, because the nearest panel counts. The test goes from this table to the window, so a
// control that is in the window but not in the table is not reported.
const Control kInventory[] = {
    {"statusLine", Kind::TextDisplay, "mainPanel"},
    {"TABmain", Kind::Tabs, "mainPanel"},
    {"helpBox1", Kind::Label, "mainPanel"},
    {"helpBox2", Kind::Label, "mainPanel"},
    {"BINSWmillimeter", Kind::Switch, "mainPanel"},
    {"TOGGButtonZoom", Kind::OnOffButton, "mainPanel"},
    {"TOGGButtonRaw", Kind::OnOffButton, "mainPanel"},
    {"NEDITEdgeLeft", Kind::IntInput, "mainPanel"},
    {"NEDITEdgeRight", Kind::IntInput, "mainPanel"},
    {"ButtonReset", Kind::Button, "mainPanel"},
    {"comPortIndicator", Kind::Display, "mainPanel"},
    {"ipAddressIndicator", Kind::TextDisplay, "mainPanel"},
    {"BTNRun", Kind::Button, "mainPanel"},
    {"BTNStop", Kind::Button, "mainPanel"},
    {"GRAPHRaw", Kind::Graph, "mainPanel"},
    {"BTNVideo", Kind::Button, "mainPanel"},
    {"GRAPHVideo", Kind::Graph, "mainPanel"},
    {"TEXTVideoUnit", Kind::Label, "mainPanel"},
    {"BTNSend", Kind::Button, "mainPanel"},
    {"BTNGet", Kind::Button, "mainPanel"},
    {"RBTRam", Kind::Radio, "mainPanel"},
    {"RBTEeprom", Kind::Radio, "mainPanel"},
    {"RBTFile", Kind::Radio, "mainPanel"},
    {"GRAPHData", Kind::Graph, "mainPanel"},
    {"NUMEdgeLeft", Kind::Display, "mainPanel"},
    {"NUMEdgeRight", Kind::Display, "mainPanel"},
    {"NUMMeasValuePixel", Kind::Display, "mainPanel"},
    {"NUMMeasValueMm", Kind::MmDisplay, "mainPanel"},
    {"NUMMeasValue", Kind::Display, "mainPanel"},
    {"NUMMinValue", Kind::Display, "mainPanel"},
    {"NUMMaxValue", Kind::Display, "mainPanel"},
    {"NUMDarkPixels", Kind::Display, "mainPanel"},
    {"NUMTolUpperMm", Kind::MmDisplay, "mainPanel"},
    {"NUMTolLowerMm", Kind::MmDisplay, "mainPanel"},
    {"LEDStatus0", Kind::Led, "mainPanel"},
    {"LEDStatus1", Kind::Led, "mainPanel"},
    {"LEDTrigger", Kind::Led, "mainPanel"},
    {"DECOanalogOut1", Kind::Decoration, "mainPanel"},
    {"DECOanalogOut2", Kind::Decoration, "mainPanel"},
    {"DECOintTrigger", Kind::Decoration, "mainPanel"},
    {"brandingBox", Kind::Decoration, "mainPanel"},
    {"PICTlogo", Kind::Label, "mainPanel"},

    {"DROPevalmode", Kind::Ring, "paraPage"},
    {"DROPintrgMode", Kind::Ring, "paraPage"},
    {"DROPpolarity", Kind::Ring, "paraPage"},
    {"DROPoutmode", Kind::Ring, "paraPage"},
    {"DROPaverage", Kind::Ring, "paraPage"},
    {"DROPanaMode", Kind::Ring, "paraPage"},
    {"DROPzoomMode", Kind::Ring, "paraPage"},
    {"NUMtrgPix", Kind::IntInput, "paraPage"},
    {"NEDITToleranceUP", Kind::IntInput, "paraPage"},
    {"NEDITToleranceLO", Kind::IntInput, "paraPage"},
    {"NEDITTeach", Kind::IntInput, "paraPage"},
    {"ButtonTeach", Kind::Button, "paraPage"},
    {"NUMToleranceUPMm", Kind::MmDisplay, "paraPage"},
    {"NUMToleranceLOMm", Kind::MmDisplay, "paraPage"},
    {"NUMTeachValueMm", Kind::MmDisplay, "paraPage"},

    {"SLIDEpower", Kind::Slider, "videoPage"},
    {"SLIDEVideoThreshold", Kind::Slider, "videoPage"},
    {"DROPopMode", Kind::Ring, "videoPage"},
    {"DROPhardware", Kind::Ring, "videoPage"},
    {"DROP_FilterType", Kind::Ring, "videoPage"},
    {"DROP_TrigMode", Kind::Ring, "videoPage"},
    {"DROPvthdmode", Kind::Ring, "videoPage"},
    {"CBTNSaveThreshold", Kind::Button, "videoPage"},
    {"BINSWTarget", Kind::Switch, "videoPage"},

    {"TABcalib", Kind::Tabs, "calibPage"},
    {"RBTHeader", Kind::OnOffButton, "calibPage"},
    {"RBTLookup", Kind::OnOffButton, "calibPage"},
    {"WriteXFLASH", Kind::Button, "calibPage"},
    {"ReadXFLASH", Kind::Button, "calibPage"},
    {"TEXTcalibration", Kind::Label, "calibPage"},
    {"modelInfoBox", Kind::TextBox, "calibPage"},

    {"CheckStep1", Kind::Check, "calibStepPage"},
    {"CheckStep2", Kind::Check, "calibStepPage"},
    {"NUMDiameter1", Kind::IntInput, "calibStepPage"},
    {"NUMDiameter2", Kind::IntInput, "calibStepPage"},
    {"ButtonAcceptObject1", Kind::Button, "calibStepPage"},
    {"ButtonAcceptObject2", Kind::Button, "calibStepPage"},
    {"ButtonDoFit", Kind::Button, "calibStepPage"},
    {"ButtonSaveCalValues", Kind::Button, "calibStepPage"},
    {"CBTNDiscardCalib", Kind::Button, "calibStepPage"},
    {"NUMCalSlope", Kind::RealInput, "calibStepPage"},
    {"NUMCalOffset", Kind::IntInput, "calibStepPage"},

    {"DROPhwtype", Kind::Ring, "calibDataPage"},
    {"NUMSerNo", Kind::IntInput, "calibDataPage"},
    {"NUMXfDivisor", Kind::IntInput, "calibDataPage"},
    {"NUMXfSize", Kind::IntInput, "calibDataPage"},
    {"NUMUmOffset", Kind::IntInput, "calibDataPage"},
    {"NUMUmSlope", Kind::RealInput, "calibDataPage"},
    {"NUMUmRange", Kind::IntInput, "calibDataPage"},
    {"TEXTcalibFile", Kind::TextDisplay, "calibDataPage"},
    {"PICBTNcalibfile", Kind::PictureButton, "calibDataPage"},

    {"DROPrs232mode", Kind::Ring, "recorderPage"},
    {"NUMsample", Kind::IntInput, "recorderPage"},
    {"NUMinctime", Kind::RealInput, "recorderPage"},
    {"PICBTNrecfile", Kind::PictureButton, "recorderPage"},
    {"PICBTNStopRecord", Kind::PictureButton, "recorderPage"},
    {"CBTNStartRecord", Kind::Button, "recorderPage"},
    {"TEXTRecordFile", Kind::TextDisplay, "recorderPage"},
    {"TEXTRecordDate", Kind::TextDisplay, "recorderPage"},
    {"TEXTRecordTime", Kind::TextDisplay, "recorderPage"},
    {"TEXTRecorderStatus", Kind::TextDisplay, "recorderPage"},
    {"NUMSampleCount", Kind::Display, "recorderPage"},
    {"NUMDurationDays", Kind::Display, "recorderPage"},
    {"NUMDurationHours", Kind::Display, "recorderPage"},
    {"NUMDurationMinutes", Kind::Display, "recorderPage"},
    {"NUMDurationSeconds", Kind::Display, "recorderPage"},

    {"DROPComType", Kind::Ring, "connectPage"},
    {"DROPBaudRate", Kind::Ring, "connectPage"},
    {"NUMrs232comport", Kind::IntInput, "connectPage"},
    {"STRINGipAddress", Kind::AddressBox, "connectPage"},
    {"StringPortNumber", Kind::TextInput, "connectPage"},
    {"CBTNTryToConnect", Kind::Button, "connectPage"},
    {"CBTNDisconnect", Kind::Button, "connectPage"},
    {"CBTNAcceptComSetting", Kind::Button, "connectPage"},
    {"CBTNChangeBaudRate", Kind::Button, "connectPage"},
    {"CBTNGenerateHWInfoFile", Kind::Button, "connectPage"},
    {"CHECKPublishMqtt", Kind::Check, "connectPage"},
    {"connLog", Kind::TextBox, "connectPage"},
    {"TEXTtcpNote", Kind::Label, "connectPage"},
};

// The nearest enclosing panel: a page of TABmain or TABcalib, or the window.
QString panelOf(const QWidget *control)
{
    // A new page whose controls enter the inventory must be added here, or they are reported under
    // the next listed panel further out.
    static const QStringList panels{"mainPanel",     "paraPage",     "videoPage",
                                    "calibPage",     "recorderPage", "connectPage",
                                    "calibStepPage", "calibDataPage"};
    // The walk begins at the parent, so a panel does not count as its own container. For
    // ButtonDoFit it meets calibStepPage before calibPage and stops there.
    for (const QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (panels.contains(w->objectName()))
            return w->objectName();
    // An empty name matches no row of the inventory, so a control outside the listed panels fails
    // its check.
    return {};
}

// Searches the whole widget tree below the window and gives null for an unknown name; callers have
// to allow for that.
QWidget *control(MainPanel &panel, const char *name)
{
    return panel.findChild<QWidget *>(QString::fromLatin1(name));
}

using Items = std::vector<std::pair<QString, int>>;

// Reads the entries in their order as pairs of text and value, which makes a ring comparable with
// an expected list in one step.
Items ringItems(MainPanel &panel, const char *name)
{
    Items items;
    auto *ring = qobject_cast<QComboBox *>(control(panel, name));
    // The pointer is tested in the loop condition, so a missing or wrongly typed ring gives an
    // empty list and a failed comparison rather than a crash. An entry without a value reads as 0.
    for (int i = 0; ring && i < ring->count(); ++i)
        items.emplace_back(ring->itemText(i), ring->itemData(i).toInt());
    return items;
}

TEST(WindowInventory, everyControlHasItsNameKindAndPage)
{
    MainPanel panel;
    for (const Control &expected : kInventory) {
        SCOPED_TRACE(expected.name);
        // Asks for all matches instead of the first, so a name given twice is noticed as well as
        // one that is missing.
        const auto found = panel.findChildren<QWidget *>(QString::fromLatin1(expected.name));
        // Ends the test at the first wrong count, because front() below needs an entry; later rows
        // are then not checked.
        ASSERT_EQ(found.size(), 1) << "controls of this name";
        EXPECT_TRUE(hasKind(found.front(), expected.kind));
        EXPECT_EQ(panelOf(found.front()), QString::fromLatin1(expected.page));
    }
}

TEST(WindowInventory, pagesSitInTheirTabsAndTheWindowOpensAtItsSize)
{
    MainPanel panel;
    EXPECT_EQ(panel.objectName(), "mainPanel");
    const QTabWidget *tabs = panel.main.TABmain;
    // Both lists follow the tab order and are read with one index, so a page moved in the window
    // must be moved in both.
    const std::vector<QWidget *> pages{panel.paraPage,     panel.videoPage,   panel.calibPage,
                                       panel.recorderPage, panel.connectPage, panel.statisticsPage};
    const QStringList pageNames{"paraPage",     "videoPage",   "calibPage",
                                "recorderPage", "connectPage", "statisticsPage"};
    // The count is asserted first because the loop and its six indexes depend on it.
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tabs->widget(i), pages[i]);
        EXPECT_EQ(pages[i]->objectName(), pageNames[i]);
    }
    const QTabWidget *inner = panel.calib.TABcalib;
    ASSERT_EQ(inner->count(), 2);
    // The inner tabs hold the manual steps page first and the data page second; comparing pointers
    // shows that they are the very pages the panel's members refer to.
    EXPECT_EQ(inner->widget(0), panel.calibStepPage);
    EXPECT_EQ(inner->widget(1), panel.calibDataPage);
    EXPECT_EQ(panel.calibStepPage->objectName(), "calibStepPage");
    EXPECT_EQ(panel.calibDataPage->objectName(), "calibDataPage");

    panel.show();
    // Sizes and positions are settled once the window is on screen, so the geometry checks have to
    // wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.size(), QSize(780, 548));
    // A minimum size set on the window can be smaller than what the layout needs, and the controls
    // would then be squeezed into each other. Both directions are compared for that reason.
    const QSize layoutMinimum = panel.layout()->minimumSize();
    EXPECT_LE(layoutMinimum.width(), panel.minimumWidth()) << "controls overlap at minimum size";
    EXPECT_LE(layoutMinimum.height(), panel.minimumHeight()) << "controls overlap at minimum size";
    // The box is as wide as the window's opening size, 780, and begins at the top left corner.
    EXPECT_EQ(panel.main.brandingBox->geometry(), QRect(0, 0, 780, 65));
    // mapTo() turns the logo's corner into window coordinates, so the check holds however deeply
    // the logo is nested.
    EXPECT_EQ(panel.main.PICTlogo->mapTo(&panel, QPoint(0, 0)), QPoint(300, 10));
}

TEST(WindowInventory, helpBoxesFloatOutsideTheLayoutAndTheGraphsShareOnePlace)
{
    MainPanel panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    for (QLabel *box : {panel.main.helpBox1, panel.main.helpBox2}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // isHidden() is true for a widget that was hidden itself, which is the state wanted here.
        EXPECT_TRUE(box->isHidden());
        // With the window as direct parent, the position of a box is in window coordinates and the
        // box belongs to no page.
        EXPECT_EQ(box->parentWidget(), &panel);
        // Checked after the window has been laid out: a box managed by a layout would have been
        // moved away from its starting point by now.
        EXPECT_EQ(box->pos(), QPoint(10, 110)) << "a layout moved it";
        EXPECT_FALSE(box->wordWrap());
        box->show();
        // childAt() passes over hidden widgets and returns the topmost one at the point, so the
        // box is shown first and the result proves that it lies above the controls.
        EXPECT_EQ(panel.childAt(box->geometry().center()), box) << "covered by another control";
        // Both boxes start at the same place, so the first must be hidden again or it could cover
        // the second.
        box->hide();
    }
    EXPECT_EQ(panel.main.helpBox1->text(), "HELPTEXT1");
    EXPECT_EQ(panel.main.helpBox2->text(), "HELPTEXT2");

    EXPECT_TRUE(panel.main.GRAPHVideo->isHidden());
    EXPECT_TRUE(panel.main.GRAPHRaw->isVisible());
    // Taken while GRAPHRaw is still visible and laid out; hiding it gives its place away.
    const QRect rollPlace = panel.main.GRAPHRaw->geometry();
    panel.main.GRAPHVideo->show();
    panel.main.GRAPHRaw->hide();
    // Changes of visibility reach the layout through posted events. Activating it applies them at
    // once, so the geometry read next is the new one.
    panel.layout()->activate();
    EXPECT_EQ(panel.main.GRAPHVideo->geometry(), rollPlace);
}

TEST(WindowInventory, ringsCarryTheirItemValues)
{
    MainPanel panel;
    // Entry order, text and value all count. The value often differs from the index: "8 SCANS" is
    // entry 3 with value 8, and the filter ring goes from 0 straight to 2. Code that took the
    // index for the value would go wrong there.
    const std::vector<std::pair<const char *, Items>> rings{
        {"DROPevalmode", {{"LEFT EDGE", 0}, {"RIGHT EDGE", 1}, {"WIDTH", 2}, {"CENTER", 3}}},
        {"DROPintrgMode",
         {{"NO INT. TRIGGER", 0}, {"INT. TRIGGER MODE 1", 1}, {"INT. TRIGGER MODE 2", 2}}},
        {"DROPpolarity", {{"0V", 0}, {"+24VDC", 1}}},
        {"DROPaverage",
         {{"1 SCAN", 1},
          {"2 SCANS", 2},
          {"4 SCANS", 4},
          {"8 SCANS", 8},
          {"16 SCANS", 16},
          {"32 SCANS", 32},
          {"64 SCANS", 64},
          {"128 SCANS", 128},
          {"256 SCANS", 256}}},
        {"DROPanaMode",
         {{"OFF", 0},
          {"MEAS-VALUE / MIN", 1},
          {"MAX / MEAS-VALUE", 2},
          {"MAX / MIN", 3},
          {"MODE 4", 4},
          {"MODE 5", 5},
          {"MODE 6", 6},
          {"MODE 7", 7}}},
        {"DROPzoomMode",
         {{"NO ZOOM", 0}, {"ZOOM MODE 1", 1}, {"ZOOM MODE 2", 2}, {"ZOOM MODE 3", 3}}},
        {"DROPhardware",
         {{"BUTTON+POTI DISABLED", 0},
          {"POTI ENABLED", 1},
          {"BUTTON ENABLED", 2},
          {"BUTTON+POTI ENABLED", 3}}},
        {"DROP_FilterType",
         {{"NO FILTER", 0},
          {"MOV. AVG 2", 2},
          {"MOV. AVG 4", 4},
          {"MOV. AVG 8", 8},
          {"MOV. AVG 16", 16},
          {"MOV. AVG 32", 32},
          {"MOV. AVG 64", 64}}},
        {"DROPvthdmode", {{"FIXED", 0}, {"AUTO", 1}}},
        {"DROPrs232mode",
         {{"STATIC(REC)", 0}, {"EXT-IN0-L/H", 1}, {"EXT-IN0-L/H(3-BYTE)", 2}, {"CONTINUOUS", 3}}},
        {"DROPComType", {{"RS-232", 0}, {"TCP", 1}}},
        {"DROPBaudRate", {{"9600", 0}, {"19200", 1}, {"38400", 2}, {"57600", 3}, {"115200", 4}}},
        {"DROPoutmode",
         {{"[ - ]OUT0, [+]OUT1, [OK]OUT2", 0},
          {"[TRG]OUT0, [+]OUT1, [OK]OUT2", 1},
          {"[TRG]OUT0, [-]OUT1, [OK]OUT2", 2}}},
        {"DROPopMode", {{"NORMAL-SPEED", 0}, {"DOUBLE-SPEED", 1}}},
        {"DROP_TrigMode",
         {{"NOT USED", 0},
          {"TRIGG-IN0 L/H", 1},
          {"TRIGG-IN0 HIGH", 2},
          {"SAVE VTHD->RAM", 3},
          {"OUTPUT WIDTH", 4},
          {"LASER-ON-IN0 HIGH", 5}}},
    };
    for (const auto &[name, items] : rings) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ringItems(panel, name), items);
    }

    // This list is built from the model table instead of being written out, so a model added to
    // the table is expected in the ring as well, in the same order.
    Items hardwareTypes;
    // The title is passed with its length, so it does not have to end in a null character.
    for (const ModelCode &code : modelCodes())
        hardwareTypes.emplace_back(QString::fromLatin1(code.title.data(), code.title.size()),
                                   code.articleCode);
    // The four special types are not taken from the table loop; they must follow it at the end of
    // the ring, in this order.
    hardwareTypes.insert(hardwareTypes.end(), {{"K-ZIR-VK-75 (special)", hwtype::kVk75Special},
                                               {"K-ZIR-VK-100 (special)", hwtype::kVk100Special},
                                               {"K-ZIR-VK-28 type A", hwtype::kVk28A},
                                               {"K-ZIR-VK-28 type B", hwtype::kVk28B}});
    EXPECT_EQ(ringItems(panel, "DROPhwtype"), hardwareTypes);
}

TEST(WindowInventory, numericInputsAdmitTheirRanges)
{
    // The limits are doubles so that one table serves both spin box classes. A double holds every
    // 32-bit integer exactly, so INT_MIN and INT_MAX lose nothing.
    struct Range {
        const char *name;
        double minimum;
        double maximum;
        int decimals; // -1: integer input
    };
    // For the slopes, INT_MIN / 16384 is -131072 and INT_MAX / 16384 lies just below 131072. The
    // smallest step, 1 / 16384 = 0.00006103515625, has 14 decimals, so with fewer the field could
    // not show each stored value.
    const Range ranges[] = {
        {"NEDITEdgeLeft", 0, 65535, -1},
        {"NEDITEdgeRight", 0, 65535, -1},
        {"NEDITToleranceUP", 0, 65535, -1},
        {"NEDITToleranceLO", 0, 65535, -1},
        {"NEDITTeach", 0, 65535, -1},
        {"NUMtrgPix", 0, 65535, -1},
        {"NUMrs232comport", 1, 255, -1},
        {"NUMsample", 1, 32000, -1},
        {"NUMinctime", 0.1, 9999.0, 1},
        {"NUMDiameter1", 0, INT_MAX, -1},
        {"NUMDiameter2", 0, INT_MAX, -1},
        // Both slope fields hold what the 32-bit slope x 16384 can, exactly.
        {"NUMCalSlope", INT_MIN / 16384.0, INT_MAX / 16384.0, 14},
        {"NUMCalOffset", INT_MIN, INT_MAX, -1},
        {"NUMSerNo", 0, 65535, -1},
        {"NUMXfDivisor", 0, 65535, -1},
        {"NUMXfSize", 0, 65535, -1},
        {"NUMUmOffset", INT_MIN, INT_MAX, -1},
        {"NUMUmRange", INT_MIN, INT_MAX, -1},
        // The slope x 16384 fills a 32-bit field and has 14 binary places.
        {"NUMUmSlope", INT_MIN / 16384.0, INT_MAX / 16384.0, 14},
    };
    MainPanel panel;
    for (const Range &expected : ranges) {
        SCOPED_TRACE(expected.name);
        QWidget *w = control(panel, expected.name);
        // The sign of the decimals picks the class to expect. A missing control or one of the
        // other class casts to null and ends the test before it is used.
        if (expected.decimals < 0) {
            auto *box = qobject_cast<QSpinBox *>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->minimum(), expected.minimum);
            EXPECT_EQ(box->maximum(), expected.maximum);
        } else {
            auto *box = qobject_cast<QDoubleSpinBox *>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->decimals(), expected.decimals);
            // The spin box rounds its limits to its decimals, so they are compared as nearly equal
            // doubles and not bit by bit.
            EXPECT_DOUBLE_EQ(box->minimum(), expected.minimum);
            EXPECT_DOUBLE_EQ(box->maximum(), expected.maximum);
        }
    }
    // The sliders are no spin boxes and are checked apart from the table. The threshold slider
    // begins at 10, so it cannot be set to 0 %.
    EXPECT_EQ(panel.video.SLIDEpower->minimum(), 0);
    EXPECT_EQ(panel.video.SLIDEpower->maximum(), 1000);
    EXPECT_EQ(panel.video.SLIDEVideoThreshold->minimum(), 10);
    EXPECT_EQ(panel.video.SLIDEVideoThreshold->maximum(), 950);
}

TEST(WindowInventory, binarySwitchesShowTheirPositionAndValue)
{
    MainPanel panel;
    // This switch has the positions 0 and 1, so its value happens to agree with its checked state;
    // the target switch below does not share that.
    BinarySwitch *unit = panel.main.BINSWmillimeter;
    EXPECT_EQ(unit->value(), 0);
    EXPECT_EQ(unit->text(), "PIXEL");
    unit->setValue(1);
    EXPECT_TRUE(unit->isChecked());
    EXPECT_EQ(unit->text(), "MM");

    // Its positions are worth 1 for RAM and 2 for EEPROM, so the value must be read with value()
    // and not taken from the checked state.
    BinarySwitch *target = panel.video.BINSWTarget;
    EXPECT_EQ(target->value(), 1);
    EXPECT_EQ(target->text(), "RAM");
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The page must be in front before the click, because a control on a hidden page is not laid
    // out and visible as the user would meet it.
    panel.main.TABmain->setCurrentWidget(panel.videoPage);
    // The click lands 6 pixels from the left edge at half height and has to turn the switch from 1
    // to 2, text included.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2));
    EXPECT_EQ(target->value(), 2);
    EXPECT_EQ(target->text(), "EEPROM");
    // 0 is neither of the two values. The switch falls to its off position and reports that
    // position's value, 1, instead of the 0 it was given.
    target->setValue(0);
    EXPECT_EQ(target->value(), 1) << "any value but onValue is the off position";
    EXPECT_EQ(target->text(), "RAM");
}

TEST(WindowInventory, calibrationControlsStartInTheNormalView)
{
    MainPanel panel;
    // The window is not shown in this test, so isVisible() would be false for all its controls.
    // isHidden() is true just for those hidden on their own account.
    for (QWidget *hidden :
         std::initializer_list<QWidget *>{panel.calib.RBTHeader, panel.calib.RBTLookup,
                                          panel.calib.WriteXFLASH, panel.calib.ReadXFLASH})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // These fields and buttons exist and keep their place but must not accept input at the start.
    // isEnabled() gives a valid answer without showing the window.
    for (QWidget *dimmed : std::initializer_list<QWidget *>{
             panel.calib.DROPhwtype, panel.calib.NUMSerNo, panel.calib.NUMXfDivisor,
             panel.calib.NUMXfSize, panel.calib.NUMUmOffset, panel.calib.NUMUmSlope,
             panel.calib.NUMUmRange, panel.calib.TEXTcalibFile, panel.calib.PICBTNcalibfile,
             panel.calib.ButtonAcceptObject1, panel.calib.ButtonAcceptObject2,
             panel.calib.ButtonDoFit, panel.calib.ButtonSaveCalValues})
        EXPECT_FALSE(dimmed->isEnabled()) << dimmed->objectName().toStdString();
    // The three buttons are checked one by one, because with auto-exclusion off a checked RAM
    // button does not imply that the others are unchecked.
    EXPECT_TRUE(panel.main.RBTRam->isChecked());
    EXPECT_FALSE(panel.main.RBTEeprom->isChecked());
    EXPECT_FALSE(panel.main.RBTFile->isChecked());
}

} // namespace
