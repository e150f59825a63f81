#pragma once
// The gauge's registers (monitor/gaugeRegisters.h) served over Modbus TCP by
// libmodbus, on a thread of its own so that a slow or hostile client never
// holds the sensor's side up. Requests are checked before libmodbus answers
// them: a write, an unknown function or a range outside the map gets a Modbus
// exception; a request that cannot be read ends that client's connection.

#include "monitor/gaugeRegisters.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

struct _modbus;
struct _modbus_mapping_t;

class ModbusServer
{
  public:
    ModbusServer() = default;
    ~ModbusServer();
    ModbusServer(const ModbusServer &) = delete;
    ModbusServer &operator=(const ModbusServer &) = delete;

    // Listens on address:port; the reason when it cannot, else empty.
    QString start(const QString &address, int port);
    // What the next reads return.
    void show(const GaugeRegisters &registers);

  private:
    void serve();
    bool answerOn(int client);

    _modbus *context = nullptr;
    _modbus_mapping_t *mapping = nullptr;
    int listener = -1;
    std::mutex registersLock;
    std::atomic<bool> stopping{false};
    std::thread worker;
};
