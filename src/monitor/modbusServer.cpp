#include "monitor/modbusServer.h"

#include <modbus/modbus.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

// PLCs, a dashboard and a technician's mbpoll.
constexpr std::size_t kMaxClients = 16;
// How often the thread looks whether it should end.
constexpr int kStopCheckMs = 200;
// A peer that is gone without a word (power cut, cable pulled) is found by
// the kernel's probes within 10 + 3 x 5 s, whatever the idle time.
constexpr int kKeepaliveIdleS = 10;
constexpr int kKeepaliveIntervalS = 5;
constexpr int kKeepaliveProbes = 3;
// One read takes what a client sent since the last, up to this: a client
// that floods gets its turn as everyone else does.
constexpr std::size_t kReadChunk = 4096;

QString systemError()
{
    return QString::fromLocal8Bit(modbus_strerror(errno));
}

void keepAlive(int socket)
{
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepaliveIdleS, sizeof kKeepaliveIdleS);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepaliveIntervalS,
                 sizeof kKeepaliveIntervalS);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &kKeepaliveProbes, sizeof kKeepaliveProbes);
}

} // namespace

ModbusServer::~ModbusServer()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    for (const Connection &connection : connections)
        ::close(connection.socket);
    if (listener >= 0)
        ::close(listener);
    if (mapping)
        modbus_mapping_free(mapping);
    if (context)
        modbus_free(context);
}

QString ModbusServer::start(const QString &address, int port)
{
    const QByteArray host = address.toLatin1();
    context = modbus_new_tcp(host.constData(), port);
    mapping = modbus_mapping_new(0, 0, 0, kGaugeRegisterCount);
    if (!context || !mapping)
        return QStringLiteral("Modbus server: %1").arg(systemError());
    listener = modbus_tcp_listen(context, static_cast<int>(kMaxClients));
    if (listener < 0)
        return QStringLiteral("Modbus server cannot listen on %1:%2: %3")
            .arg(address)
            .arg(port)
            .arg(systemError());
    worker = std::thread([this] { serve(); });
    return {};
}

void ModbusServer::show(const GaugeRegisters &registers)
{
    const std::lock_guard lock(registersLock);
    std::copy(registers.begin(), registers.end(), mapping->tab_input_registers);
}

void ModbusServer::serve()
{
    std::vector<pollfd> watched;
    while (!stopping) {
        watched.assign(1, {listener, POLLIN, 0});
        for (const Connection &connection : connections)
            watched.push_back({connection.socket, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), msUntilNextDeadline()) > 0) {
            // Backwards, so that closing one leaves the indices before it alone.
            for (std::size_t i = connections.size(); i-- > 0;)
                if (watched[i + 1].revents != 0 && !readFrom(connections[i]))
                    closeAt(i);
            if (watched[0].revents & POLLIN)
                if (const int client =
                        ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    client >= 0)
                    admit(client);
        }
        closeExpired();
    }
}

void ModbusServer::admit(int socket)
{
    if (connections.size() == kMaxClients) {
        const auto idlest = std::min_element(
            connections.begin(), connections.end(),
            [](const Connection &a, const Connection &b) { return a.lastByte < b.lastByte; });
        closeAt(static_cast<std::size_t>(idlest - connections.begin()));
    }
    keepAlive(socket);
    connections.push_back({socket, {}, Clock::now()});
}

// False when the connection is to end: closed by the client, broken, or a
// request that cannot be read or answered.
bool ModbusServer::readFrom(Connection &connection)
{
    uint8_t chunk[kReadChunk];
    const ssize_t got = ::recv(connection.socket, chunk, sizeof chunk, 0);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR;
    if (got == 0)
        return false;
    connection.pending.insert(connection.pending.end(), chunk, chunk + got);
    connection.lastByte = Clock::now();
    return answerPending(connection);
}

bool ModbusServer::answerPending(Connection &connection)
{
    std::size_t used = 0;
    for (;;) {
        const std::span<uint8_t> rest = std::span(connection.pending).subspan(used);
        const RequestExtent request = firstRequestIn(rest);
        if (request.framing == RequestFraming::Unreadable)
            return false;
        if (request.framing == RequestFraming::Partial)
            break;
        if (!answer(connection.socket, rest.first(request.length)))
            return false;
        used += request.length;
    }
    connection.pending.erase(connection.pending.begin(),
                             connection.pending.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

// False when the answer could not be sent whole: a client that does not read
// its answers loses its connection rather than holding the thread up.
bool ModbusServer::answer(int socket, std::span<uint8_t> request)
{
    modbus_set_socket(context, socket);
    const int header = modbus_get_header_length(context);
    const ModbusAnswer verdict = answerTo(request.subspan(static_cast<std::size_t>(header)));
    if (verdict != ModbusAnswer::Registers)
        return modbus_reply_exception(context, request.data(), static_cast<unsigned>(verdict)) >= 0;
    const std::lock_guard lock(registersLock);
    return modbus_reply(context, request.data(), static_cast<int>(request.size()), mapping) >= 0;
}

ModbusServer::Clock::time_point ModbusServer::deadlineOf(const Connection &connection) const
{
    return connection.lastByte + (connection.pending.empty() ? limits.idle : limits.withinRequest);
}

int ModbusServer::msUntilNextDeadline() const
{
    auto wait = std::chrono::milliseconds(kStopCheckMs);
    const Clock::time_point now = Clock::now();
    for (const Connection &connection : connections)
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                  std::max(deadlineOf(connection) - now, Clock::duration::zero())));
    return static_cast<int>(wait.count());
}

void ModbusServer::closeExpired()
{
    const Clock::time_point now = Clock::now();
    for (std::size_t i = connections.size(); i-- > 0;)
        if (deadlineOf(connections[i]) <= now)
            closeAt(i);
}

void ModbusServer::closeAt(std::size_t index)
{
    ::close(connections[index].socket);
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
}
