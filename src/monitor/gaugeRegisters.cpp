#include "monitor/gaugeRegisters.h"

namespace
{

constexpr uint8_t kReadInputRegisters = 4;
// The Modbus standard's most registers in one reply.
constexpr int kMaxRegistersPerRead = 125;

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
