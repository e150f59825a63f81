// Identification at start-up: every model of the table against the simulator,
// and the failure rows against a scripted sensor.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "codec/frameCodec.h"
#include "codec/modelCodes.h"
#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/hardwareInfo.h"
#include "core/modelTable.h"
#include "fakeLinkPort.h"
#include "scriptedPeer.h"

#include <QTabWidget>

#include <algorithm>
#include <array>

using paneltest::PanelTest;

namespace
{

// Start-up ends on this page when the sensor is identified, and on the connection page when the
// echo or the firmware reply fails.
constexpr int kParaPage = 0;
constexpr int kConnectPage = 4;
// Unlike every other field of the hardware information and the calibration record.
constexpr int16_t kSerialNumber = 12321;

// The CL rows and the DUNO row drive two digital outputs, every other row three.
bool hasTwoOutputs(std::string_view title)
{
    // Titles are compared whole, so the two 6-CL rows need their pixel suffix. A title not listed
    // counts as three outputs; a new row with two has to be added here.
    constexpr std::array<std::string_view, 8> rows{
        "K-ZIR-VK-(F)-6-CL 4096", "K-ZIR-VK-(F)-6-CL 1792", "K-ZIR-VK-28-CL", "K-ZIR-VK-(F)-16-CL",
        "K-ZIR-VK-50-CL",         "K-ZIR-VK-DUNO-50",       "K-ZIR-VK-75-CL", "K-ZIR-VK-100-CL"};
    return std::find(rows.begin(), rows.end(), title) != rows.end();
}

// The firmware line the program builds from the simulator's default firmware text.
QString expectedFirmwareLine(const ModelCode &code)
{
    // A string_view need not end in a null, so its length is passed along. For K-ZIR-VK-DUNO-50
    // the line starts "K-ZIR-VK-DUNO-50.V2-05", followed by three spaces and the build.
    return QString::fromLatin1(code.title.data(), static_cast<qsizetype>(code.title.size())) +
           QStringLiteral(".V2-05   Build-2015-01-12");
}

// Callers read the lines with value(), which gives an empty string past the end, so a short box
// fails a check instead of crashing the test.
QStringList modelInfoLines()
{
    return getText(mainPanel->calib.modelInfoBox).split('\n');
}

bool sensorControlsEnabled()
{
    auto &m = mainPanel->main;
    return m.BTNSend->isEnabled() && m.BTNGet->isEnabled() && m.BTNVideo->isEnabled() &&
           m.BTNRun->isEnabled() && mainPanel->para.ButtonTeach->isEnabled();
}

// Not the opposite of sensorControlsEnabled: with some controls on and some off both return false,
// so a half-dimmed window passes neither check.
bool sensorControlsDimmed()
{
    auto &m = mainPanel->main;
    return !m.BTNSend->isEnabled() && !m.BTNGet->isEnabled() && !m.BTNVideo->isEnabled() &&
           !m.BTNRun->isEnabled() && !mainPanel->para.ButtonTeach->isEnabled();
}

QColor statusColour()
{
    return mainPanel->main.statusLine->palette().color(QPalette::Text);
}

// Title of the row as the information box names it.
QString boxTitle(std::string_view title)
{
    // "K-ZIR-VK-(F)-6-CL 4096" is cut at the first space and becomes "-------- K-ZIR-VK-(F)-6-CL
    // --------".
    QString name = QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size()));
    name = name.section(' ', 0, 0); // the two 6-CL rows share one name
    return QStringLiteral("-------- %1 --------").arg(name);
}

} // namespace

// Runs once for each row of the model table, so a new row is tested without a change here, apart
// from hasTwoOutputs.
class EveryModel : public PanelTest, public ::testing::WithParamInterface<ModelCode>
{
};

