#pragma once
// The sensor's 27-field configuration record as it lives in the simulated
// sensor's RAM and EEPROM. On the wire and in the EEPROM file it is 54 bytes:
// 27 unsigned 16-bit values, low byte first, no gaps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim
{

enum class Param : std::size_t {
    Power,
    PowerMode,
    Polarity,
    EvalMode,
    EvalBegin,
    EvalEnd,
    TeachValue,
    UpperTolerance,
    LowerTolerance,
    Average,
    ExtTriggerMode,
    AnalogOutMode,
    CcdOperationMode,
    HardwareMode,
    VideoThdMode,
    VideoThdFix,
    VideoThdAuto,
    Rs232Mode,
    Rs232Baudrate,
    FilterType,
    AnalogZoomMode,
    IntTriggerMode,
    TriggerPixel,
    DigitalOutMode,
    Para24,
    Para25,
    Para26,
};

constexpr std::size_t kParamCount = 27;
constexpr std::size_t kParamFrameBytes = 2 * kParamCount;

// Values of rs232Mode the simulator acts on.
constexpr uint16_t kRs232ModeExternalTrigger = 1;

class ParameterFrame
{
  public:
    // What a new sensor of a line with this many pixels carries in EEPROM: the
    // program's defaults, except that the evaluation window spans the whole
    // line and the set point sits in its middle, so a fresh sensor measures.
    static ParameterFrame factoryDefaults(int pixelCount, uint16_t ccdOperationMode = 0);

    // nullopt unless exactly 54 bytes are given.
    static std::optional<ParameterFrame> fromBytes(std::span<const uint8_t> bytes);
    std::array<uint8_t, kParamFrameBytes> toBytes() const;

    uint16_t get(Param p) const { return values_[static_cast<std::size_t>(p)]; }
    void set(Param p, uint16_t value) { values_[static_cast<std::size_t>(p)] = value; }

  private:
    std::array<uint16_t, kParamCount> values_{};
};

} // namespace sim
