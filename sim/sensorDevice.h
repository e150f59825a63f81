#pragma once
// One simulated sensor of the family: its memories (parameter frame in RAM and
// EEPROM, XFLASH pages), its measurement and the answer to every order.
// Pure: a request frame and the current time go in, the reply bytes come out.
// Transports, timing of the output and faults live elsewhere.

#include "codec/frameCodec.h"
#include "codec/modelCodes.h"
#include "codec/orders.h"
#include "parameterFrame.h"
#include "sensorPhysics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim
{

constexpr int kXflashPages = 16;
constexpr std::size_t kXflashPageBytes = 256;
constexpr int32_t kDefaultSlopeX16384 = 130056; // 7.938 um per pixel
constexpr int16_t kDefaultFirmwareVersion = 205;
constexpr int16_t kDefaultSerialNumber = 4711;
constexpr int kDefaultBaudIndex = 4;

struct SensorConfig {
    ModelCode model = defaultModelCode();
    // Up to 72 bytes, padded with NULs on the wire; none: defaultFirmwareText.
    std::optional<std::string> firmwareText;
    int16_t firmwareVersion = kDefaultFirmwareVersion;
    int16_t serialNumber = kDefaultSerialNumber;
    ObjectConfig object = ObjectConfig::forLine(defaultModelCode().pixelCount);
    uint64_t seed = 1;

    // A sensor of this row with an object sized for its line.
    static SensorConfig forModel(const ModelCode &model);
};

// "<row>.V<major>-<minor>.fw Build-2015-01-12": the program keeps the text up
// to the second '.' and the word after the next blank, so its firmware line
// reads e.g. "K-ZIR-VK-DUNO-50.V2-05   Build-2015-01-12".
std::string defaultFirmwareText(const ModelCode &model, int16_t firmwareVersion);

// One evaluated scan, as the data record reports it.
struct Measurement {
    EdgeResult edges;
    uint16_t mValue = 0;
    int32_t mValUm = 0;
    uint16_t setPoint = 0;
    uint16_t minValue = 0;
    uint16_t maxValue = 0;
    uint16_t statusBits = 0;
};

// statusBits of the data record.
constexpr uint16_t kStatusInTolerance = 0;
constexpr uint16_t kStatusBelowLower = 1;
constexpr uint16_t kStatusAboveUpper = 2;
constexpr uint16_t kStatusNoObject = 3;

struct DeviceOutput {
    std::vector<uint8_t> reply;      // one whole frame; empty: nothing to answer
    std::optional<int> newBaudIndex; // switch the line after the reply has gone out
    bool eepromChanged = false;      // the EEPROM image should be saved
};

class SensorDevice
{
  public:
    explicit SensorDevice(SensorConfig config);

    DeviceOutput handle(const frame::FrameHeader &header, std::span<const uint8_t> data,
                        double timeS);

    // True while rs232Mode in RAM asks for frames on the external trigger.
    bool externalTriggerEnabled() const;
    // The frame sent on an external trigger (order 18, a whole data record).
    std::vector<uint8_t> triggeredFrame(double timeS);

    const SensorConfig &config() const { return config_; }
    LineGeometry line() const;
    const ParameterFrame &ram() const { return ram_; }
    const ParameterFrame &eeprom() const { return eeprom_; }
    // A stored EEPROM image, as found at power-up: RAM starts as its copy.
    void loadEeprom(const ParameterFrame &image);
    void setObject(const ObjectConfig &object) { config_.object = object; }
    int baudIndex() const { return baudIndex_; }
    bool calibrationModeActive() const { return calibrationMode_; }
    int32_t slopeX16384() const { return slopeX16384_; }
    int32_t offsetUm() const { return offsetUm_; }
    std::span<const uint8_t, kXflashPageBytes> xflashPage(int index) const;

    // Evaluates the scan at this time, updating the min/max hold.
    Measurement measure(double timeS);
    VideoCurve profileAt(double timeS) const;
    VideoCurve autoThresholdCurve() const;

    std::array<uint8_t, 32> hardwareInfo() const;
    std::array<uint8_t, 24> defaultCalibrationRecord() const;
    std::array<uint8_t, 36> dataRecord(const Measurement &m) const;

  private:
    DeviceOutput answer(const frame::FrameHeader &h, std::span<const uint8_t> data, double t);
    DeviceOutput writeParameters(const frame::FrameHeader &h, std::span<const uint8_t> data,
                                 bool toEeprom);
    DeviceOutput teach(const frame::FrameHeader &h, double t);
    DeviceOutput video(const frame::FrameHeader &h, double t);
    DeviceOutput storeVideoThreshold(const frame::FrameHeader &h, double t, bool toEeprom);
    DeviceOutput calibrationCommand(const frame::FrameHeader &h, std::span<const uint8_t> data);
    DeviceOutput eraseXflash(const frame::FrameHeader &h);
    DeviceOutput writeXflash(const frame::FrameHeader &h, std::span<const uint8_t> data);
    DeviceOutput readXflash(const frame::FrameHeader &h);
    DeviceOutput setBaudRate(const frame::FrameHeader &h);
    DeviceOutput hardwareDump(const frame::FrameHeader &h) const;
    VideoCurve thresholdCurve() const;
    uint16_t measuredValue(const EdgeResult &edges) const;
    uint16_t statusOf(const EdgeResult &edges, uint16_t mValue) const;
    void loadCalibrationLine();
    std::array<uint8_t, kFirmwareTextSize> firmwareBytes() const;

    SensorConfig config_;
    ParameterFrame eeprom_;
    ParameterFrame ram_;
    std::array<std::array<uint8_t, kXflashPageBytes>, kXflashPages> xflash_{};
    VideoCurve thresholdReference_{};
    int32_t slopeX16384_ = kDefaultSlopeX16384;
    int32_t offsetUm_ = 0;
    bool calibrationMode_ = false;
    int baudIndex_ = kDefaultBaudIndex;
    std::optional<uint16_t> holdMin_;
    std::optional<uint16_t> holdMax_;
};

// Reply helpers shared with the fault injection.
std::vector<uint8_t> errorReply(uint16_t param);

} // namespace sim