TEST_P(EveryModel, IsIdentifiedAndShapesTheWindow)
{
    const ModelCode code = GetParam();
    // The simulator takes its identity from the same row that supplies the expected values, so the
    // test checks the whole way from the sensor's replies to the window.
    sim::SensorConfig config = sim::SensorConfig::forModel(code);
    config.serialNumber = kSerialNumber;
    ASSERT_TRUE(startProgramWithTcpSimulator(config));

    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), kParaPage);
    EXPECT_TRUE(sensorControlsEnabled());
    EXPECT_EQ(statusColour(), QColor(Qt::black));
    EXPECT_EQ(statusLineText(), expectedFirmwareLine(code));
    EXPECT_TRUE(connLogText().contains(QStringLiteral("Serial-No:%1\n").arg(kSerialNumber)));

    EXPECT_EQ(modelInfoLines().value(0), boxTitle(code.title));
    EXPECT_TRUE(modelInfoLines().value(3).startsWith("resolution    = +/- "));
    EXPECT_EQ(session().model.pixelCount, code.pixelCount);
    EXPECT_EQ(session().model.posMin, 1);
    EXPECT_EQ(session().model.posMax, code.pixelCount);
    // The scale is derived from the range and the pixel count, so the three model values must stay
    // consistent with each other.
    EXPECT_DOUBLE_EQ(session().model.mmPerPixel, session().model.rangeMm / code.pixelCount);
    // Entry 1 is the distance between neighbouring samples, as the positions start at 0.
    EXPECT_EQ(session().model.videoXPositions[1], pixelFactor(code.pixelCount));
    EXPECT_EQ(getInt(mainPanel->calib.DROPhwtype), code.articleCode);
    EXPECT_EQ(getInt(mainPanel->calib.NUMSerNo), kSerialNumber);
    const bool twoOutputs = hasTwoOutputs(code.title);
    // Variant 1 goes with four entries in the output mode ring, variant 2 with three.
    EXPECT_EQ(session().model.outputVariant, twoOutputs ? 1 : 2);
    EXPECT_EQ(mainPanel->para.DROPoutmode->count(), twoOutputs ? 4 : 3);
    EXPECT_EQ(mainPanel->video.DROP_TrigMode->count(), 6);
    // Only the sign is checked here; the exact value comes from the calibration record and is
    // tested with a known record below.
    EXPECT_GT(session().umPerPixel, 0.0);
}

