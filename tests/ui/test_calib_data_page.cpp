// The calibration record in XFLASH page 1, the calibration data page and its
// service mode, on the real window against the simulated sensor and scripted replies.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "calib/calibDataPage.h"
#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/hwdefines.h"
#include "fakeLinkPort.h"
#include "link/xflash.h"
#include "scriptedPeer.h"
#include "simClient.h"

#include <QDoubleSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload stands in the global
// namespace, next to QString itself. With it a failed comparison prints the text in quotes.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using paneltest::PanelTest;
using Medium = peer::ScriptedPeer::Medium;

namespace
{

// Position of the calibration page in TABmain; the two page indices below count within TABcalib.
constexpr int kCalibTab = 2;
constexpr int kCalibStepPageIndex = 0;
constexpr int kCalibDataPageIndex = 1;
// An erased flash byte has all its bits set; writing can clear bits but not set them again.
constexpr uint8_t kErased = 0xFF;

using Record = std::array<uint8_t, 24>;

// Unlike the simulator's own record in every field, the reserved bytes included:
// hwType 7511, serNo 12345, xfDivisor 3, xfSize 1024, reserved A5 5A,
// slope 28672 (1.75 um per pixel), offset -250, range 97537.
constexpr Record kStoredRecord = {0x57, 0x1D, 0x00, 0x00, 0x39, 0x30, 0x03, 0x00,
                                  0x00, 0x04, 0xA5, 0x5A, 0x00, 0x70, 0x00, 0x00,
                                  0x06, 0xFF, 0xFF, 0xFF, 0x01, 0x7D, 0x01, 0x00};

// Goes through mainPanel on each call, so the panel must already exist when a test or helper asks
// for the page.
Ui::CalibPage &calib()
{
    return mainPanel->calib;
}

// Tells whether the widget would be visible if the panel were. A hidden parent in between, such as
// a tab page that is not current, also makes this false, so the current tab matters to the answer.
bool shown(const QWidget *w)
{
    return w->isVisibleTo(mainPanel);
}

// Builds the expected status line for a lost reply: the caller gives the prefix with its colon,
// and the link kind decides the rest.
QString failureText(const char *prefix, Medium medium)
{
    return QLatin1String(prefix) + (medium == Medium::Tcp
                                        ? QLatin1String("Timeout TCP-Server-error!")
                                        : QLatin1String("Timeout RS232-Line!"));
}

// Puts a record into XFLASH page 1 of the simulated sensor directly, as a
// service tool would have left it.
void storeInSimulator(sim::SensorDevice &device, std::span<const uint8_t> record)
{
    // The erase has to come first. Writing over a page that still holds a record would leave the
    // AND of old and new bytes, not the new record.
    device.handle(frame::makeHeader(ORDER_XFLASH_ERASE, kXflashCalibPage, {}), {}, 0.0);
    device.handle(frame::makeHeader(ORDER_WRITE_CALIB, kXflashCalibPage, record), record, 0.0);
}

// Takes the 24 record bytes from the start of page 1. The device counts pages, while the orders
// carry addresses: page 1 is address 0x1100.
Record recordIn(const sim::SensorDevice &device)
{
    Record r{};
    const auto page = device.xflashPage(1);
    std::copy_n(page.begin(), r.size(), r.begin());
    return r;
}

// Checks the page from byte 24 to its end, so that a write longer than the record, or a page that
// was not fully erased, shows up.
bool restOfPageErased(const sim::SensorDevice &device)
{
    const auto page = device.xflashPage(1);
    return std::all_of(page.begin() + 24, page.end(), [](uint8_t b) { return b == kErased; });
}

// Turns the signed or unsigned chars of a QByteArray into the byte vector that the peers'
// received() is compared with. The braces pick the iterator-range constructor, because a pointer
// cannot become a uint8_t element.
std::vector<uint8_t> bytesOf(const QByteArray &a)
{
    return {a.begin(), a.end()};
}

// Remembers what the status line showed when a popup came up.
class PopupWitness : public paneltest::ScriptedPopups
{
  public:
    // Reads the status line before handing the popup on, so the text is the one the user would see
    // behind it. A later popup overwrites the stored text.
    void message(const QString &title, const QString &text) override
    {
        statusLineAtPopup = getText(mainPanel->main.statusLine);
        ScriptedPopups::message(title, text);
    }
    QString statusLineAtPopup;
};

class CalibDataPageTest : public PanelTest
{
  protected:
    // The base SetUp comes first because the lines after it use mainPanel. The calibration tab is
    // made current so that shown() is not false merely because the whole page is hidden.
    void SetUp() override
    {
        PanelTest::SetUp();
        initState();
        mainPanel->main.TABmain->setCurrentIndex(kCalibTab);
        mainPanel->show();
    }

