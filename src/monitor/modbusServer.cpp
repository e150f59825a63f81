#include "monitor/modbusServer.h"

#include <modbus/modbus.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace
{

// PLCs, a dashboard and a technician's mbpoll; more connections are closed.
constexpr std::size_t kMaxClients = 16;
// How often the thread looks whether it should end.
constexpr int kStopCheckMs = 200;
// A client that stops within a request loses its connection after this.
constexpr uint32_t kByteTimeoutUs = 200000;

QString systemError()
{
    return QString::fromLocal8Bit(modbus_strerror(errno));
}

} // namespace

ModbusServer::~ModbusServer()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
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
    modbus_set_byte_timeout(context, 0, kByteTimeoutUs);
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
    std::vector<pollfd> watched{{listener, POLLIN, 0}};
    while (!stopping) {
        if (::poll(watched.data(), watched.size(), kStopCheckMs) <= 0)
            continue;
        for (std::size_t i = watched.size(); i-- > 1;) {
            if (watched[i].revents == 0)
                continue;
            if ((watched[i].revents & POLLIN) == 0 || !answerOn(watched[i].fd)) {
                ::close(watched[i].fd);
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (watched[0].revents & POLLIN) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0 && watched.size() > kMaxClients)
                ::close(client);
            else if (client >= 0)
                watched.push_back({client, POLLIN, 0});
        }
    }
    for (std::size_t i = 1; i < watched.size(); ++i)
        ::close(watched[i].fd);
}

// False when the client's request could not be read: it goes.
bool ModbusServer::answerOn(int client)
{
    uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
    modbus_set_socket(context, client);
    const int length = modbus_receive(context, request);
    if (length <= 0)
        return length == 0;
    const int header = modbus_get_header_length(context);
    const ModbusAnswer verdict =
        answerTo({request + header, static_cast<std::size_t>(std::max(0, length - header))});
    if (verdict != ModbusAnswer::Registers)
        return modbus_reply_exception(context, request, static_cast<unsigned>(verdict)) >= 0;
    const std::lock_guard lock(registersLock);
    return modbus_reply(context, request, length, mapping) >= 0;
}
