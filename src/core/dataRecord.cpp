/*
 * Decodes the data part of a measurement reply field by field at fixed byte offsets, and reads the
 * switching outputs from its status bits.
 */
#include "core/dataRecord.h"

#include "codec/frameCodec.h"
#include "codec/orders.h"

#include <array>

DataRecord unpackDataRecord(std::span<const uint8_t> bytes)
{
    const auto b = frame::paddedRecord<kDataRecordSize>(bytes);
    DataRecord r;
    r.eLeft = frame::getU16(b, 0);
    r.eRight = frame::getU16(b, 2);
    r.mValue = frame::getU16(b, 4);
    r.edges = frame::getU16(b, 6);
    r.mValUm = frame::getU32(b, 8);
    r.setPoint = frame::getU16(b, 12);
    r.sideLeft = frame::getU16(b, 14);
    r.sideRight = frame::getU16(b, 16);
    r.minValue = frame::getU16(b, 18);
    r.maxValue = frame::getU16(b, 20);
    r.statusBits = frame::getU16(b, 22);
    // Bytes 24 and 25 are not decoded.
    r.darkPixels = frame::getU16(b, 26);
    return r;
}

bool outputOn(uint16_t statusBits, int output)
{
    // Status 2 means OUT1 on and OUT0 off; 0 or 4 gives off for both.
    const bool known = statusBits >= 1 && statusBits <= 3;
    return known && (statusBits & (1u << output)) != 0;
}