    // Starts the simulator, opens the link to it and returns the device, so a test can look into
    // its flash without using the link. A function that returns a value cannot use ASSERT macros,
    // so callers check HasFatalFailure() right after the call.
    sim::SensorDevice &connectSimulator(Medium medium)
    {
        if (medium == Medium::Tcp) {
            startTcpSimulator();
            openTcpLink(tcpPort);
        } else {
            startPtySimulator();
            openSerialLink(pty->devicePath(), simComPort);
        }
        return simulator->device();
    }

    // Returns void so that ASSERT_TRUE can be used. A failed assertion leaves only this function,
    // which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void connectPeer(peer::ScriptedPeer &peer, Medium medium)
    {
        ASSERT_TRUE(peer.isReady());
        if (medium == Medium::Tcp)
            openTcpLink(peer.tcpPort());
        else
            openSerialLink(peer.ptyPath());
    }

    // The same gesture opens and closes service mode, so the number of calls decides the state:
    // after an odd number it is open, after an even number closed.
    static void switchServiceMode() { rightDoubleClick(calib().TEXTcalibration); }
};

TEST_F(CalibDataPageTest, ServiceModeTogglesOnARightDoubleClickOfTheCaption)
{
    auto &c = calib();
    const std::array xflash{c.WriteXFLASH, c.ReadXFLASH, c.RBTHeader, c.RBTLookup};
    // The casts give std::array one common element type to deduce, as the fields are widgets of
    // different classes.
    const std::array editable{
        static_cast<QWidget *>(c.DROPhwtype), static_cast<QWidget *>(c.NUMSerNo),
        static_cast<QWidget *>(c.NUMUmOffset), static_cast<QWidget *>(c.NUMUmSlope),
        static_cast<QWidget *>(c.NUMUmRange)};
    // These stay disabled in both modes: service mode opens the fields above but not these.
    const std::array fixed{
        static_cast<QWidget *>(c.NUMXfSize), static_cast<QWidget *>(c.NUMXfDivisor),
        static_cast<QWidget *>(c.TEXTcalibFile), static_cast<QWidget *>(c.PICBTNcalibfile)};
    // Checked at the start and again after leaving service mode, so that leaving has to restore
    // the whole starting view.
    auto expectNormalView = [&] {
        EXPECT_EQ(panelState().calibLocked, 1);
        for (QWidget *w : xflash)
            EXPECT_FALSE(shown(w)) << w->objectName().toStdString();
        EXPECT_TRUE(shown(c.modelInfoBox));
        for (QWidget *w : editable)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        for (QWidget *w : fixed)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    };

    expectNormalView();

    // Starts from the other page, so the jump to the data page has to come from the double click.
    c.TABcalib->setCurrentIndex(kCalibStepPageIndex);
    switchServiceMode();
    EXPECT_EQ(panelState().calibLocked, 0);
    EXPECT_EQ(c.TABcalib->currentIndex(), kCalibDataPageIndex);
    for (QWidget *w : xflash)
        EXPECT_TRUE(shown(w)) << w->objectName().toStdString();
    // The lookup switch becomes visible but stays dimmed, unlike the other three controls of the
    // group.
    EXPECT_FALSE(c.RBTLookup->isEnabled());
    EXPECT_TRUE(c.WriteXFLASH->isEnabled());
    EXPECT_TRUE(c.ReadXFLASH->isEnabled());
    EXPECT_TRUE(c.RBTHeader->isEnabled());
    EXPECT_FALSE(shown(c.modelInfoBox));
    for (QWidget *w : editable)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget *w : fixed)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Sending and getting parameters is blocked while service mode is open and comes back when it
    // closes.
    EXPECT_FALSE(mainPanel->main.BTNSend->isEnabled());
    EXPECT_FALSE(mainPanel->main.BTNGet->isEnabled());

