// A reply as the sensor's line delivers it: the header checks, the data check
// and every record the program unpacks from a data part.

#include "frameRepair.h"

#include "codec/frameCodec.h"
#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/firmwareInfo.h"
#include "core/hardwareInfo.h"
#include "core/hwInfoText.h"
#include "core/parameterFrame.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace
{

// A reply the checks accepted is exactly the frame its own fields describe;
// anything else means a check let a damaged byte through.
void expectRebuilt(std::span<const uint8_t> reply, const frame::FrameHeader &header,
                   std::span<const uint8_t> data)
{
    // encodeFrame works the frame out afresh from the decoded fields and the data. The comparison
    // runs over the length of the rebuilt frame, so bytes behind the frame in the fuzz input do
    // not count.
    const std::vector<uint8_t> rebuilt = frame::encodeFrame(header.order, header.param, data);
    if (!std::equal(rebuilt.begin(), rebuilt.end(), reply.begin()))
        std::abort();
}

// Compares packed bytes, not records, so Record needs no operator==. The first pack settles the
// record into bytes; unpacking and packing these again must give the same bytes.
template <typename Record, typename Pack, typename Unpack>
void expectStablePacking(const Record &record, Pack pack, Unpack unpack)
{
    const auto packed = pack(record);
    if (pack(unpack(packed)) != packed)
        std::abort();
}

// The data goes to every unpacker whatever order the header names, so each one also meets data of
// the wrong length or kind, empty data included.
void unpackEveryRecord(std::span<const uint8_t> data)
{
    (void)unpackDataRecord(data);
    const QByteArray raw(reinterpret_cast<const char *>(data.data()),
                         static_cast<qsizetype>(data.size()));
    const QString line = firmwareLineFromRaw(raw);
    (void)checkFirmwareFamily(line);
    (void)firmwareVersionText(raw);
    (void)hwInfoDataText(data);
    const HardwareInfo info = unpackHardwareInfo(data);
    (void)checkFirmwareVersion(info.firmwareVersion);
    expectStablePacking(info, packHardwareInfo, unpackHardwareInfo);
    expectStablePacking(unpackParameterFrame(data), packParameterFrame, unpackParameterFrame);
    expectStablePacking(unpackCalibrationData(data), packCalibrationData, unpackCalibrationData);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, std::size_t size)
{
    const std::span<const uint8_t> reply(bytes, size);
    if (reply.size() < frame::kHeaderSize)
        return 0;
    // A span of fixed extent needs at least kHeaderSize bytes behind the pointer, which the size
    // check above ensures.
    const std::span<const uint8_t, frame::kHeaderSize> headerBytes(bytes, frame::kHeaderSize);
    if (!frame::headerIsValid(headerBytes))
        return 0;
    const frame::FrameHeader header = frame::decodeHeader(headerBytes);
    const auto encoded = frame::encodeHeader(header);
    if (!std::equal(encoded.begin(), encoded.end(), headerBytes.begin()))
        std::abort();
    // Must come before subspan(), whose behaviour is undefined when the length reaches past the
    // end of the input.
    if (header.length > frame::kMaxDataLength || reply.size() < frame::kHeaderSize + header.length)
        return 0;
    const std::span<const uint8_t> data = reply.subspan(frame::kHeaderSize, header.length);
    if (frame::crc8(data) != header.dataCrc)
        return 0;
    expectRebuilt(reply, header, data);
    unpackEveryRecord(data);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t *bytes, std::size_t size,
                                               std::size_t maxSize, unsigned int seed)
{
    size = LLVMFuzzerMutate(bytes, size, maxSize);
    // Seeds divisible by 4 leave the mutated bytes alone: 8 does, 9 to 11 repair. The repair sits
    // at offset 0 because the target reads its header there, and without an order argument the
    // mutated order byte stays.
    if (seed % 4 != 0)
        fuzz::repairFrameAt(std::span<uint8_t>(bytes, size), 0);
    return size;
}
