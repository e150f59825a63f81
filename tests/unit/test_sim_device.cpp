// The simulated sensor's answers at byte level, without any transport: every
// order, its header and CRCs checked with the codec and its data decoded
// field by field, and the measurement checked against the object in the beam.

#include "codec/orders.h"
#include "sensorDevice.h"
#include "simClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace sim;
using frame::getI32;
using frame::getU16;

namespace
{

// Keeps the parsed reply together with the raw DeviceOutput, because facts such as eepromChanged
// and newBaudIndex travel beside the reply bytes, not inside them.
struct Answer {
    simtest::Reply reply;
    DeviceOutput output;
};

// Runs one order through the device and checks the form of the reply. The checks are EXPECTs, so
// after an unparsable reply the test goes on with a default-constructed one. The fixed default
// time matters: tests that query several times and compare results exactly rely on seeing the same
// scan each time.
Answer send(SensorDevice &device, uint8_t order, uint16_t param = 0,
            std::span<const uint8_t> data = {}, double timeS = 1.0)
{
    const auto request = frame::encodeFrame(order, param, data);
    // Only the header goes through the codec here; the data bytes are handed to handle() directly.
    // Since encodeFrame saw the same data, the header's data CRC fits them.
    const auto header =
        frame::decodeHeader(std::span<const uint8_t, frame::kHeaderSize>(request.data(), 8));
    Answer answer;
    answer.output = device.handle(header, data, timeS);
    const auto reply = simtest::parseReply(answer.output.reply);
    EXPECT_TRUE(reply.has_value()) << "incomplete reply to order " << int(order);
    if (reply) {
        answer.reply = *reply;
        EXPECT_TRUE(reply->headerValid);
        EXPECT_TRUE(reply->dataValid);
        // Catches bytes trailing after the parsed frame, which parsing alone would let pass.
        EXPECT_EQ(reply->frameSize(), answer.output.reply.size());
    }
    return answer;
}

// Shortcut for tests that need only the reply; the form checks in send() still run.
simtest::Reply ask(SensorDevice &device, uint8_t order, uint16_t param = 0,
                   std::span<const uint8_t> data = {}, double timeS = 1.0)
{
    return send(device, order, param, data, timeS).reply;
}

// A refused order is answered with ORDER_ERROR_REPLY in place of its own number. The reason stands
// in param, and there is no data part.
void expectErrorReply(const simtest::Reply &reply, uint16_t param)
{
    EXPECT_EQ(reply.header.order, ORDER_ERROR_REPLY);
    EXPECT_EQ(reply.header.param, param);
    EXPECT_TRUE(reply.data.empty());
}

// The program's rule for its firmware line: tokens as the C string tokenizer
// cuts them, token 3 dropped.
std::string firmwareLine(std::span<const uint8_t> raw)
{
    std::string text(reinterpret_cast<const char *>(raw.data()), raw.size());
    // Assigning from c_str() cuts the text at the first NUL, so the padding of the fixed-size
    // field does not reach the tokens.
    text = text.c_str();
    std::size_t pos = 0;
    // Works like strtok: skips leading delimiters, takes the text up to the next one and steps
    // over it. Both positions are clamped to the text's length, so a missing delimiter yields the
    // rest and an exhausted text yields an empty token. "VELTRIS-200.V1.00 x 2020" would give
    // VELTRIS-200, V1, 00 (dropped) and x, joined as "VELTRIS-200.V1   x".
    auto token = [&](char delimiter) {
        while (pos < text.size() && text[pos] == delimiter)
            ++pos;
        const auto end = std::min(text.find(delimiter, pos), text.size());
        std::string t = text.substr(pos, end - pos);
        pos = std::min(end + 1, text.size());
        return t;
    };
    const auto t1 = token('.');
    const auto t2 = token('.');
    token(' ');
    const auto t4 = token(' ');
    return t1 + "." + t2 + "   " + t4;
}

// The object stands still, so the shadow's place does not depend on the time passed to the device.
// The model title must be one findModelCode() knows, because the result is dereferenced unchecked.
SensorConfig staticConfig(const char *model = "K-ZIR-VK-DUNO-50")
{
    SensorConfig config = SensorConfig::forModel(*findModelCode(model));
    config.object.moving = false;
    return config;
}

// Copies the frame's bytes into a vector, the type that reply data is compared with.
std::vector<uint8_t> paramBytes(const ParameterFrame &frame)
{
    const auto bytes = frame.toBytes();
    return {bytes.begin(), bytes.end()};
}

// GoogleTest builds a new fixture for each test, so changes to RAM, EEPROM, flash or baud rate in
// one test do not reach the next.
class SensorDeviceTest : public ::testing::Test
{
  protected:
    SensorDevice device{staticConfig()};
    // 6144 pixels over 256 samples: an edge is known to within one sample.
    const double samplePx = 6144.0 / 256;