    // Moves away from the data page again, because closing service mode is expected to lead there
    // just as opening does.
    c.TABcalib->setCurrentIndex(kCalibStepPageIndex);
    switchServiceMode();
    expectNormalView();
    EXPECT_EQ(c.TABcalib->currentIndex(), kCalibDataPageIndex);
    EXPECT_TRUE(mainPanel->main.BTNSend->isEnabled());
    EXPECT_TRUE(mainPanel->main.BTNGet->isEnabled());

    // A third toggle shows that service mode can be opened again after it was closed.
    switchServiceMode();
    EXPECT_EQ(panelState().calibLocked, 0);
    EXPECT_TRUE(shown(c.ReadXFLASH));
}

TEST_F(CalibDataPageTest, ALeftDoubleClickOfTheCaptionLeavesServiceModeClosed)
{
    auto &c = calib();
    // With the step page in front, an opened service mode would also betray itself by changing the
    // tab.
    c.TABcalib->setCurrentIndex(kCalibStepPageIndex);

    QTest::mouseDClick(c.TEXTcalibration, Qt::LeftButton);

    EXPECT_EQ(panelState().calibLocked, 1);
    EXPECT_FALSE(shown(c.ReadXFLASH));
    EXPECT_FALSE(c.NUMSerNo->isEnabled());
    EXPECT_EQ(c.TABcalib->currentIndex(), kCalibStepPageIndex);
}

// Picked the way the user picks, so the ring itself reports the choice.
TEST_F(CalibDataPageTest, AHardwareTypePickedInTheOpenRingOrByKeyFillsItsDefaults)
{
    auto &c = calib();
    QComboBox *ring = c.DROPhwtype;
    switchServiceMode();
    // Looks the entry up by its hardware type and not by its text. findData gives -1 when there is
    // no match, and the assertion rules out the first entry too.
    const int typeIndex = ring->findData(2801);
    ASSERT_GT(typeIndex, 0);

    ring->showPopup();
    QAbstractItemView *list = ring->view();
    // The list is a window of its own; its items can be clicked reliably only once it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex item = list->model()->index(typeIndex, 0);
    // Scrolling first brings the item into the viewport, otherwise the centre of its rectangle
    // could lie outside the area that takes the click.
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());

    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(ringValue(ring), 2801);
    EXPECT_DOUBLE_EQ(getValue(c.NUMUmSlope), 1.75);
    // This is the default range of type 2801. It happens to equal the fixed-point form of its
    // slope, 1.75 * 16384 = 28672, so the two must not be confused.
    EXPECT_EQ(getInt(c.NUMUmRange), 28672);

    // Places the ring one entry before 10090, so a single Down key lands on it and the key press
    // makes the final choice.
    ring->setCurrentIndex(ring->findData(10090) - 1);
    QTest::keyClick(ring, Qt::Key_Down);

    EXPECT_EQ(ringValue(ring), 10090);
    EXPECT_DOUBLE_EQ(getValue(c.NUMUmSlope), 7.938);
    EXPECT_EQ(getInt(c.NUMUmRange), 97537);
}