INSTANTIATE_TEST_SUITE_P(ModelTable, EveryModel,
                         ::testing::ValuesIn(modelCodes().begin(), modelCodes().end()),
                         [](const auto &info) {
                             // GoogleTest allows only letters, digits and underscores in a test
                             // name and wants each name once. "K-ZIR-VK-(F)-6-CL 4096" becomes
                             // "K_ZIR_VK__F__6_CL_4096", and its pixel suffix keeps it apart from
                             // the 1792 row.
                             std::string name(info.param.title);
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(PanelTest, DunoFiftyGetsItsOwnCcdModesAndLocksTheInternalTrigger)
{
    // The lookup result is dereferenced unchecked, so this title has to stay in the model table.
    ASSERT_TRUE(startProgramWithTcpSimulator(
        sim::SensorConfig::forModel(*findModelCode("K-ZIR-VK-DUNO-50"))));
    // The ring values are 1, 2 and 4, not running indices, so an item's position can't be used as
    // its value.
    EXPECT_EQ(ringItems(mainPanel->video.DROPopMode),
              (RingItems{{"NORMAL-SPEED", 1}, {"DOUBLE-SPEED", 2}, {"QUAD-SPEED", 4}}));
    EXPECT_FALSE(mainPanel->para.DROPintrgMode->isEnabled());
    EXPECT_DOUBLE_EQ(session().model.rangeMm, 48.768);
    EXPECT_EQ(session().model.outputVariant, 1);
    EXPECT_EQ(mainPanel->main.NUMMeasValueMm->decimals(), 2);
}

TEST_F(PanelTest, TheDataPageShowsTheStoredCalibrationRecordAndTheLogTheHardwareSerial)
{
    // A record a service tool left behind, with a serial number of its own.
    std::array<uint8_t, 24> record{};
    // The offsets are the record's layout: article code at 0, serial number at 4, divisor at 6,
    // size at 8, slope at 12, offset at 16 and range at 20. Bytes 10 and 11 stay zero.
    frame::putI32(record, 0, 5011);
    frame::putU16(record, 4, 12345);
    frame::putU16(record, 6, 3);
    frame::putU16(record, 8, 1024);
    // The slope is a fixed-point number in which 16384 stands for 1.0: 28672 / 16384 = 1.75.
    frame::putI32(record, 12, 28672); // 1.75 um per pixel
    frame::putI32(record, 16, -250);
    frame::putI32(record, 20, 97537);
    sim::SensorDevice &device = startTcpSimulator().device();
    // The orders go straight to the simulated device, so the record is in place before the program
    // connects. The page is erased first, as flash memory has to be before it is written.
    device.handle(frame::makeHeader(ORDER_XFLASH_ERASE, kXflashCalibPage, {}), {}, 0.0);
    device.handle(frame::makeHeader(ORDER_WRITE_CALIB, kXflashCalibPage, record), record, 0.0);
    writeTcpSettings(tcpPort);

    ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString();

    auto &c = mainPanel->calib;
    // The page shows 12345 from the record, while the log line checked at the end carries the
    // simulator's own serial number. The two differ, so mixing up the sources would fail.
    EXPECT_EQ(getInt(c.NUMSerNo), 12345);
    EXPECT_EQ(getInt(c.DROPhwtype), 5011);
    EXPECT_EQ(getInt(c.NUMXfDivisor), 3);
    EXPECT_EQ(getInt(c.NUMXfSize), 1024);
    EXPECT_DOUBLE_EQ(getValue(c.NUMUmSlope), 1.75);
    EXPECT_EQ(getInt(c.NUMUmOffset), -250);
    EXPECT_EQ(getInt(c.NUMUmRange), 97537);
    EXPECT_DOUBLE_EQ(session().umPerPixel, 1.75);
    EXPECT_TRUE(
        connLogText().contains(QStringLiteral("Serial-No:%1\n").arg(sim::kDefaultSerialNumber)));
}

// A firmware text and the window's reaction to it. The popup and the dimming are separate columns
// because either occurs without the other.
struct FamilyCase {
    const char *firmware;
    const char *popup; // nullptr: none
    const char *status;
    bool controlsDimmed;
};

class UnsupportedFamily : public PanelTest, public ::testing::WithParamInterface<FamilyCase>
{
};

TEST_P(UnsupportedFamily, AnswersButKeepsOrDimsTheControls)
{
    const FamilyCase c = GetParam();
    sim::SensorConfig config;
    config.firmwareText = c.firmware;
    // The start must succeed even for a foreign family: the sensor has answered, and only the
    // controls and messages tell that it doesn't fit.
    EXPECT_TRUE(startProgramWithTcpSimulator(config));
    EXPECT_EQ(statusLineText(), c.status);
    if (c.popup)
        EXPECT_TRUE(popups.wasShown("Attention !!!", c.popup));
    else
        EXPECT_TRUE(popups.shown.empty());
    EXPECT_EQ(sensorControlsDimmed(), c.controlsDimmed);
    // Red text goes with dimmed controls. The ZPX row shows a popup and still keeps its status
    // line black.
    EXPECT_EQ(statusColour(), c.controlsDimmed ? QColor(0xFF, 0, 0) : QColor(Qt::black));
}

// The first three rows repeat the second line of their popup as the status. ACME belongs to no
// known family: it gets no popup and shows its own firmware line, but its controls are dimmed all
// the same.
INSTANTIATE_TEST_SUITE_P(
    Families, UnsupportedFamily,
    ::testing::Values(
        FamilyCase{"K-ZIR-LT-20.V2-05.fw Build-1",
                   "Incompatible hardware detected!\nPlease use K-ZIR-LT-Divor software version!",
                   "Please use K-ZIR-LT-Divor software version!", true},
        FamilyCase{"K-ZIR-RL-20.V2-05.fw Build-1",
                   "Incompatible hardware detected!\nPlease use K-ZIR-RL-Divor software version!",
                   "Please use K-ZIR-RL-Divor software version!", true},
        FamilyCase{"VELTRIS-9.V1-00.fw Build-1",
                   "Incompatible hardware detected!\nPlease use VELTRIS-Divor software version!",
                   "Please use VELTRIS-Divor software version!", true},
        FamilyCase{"ACME-1.V1-00.fw Build-1", nullptr, "ACME-1.V1-00   Build-1", true},
        FamilyCase{
            "ZPX12-TOOL.V4-00.fw Build-1",
            "Orvelline ZPX-TOOL firmware-version detected!\nPlease use ZPX-TOOL-V4.x software!",
            "ZPX12-TOOL.V4-00   Build-1", false}));

TEST_F(PanelTest, VeltrisIsLoggedAtOnceAndAgainWithTheFirmwareLine)
{
    sim::SensorConfig config;
    config.firmwareText = "VELTRIS-9.V1-00.fw Build-1";
    startTcpSimulator(config);
    writeTcpSettings(tcpPort);
    startProgram();
    const QString log = connLogText();
    const qsizetype warning = log.indexOf("Please use VELTRIS-Divor software version!");
    // The last occurrence is taken, since the firmware line has to follow the warning whatever was
    // logged earlier.
    const qsizetype line = log.lastIndexOf("VELTRIS-9.V1-00   Build-1");
    // indexOf gives -1 for a missing text, and any firmware line would then count as later, so the
    // warning's presence is settled first.
    ASSERT_GE(warning, 0);
    EXPECT_GT(line, warning);
}

// The expected result is startProgram's return value, 1 for an identified sensor and 0 for a
// refused one.
struct VersionCase {
    int16_t version;
    int result;
    const char *status; // nullptr: identified
};

class FirmwareVersion : public PanelTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(FirmwareVersion, OnlyTwoHundredToTwoHundredNinePass)
{
    const VersionCase c = GetParam();
    sim::SensorConfig config;
    config.firmwareVersion = c.version;
    startTcpSimulator(config);
    writeTcpSettings(tcpPort);
    EXPECT_EQ(startProgram(), c.result);
    if (c.status) {
        EXPECT_EQ(statusLineText(), c.status);
        // Exactly one popup: a refused version must not raise a second message later in the
        // start-up.
        EXPECT_EQ(popups.shown.size(), 1u);
        EXPECT_EQ(popups.shown.at(0).title, "Attention !!!");
        EXPECT_TRUE(sensorControlsDimmed());
    } else {
        EXPECT_TRUE(popups.shown.empty());
        EXPECT_TRUE(sensorControlsEnabled());
    }
}

// Both sides of each border are tested: 199 and 210 are refused with different advice, 200 and 209
// pass.
INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareVersion,
    ::testing::Values(VersionCase{199, 0, "Please use K-ZIR-VK-DUNO-Divor Version 1.xx !"},
                      VersionCase{200, 1, nullptr}, VersionCase{209, 1, nullptr},
                      VersionCase{210, 0,
                                  "Please use K-ZIR-VK-DUNO-Divor Version newer than V2.00 !"}));

// Failure rows that need replies no real sensor sends.
// The sensor's answers come from a fake port behind a real TCP connection, so
// that a missing reply costs milliseconds instead of the link's time limit.
class ScriptedIdentification : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        linkTransport().setPort(COMM_TCP, &fake);
    }
    void TearDown() override
    {
        // The fake is a member of this fixture and dies with it, so the transport must let go of
        // it before the base class tears down.
        linkTransport().setPort(COMM_TCP, nullptr);
        PanelTest::TearDown();
    }
    // The text has 33 characters and the rest is zero, so replies of 60 and 72 bytes both carry it
    // whole and differ in length alone.
    peer::Bytes firmware(std::size_t length)
    {
        peer::Bytes text(length, 0);
        const std::string line = "K-ZIR-VK-DUNO-50.V2-05.fw Build-1";
        std::copy_n(line.begin(), std::min(line.size(), length), text.begin());
        return peer::frame(ORDER_FIRMWARE_INFO, 0, text);
    }
    // Version 205 lies inside the accepted 200 to 209, so a test using this reply gets past the
    // version check.
    peer::Bytes hardware()
    {
        HardwareInfo info;
        info.familyCode = defaultModelCode().familyCode;
        info.articleCode = defaultModelCode().articleCode;
        info.firmwareVersion = 205;
        info.pixelCount = 6144;
        const auto bytes = packHardwareInfo(info);
        return peer::frame(ORDER_HARDWARE_INFO, 0, peer::Bytes(bytes.begin(), bytes.end()));
    }
    // Plays one reply per exchange, in order: echo, firmware, hardware information, calibration
    // record. An empty reply means that the sensor stays silent. The script must be set before
    // startProgram, which runs the exchanges, and its result is returned.
    int identifyWith(const std::vector<peer::Reply> &replies)
    {
        std::vector<peer::FakeReply> script;
        for (const peer::Reply &reply : replies) {
            peer::FakeReply &steps = script.emplace_back();
            // Each step is a variant; visiting it hands the fake's script the value it holds.
            for (const peer::Step &step : reply)
                std::visit([&steps](const auto &s) { steps.push_back(s); }, step);
        }
        fake.script(std::move(script));
        writeTcpSettings(listener.tcpPort());
        return startProgram();
    }
    // Only accepts the connection; the exchanges run on the fake port.
    peer::ScriptedPeer listener{peer::ScriptedPeer::Medium::Tcp};
    peer::FakeLinkPort fake;
    const peer::Reply echo{peer::frame(ORDER_ECHO, 0)};
};

