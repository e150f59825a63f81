#pragma once
// The gauge as Modbus input registers (function 4), for a PLC. The map, from
// address 0:
//
//   0      measurement value, pixels
//   1, 2   measurement value, micrometres, signed 32 bits, high word first
//   3      edges
//   4      left edge, pixels
//   5      right edge, pixels
//   6      status bits: 0 OUT0, 1 OUT1, 2 in tolerance, 3 a record has come
//   7, 8   records taken since the monitor started, 32 bits, high word first
//   9      link: 0 connecting, 1 measuring, 2 lost (reconnecting)
//
// Nothing can be written: every other function gets an exception.

#include "core/dataRecord.h"

#include <array>
#include <cstdint>
#include <span>

constexpr int kGaugeRegisterCount = 10;
using GaugeRegisters = std::array<uint16_t, kGaugeRegisterCount>;

enum class GaugeLink : uint16_t { Connecting = 0, Measuring = 1, Lost = 2 };

struct GaugeState {
    DataRecord record;
    bool hasRecord = false;
    bool inTolerance = false;
    uint64_t samples = 0;
    GaugeLink link = GaugeLink::Connecting;
};

GaugeRegisters gaugeRegisters(const GaugeState &state);

// What a request gets: the registers, or the exception code of the Modbus
// standard (1 illegal function, 2 illegal data address, 3 illegal data value).
enum class ModbusAnswer : uint8_t {
    Registers = 0,
    IllegalFunction = 1,
    IllegalDataAddress = 2,
    IllegalDataValue = 3,
};

// `pdu` is the function code and its data, without the TCP header.
ModbusAnswer answerTo(std::span<const uint8_t> pdu);

// Where the first request in a client's bytes ends. A request is framed as
// libmodbus frames it: the 7 bytes of the MBAP header, the function code and
// the fields that function's code implies (a write of many registers carries
// its byte count); the header's own length field is not trusted. Unreadable:
// that request would not fit in a Modbus TCP frame of 260 bytes.
enum class RequestFraming { Partial, Whole, Unreadable };
struct RequestExtent {
    RequestFraming framing = RequestFraming::Partial;
    std::size_t length = 0; // of the whole request, header included
};

RequestExtent firstRequestIn(std::span<const uint8_t> bytes);
