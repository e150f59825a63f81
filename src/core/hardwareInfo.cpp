/*
 * Converts the hardware record between its wire bytes and the struct, and builds start values for
 * the hardware info and the model constants. Unpacking pads a short record first, so absent fields
 * read as 0. Packing mirrors the same offsets, which must be changed in both places together.
 */
#include "core/hardwareInfo.h"

#include "codec/frameCodec.h"
#include "codec/modelCodes.h"

HardwareInfo unpackHardwareInfo(std::span<const uint8_t> bytes)
{
    const auto b = frame::paddedRecord<kHardwareInfoRecordSize>(bytes);
    HardwareInfo h;
    h.familyCode = frame::getI32(b, 0);
    h.articleCode = frame::getI32(b, 4);
    h.serialNumber = frame::getI16(b, 8);
    h.firmwareVersion = frame::getI16(b, 10);
    // Bytes 12 and 13 have no field and are passed over; packHardwareInfo leaves them 0, so their
    // contents are lost in a round trip.
    h.pixelCount = frame::getI16(b, 14);
    h.evalMinPixel = frame::getI16(b, 16);
    h.evalMaxPixel = frame::getI16(b, 18);
    h.videoResolution = frame::getI16(b, 20);
    return h;
}

std::array<uint8_t, kHardwareInfoRecordSize> packHardwareInfo(const HardwareInfo &h)
{
    std::array<uint8_t, kHardwareInfoRecordSize> b{};
    frame::putI32(b, 0, h.familyCode);
    frame::putI32(b, 4, h.articleCode);
    // The casts keep the bit pattern: -1 goes out as 0xFFFF and getI16 reads it as -1 again.
    frame::putU16(b, 8, static_cast<uint16_t>(h.serialNumber));
    frame::putU16(b, 10, static_cast<uint16_t>(h.firmwareVersion));
    frame::putU16(b, 14, static_cast<uint16_t>(h.pixelCount));
    frame::putU16(b, 16, static_cast<uint16_t>(h.evalMinPixel));
    frame::putU16(b, 18, static_cast<uint16_t>(h.evalMaxPixel));
    frame::putU16(b, 20, static_cast<uint16_t>(h.videoResolution));
    return b;
}

HardwareInfo startHardwareInfo()
{
    const ModelCode &start = defaultModelCode();
    // Only the two codes are taken from the default model; the other fields keep the struct's own
    // defaults.
    HardwareInfo info;
    info.familyCode = start.familyCode;
    info.articleCode = start.articleCode;
    return info;
}

ModelConstants startModelConstants()
{
    ModelConstants model;
    // Positions lie 4 apart from 0, so index 100 sits at 400.
    for (std::size_t i = 0; i < model.videoXPositions.size(); ++i)
        model.videoXPositions[i] = 4.0 * static_cast<double>(i);
    return model;
}