TEST_F(ScriptedIdentification, EchoFailureLandsOnTheConnectionPageWithDimmedControls)
{
    // The single empty reply leaves the very first exchange, the echo, unanswered.
    EXPECT_EQ(identifyWith({{}}), 0);
    EXPECT_EQ(statusLineText(), "read error - not sync byte 0x55!");
    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), kConnectPage);
    EXPECT_TRUE(sensorControlsDimmed());
    EXPECT_FALSE(mainPanel->connect.CBTNAcceptComSetting->isEnabled());
    EXPECT_EQ(statusColour(), QColor(0xFF, 0, 0));
}

TEST_F(ScriptedIdentification, ShortFirmwareReplyFailsAlthoughTheExchangeWorked)
{
    // All of the firmware text arrives, yet the reply is refused because 60 bytes are fewer than
    // the 72 that the later tests send.
    EXPECT_EQ(identifyWith({echo, {firmware(60)}}), 0);
    EXPECT_EQ(statusLineText(), "Timeout/Error reading firmware-info!");
    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), kConnectPage);
}

TEST_F(ScriptedIdentification, MissingHardwareInfo)
{
    EXPECT_EQ(identifyWith({echo, {firmware(72)}, {}}), 0);
    EXPECT_EQ(statusLineText(), "Error reading HARDWARE-info!");
    // The firmware text has already been accepted here, so the start fails with a message but the
    // controls stay usable, unlike after a failed echo.
    EXPECT_TRUE(sensorControlsEnabled());
}

