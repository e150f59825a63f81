/*
 * Builds a starting record and converts records to and from bytes, with the position in Param
 * fixing the offset: field i sits at byte 2 * i, so reordering the enum changes the stored format.
 */
#include "parameterFrame.h"

#include "codec/frameCodec.h"

namespace sim
{

ParameterFrame ParameterFrame::factoryDefaults(int pixelCount, uint16_t ccdOperationMode)
{
    // Fields not set below stay 0, such as ExtTriggerMode.
    ParameterFrame f;
    f.set(Param::CcdOperationMode, ccdOperationMode);
    f.set(Param::Power, 500);
    f.set(Param::PowerMode, 1);
    f.set(Param::Polarity, 1);
    f.set(Param::EvalMode, 1);
    f.set(Param::EvalBegin, 1);
    f.set(Param::EvalEnd, static_cast<uint16_t>(pixelCount));
    // With 2048 pixels the window is 1 to 2048 and this is 1024.
    f.set(Param::TeachValue, static_cast<uint16_t>(pixelCount / 2));
    f.set(Param::UpperTolerance, 100);
    f.set(Param::LowerTolerance, 100);
    f.set(Param::Average, 1);
    f.set(Param::HardwareMode, 1);
    f.set(Param::VideoThdFix, 40);
    f.set(Param::VideoThdAuto, 70);
    f.set(Param::Rs232Baudrate, 1);
    return f;
}

std::optional<ParameterFrame> ParameterFrame::fromBytes(std::span<const uint8_t> bytes)
{
    // Keeps the reads below in bounds: the last field takes bytes 52 and 53.
    if (bytes.size() != kParamFrameBytes)
        return std::nullopt;
    ParameterFrame f;
    for (std::size_t i = 0; i < kParamCount; ++i)
        f.values_[i] = frame::getU16(bytes, 2 * i);
    return f;
}

std::array<uint8_t, kParamFrameBytes> ParameterFrame::toBytes() const
{
    std::array<uint8_t, kParamFrameBytes> bytes{};
    for (std::size_t i = 0; i < kParamCount; ++i)
        frame::putU16(bytes, 2 * i, values_[i]);
    return bytes;
}

} // namespace sim