TEST_F(CalibDataPageTest, ReadXflashShowsTheRecordOnThePageAndInTheCalibrationSteps)
{
    sim::SensorDevice &device = connectSimulator(Medium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    // The record goes into flash before the click and past the link, so the page can learn it only
    // by reading.
    storeInSimulator(device, kStoredRecord);
    switchServiceMode();

    click(calib().ReadXFLASH);

    EXPECT_EQ(statusLineText(), "Read XFLASH-ADDR: 0x1100 ... Bytes OK: 24");
    EXPECT_EQ(session().statusText, statusLineText());
    // The numbers follow from the stored bytes, low byte first: 57 1D 00 00 is 0x1D57 = 7511, and
    // 06 FF FF FF is -250 in two's complement.
    const CalibrationData &d = session().calibrationData;
    EXPECT_EQ(d.hwType, 7511);
    EXPECT_EQ(d.serNo, 12345);
    EXPECT_EQ(d.xfDivisor, 3);
    EXPECT_EQ(d.xfSize, 1024);
    EXPECT_EQ(d.reserved, (std::array<uint8_t, 2>{0xA5, 0x5A}));
    EXPECT_EQ(d.umSlopeX16384, 28672);
    EXPECT_EQ(d.umOffset, -250);
    EXPECT_EQ(d.umRange, 97537);
    // The slope is held as a multiple of 1/16384, so 28672 / 16384 gives 1.75.
    EXPECT_DOUBLE_EQ(session().umPerPixel, 1.75);

    auto &c = calib();
    // The slope and offset fields of the calibration steps have to follow the record as well as
    // the fields of the data page.
    EXPECT_DOUBLE_EQ(getValue(c.NUMCalSlope), 1.75);
    EXPECT_EQ(getInt(c.NUMCalOffset), -250);
    EXPECT_EQ(getInt(c.NUMSerNo), 12345);
    EXPECT_EQ(ringValue(c.DROPhwtype), 7511);
    EXPECT_EQ(c.DROPhwtype->currentText(), "K-ZIR-VK-75-CL");
    EXPECT_EQ(getInt(c.NUMUmOffset), -250);
    EXPECT_DOUBLE_EQ(getValue(c.NUMUmSlope), 1.75);
    EXPECT_EQ(getInt(c.NUMUmRange), 97537);
    EXPECT_EQ(getInt(c.NUMXfDivisor), 3);
    EXPECT_EQ(getInt(c.NUMXfSize), 1024);
}

TEST_F(CalibDataPageTest, AShortReadReplyIsAFailedReadThatChangesNothing)
{
    peer::ScriptedPeer peer(Medium::Tcp);
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer, Medium::Tcp));
    const peer::Bytes firstTen(kStoredRecord.begin(), kStoredRecord.begin() + 10);
    peer.script({{peer::frame(ORDER_READ_CALIB, kXflashCalibPage, firstTen)}});
    session().calibrationData = unpackCalibrationData(kStoredRecord);
    session().umPerPixel = 1.75;
    switchServiceMode();

    click(calib().ReadXFLASH);

    EXPECT_EQ(peer.received(), bytesOf(simtest::request(ORDER_READ_CALIB, kXflashCalibPage)));
    EXPECT_EQ(statusLineText(), "XFLASH-Write-Error:Timeout TCP-Server-error!");
    EXPECT_EQ(packCalibrationData(session().calibrationData), kStoredRecord);
    EXPECT_EQ(session().umPerPixel, 1.75);
}

TEST_F(CalibDataPageTest, ChoosingAHardwareTypeFillsItsDefaultsIntoTheFieldsOnly)
{
    struct Case {
        int32_t hwType;
        double slope;
        int range;
    };
    // One type of each slope, a range of each size, and 801 which has no defaults of its own.
    const Case cases[] = {
        {7501, 7.938, 74612}, {10090, 7.938, 97537}, {1611, 7.938, 16256},
        {2801, 1.75, 28672},  {5021, 7.938, 48768},  {801, 7.938, 48768},
    };
    auto &c = calib();
    switchServiceMode();
    // Snapshot of the session's record, compared after the loop: choosing a type may change fields
    // but not the record.
    const auto recordBefore = packCalibrationData(session().calibrationData);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.hwType);
        // Each field gets a value that differs from the expected default, so one that the choice
        // fails to fill is caught. This is repeated for each type, as the previous round has left
        // defaults behind.
        setValue(c.NUMXfSize, 7);
        setValue(c.NUMXfDivisor, 9);
        setValue(c.NUMUmOffset, 55);
        setValue(c.NUMUmSlope, 0.5);
        setValue(c.NUMCalSlope, 0.5);
        setValue(c.NUMUmRange, 1);

        choose(c.DROPhwtype, k.hwType);

        EXPECT_EQ(getInt(c.NUMXfSize), 2048);
        EXPECT_EQ(getInt(c.NUMXfDivisor), 1);
        EXPECT_EQ(getInt(c.NUMUmOffset), 0);
        EXPECT_DOUBLE_EQ(getValue(c.NUMUmSlope), k.slope);
        EXPECT_DOUBLE_EQ(getValue(c.NUMCalSlope), k.slope);
        EXPECT_EQ(getInt(c.NUMUmRange), k.range);
    }
    // The session takes over nothing from a mere choice; the record follows the page only when
    // WriteXFLASH is pressed.
    EXPECT_EQ(packCalibrationData(session().calibrationData), recordBefore);
    EXPECT_EQ(session().umPerPixel, 0.0);
}