    // The device takes whole parameter frames only, so this reads the current RAM frame, changes
    // one value and writes everything back. Values set by earlier calls in the same test therefore
    // stay in force.
    void writeRam(Param p, uint16_t value)
    {
        ParameterFrame frame = device.ram();
        frame.set(p, value);
        const auto data = paramBytes(frame);
        ask(device, ORDER_WRITE_PARA_RAM, 0, data);
    }
};

TEST_F(SensorDeviceTest, EchoIsTheHeaderOnlyReplyOfTheSameOrder)
{
    const auto request = frame::encodeFrame(ORDER_ECHO, 0);
    const auto out =
        device.handle(frame::decodeHeader(std::span<const uint8_t, 8>(request.data(), 8)), {}, 0.0);
    // The expected bytes are written out instead of built with encodeFrame, so a mistake shared by
    // the codec's encoder and decoder would still show up here.
    const std::vector<uint8_t> expected{0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C};
    EXPECT_EQ(out.reply, expected);
}

TEST_F(SensorDeviceTest, UnknownOrderAndDamagedRequestGetErrorReplies)
{
    expectErrorReply(ask(device, 99), kErrorParamInvalidOrder);
    // This order number belongs to frames the device builds itself in triggeredFrame(); as a
    // request it is refused like an unknown one.
    expectErrorReply(ask(device, ORDER_GET_DATA_TRIGGERED), kErrorParamInvalidOrder);

    auto request = frame::encodeFrame(ORDER_WRITE_PARA_RAM, 0, paramBytes(device.ram()));
    const auto header = frame::decodeHeader(std::span<const uint8_t, 8>(request.data(), 8));
    // Byte 20 is byte 12 of the data part, behind the 8-byte header. The header stays valid, but
    // its data CRC no longer fits. send() cannot be used for this, since it would compute a
    // matching CRC.
    request[20] ^= 0x10;
    const auto out = device.handle(header, std::span(request).subspan(8), 0.0);
    const auto reply = simtest::parseReply(out.reply);
    ASSERT_TRUE(reply);
    expectErrorReply(*reply, kErrorParamCommError);
}

TEST_F(SensorDeviceTest, FirmwareTextGivesASupportedFirmwareLine)
{
    const auto reply = ask(device, ORDER_FIRMWARE_INFO);
    EXPECT_EQ(reply.header.order, ORDER_FIRMWARE_INFO);
    ASSERT_EQ(reply.data.size(), kFirmwareTextSize);
    const std::string line = firmwareLine(reply.data);
    EXPECT_EQ(line, "K-ZIR-VK-DUNO-50.V2-05   Build-2015-01-12");
    EXPECT_EQ(line.substr(0, 8), "K-ZIR-VK");
    EXPECT_EQ(reply.data.back(), 0) << "padded with NULs";

    SensorConfig config = staticConfig();
    config.firmwareText = "VELTRIS-200.V1.00 x 2020";
    SensorDevice other(config);
    const auto custom = ask(other, ORDER_FIRMWARE_INFO);
    ASSERT_EQ(custom.data.size(), kFirmwareTextSize);
    // The string constructor reads up to the first NUL, so this comparison also depends on the
    // padding that follows the shorter custom text.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(custom.data.data())),
              "VELTRIS-200.V1.00 x 2020");
}

// Each model row gets its own device, with a firmware version other than the default 205, so a
// reply that ignored the configuration would fail. The trace names the model when a check fails.
TEST(SensorDeviceModels, HardwareInfoDescribesEveryModelRow)
{
    for (const auto &model : modelCodes()) {
        SCOPED_TRACE(std::string(model.title));
        SensorConfig config = SensorConfig::forModel(model);
        config.serialNumber = 321;
        config.firmwareVersion = 209;
        SensorDevice device(config);
        const auto reply = ask(device, ORDER_HARDWARE_INFO);
        EXPECT_EQ(reply.header.order, ORDER_HARDWARE_INFO);
        ASSERT_EQ(reply.data.size(), kHardwareInfoSize);
        EXPECT_EQ(getI32(reply.data, 0), model.familyCode);
        EXPECT_EQ(getI32(reply.data, 4), model.articleCode);
        EXPECT_EQ(frame::getI16(reply.data, 8), 321);
        EXPECT_EQ(frame::getI16(reply.data, 10), 209);
        EXPECT_EQ(frame::getI16(reply.data, 14), model.pixelCount);
        EXPECT_EQ(frame::getI16(reply.data, 16), 1);
        EXPECT_EQ(frame::getI16(reply.data, 18), model.pixelCount);
        EXPECT_EQ(frame::getI16(reply.data, 20), model.videoResolution);

        const auto text = ask(device, ORDER_FIRMWARE_INFO).data;
        // The compared prefix includes the dot after the title. Without it, a longer title that
        // merely begins with the same characters would pass too.
        EXPECT_EQ(firmwareLine(text).substr(0, model.title.size() + 1),
                  std::string(model.title) + ".");
    }
}

