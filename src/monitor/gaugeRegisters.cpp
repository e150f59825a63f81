#include "monitor/gaugeRegisters.h"

namespace
{

constexpr uint8_t kReadInputRegisters = 4;
// The Modbus standard's most registers in one reply.
constexpr int kMaxRegistersPerRead = 125;

constexpr std::size_t kMbapHeaderLength = 7;
constexpr std::size_t kMaxTcpFrameLength = 260;

// What follows a function code: the fixed fields (address and quantity, or
// value, for functions 1 to 6, and so on), and whether the last of them
// counts the bytes of values that follow.
struct FunctionLayout {
    std::size_t fields = 0;
    bool countsValues = false;
};

FunctionLayout layoutOf(uint8_t function)
{
    switch (function) {
    case 15: // write many coils
    case 16: // write many registers
        return {5, true};
    case 22: // mask write register
        return {6, false};
    case 23: // read and write registers
        return {9, true};
    default:
        return {function <= 6 ? 4u : 0u, false};
    }
}

uint16_t highWord(uint32_t value)
{
    return static_cast<uint16_t>(value >> 16);
}

uint16_t lowWord(uint32_t value)
{
    return static_cast<uint16_t>(value & 0xFFFF);
}

} // namespace

GaugeRegisters gaugeRegisters(const GaugeState &state)
{
    const DataRecord &r = state.record;
    const uint16_t status = static_cast<uint16_t>(
        (outputOn(r.statusBits, 0) ? 1 : 0) | (outputOn(r.statusBits, 1) ? 2 : 0) |
        (state.inTolerance ? 4 : 0) | (state.hasRecord ? 8 : 0));
    const auto counter = static_cast<uint32_t>(state.samples);
    return {r.mValue,
            highWord(r.mValUm),
            lowWord(r.mValUm),
            r.edges,
            r.eLeft,
            r.eRight,
            status,
            highWord(counter),
            lowWord(counter),
            static_cast<uint16_t>(state.link)};
}

ModbusAnswer answerTo(std::span<const uint8_t> pdu)
{
    if (pdu.empty() || pdu[0] != kReadInputRegisters)
        return ModbusAnswer::IllegalFunction;
    if (pdu.size() != 5)
        return ModbusAnswer::IllegalDataValue;
    const int first = pdu[1] << 8 | pdu[2];
    const int count = pdu[3] << 8 | pdu[4];
    if (count < 1 || count > kMaxRegistersPerRead)
        return ModbusAnswer::IllegalDataValue;
    if (first + count > kGaugeRegisterCount)
        return ModbusAnswer::IllegalDataAddress;
    return ModbusAnswer::Registers;
}

RequestExtent firstRequestIn(std::span<const uint8_t> bytes)
{
    const std::size_t withFunction = kMbapHeaderLength + 1;
    if (bytes.size() < withFunction)
        return {};
    const FunctionLayout layout = layoutOf(bytes[kMbapHeaderLength]);
    if (bytes.size() < withFunction + layout.fields)
        return {};
    const std::size_t values = layout.countsValues ? bytes[kMbapHeaderLength + layout.fields] : 0;
    const std::size_t length = withFunction + layout.fields + values;
    if (length > kMaxTcpFrameLength)
        return {RequestFraming::Unreadable, length};
    if (bytes.size() < length)
        return {};
    return {RequestFraming::Whole, length};
}