TEST_F(ScriptedIdentification, MissingCalibrationRecord)
{
    EXPECT_EQ(identifyWith({echo, {firmware(72)}, {hardware()}, {}}), 0);
    EXPECT_EQ(statusLineText(), "Error reading Xflash-Data");
    EXPECT_TRUE(sensorControlsEnabled());
}

// The payload is a valid hardware record under the wrong order code. Its fields still reach the
// session, but the model constants and the information box must keep their state from before the
// start.
TEST_F(ScriptedIdentification, HardwareReplyWithAnotherOrderLeavesTheModelTableAlone)
{
    HardwareInfo info;
    info.familyCode = 75;
    info.articleCode = 7501;
    info.firmwareVersion = 205;
    info.pixelCount = 100;
    const auto bytes = packHardwareInfo(info);
    const QString before = getText(mainPanel->calib.modelInfoBox);
    // The last empty reply leaves the exchange after the hardware information unanswered. The
    // result is not checked, as only the stored values matter.
    identifyWith({echo,
                  {firmware(72)},
                  {peer::frame(ORDER_ECHO, 0, peer::Bytes(bytes.begin(), bytes.end()))},
                  {}});
    EXPECT_EQ(session().hardwareInfo.familyCode, 75);
    // The reply claims 100 pixels, so finding 256 shows that the model was not rebuilt from it.
    EXPECT_EQ(session().model.pixelCount, 256);
    EXPECT_EQ(session().model.videoXPositions[1], 4.0);
    EXPECT_EQ(getText(mainPanel->calib.modelInfoBox), before);
}