TEST_F(SensorDeviceTest, DefaultsGiveVersion205AndTheCalibrationRecordOfTheModel)
{
    EXPECT_EQ(frame::getI16(ask(device, ORDER_HARDWARE_INFO).data, 10), 205);
    const auto reply = ask(device, ORDER_READ_CALIB, kXflashCalibPage);
    ASSERT_EQ(reply.data.size(), kCalibrationDataSize);
    EXPECT_EQ(getI32(reply.data, 0), defaultModelCode().articleCode);
    EXPECT_EQ(getU16(reply.data, 4), kDefaultSerialNumber);
    EXPECT_EQ(getU16(reply.data, 6), 1);
    EXPECT_EQ(getU16(reply.data, 8), 2048);
    // The slope is micrometres per pixel times 16384: 7.938 x 16384 = 130056.19, stored as 130056.
    // Applied to the full line it gives 130056 x 6144 / 16384 = 48771, the value checked at offset
    // 20.
    EXPECT_EQ(getI32(reply.data, 12), 130056);
    EXPECT_EQ(getI32(reply.data, 16), 0);
    EXPECT_EQ(getI32(reply.data, 20), 48771) << "7.938 um x 6144 pixels";
}

// Follows the two parameter stores separately: a RAM write must leave the EEPROM alone, an EEPROM
// write must leave the RAM alone, and only the latter reports eepromChanged.
TEST_F(SensorDeviceTest, ParameterFramesLiveInRamAndEeprom)
{
    const auto defaults = ask(device, ORDER_READ_PARA_RAM);
    ASSERT_EQ(defaults.data.size(), kParameterFrameSize);
    EXPECT_EQ(getU16(defaults.data, 0), 500);   // power
    EXPECT_EQ(getU16(defaults.data, 10), 6144); // evalEnd: the whole line
    EXPECT_EQ(getU16(defaults.data, 30), 40);   // videoThdFix
    EXPECT_EQ(getU16(defaults.data, 32), 70);   // videoThdAuto
    EXPECT_EQ(ask(device, ORDER_READ_PARA_EEPROM).data, defaults.data);

    ParameterFrame changed = device.ram();
    changed.set(Param::Average, 16);
    const auto bytes = paramBytes(changed);
    const auto ram = send(device, ORDER_WRITE_PARA_RAM, 0, bytes);
    EXPECT_EQ(ram.reply.header.order, ORDER_WRITE_PARA_RAM);
    EXPECT_TRUE(ram.reply.data.empty());
    EXPECT_FALSE(ram.output.eepromChanged);
    EXPECT_EQ(ask(device, ORDER_READ_PARA_RAM).data, bytes);
    EXPECT_EQ(ask(device, ORDER_READ_PARA_EEPROM).data, defaults.data);

    // RAM now holds 16 and the EEPROM gets 32, so reading from the wrong store would be noticed.
    changed.set(Param::Average, 32);
    const auto eepromBytes = paramBytes(changed);
    EXPECT_TRUE(send(device, ORDER_WRITE_PARA_EEPROM, 0, eepromBytes).output.eepromChanged);
    EXPECT_EQ(ask(device, ORDER_READ_PARA_EEPROM).data, eepromBytes);
    EXPECT_EQ(ask(device, ORDER_READ_PARA_RAM).data, bytes);

    // The CRC of these 20 bytes is correct; only the length is wrong. That is why the refusal is
    // "invalid order" and not "communication error".
    const std::vector<uint8_t> shortFrame(20, 0);
    expectErrorReply(ask(device, ORDER_WRITE_PARA_RAM, 0, shortFrame), kErrorParamInvalidOrder);

    // RAM still holds Average 16 at this point while the loaded frame has 32, so finding 32 in RAM
    // proves that loading replaces both stores.
    device.loadEeprom(changed);
    EXPECT_EQ(ask(device, ORDER_READ_PARA_RAM).data, eepromBytes) << "RAM starts as EEPROM copy";
}

