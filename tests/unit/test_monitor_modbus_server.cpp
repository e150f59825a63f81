// The Modbus TCP server against clients of plain sockets on a loopback port:
// every slot taken, connections that idle, a client that sends its request a
// few bytes at a time beside one that wants its answer now.

#include "monitor/modbusServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Long enough for a loaded machine: nothing here waits it out unless it fails.
constexpr int kPatienceMs = 10000;

// Read the ten input registers, transaction 0x0101.
const QByteArray kReadAll = QByteArray::fromHex("01010000000601040000000a");
const QByteArray kReadAllReply =
    QByteArray::fromHex("0101000000170104140400000100020003000400050006000700080009");

class ModbusClient
{
  public:
    explicit ModbusClient(int port)
    {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(socket, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    ~ModbusClient() { ::close(socket); }
    ModbusClient(const ModbusClient &) = delete;
    ModbusClient &operator=(const ModbusClient &) = delete;

    bool send(const QByteArray &bytes)
    {
        return ::send(socket, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                      MSG_NOSIGNAL) == bytes.size();
    }

    // `size` bytes, or fewer when the server closed the connection first or
    // nothing came in time.
    QByteArray receive(qsizetype size, int limitMs = kPatienceMs)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < size && clock.elapsed() < limitMs) {
            pollfd watched{socket, POLLIN, 0};
            if (::poll(&watched, 1, 50) <= 0)
                continue;
            char chunk[512];
            const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            got.append(chunk, n);
        }
        return got;
    }

    QByteArray read() { return send(kReadAll) ? receive(kReadAllReply.size()) : QByteArray(); }

    // True once the server has closed its end (nothing else is sent to us).
    bool closedByServer(int limitMs = kPatienceMs)
    {
        pollfd watched{socket, POLLIN, 0};
        if (::poll(&watched, 1, limitMs) <= 0)
            return false;
        char byte;
        return ::recv(socket, &byte, 1, MSG_DONTWAIT) <= 0;
    }

    bool connected = false;

  private:
    int socket = -1;
};

class ModbusServerTest : public ::testing::Test
{
  protected:
    void start(ModbusTimeouts timeouts = {})
    {
        // A port the kernel just handed out is free unless another test takes
        // it in between: then the next one.
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            server = std::make_unique<ModbusServer>(timeouts);
            const int candidate = freePort();
            if (server->start(QStringLiteral("127.0.0.1"), candidate).isEmpty())
                port = candidate;
        }
        ASSERT_NE(port, 0);
        server->show({0x0400, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    }

    std::vector<std::unique_ptr<ModbusClient>> connect(int count)
    {
        std::vector<std::unique_ptr<ModbusClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<ModbusClient>(port));
            EXPECT_TRUE(clients.back()->connected) << "client " << i;
        }
        return clients;
    }

    static int freePort()
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        ::bind(probe, reinterpret_cast<sockaddr *>(&at), sizeof at);
        ::getsockname(probe, reinterpret_cast<sockaddr *>(&at), &length);
        ::close(probe);
        return ntohs(at.sin_port);
    }

    std::unique_ptr<ModbusServer> server;
    int port = 0;
};

TEST_F(ModbusServerTest, SixteenClientsAreServedAtOnce)
{
    start();
    const auto clients = connect(16);
    for (std::size_t i = 0; i < clients.size(); ++i)
        EXPECT_EQ(clients[i]->read().toHex(), kReadAllReply.toHex()) << "client " << i;
}

TEST_F(ModbusServerTest, ANewClientTakesTheSlotOfTheOneIdleLongest)
{
    start();
    const auto clients = connect(16);
    for (std::size_t i = 1; i < clients.size(); ++i)
        ASSERT_EQ(clients[i]->read().toHex(), kReadAllReply.toHex()) << "client " << i;

    ModbusClient plc(port);
    EXPECT_EQ(plc.read().toHex(), kReadAllReply.toHex());
    EXPECT_TRUE(clients[0]->closedByServer()) << "it never sent a byte";
    for (std::size_t i = 1; i < clients.size(); ++i)
        EXPECT_EQ(clients[i]->read().toHex(), kReadAllReply.toHex()) << "client " << i;
}

TEST_F(ModbusServerTest, AConnectionThatSendsNothingIsClosedAfterTheIdleTime)
{
    start({.idle = 300ms});
    ModbusClient client(port);
    QElapsedTimer sinceTheRequest;
    sinceTheRequest.start();
    ASSERT_EQ(client.read().toHex(), kReadAllReply.toHex());
    EXPECT_TRUE(client.closedByServer());
    EXPECT_GE(sinceTheRequest.elapsed(), 300) << "not before the idle time is up";
}

TEST_F(ModbusServerTest, ASlowClientDelaysNobodyAndGetsItsOwnAnswers)
{
    start({.withinRequest = 60s});
    ModbusClient slow(port);
    ASSERT_TRUE(slow.send(kReadAll.left(5)));
    ModbusClient fast(port);
    EXPECT_EQ(fast.read().toHex(), kReadAllReply.toHex()) << "answered while the other's "
                                                             "request is incomplete";
    ASSERT_TRUE(slow.send(kReadAll.mid(5, 4)));
    EXPECT_EQ(fast.read().toHex(), kReadAllReply.toHex());

    // The rest of the slow one's request, and a whole second one with it.
    ASSERT_TRUE(slow.send(kReadAll.mid(9) + kReadAll));
    EXPECT_EQ(slow.receive(2 * kReadAllReply.size()).toHex(),
              (kReadAllReply + kReadAllReply).toHex());
}

TEST_F(ModbusServerTest, ARequestThatCannotBeReadEndsItsConnectionAlone)
{
    start({.withinRequest = 200ms});
    ModbusClient stalled(port);
    ASSERT_TRUE(stalled.send(kReadAll.left(9)));
    ModbusClient oversized(port);
    // Write many registers, a byte count of 248: beyond a frame of 260 bytes.
    ASSERT_TRUE(oversized.send(QByteArray::fromHex("0001000000ff01100000007cf8")));
    ModbusClient plc(port);

    EXPECT_TRUE(oversized.closedByServer());
    EXPECT_TRUE(stalled.closedByServer());
    EXPECT_EQ(plc.read().toHex(), kReadAllReply.toHex());
}

} // namespace