struct SlopeCase {
    double umPerPixel;
    // The expected fixed-point slope, umPerPixel * 16384 as a whole number: 7.938 * 16384 =
    // 130056.19 becomes 130056.
    int32_t x16384;
};

void PrintTo(const SlopeCase &c, std::ostream *os)
{
    *os << c.umPerPixel << " um/pixel -> " << c.x16384;
}

class WriteSlopeTest : public CalibDataPageTest, public ::testing::WithParamInterface<SlopeCase>
{
};

TEST_P(WriteSlopeTest, WriteXflashErasesPageOneAndWritesTheRecordFromThePage)
{
    sim::SensorDevice &device = connectSimulator(Medium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(recordIn(device), Record{}); // the simulator's own record is in place
    auto &c = calib();
    switchServiceMode();
    // The type has to be chosen before the values are entered, because the choice fills in its
    // defaults and would overwrite offset, slope and range.
    choose(c.DROPhwtype, 10001);
    enter(c.NUMSerNo, 321);
    enter(c.NUMUmOffset, -12);
    enter(c.NUMUmSlope, GetParam().umPerPixel);
    enter(c.NUMUmRange, 100000);

    click(c.WriteXFLASH);

    // The record as laid out in flash: hwType at 0, serNo at 4, xfDivisor at 6, xfSize at 8,
    // reserved bytes at 10, slope at 12, offset at 16, range at 20. The divisor 1 and size 2048
    // come from the type's defaults, and the reserved bytes are expected to be zero.
    Record expected{};
    frame::putI32(expected, 0, 10001);
    frame::putU16(expected, 4, 321);
    frame::putU16(expected, 6, 1);
    frame::putU16(expected, 8, 2048);
    frame::putI32(expected, 12, GetParam().x16384);
    frame::putI32(expected, 16, -12);
    frame::putI32(expected, 20, 100000);
    // Flash only clears bits: the record comes out exact only on an erased page.
    EXPECT_EQ(recordIn(device), expected);
    EXPECT_TRUE(restOfPageErased(device));
    EXPECT_EQ(statusLineText(), "WRITE calibration-data to XFLASH ... -> Ok!");
    EXPECT_EQ(packCalibrationData(session().calibrationData), expected);
    // The session keeps the slope as entered, not the rounded one: 130056 / 16384 would be
    // 7.93798828125 and fail against 7.938.
    EXPECT_DOUBLE_EQ(session().umPerPixel, GetParam().umPerPixel);
    EXPECT_DOUBLE_EQ(getValue(c.NUMCalSlope), GetParam().umPerPixel);
    EXPECT_TRUE(popups.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Slopes, WriteSlopeTest,
                         ::testing::Values(SlopeCase{7.938, 130056}, SlopeCase{1.75, 28672}),
                         [](const auto &info) {
                             // Test names may hold letters, digits and underscores only, so the
                             // whole number is used and not the slope with its decimal point.
                             return "X16384_" + std::to_string(info.param.x16384);
                         });

TEST_F(CalibDataPageTest, ARecordReadAndWrittenBackKeepsItsReservedBytes)
{
    sim::SensorDevice &device = connectSimulator(Medium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    storeInSimulator(device, kStoredRecord);
    switchServiceMode();
    click(calib().ReadXFLASH);
    // Entered after the read, since the read fills this field from the record and would replace
    // the new number.
    enter(calib().NUMSerNo, 777);

    click(calib().WriteXFLASH);

    // Apart from the serial number, the whole record is expected back byte for byte, including
    // divisor 3 and size 1024, whose fields the user cannot edit.
    Record expected = kStoredRecord;
    frame::putU16(expected, 4, 777);
    EXPECT_EQ(recordIn(device), expected);
}

TEST_F(CalibDataPageTest, LookupShowsItsPopupAfterTheRecordHasBeenWritten)
{
    PopupWitness witness;
    setPopupHandler(&witness);
    sim::SensorDevice &device = connectSimulator(Medium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    switchServiceMode();
    // The lookup switch is dimmed, so its value is set directly; a mouse click would not reach it.
    setValue(calib().RBTLookup, 1);
    enter(calib().NUMSerNo, 99);

    click(calib().WriteXFLASH);

    EXPECT_EQ(frame::getU16(recordIn(device), 4), 99);
    ASSERT_EQ(witness.shown.size(), 1u);
    EXPECT_EQ(witness.shown[0].title, "Info");
    EXPECT_EQ(witness.shown[0].text, "No valid calibration file selected!");
    // The success text was already on the status line when the popup came up, which proves that
    // the record was written first.
    EXPECT_EQ(witness.statusLineAtPopup, "WRITE calibration-data to XFLASH ... -> Ok!");

    // Lookup alone: the popup, and nothing goes to the sensor.
    setValue(calib().RBTHeader, 0);
    // A new serial number makes an unwanted write visible: the flash would then hold 5 and no
    // longer 99.
    enter(calib().NUMSerNo, 5);
    showStatusLine(QStringLiteral("before"));
    click(calib().WriteXFLASH);
    EXPECT_EQ(witness.shown.size(), 2u);
    EXPECT_EQ(frame::getU16(recordIn(device), 4), 99);
    EXPECT_EQ(statusLineText(), "before");
}

TEST_F(CalibDataPageTest, WriteXflashIsDimmedWhileNeitherHeaderNorLookupIsOn)
{
    auto &c = calib();
    switchServiceMode();
    ASSERT_TRUE(getInt(c.RBTHeader));
    ASSERT_FALSE(getInt(c.RBTLookup));
    ASSERT_TRUE(c.WriteXFLASH->isEnabled());

    click(c.RBTHeader);
    EXPECT_FALSE(c.WriteXFLASH->isEnabled());
    click(c.RBTHeader);
    EXPECT_TRUE(c.WriteXFLASH->isEnabled());

    // Header goes off again, so from here on the write button depends on the lookup switch alone.
    click(c.RBTHeader);
    // A disabled switch ignores clicks, so it has to be enabled before it can be tested.
    setDimmed(c.RBTLookup, false);
    click(c.RBTLookup);
    EXPECT_TRUE(getInt(c.RBTLookup));
    EXPECT_TRUE(c.WriteXFLASH->isEnabled());
    click(c.RBTLookup);
    EXPECT_FALSE(c.WriteXFLASH->isEnabled());
}

TEST_F(CalibDataPageTest, EraseChecksThePageAddressBeforeSendingAnything)
{
    peer::ScriptedPeer peer(Medium::Tcp);
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer, Medium::Tcp));
    showStatusLine(QStringLiteral("untouched"));
    // Refused are addresses off a page start, such as 0x1001 and 0x1180, and those outside the
    // flash window, such as 0x0FFF and 0x2000, the first one after page 15.
    for (uint16_t address : {0x0000, 0x0FFF, 0x1001, 0x10FF, 0x1180, 0x2000, 0xFFFF}) {
        SCOPED_TRACE(address);
        // Cleared in each round, so the error text must come from this call and not from the one
        // before.
        session().statusText.clear();
        EXPECT_EQ(eraseXflashPage(address).result, LinkResult::Refused);
        EXPECT_EQ(session().statusText, "Erase error: no valid XFLASH-Address");
        EXPECT_EQ(statusLineText(), "untouched");
    }

    // Two replies are scripted, one for each valid address; the page number in the status text
    // comes from the address, 0x1F00 giving 15.
    peer.script(
        {{peer::frame(ORDER_XFLASH_ERASE, 0x1100)}, {peer::frame(ORDER_XFLASH_ERASE, 0x1F00)}});
    EXPECT_TRUE(eraseXflashPage(0x1100).ok());
    EXPECT_EQ(statusLineText(), "Erase XFLASH-PAGE1 -> Ok!");
    EXPECT_TRUE(eraseXflashPage(0x1F00).ok());
    EXPECT_EQ(statusLineText(), "Erase XFLASH-PAGE15 -> Ok!");
    EXPECT_EQ(session().statusText, statusLineText());
    // Only the two valid requests ever reached the line.
    peer::Bytes expected{0x55, 0xB4, 0x00, 0x11, 0x00, 0x00, 0xAA, 0xBB};
    // The first request is spelled out in bytes, its address low byte first as 00 11, so the check
    // does not rest on the request helper alone.
    const auto page15 = bytesOf(simtest::request(ORDER_XFLASH_ERASE, 0x1F00));
    expected.insert(expected.end(), page15.begin(), page15.end());
    EXPECT_EQ(peer.received(), expected);
}

TEST_F(CalibDataPageTest, TheCalibrationFileButtonShowsTheRecordAgain)
{
    auto &c = calib();
    session().calibrationData = unpackCalibrationData(kStoredRecord);
    // Deliberately not the 1.75 of the record, so the last check can tell that the button
    // refreshes the fields but leaves this value alone.
    session().umPerPixel = 3.0;
    setText(c.TEXTcalibFile, QStringLiteral("old.cal"));
    setValue(c.NUMSerNo, 1);
    setValue(c.NUMUmSlope, 9.0);

    // The callback is called directly because this button is disabled with service mode open or
    // closed and would ignore a click.
    CC_PICBTNcalibfile(mainPanel, c.PICBTNcalibfile, Event::Commit);

    EXPECT_EQ(getText(c.TEXTcalibFile), "");
    EXPECT_EQ(getInt(c.NUMSerNo), 12345);
    EXPECT_DOUBLE_EQ(getValue(c.NUMUmSlope), 1.75);
    EXPECT_EQ(session().umPerPixel, 3.0);
}

// Failures on either link kind, answered by the fake port: a lost reply costs
// milliseconds instead of the link's time limit.
class CalibLinkFailureTest : public CalibDataPageTest, public ::testing::WithParamInterface<Medium>
{
  protected:
    // Selects the link kind in the session and puts the fake in as the port of that same kind; the
    // two must match for requests to reach it.
    void SetUp() override
    {
        CalibDataPageTest::SetUp();
        session().link.commType = kind;
        linkTransport().setPort(kind, &fake);
    }
    void TearDown() override
    {
        // The fake is a member of the test object, so it is taken out of the transport before that
        // object is destroyed.
        linkTransport().setPort(kind, nullptr);
        CalibDataPageTest::TearDown();
    }
    const CommType kind = GetParam() == Medium::Tcp ? COMM_TCP : COMM_RS232;
    peer::FakeLinkPort fake;
};

TEST_P(CalibLinkFailureTest, AFailedReadOrEraseChangesNothingAndSaysWhyForTheLink)
{
    // Two empty entries leave two requests without an answer: first the read, then the erase.
    fake.script({{}, {}});
    auto &c = calib();
    switchServiceMode();
    enter(c.NUMSerNo, 42);
    const auto recordBefore = packCalibrationData(session().calibrationData);

    click(c.ReadXFLASH);
    EXPECT_EQ(statusLineText(), failureText("XFLASH-Write-Error:", GetParam()));
    EXPECT_EQ(session().statusText, statusLineText());
    EXPECT_EQ(packCalibrationData(session().calibrationData), recordBefore);
    EXPECT_EQ(session().umPerPixel, 0.0);
    // The number typed before the failed read is still there, so a failed read does not refill the
    // page.
    EXPECT_EQ(getInt(c.NUMSerNo), 42);

    // The erase reply is lost: the record is not written onto the erased page.
    click(c.WriteXFLASH);
    EXPECT_EQ(statusLineText(), failureText("Erase-Error:", GetParam()));
    EXPECT_NE(session().statusText, statusLineText());
    // Expects exactly one read and one erase request on the line; a record write after the lost
    // erase reply would make the received bytes longer.
    peer::Bytes requests = bytesOf(simtest::request(ORDER_READ_CALIB, kXflashCalibPage));
    const auto erase = bytesOf(simtest::request(ORDER_XFLASH_ERASE, kXflashCalibPage));
    requests.insert(requests.end(), erase.begin(), erase.end());
    EXPECT_EQ(fake.received(), requests);
    // Although 42 stands in the field, the session's record has not taken it: a write that fails
    // at the erase leaves the session alone.
    EXPECT_EQ(packCalibrationData(session().calibrationData), recordBefore);
    EXPECT_EQ(session().umPerPixel, 0.0);
}

TEST_P(CalibLinkFailureTest, AFailedRecordWriteKeepsTheValuesTakenFromThePage)
{
    // The erase is answered and the record write is not. This is the point from which the session
    // holds the page's values, unlike after a failed erase.
    fake.script({{peer::frame(ORDER_XFLASH_ERASE, kXflashCalibPage)}, {}});
    auto &c = calib();
    switchServiceMode();
    enter(c.NUMSerNo, 4321);
    enter(c.NUMUmSlope, 1.75);

    click(c.WriteXFLASH);

    EXPECT_EQ(statusLineText(), failureText("CALIB-Write-Error:", GetParam()));
    EXPECT_EQ(session().statusText, statusLineText());
    EXPECT_EQ(session().calibrationData.serNo, 4321);
    EXPECT_EQ(session().calibrationData.umSlopeX16384, 28672);
    EXPECT_DOUBLE_EQ(session().umPerPixel, 1.75);
    // The erase request, then the record write: 8 + 32 bytes.
    ASSERT_EQ(fake.received().size(), 40u);
    // Rebuilds the write request from the session's record, which shows that the bytes sent and
    // the values kept are the same. It is compared from byte 8 on, behind the erase request.
    const auto write = bytesOf(simtest::request(ORDER_WRITE_CALIB, kXflashCalibPage,
                                                packCalibrationData(session().calibrationData)));
    EXPECT_TRUE(std::equal(write.begin(), write.end(), fake.received().begin() + 8));
}

INSTANTIATE_TEST_SUITE_P(Links, CalibLinkFailureTest, ::testing::Values(Medium::Tcp, Medium::Pty),
                         [](const auto &info) { return std::string(peer::nameOf(info.param)); });

} // namespace

// The slope survives read, show and write unchanged: a record written back
// after only the serial number changed must keep the sensor's calibration.
namespace
{

class SlopeRoundTripTest : public CalibDataPageTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(SlopeRoundTripTest, ARecordWrittenBackWithANewSerialNumberKeepsItsSlope)
{
    sim::SensorDevice &device = connectSimulator(Medium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    Record stored = kStoredRecord;
    // Puts the slope under test at its place in the record, offset 12, leaving the other fields as
    // they are.
    frame::putI32(stored, 12, GetParam());
    storeInSimulator(device, stored);
    auto &c = calib();
    switchServiceMode();
    click(c.ReadXFLASH);
    enter(c.NUMSerNo, 4242);

    click(c.WriteXFLASH);

    Record expected = stored;
    frame::putU16(expected, 4, 4242);
    EXPECT_EQ(recordIn(device), expected);
    EXPECT_EQ(session().calibrationData.umSlopeX16384, GetParam());
}

// Besides usual slopes the list holds the smallest steps 1 and -1, zero, and both ends of int32_t,
// which are about 131072 and -131072 um per pixel.
INSTANTIATE_TEST_SUITE_P(Slopes, SlopeRoundTripTest,
                         ::testing::Values(130000, 130056, 28672, 16384, 1, -1, 0, 100001,
                                           std::numeric_limits<int32_t>::max(),
                                           std::numeric_limits<int32_t>::min()),
                         [](const auto &info) {
                             // A minus sign is not allowed in a test name, so -1 becomes Minus1.
                             // The value is widened first because the absolute value of the
                             // smallest int32_t, 2147483648, does not fit in 32 bits.
                             return (info.param < 0 ? "Minus" : "X16384_") +
                                    std::to_string(std::abs(static_cast<int64_t>(info.param)));
                         });

TEST_F(CalibDataPageTest, EverySlopeOfTheUsualRangeSurvivesTheSlopeField)
{
    QDoubleSpinBox *field = calib().NUMUmSlope;
    int changed = 0;
    int32_t first = 0;
    // Covers about 6.10 to 8.54 um per pixel in steps of 1/16384. Dividing by a power of two is
    // exact in a double, so a changed slope comes from the field or the conversion back.
    for (int32_t x16384 = 100000; x16384 < 140000; ++x16384) {
        setValue(field, x16384 / 16384.0);
        // What the field shows is what it holds: the text read back is the value.
        const bool kept = slopeToX16384(getValue(field)) == x16384 &&
                          field->valueFromText(field->cleanText()) == field->value();
        // Counts the failures and remembers the first, so a broken field gives one message and not
        // up to 40000. The counter moves only when a slope was not kept.
        if (!kept && changed++ == 0)
            first = x16384;
    }
    EXPECT_EQ(changed, 0) << "first changed slope: " << first;
}

} // namespace