// With a width of 1024 centred at 3072 the shadow runs from 2560 to 3584. Edges are checked to
// within one sample of 24 pixels, and the derived fields are then checked against the edge
// actually reported, not the ideal one.
TEST_F(SensorDeviceTest, DataRecordFollowsTheShadow)
{
    const auto &object = device.config().object; // 1024 px wide, centred at 3072
    const auto record = ask(device, ORDER_GET_DATA).data;
    ASSERT_EQ(record.size(), kDataRecordSize);
    const int left = getU16(record, 0);
    const int right = getU16(record, 2);
    EXPECT_NEAR(left, object.centrePx - object.widthPx / 2, samplePx);
    EXPECT_NEAR(right, object.centrePx + object.widthPx / 2, samplePx);
    EXPECT_EQ(getU16(record, 4), right) << "evalMode 1 measures the right edge";
    EXPECT_EQ(getU16(record, 6), 2);
    // Slope times pixel value, divided by 16384 with the fraction dropped. An edge at exactly 3584
    // gives 130056 x 3584 / 16384 = 28449.75, so 28449 micrometres.
    EXPECT_EQ(getI32(record, 8), int64_t(130056) * right / 16384);
    EXPECT_EQ(getU16(record, 12), 3072) << "set point = RAM teachValue";
    EXPECT_EQ(getU16(record, 14), 0);
    EXPECT_EQ(getU16(record, 16), 0);
    // The tolerance is two samples because both edges of the shadow can be off by one sample each.
    EXPECT_NEAR(getU16(record, 26), object.widthPx, 2 * samplePx);
    EXPECT_EQ(getU16(record, 22), kStatusAboveUpper) << "right edge 3584 > 3072 + 100";
}

// The two edge fields hold the edges whichever mode is set, so one record supplies the expected
// values for all four modes: left edge, right edge, width and centre. Exact equality is possible
// because object and time do not change between the queries.
TEST_F(SensorDeviceTest, EvaluationModeChoosesTheMeasuredValue)
{
    const auto base = ask(device, ORDER_GET_DATA).data;
    const int left = getU16(base, 0);
    const int right = getU16(base, 2);
    const struct {
        uint16_t mode;
        int expected;
    } cases[] = {{0, left}, {1, right}, {2, right - left}, {3, (left + right) / 2}};
    for (const auto &c : cases) {
        writeRam(Param::EvalMode, c.mode);
        EXPECT_EQ(getU16(ask(device, ORDER_GET_DATA).data, 4), c.expected) << "mode " << c.mode;
    }
}

// Before teaching, the right edge lies above the default band around 3072. Teaching returns the
// current value, stores it in RAM as TeachValue and so brings the status into tolerance at once.
TEST_F(SensorDeviceTest, TeachMakesTheCurrentValueTheSetPoint)
{
    const auto taught = ask(device, ORDER_TEACH);
    EXPECT_EQ(taught.header.order, ORDER_TEACH);
    ASSERT_EQ(taught.data.size(), 2u);
    const uint16_t setPoint = getU16(taught.data, 0);
    EXPECT_EQ(setPoint, getU16(ask(device, ORDER_GET_DATA).data, 4));
    EXPECT_EQ(device.ram().get(Param::TeachValue), setPoint);
    const auto record = ask(device, ORDER_GET_DATA).data;
    EXPECT_EQ(getU16(record, 12), setPoint);
    EXPECT_EQ(getU16(record, 22), kStatusInTolerance);
}

// The limits belong to the band: a value exactly 100 away from the set point is still in
// tolerance, one 101 away is not. For a value of 3584, set points 3484 and 3684 pass, 3483 reports
// "above" and 3685 reports "below".
TEST_F(SensorDeviceTest, StatusBitsCompareWithTheToleranceBand)
{
    const int value = getU16(ask(device, ORDER_GET_DATA).data, 4);
    const struct {
        int setPoint;
        uint16_t status;
    } cases[] = {{value, kStatusInTolerance},
                 {value - 100, kStatusInTolerance},
                 {value - 101, kStatusAboveUpper},
                 {value + 100, kStatusInTolerance},
                 {value + 101, kStatusBelowLower}};
    for (const auto &c : cases) {
        writeRam(Param::TeachValue, static_cast<uint16_t>(c.setPoint));
        EXPECT_EQ(getU16(ask(device, ORDER_GET_DATA).data, 22), c.status) << c.setPoint;
    }

    // Without an object the measured value is 0, which lies below the band of 2972 to 3172. The
    // status must still be exactly kStatusNoObject and not "below lower".
    SensorConfig empty = staticConfig();
    empty.object.present = false;
    SensorDevice noObject(empty);
    const auto record = ask(noObject, ORDER_GET_DATA).data;
    EXPECT_EQ(getU16(record, 6), 0);
    EXPECT_EQ(getU16(record, 4), 0);
    EXPECT_EQ(getU16(record, 22), kStatusNoObject);
    EXPECT_EQ(getU16(record, 26), 0);
}

