#pragma once
// The gauge's registers (monitor/gaugeRegisters.h) served over Modbus TCP by
// libmodbus, on a thread of its own so that a slow or hostile client never
// holds the sensor's side up. Requests are checked before libmodbus answers
// them: a write, an unknown function or a range outside the map gets a Modbus
// exception; a request that cannot be read ends that client's connection.
//
// Each connection is read as its bytes come, into a buffer of its own, and a
// request is answered once it is whole: a client that sends a byte at a time
// delays nobody else. Slots are few, and PLCs that reboot or lose the network
// leave half-open connections behind, so a connection that sends nothing for
// the idle time is closed, TCP keepalive probes every peer, and a client that
// finds every slot taken takes the slot of the one idle longest.

#include "monitor/gaugeRegisters.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

struct _modbus;
struct _modbus_mapping_t;

struct ModbusTimeouts {
    // Nothing received for this long: the connection goes.
    std::chrono::milliseconds idle = std::chrono::seconds(60);
    // A request begun and no further byte for this long: it cannot be read.
    std::chrono::milliseconds withinRequest = std::chrono::seconds(1);
};

class ModbusServer
{
  public:
    explicit ModbusServer(ModbusTimeouts timeouts = {}) : limits(timeouts) {}
    ~ModbusServer();
    ModbusServer(const ModbusServer &) = delete;
    ModbusServer &operator=(const ModbusServer &) = delete;

    // Listens on address:port; the reason when it cannot, else empty.
    QString start(const QString &address, int port);
    // What the next reads return.
    void show(const GaugeRegisters &registers);

  private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int socket = -1;
        std::vector<uint8_t> pending;
        Clock::time_point lastByte;
    };

    void serve();
    void admit(int socket);
    bool readFrom(Connection &connection);
    bool answerPending(Connection &connection);
    bool answer(int socket, std::span<uint8_t> request);
    Clock::time_point deadlineOf(const Connection &connection) const;
    int msUntilNextDeadline() const;
    void closeExpired();
    void closeAt(std::size_t index);

    const ModbusTimeouts limits;
    _modbus *context = nullptr;
    _modbus_mapping_t *mapping = nullptr;
    int listener = -1;
    std::vector<Connection> connections; // the serving thread's alone
    std::mutex registersLock;
    std::atomic<bool> stopping{false};
    std::thread worker;
};
