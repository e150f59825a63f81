// A sound reply whose data part is shorter than the record it answers, on
// either link kind: the exchange fails with the operation's own read-error
// text, and the session's copy of the record stays as it was.

#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "fakeLinkPort.h"
#include "link/com232.h"
#include "link/identification.h"
#include "link/linkTexts.h"
#include "link/recordExchanges.h"
#include "link/sensorLink.h"
#include "link/sensorSession.h"
#include "link/transport.h"
#include "link/unattendedSensor.h"
#include "link/xflash.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

using peer::Bytes;
using peer::FakeLinkPort;
using peer::FakeReply;

namespace
{

// Byte i holds i + 1, so a data part cut short or shifted shows in the values. Past 255 the count
// wraps to 0: the 512 bytes of a video reply run 1 to 255, then 0, twice over.
Bytes counting(std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

// The 33 characters of the line stand at the front and zeros fill the rest. std::copy checks no
// bounds, so the line must not grow beyond kFirmwareTextSize.
Bytes firmwareLine()
{
    Bytes text(kFirmwareTextSize, 0);
    const std::string line = "K-ZIR-VK-DUNO-50.V2-05.fw Build-1";
    std::copy(line.begin(), line.end(), text.begin());
    return text;
}

// Each element becomes one byte. Packed records and text keep their bytes, while a wider number
// would keep only its low eight bits; the 55 that SetUp puts into mValue fits.
template <typename Array> Bytes bytesOf(const Array &array)
{
    return Bytes(array.begin(), array.end());
}

// One record and the operation that reads it. The test replays before, adds its own reply of the
// given order, and then calls run.
struct RecordRow {
    const char *name;
    uint8_t order;
    // Length of the full record in bytes. It must be at least 1, since the test also sends size -
    // 1.
    std::size_t size;
    // The replies the sensor gives before the record's own.
    std::vector<FakeReply> before;
    // The operation; false when it failed. Its status text is what it leaves.
    std::function<bool()> run;
    // The operation's read-error text on RS-232 and on TCP.
    const char *rs232Text;
    const char *tcpText;
    // The session's copy of the record; none for the video profile, which
    // the display takes from the reply once the exchange went well.
    std::function<Bytes()> held;
};

// Declared ahead of the table because the test body below looks its row up by index.
const RecordRow &row(std::size_t i);

// The parameter is a row index and a link kind, so a row's functions and replies stay in the
// table.
class ShortReplies : public ::testing::TestWithParam<std::tuple<std::size_t, uint16_t>>
{
  protected:
    void SetUp() override
    {
        // One fake port serves both link kinds; commType decides which of them the operation uses
        // and which text is expected.
        linkTransport().setPort(COMM_RS232, &port);
        linkTransport().setPort(COMM_TCP, &port);
        session().link.commType = std::get<1>(GetParam());
        // Something in every record that a reply of zeros would overwrite.
        session().parameterFrame.teachValue = 777;
        session().calibrationData.umSlopeX16384 = 16384;
        session().firmwareRaw = "before";
        session().hardwareInfo.serialNumber = 4321;
        session().dataRecord.mValue = 55;
    }
    void TearDown() override
    {
        // The port dies with the fixture right after this, so the transport must not keep its
        // address.
        linkTransport().setPort(COMM_RS232, nullptr);
        linkTransport().setPort(COMM_TCP, nullptr);
    }

    ActiveSession sensorSession;
    FakeLinkPort port;
};

TEST_P(ShortReplies, FailTheOperationWithItsTextAndChangeNothing)
{
    const RecordRow &r = row(std::get<0>(GetParam()));
    const bool tcp = session().link.commType == COMM_TCP;
    // Both edges of too short: no data at all, and one byte missing, which is 53 for a record of
    // 54.
    for (const std::size_t length : {std::size_t{0}, r.size - 1}) {
        SCOPED_TRACE(testing::Message() << length << " data bytes");
        std::vector<FakeReply> replies = r.before;
        replies.push_back({peer::frame(r.order, 0, counting(length))});
        port.script(replies);
        // Taken afresh in each round, before the operation runs. A row whose held is nullptr gives
        // an empty function, which tests false here and skips the comparison.
        const Bytes before = r.held ? r.held() : Bytes{};

        EXPECT_FALSE(r.run());
        EXPECT_EQ(session().statusText, QString::fromLatin1(tcp ? r.tcpText : r.rs232Text));
        if (r.held) {
            EXPECT_EQ(r.held(), before);
        }
    }
    // The full record is taken.
    std::vector<FakeReply> replies = r.before;
    // Same order and same preceding replies with only the length put right, so the failures above
    // can be laid to the length alone.
    replies.push_back({peer::frame(r.order, 0, counting(r.size))});
    port.script(replies);
    EXPECT_TRUE(r.run()) << session().statusText.toStdString();
}

// Returns true when the exchange went well, as RecordRow::run wants. These exchanges hand back
// only an outcome, so the status text is set here from the outcome and the operation.
bool failedWithText(const LinkOutcome &outcome, LinkOperation operation)
{
    setFailureStatus(outcome, operation);
    return outcome.ok();
}

Bytes heldParameters()
{
    return bytesOf(packParameterFrame(session().parameterFrame));
}

// The table is built on the first call and then kept, so the references that row() hands out stay
// valid.
const std::vector<RecordRow> &rows()
{
    // Identification asks for the echo and the firmware text before the hardware record, so its
    // rows need these replies first. Such a row fails only when identification stops at its own
    // step: with a full firmware text it passes, though its script holds no hardware reply.
    const FakeReply echo{peer::frame(ORDER_ECHO, 0)};
    const FakeReply firmware{peer::frame(ORDER_FIRMWARE_INFO, 0, firmwareLine())};
    static const std::vector<RecordRow> all{
        {"ParameterFrameRam",
         ORDER_READ_PARA_RAM,
         54,
         {},
         [] { return readParameterFrame(TARGET_RAM); },
         "Timeout-RS-232...",
         "Timeout-RS-232...",
         heldParameters},
        {"ParameterFrameEeprom",
         ORDER_READ_PARA_EEPROM,
         54,
         {},
         [] { return readParameterFrame(TARGET_EEPROM); },
         "Timeout-RS-232...",
         "Timeout-RS-232...",
         heldParameters},
        {"FirmwareText",
         ORDER_FIRMWARE_INFO,
         72,
         {echo},
         [] { return runIdentification() != IdentifyStep::FirmwareInfo; },
         "Timeout/Error reading firmware-info!",
         "Timeout/Error reading firmware-info!",
         [] { return bytesOf(session().firmwareRaw); }},
        {"HardwareInformation",
         ORDER_HARDWARE_INFO,
         32,
         {echo, firmware},
         [] { return runIdentification() != IdentifyStep::HardwareInfo; },
         "Error reading HARDWARE-info!",
         "Error reading HARDWARE-info!",
         [] { return bytesOf(packHardwareInfo(session().hardwareInfo)); }},
        {"CalibrationRecord",
         ORDER_READ_CALIB,
         24,
         {},
         [] { return readCalibrationRecord().ok(); },
         "XFLASH-Write-Error:Timeout RS232-Line!",
         "XFLASH-Write-Error:Timeout TCP-Server-error!",
         [] { return bytesOf(packCalibrationData(session().calibrationData)); }},
        {"DataRecord",
         ORDER_GET_DATA,
         36,
         {},
         [] { return failedWithText(requestDataRecord(), LinkOperation::Command); },
         "Timeout RS232-Line!",
         "Timeout TCP-Server-error!",
         [] { return bytesOf(std::array{session().dataRecord.mValue}); }},
        {"VideoProfile",
         ORDER_GET_VIDEO,
         512,
         {},
         [] { return failedWithText(transactOrder(ORDER_GET_VIDEO), LinkOperation::Fetch); },
         "Timeout RS232-Line!",
         "TCP-Server-error!",
         nullptr},
    };
    return all;
}

const RecordRow &row(std::size_t i)
{
    return rows()[i];
}

// The range excludes its end, so 7 covers rows 0 to 6 and must rise with the table, or a new row
// never runs. Seven rows on two link kinds make 14 tests.
INSTANTIATE_TEST_SUITE_P(EveryRecord, ShortReplies,
                         ::testing::Combine(::testing::Range(std::size_t{0}, std::size_t{7}),
                                            ::testing::Values(uint16_t{COMM_RS232},
                                                              uint16_t{COMM_TCP})),
                         [](const auto &info) {
                             // Joins row and link kind, as in ParameterFrameRamOverTcp. GoogleTest
                             // wants these names unique and free of spaces and punctuation, which
                             // binds the row names too.
                             return std::string(row(std::get<0>(info.param)).name) +
                                    (std::get<1>(info.param) == COMM_TCP ? "OverTcp" : "OverRs232");
                         });

} // namespace