// With a single edge, fields 0 and 2 both hold its position, so they cannot tell which side is
// dark. The fields at 14 and 16 do: they give the shadow's length at the left and at the right end
// of the line.
TEST_F(SensorDeviceTest, OneEdgeTellsOnWhichSideTheShadowLies)
{
    ObjectConfig object = device.config().object;
    // The shadow spans 5632 to 6656, of which the 512 pixels up to 6144 fall on the line.
    object.centrePx = 6144; // right half of the shadow beyond the line's end
    device.setObject(object);
    auto record = ask(device, ORDER_GET_DATA).data;
    EXPECT_EQ(getU16(record, 6), 1);
    EXPECT_NEAR(getU16(record, 0), 6144 - 512, samplePx);
    EXPECT_EQ(getU16(record, 0), getU16(record, 2));
    EXPECT_EQ(getU16(record, 14), 0);
    EXPECT_NEAR(getU16(record, 16), 512, samplePx);

    // The mirror case: the shadow spans -512 to 512, so its only visible edge is the right one.
    object.centrePx = 0;
    device.setObject(object);
    record = ask(device, ORDER_GET_DATA).data;
    EXPECT_EQ(getU16(record, 6), 1);
    EXPECT_NEAR(getU16(record, 14), 512, samplePx);
    EXPECT_EQ(getU16(record, 16), 0);
}

TEST_F(SensorDeviceTest, EvaluationWindowLimitsTheEdgeSearch)
{
    // The right edge at 3584 lies behind the window's end, so only the left edge is found.
    writeRam(Param::EvalEnd, 3000); // ends inside the shadow (2560..3584)
    const auto record = ask(device, ORDER_GET_DATA).data;
    EXPECT_EQ(getU16(record, 6), 1);
    EXPECT_NEAR(getU16(record, 0), 2560, samplePx);
}

// Uses its own device because the fixture's object stands still. The test keeps its own extremes
// of the values it has seen, and the hold fields must agree after every request, not just at the
// end.
TEST(SensorDeviceMotion, MinMaxHoldCoversTheMovementSinceTheLastReset)
{
    SensorDevice device(SensorConfig::forModel(defaultModelCode())); // moving, 8 s swing
    // Starting at the largest value and at 0 makes the first measurement replace both.
    uint16_t lowest = 0xFFFF;
    uint16_t highest = 0;
    for (double t = 0; t < 8.0; t += 0.25) {
        const auto record = ask(device, ORDER_GET_DATA, 0, {}, t).data;
        lowest = std::min(lowest, getU16(record, 4));
        highest = std::max(highest, getU16(record, 4));
        EXPECT_EQ(getU16(record, 18), lowest);
        EXPECT_EQ(getU16(record, 20), highest);
    }
    // The full swing is 2 x 1228 = 2456 pixels. The lower bound of 2000 leaves room for noise and
    // for turning points that fall between two queries.
    EXPECT_GT(highest - lowest, 2000) << "the object swings by +/- 1228 pixels";

    const auto reset = ask(device, ORDER_RESET_OUTPUTS, 0, {}, 8.0);
    EXPECT_EQ(reset.header.order, ORDER_RESET_OUTPUTS);
    EXPECT_TRUE(reset.data.empty());
    // One measurement after the reset, minimum and maximum both equal it, so nothing from the
    // earlier swing is left in the hold.
    const auto record = ask(device, ORDER_GET_DATA, 0, {}, 8.1).data;
    EXPECT_EQ(getU16(record, 18), getU16(record, 4));
    EXPECT_EQ(getU16(record, 20), getU16(record, 4));
}

// The scan depends on configuration, seed and time. Device c differs only in its seed, so its
// different profile comes from the noise; the later scan at 2.6 s must differ as well.
TEST(SensorDeviceMotion, SameSeedAndTimeGiveTheSameScan)
{
    SensorDevice a(SensorConfig::forModel(defaultModelCode()));
    SensorDevice b(SensorConfig::forModel(defaultModelCode()));
    SensorConfig otherSeed = SensorConfig::forModel(defaultModelCode());
    otherSeed.seed = 99;
    SensorDevice c(otherSeed);
    EXPECT_EQ(ask(a, ORDER_GET_VIDEO, 0, {}, 2.5).data, ask(b, ORDER_GET_VIDEO, 0, {}, 2.5).data);
    EXPECT_NE(ask(a, ORDER_GET_VIDEO, 0, {}, 2.5).data, ask(c, ORDER_GET_VIDEO, 0, {}, 2.5).data);
    EXPECT_NE(ask(a, ORDER_GET_VIDEO, 0, {}, 2.5).data, ask(a, ORDER_GET_VIDEO, 0, {}, 2.6).data);
}

