/*
 * Answers request frames for one simulated sensor. A request enters through handle(), which checks
 * the data part's CRC, and answer() then picks the handler for its order; each handler returns a
 * reply frame plus flags telling the caller to save the EEPROM image or switch the line speed.
 * Evaluation reads its parameters from the RAM frame and its slope and offset from members that
 * are loaded from a flash page or set by a calibration order. measure() is the common path behind
 * data requests, teaching and triggered frames, and it changes the min/max hold, so even a read
 * order can alter later replies.
 */
#include "sensorDevice.h"

#include <algorithm>
#include <cstdio>

namespace sim
{

namespace
{

constexpr uint16_t kXfDivisor = 1;
constexpr uint16_t kXfSize = 2048;
constexpr uint8_t kErasedByte = 0xFF;
constexpr int kCalibrationPage = 1;
constexpr int kMaxBaudIndex = 4;

// Layout of the 512-byte hardware dump: the records the sensor keeps, one
// after the other, the rest zero.
constexpr std::size_t kDumpHardwareInfoAt = 0;
// The hardware info record fills the first 32 bytes, so the EEPROM image starts right behind it.
// The later offsets are sums of the record sizes and move along when a size changes.
constexpr std::size_t kDumpEepromAt = 32;
constexpr std::size_t kDumpCalibrationAt = kDumpEepromAt + kParamFrameBytes;
constexpr std::size_t kDumpFirmwareAt = kDumpCalibrationAt + kCalibrationDataSize;

// The reply repeats the order and param of the request, which lets the other side match it to what
// it asked.
DeviceOutput replyWith(const frame::FrameHeader &request, std::span<const uint8_t> data = {})
{
    return {frame::encodeFrame(request.order, request.param, data), std::nullopt, false};
}

// The common refusal for an unknown order, a param outside its range and a data part of the wrong
// length.
DeviceOutput invalidOrder()
{
    return {errorReply(kErrorParamInvalidOrder), std::nullopt, false};
}

// Valid only for an address that isXflashPageAddress() has accepted; the callers check first,
// because the result indexes xflash_ without a bounds check.
int pageIndexOf(uint16_t address)
{
    return (address - kXflashFirstPage) / kXflashPageStep;
}

} // namespace

std::vector<uint8_t> errorReply(uint16_t param)
{
    return frame::encodeFrame(ORDER_ERROR_REPLY, param);
}

// Model and object are set together: the default object is sized for the default model's line, so
// changing the model alone would leave a shadow that does not fit.
SensorConfig SensorConfig::forModel(const ModelCode &model)
{
    SensorConfig c;
    c.model = model;
    c.object = ObjectConfig::forLine(model.pixelCount);
    return c;
}

std::string defaultFirmwareText(const ModelCode &model, int16_t firmwareVersion)
{
    // Version 205 splits into 205 / 100 = 2 and 205 % 100 = 5, printed as "V2-05"; the minor part
    // keeps its leading zero.
    char version[16];
    std::snprintf(version, sizeof version, "V%d-%02d", firmwareVersion / 100,
                  firmwareVersion % 100);
    return std::string(model.title) + "." + version + ".fw Build-2015-01-12";
}

namespace
{
// The DUNO line runs its CCD at normal (1), double (2) or quad (4) speed; the
// other models count their modes from 0.
uint16_t factoryCcdOperationMode(const ModelCode &model)
{
    return model.title == "K-ZIR-VK-DUNO-50" ? 1 : 0;
}
} // namespace

// The initialisers rely on the member order in the class: config_ comes first because eeprom_
// reads the model from it, and ram_ comes after eeprom_ because it starts as its copy. They read
// config_ and not the parameter, which has been moved from by then.
SensorDevice::SensorDevice(SensorConfig config)
    : config_(std::move(config)),
      eeprom_(ParameterFrame::factoryDefaults(config_.model.pixelCount,
                                              factoryCcdOperationMode(config_.model))),
      ram_(eeprom_)
{
    for (auto &page : xflash_)
        page.fill(kErasedByte);
    // The default record has to be on its page before loadCalibrationLine() runs, since that reads
    // the slope and offset back from the flash bytes.
    const auto record = defaultCalibrationRecord();
    std::copy(record.begin(), record.end(), xflash_[kCalibrationPage].begin());
    loadCalibrationLine();
    // Until a threshold is stored, the automatic mode works from the ideal beam without object or
    // noise, so it has a usable reference from the start.
    thresholdReference_ = smoothedCurve(beamLevel(line(), ram_.get(Param::Power)));
}

LineGeometry SensorDevice::line() const
{
    return {config_.model.pixelCount, config_.model.videoResolution};
}

void SensorDevice::loadEeprom(const ParameterFrame &image)
{
    eeprom_ = image;
    ram_ = image;
}

// at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned value
// and is caught the same way.
std::span<const uint8_t, kXflashPageBytes> SensorDevice::xflashPage(int index) const
{
    return xflash_.at(static_cast<std::size_t>(index));
}

DeviceOutput SensorDevice::handle(const frame::FrameHeader &header, std::span<const uint8_t> data,
                                  double timeS)
{
    // A request whose data part arrived damaged is refused with the sensor's
    // communication error, which the program reports as a line problem.
    if (frame::crc8(data) != header.dataCrc)
        return {errorReply(kErrorParamCommError), std::nullopt, false};
    return answer(header, data, timeS);
}

DeviceOutput SensorDevice::answer(const frame::FrameHeader &h, std::span<const uint8_t> data,
                                  double t)
{
    switch (h.order) {
    case ORDER_WRITE_PARA_RAM:
        return writeParameters(h, data, false);
    case ORDER_WRITE_PARA_EEPROM:
        return writeParameters(h, data, true);
    case ORDER_READ_PARA_RAM:
        return replyWith(h, ram_.toBytes());
    case ORDER_READ_PARA_EEPROM:
        return replyWith(h, eeprom_.toBytes());
    case ORDER_ECHO:
        return replyWith(h);
    case ORDER_TEACH:
        return teach(h, t);
    case ORDER_FIRMWARE_INFO:
        return replyWith(h, firmwareBytes());
    case ORDER_GET_DATA:
        return replyWith(h, dataRecord(measure(t)));
    case ORDER_GET_VIDEO:
        return video(h, t);
    case ORDER_HARDWARE_INFO:
        return replyWith(h, hardwareInfo());
    case ORDER_RESET_OUTPUTS:
        // With both holds empty, the next measurement that finds an edge starts minimum and
        // maximum afresh from its own value.
        holdMin_.reset();
        holdMax_.reset();
        return replyWith(h);
    case ORDER_CALIBRATION:
        return calibrationCommand(h, data);
    case ORDER_VTHD_TO_RAM:
        return storeVideoThreshold(h, t, false);
    case ORDER_VTHD_TO_EEPROM:
        return storeVideoThreshold(h, t, true);
    case ORDER_WRITE_CALIB:
        return writeXflash(h, data);
    case ORDER_READ_CALIB:
        return readXflash(h);
    case ORDER_XFLASH_ERASE:
        return eraseXflash(h);
    case ORDER_SET_BAUDRATE:
        return setBaudRate(h);
    case ORDER_HW_INFO_DUMP:
        return hardwareDump(h);
    default:
        return invalidOrder();
    }
}

DeviceOutput SensorDevice::writeParameters(const frame::FrameHeader &h,
                                           std::span<const uint8_t> data, bool toEeprom)
{
    // The data is parsed before anything is stored, so a refused frame leaves both memories as
    // they were. An accepted one replaces the whole target frame, and writing the EEPROM does not
    // touch RAM.
    const auto frame = ParameterFrame::fromBytes(data);
    if (!frame)
        return invalidOrder();
    (toEeprom ? eeprom_ : ram_) = *frame;
    auto out = replyWith(h);
    out.eepromChanged = toEeprom;
    return out;
}

// Takes the value measured now as the new set point and returns it in the reply. Only RAM changes,
// so the EEPROM keeps its old set point. The measurement counts toward the min/max hold, and
// without an edge the taught value is 0.
DeviceOutput SensorDevice::teach(const frame::FrameHeader &h, double t)
{
    const uint16_t setPoint = measure(t).mValue;
    ram_.set(Param::TeachValue, setPoint);
    std::array<uint8_t, 2> data{};
    frame::putU16(data, 0, setPoint);
    return replyWith(h, data);
}

// Sends either the current scan or the automatic threshold, each value as two bytes at offset 2 *
// i. It does not go through measure(), so looking at the video leaves the hold values alone.
DeviceOutput SensorDevice::video(const frame::FrameHeader &h, double t)
{
    VideoCurve curve{};
    if (h.param == kVideoParamProfile)
        curve = profileAt(t);
    else if (h.param == kVideoParamAutoThreshold)
        curve = autoThresholdCurve();
    else
        return invalidOrder();
    std::array<uint8_t, kVideoDataSize> data{};
    for (std::size_t i = 0; i < curve.size(); ++i)
        frame::putU16(data, 2 * i, curve[i]);
    return replyWith(h, data);
}

// Storing the automatic threshold also teaches its reference: the sensor takes
// the bright level it sees now, which is why the measuring section must be
// free when the user stores it.
DeviceOutput SensorDevice::storeVideoThreshold(const frame::FrameHeader &h, double t, bool toEeprom)
{
    // Smoothing keeps the noise of this single scan out of the reference. The param holds the
    // percentage that autoThresholdCurve() applies to it. The reference itself lives only in this
    // object; the EEPROM image receives just the percentage.
    thresholdReference_ = smoothedCurve(profileAt(t));
    ram_.set(Param::VideoThdAuto, h.param);
    if (toEeprom)
        eeprom_.set(Param::VideoThdAuto, h.param);
    auto out = replyWith(h);
    out.eepromChanged = toEeprom;
    return out;
}

DeviceOutput SensorDevice::calibrationCommand(const frame::FrameHeader &h,
                                              std::span<const uint8_t> data)
{
    switch (h.param) {
    case kCalibParamStop:
        calibrationMode_ = false;
        return replyWith(h);
    case kCalibParamStart:
        calibrationMode_ = true;
        return replyWith(h);
    case kCalibParamStore:
        if (data.size() != 8)
            return invalidOrder();
        // The new line applies from the next measurement on. The flash page is not changed here,
        // and a later write to the calibration page loads its own slope and offset over these.
        slopeX16384_ = frame::getI32(data, 0);
        offsetUm_ = frame::getI32(data, 4);
        return replyWith(h);
    default:
        return invalidOrder();
    }
}

// Sets every bit of the page. Slope and offset stay in use after the calibration page is erased,
// until writeXflash() loads them again.
DeviceOutput SensorDevice::eraseXflash(const frame::FrameHeader &h)
{
    if (!isXflashPageAddress(h.param))
        return invalidOrder();
    xflash_[static_cast<std::size_t>(pageIndexOf(h.param))].fill(kErasedByte);
    return replyWith(h);
}

// Flash semantics: programming can only clear bits, so a page must be erased
// before new contents stick.
DeviceOutput SensorDevice::writeXflash(const frame::FrameHeader &h, std::span<const uint8_t> data)
{
    if (!isXflashPageAddress(h.param) || data.size() > kXflashPageBytes)
        return invalidOrder();
    const int index = pageIndexOf(h.param);
    auto &page = xflash_[static_cast<std::size_t>(index)];
    // A byte holding 0xF0 that is programmed with 0x3C becomes 0x30: bits already 0 stay 0. Data
    // shorter than the page leaves the remaining bytes untouched.
    for (std::size_t i = 0; i < data.size(); ++i)
        page[i] &= data[i];
    if (index == kCalibrationPage)
        loadCalibrationLine();
    return replyWith(h);
}

// Returns only the first kCalibrationDataSize bytes of the page, although a write may fill all
// 256.
DeviceOutput SensorDevice::readXflash(const frame::FrameHeader &h)
{
    if (!isXflashPageAddress(h.param))
        return invalidOrder();
    const auto &page = xflash_[static_cast<std::size_t>(pageIndexOf(h.param))];
    return replyWith(h, std::span<const uint8_t>(page.data(), kCalibrationDataSize));
}

DeviceOutput SensorDevice::setBaudRate(const frame::FrameHeader &h)
{
    if (h.param > kMaxBaudIndex)
        return invalidOrder();
    // The index changes at once, but the line itself must not: newBaudIndex asks the caller to
    // switch after this reply has left, so that it can still be read at the old speed.
    baudIndex_ = h.param;
    auto out = replyWith(h);
    out.newBaudIndex = baudIndex_;
    return out;
}

// Joins the records into one block, given only when the param carries the expected key. The
// parameters come from the EEPROM, so changes made in RAM alone do not show.
DeviceOutput SensorDevice::hardwareDump(const frame::FrameHeader &h) const
{
    if (h.param != kHwInfoDumpKey)
        return invalidOrder();
    std::array<uint8_t, kHwInfoDumpSize> dump{};
    const auto info = hardwareInfo();
    const auto params = eeprom_.toBytes();
    const auto text = firmwareBytes();
    std::copy(info.begin(), info.end(), dump.begin() + kDumpHardwareInfoAt);
    std::copy(params.begin(), params.end(), dump.begin() + kDumpEepromAt);
    std::copy_n(xflash_[kCalibrationPage].begin(), kCalibrationDataSize,
                dump.begin() + kDumpCalibrationAt);
    std::copy(text.begin(), text.end(), dump.begin() + kDumpFirmwareAt);
    return replyWith(h, dump);
}

bool SensorDevice::externalTriggerEnabled() const
{
    return ram_.get(Param::Rs232Mode) == kRs232ModeExternalTrigger;
}

// Does not check the trigger mode itself; callers ask externalTriggerEnabled() first. Each call is
// a full measurement and updates the hold.
std::vector<uint8_t> SensorDevice::triggeredFrame(double timeS)
{
    return frame::encodeFrame(ORDER_GET_DATA_TRIGGERED, 0, dataRecord(measure(timeS)));
}

VideoCurve SensorDevice::profileAt(double timeS) const
{
    return videoProfile(line(), config_.object, ram_.get(Param::Power), config_.seed, timeS);
}

VideoCurve SensorDevice::autoThresholdCurve() const
{
    return scaledCurve(thresholdReference_, ram_.get(Param::VideoThdAuto), line());
}

VideoCurve SensorDevice::thresholdCurve() const
{
    if (ram_.get(Param::VideoThdMode) == 0)
        return fixedThreshold(line(), ram_.get(Param::VideoThdFix));
    return autoThresholdCurve();
}

// Runs profile, threshold, edges, value and status in that order, each step using the one before.
Measurement SensorDevice::measure(double timeS)
{
    Measurement m;
    m.edges = findEdges(profileAt(timeS), thresholdCurve(), line(), ram_.get(Param::EvalBegin),
                        ram_.get(Param::EvalEnd));
    m.mValue = measuredValue(m.edges);
    // A scan without edges has the value 0 and is kept out of the hold, or one gap between objects
    // would pull the minimum to 0. Values 3000, none, 3200 give a minimum of 3000 and a maximum of
    // 3200.
    if (m.edges.count > 0) {
        holdMin_ = std::min(holdMin_.value_or(m.mValue), m.mValue);
        holdMax_ = std::max(holdMax_.value_or(m.mValue), m.mValue);
    }
    m.minValue = holdMin_.value_or(m.mValue);
    m.maxValue = holdMax_.value_or(m.mValue);
    // The slope is in units of 1/16384 um per pixel. With 130056 and a value of 3072 this gives
    // 24385 um, the fraction being cut off, before the offset is added. The product needs 64 bits,
    // as large positions exceed the 32-bit range.
    m.mValUm =
        static_cast<int32_t>(static_cast<int64_t>(slopeX16384_) * m.mValue / 16384 + offsetUm_);
    m.setPoint = ram_.get(Param::TeachValue);
    m.statusBits = statusOf(m.edges, m.mValue);
    return m;
}

// For edges at 1000 and 2000 the modes give 1000, 2000, the width 1000 and, for 3 or above, the
// centre 1500. A single crossing is both left and right, so its width is 0.
uint16_t SensorDevice::measuredValue(const EdgeResult &edges) const
{
    if (edges.count == 0)
        return 0;
    switch (ram_.get(Param::EvalMode)) {
    case 0:
        return edges.left;
    case 1:
        return edges.right;
    case 2:
        return static_cast<uint16_t>(edges.right - edges.left);
    default:
        return static_cast<uint16_t>((edges.left + edges.right) / 2);
    }
}

uint16_t SensorDevice::statusOf(const EdgeResult &edges, uint16_t mValue) const
{
    if (edges.count == 0)
        return kStatusNoObject;
    // Held as int so that a tolerance larger than the set point gives a negative limit instead of
    // wrapping. Both limits count as in tolerance: set point 3000 with tolerances 50 and 20
    // accepts 2950 to 3020.
    const int setPoint = ram_.get(Param::TeachValue);
    if (mValue < setPoint - ram_.get(Param::LowerTolerance))
        return kStatusBelowLower;
    if (mValue > setPoint + ram_.get(Param::UpperTolerance))
        return kStatusAboveUpper;
    return kStatusInTolerance;
}

// The offsets 12 and 16 must match those in defaultCalibrationRecord().
void SensorDevice::loadCalibrationLine()
{
    const std::span<const uint8_t> page = xflash_[kCalibrationPage];
    slopeX16384_ = frame::getI32(page, 12);
    offsetUm_ = frame::getI32(page, 16);
}

std::array<uint8_t, kFirmwareTextSize> SensorDevice::firmwareBytes() const
{
    const std::string source =
        config_.firmwareText.value_or(defaultFirmwareText(config_.model, config_.firmwareVersion));
    std::array<uint8_t, kFirmwareTextSize> text{};
    // Longer text is cut at the array size and shorter text is padded with zeros; text that fills
    // the array has no terminator.
    std::copy_n(source.begin(), std::min(source.size(), text.size()), text.begin());
    return text;
}

std::array<uint8_t, 32> SensorDevice::hardwareInfo() const
{
    // Bytes not written below, 12 to 13 and 22 onward, stay zero.
    std::array<uint8_t, kHardwareInfoSize> info{};
    frame::putI32(info, 0, config_.model.familyCode);
    frame::putI32(info, 4, config_.model.articleCode);
    frame::putU16(info, 8, static_cast<uint16_t>(config_.serialNumber));
    frame::putU16(info, 10, static_cast<uint16_t>(config_.firmwareVersion));
    frame::putU16(info, 14, static_cast<uint16_t>(config_.model.pixelCount));
    frame::putU16(info, 16, 1);
    frame::putU16(info, 18, static_cast<uint16_t>(config_.model.pixelCount));
    frame::putU16(info, 20, static_cast<uint16_t>(config_.model.videoResolution));
    return info;
}

std::array<uint8_t, 24> SensorDevice::defaultCalibrationRecord() const
{
    std::array<uint8_t, kCalibrationDataSize> record{};
    frame::putI32(record, 0, config_.model.articleCode);
    frame::putU16(record, 4, static_cast<uint16_t>(config_.serialNumber));
    frame::putU16(record, 6, kXfDivisor);
    frame::putU16(record, 8, kXfSize);
    frame::putI32(record, 12, kDefaultSlopeX16384);
    frame::putI32(record, 16, 0);
    // The length of the whole line in um: 6144 pixels at the default slope give 48771.
    frame::putI32(record, 20,
                  static_cast<int32_t>(static_cast<int64_t>(kDefaultSlopeX16384) *
                                       config_.model.pixelCount / 16384));
    return record;
}

std::array<uint8_t, 36> SensorDevice::dataRecord(const Measurement &m) const
{
    // The offsets are the wire layout of the record. Bytes 24 to 25 and 28 onward are not written
    // and stay zero.
    std::array<uint8_t, kDataRecordSize> r{};
    frame::putU16(r, 0, m.edges.left);
    frame::putU16(r, 2, m.edges.right);
    frame::putU16(r, 4, m.mValue);
    frame::putU16(r, 6, static_cast<uint16_t>(m.edges.count));
    frame::putI32(r, 8, m.mValUm);
    frame::putU16(r, 12, m.setPoint);
    frame::putU16(r, 14, m.edges.darkLeft);
    frame::putU16(r, 16, m.edges.darkRight);
    frame::putU16(r, 18, m.minValue);
    frame::putU16(r, 20, m.maxValue);
    frame::putU16(r, 22, m.statusBits);
    frame::putU16(r, 26, m.edges.darkPixels);
    return r;
}

} // namespace sim