std::vector<uint16_t> videoValues(const simtest::Reply &reply)
{
    std::vector<uint16_t> values;
    // Writing the condition as i + 1 < size keeps an empty reply from wrapping the unsigned size
    // below zero, and leaves out an odd last byte.
    for (std::size_t i = 0; i + 1 < reply.data.size(); i += 2)
        values.push_back(getU16(reply.data, i));
    return values;
}

TEST_F(SensorDeviceTest, VideoProfileIsBrightOutsideAndDarkInsideTheShadow)
{
    const auto reply = ask(device, ORDER_GET_VIDEO, kVideoParamProfile);
    EXPECT_EQ(reply.header.order, ORDER_GET_VIDEO);
    ASSERT_EQ(reply.data.size(), kVideoDataSize);
    const auto profile = videoValues(reply);
    // The default fixed threshold is 40 % of the video resolution: 1024 x 40 / 100 = 409 after
    // integer division.
    const uint16_t threshold = 1024 * 40 / 100;
    for (int i = 0; i < 256; ++i) {
        // Samples within 24 pixels of an edge are not judged, as they may lie on the transition.
        // At the left edge, sample 105 (centre 2532) must be bright and sample 108 (centre 2604)
        // dark, while 106 and 107 are left open.
        const double centre = (i + 0.5) * samplePx;
        EXPECT_LE(profile[i], 1023);
        if (centre < 2560 - samplePx || centre > 3584 + samplePx) {
            EXPECT_GT(profile[i], threshold) << i;
        }
        if (centre > 2560 + samplePx && centre < 3584 - samplePx) {
            EXPECT_LT(profile[i], threshold) << i;
        }
    }
    expectErrorReply(ask(device, ORDER_GET_VIDEO, 2), kErrorParamInvalidOrder);
}

// Expecting exactly 255 proves two things at once: the line really saturates, and it is clipped at
// the model's own resolution instead of at 1023. The object is removed so that no shadow is in the
// way.
TEST(SensorDeviceModels, VideoOfA256ResolutionModelStaysBelow256)
{
    SensorConfig config = staticConfig("K-ZIR-VK-12");
    config.object.present = false;
    SensorDevice device(config);
    ParameterFrame frame = device.ram();
    frame.set(Param::Power, 1000); // saturates the line
    const auto bytes = paramBytes(frame);
    ask(device, ORDER_WRITE_PARA_RAM, 0, bytes);
    const auto profile = videoValues(ask(device, ORDER_GET_VIDEO));
    EXPECT_EQ(*std::max_element(profile.begin(), profile.end()), 255);
}

TEST_F(SensorDeviceTest, AutoThresholdCurveFollowsTheStoredPercentage)
{
    const auto at70 = videoValues(ask(device, ORDER_GET_VIDEO, kVideoParamAutoThreshold));
    ASSERT_EQ(at70.size(), 256u);
    const auto profile = videoValues(ask(device, ORDER_GET_VIDEO, kVideoParamProfile));
    // Sample 10 has its centre at pixel 252, far outside the shadow, so it shows the bright level.
    // The allowance is 2 % of full scale, about 20 counts.
    EXPECT_NEAR(at70[10], profile[10] * 0.7, 1024 * 0.02) << "70 % of the bright level";

    // The percentage travels in param, with no data part. This order changes RAM only, so the
    // EEPROM keeps 70; halving the percentage must halve the curve.
    const auto store = send(device, ORDER_VTHD_TO_RAM, 35);
    EXPECT_EQ(store.reply.header.order, ORDER_VTHD_TO_RAM);
    EXPECT_FALSE(store.output.eepromChanged);
    EXPECT_EQ(device.ram().get(Param::VideoThdAuto), 35);
    EXPECT_EQ(device.eeprom().get(Param::VideoThdAuto), 70);
    const auto at35 = videoValues(ask(device, ORDER_GET_VIDEO, kVideoParamAutoThreshold));
    EXPECT_NEAR(at35[10], at70[10] / 2.0, 1024 * 0.02);

    // Unlike ORDER_WRITE_PARA_EEPROM, which leaves RAM untouched, this order sets the value in
    // both stores.
    EXPECT_TRUE(send(device, ORDER_VTHD_TO_EEPROM, 60).output.eepromChanged);
    EXPECT_EQ(device.eeprom().get(Param::VideoThdAuto), 60);
    EXPECT_EQ(device.ram().get(Param::VideoThdAuto), 60);
}

TEST_F(SensorDeviceTest, ThresholdModeDecidesWhichCurveFindsTheEdges)
{
    const auto fixed = ask(device, ORDER_GET_DATA).data;
    writeRam(Param::VideoThdMode, 1);
    const auto automatic = ask(device, ORDER_GET_DATA).data;
    EXPECT_EQ(getU16(automatic, 6), 2);
    EXPECT_NEAR(getU16(automatic, 0), getU16(fixed, 0), samplePx);

    // The mode must go back to 0 first, otherwise the automatic curve would go on finding the
    // edges and the new fixed threshold would have no effect.
    writeRam(Param::VideoThdMode, 0);
    writeRam(Param::VideoThdFix, 950); // above full scale: the whole line is dark
    const auto dark = ask(device, ORDER_GET_DATA).data;
    EXPECT_EQ(getU16(dark, 6), 0);
    EXPECT_EQ(getU16(dark, 22), kStatusNoObject);
    // A fully dark line has no edges, so it reports "no object" just like an empty beam. Only this
    // count of dark pixels tells them apart: 6144 here, 0 for the empty beam.
    EXPECT_EQ(getU16(dark, 26), 6144);
}

TEST_F(SensorDeviceTest, CalibrationCommandStoresTheLineForMicrometres)
{
    EXPECT_EQ(ask(device, ORDER_CALIBRATION, kCalibParamStart).header.order, ORDER_CALIBRATION);
    EXPECT_TRUE(device.calibrationModeActive());
    ask(device, ORDER_CALIBRATION, kCalibParamStop);
    EXPECT_FALSE(device.calibrationModeActive());

    const auto values = calibrationStoreData(544836, -54);
    const auto stored = ask(device, ORDER_CALIBRATION, kCalibParamStore, values);
    EXPECT_EQ(stored.header.order, ORDER_CALIBRATION);
    EXPECT_TRUE(stored.data.empty());
    EXPECT_EQ(device.slopeX16384(), 544836);
    EXPECT_EQ(device.offsetUm(), -54);
    const auto record = ask(device, ORDER_GET_DATA).data;
    // The offset is added after the division. For a value of 3584 this is 544836 x 3584 / 16384 =
    // 119182, minus 54 = 119128. The product needs 64 bits: at 6144 pixels it would exceed the
    // 32-bit range.
    EXPECT_EQ(getI32(record, 8), int64_t(544836) * getU16(record, 4) / 16384 - 54);

    // Storing needs the values in the data part, so the same param without data is refused, and so
    // is an unknown param.
    expectErrorReply(ask(device, ORDER_CALIBRATION, kCalibParamStore), kErrorParamInvalidOrder);
    expectErrorReply(ask(device, ORDER_CALIBRATION, 3), kErrorParamInvalidOrder);
}

TEST_F(SensorDeviceTest, XflashPagesEraseWriteAndRead)
{
    const auto erase = ask(device, ORDER_XFLASH_ERASE, kXflashCalibPage);
    EXPECT_EQ(erase.header.order, ORDER_XFLASH_ERASE);
    EXPECT_EQ(erase.header.param, kXflashCalibPage);
    EXPECT_EQ(ask(device, ORDER_READ_CALIB, kXflashCalibPage).data,
              std::vector<uint8_t>(kCalibrationDataSize, 0xFF));

    std::array<uint8_t, kCalibrationDataSize> record{};
    frame::putI32(record, 0, 5011);
    frame::putU16(record, 4, 77);
    frame::putI32(record, 12, 28672);
    frame::putI32(record, 16, 15);
    // The page was erased above, which this check depends on: written over the default record,
    // bits that were already 0 would stay 0 and the read-back would differ.
    const auto written = ask(device, ORDER_WRITE_CALIB, kXflashCalibPage, record);
    EXPECT_EQ(written.header.order, ORDER_WRITE_CALIB);
    EXPECT_TRUE(written.data.empty());
    EXPECT_EQ(ask(device, ORDER_READ_CALIB, kXflashCalibPage).data,
              std::vector<uint8_t>(record.begin(), record.end()));
    const auto data = ask(device, ORDER_GET_DATA).data;
    // The slope 28672 is 1.75 micrometres per pixel, so a value of 3584 gives 6272 + 15 = 6287.
    EXPECT_EQ(getI32(data, 8), int64_t(28672) * getU16(data, 4) / 16384 + 15)
        << "the written record's line is the sensor's line";

    // Flash bits only clear without an erase.
    std::array<uint8_t, kCalibrationDataSize> other{};
    other.fill(0xF0);
    ask(device, ORDER_WRITE_CALIB, kXflashCalibPage, other);
    // Writing without an erase combines old and new bits with AND: 77 is 0x4D, and 0x4D & 0xF0
    // leaves 0x40.
    EXPECT_EQ(ask(device, ORDER_READ_CALIB, kXflashCalibPage).data[4], 77 & 0xF0);

    EXPECT_EQ(device.xflashPage(15)[0], 0xFF);
    expectErrorReply(ask(device, ORDER_XFLASH_ERASE, 0x1180), kErrorParamInvalidOrder);
    expectErrorReply(ask(device, ORDER_XFLASH_ERASE, 0x2000), kErrorParamInvalidOrder);
    expectErrorReply(ask(device, ORDER_READ_CALIB, 0x0100), kErrorParamInvalidOrder);
}

// The new index is both kept in the device and reported in the output's newBaudIndex. A refused
// index must leave the current one as it was, which is checked between the two accepted changes.
TEST_F(SensorDeviceTest, BaudRateChangeIsAnsweredAndRecorded)
{
    EXPECT_EQ(device.baudIndex(), kDefaultBaudIndex);
    const auto answer = send(device, ORDER_SET_BAUDRATE, 2);
    EXPECT_EQ(answer.reply.header.order, ORDER_SET_BAUDRATE);
    EXPECT_EQ(answer.reply.header.param, 2);
    EXPECT_TRUE(answer.reply.data.empty());
    EXPECT_EQ(answer.output.newBaudIndex, 2);
    EXPECT_EQ(device.baudIndex(), 2);
    expectErrorReply(ask(device, ORDER_SET_BAUDRATE, 5), kErrorParamInvalidOrder);
    EXPECT_EQ(device.baudIndex(), 2);
    const auto fastest = send(device, ORDER_SET_BAUDRATE, 4);
    EXPECT_EQ(fastest.reply.header.order, ORDER_SET_BAUDRATE);
    EXPECT_EQ(fastest.output.newBaudIndex, 4);
    EXPECT_EQ(device.baudIndex(), 4);
}

TEST_F(SensorDeviceTest, HardwareDumpHolds512BytesOfTheSensorsRecords)
{
    // The dump is given only for the right key in param; another value is refused below.
    const auto dump = ask(device, ORDER_HW_INFO_DUMP, kHwInfoDumpKey);
    EXPECT_EQ(dump.header.order, ORDER_HW_INFO_DUMP);
    ASSERT_EQ(dump.data.size(), kHwInfoDumpSize);
    const auto info = ask(device, ORDER_HARDWARE_INFO).data;
    EXPECT_TRUE(std::equal(info.begin(), info.end(), dump.data.begin()));
    const auto eeprom = ask(device, ORDER_READ_PARA_EEPROM).data;
    // The dump starts with the hardware info record, and the EEPROM parameter frame follows at
    // offset 32. The size check above must come first, because std::equal does not know where the
    // dump ends.
    EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), dump.data.begin() + 32));
    expectErrorReply(ask(device, ORDER_HW_INFO_DUMP, 0x1234), kErrorParamInvalidOrder);
}

TEST_F(SensorDeviceTest, TriggeredFramesCarryTheDataRecordInExternalTriggerMode)
{
    EXPECT_FALSE(device.externalTriggerEnabled());
    writeRam(Param::Rs232Mode, kRs232ModeExternalTrigger);
    EXPECT_TRUE(device.externalTriggerEnabled());
    // No request comes before this frame; the device builds it by itself. The time 1.0 equals the
    // default of ask(), so the record fetched below comes from the same scan.
    const auto reply = simtest::parseReply(device.triggeredFrame(1.0));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->headerValid);
    EXPECT_TRUE(reply->dataValid);
    EXPECT_EQ(reply->header.order, ORDER_GET_DATA_TRIGGERED);
    ASSERT_EQ(reply->data.size(), kDataRecordSize);
    const auto record = ask(device, ORDER_GET_DATA).data;
    // Only the first kTriggeredRecordSize bytes have to match the normal record, although the data
    // part has the full kDataRecordSize length.
    EXPECT_TRUE(
        std::equal(record.begin(), record.begin() + kTriggeredRecordSize, reply->data.begin()));
}

} // namespace
