#pragma once
// A scripted sensor for tests: it answers each request it receives with the
// next reply of its script, over a loopback TCP connection or over the master
// side of a pseudo-terminal, and records every byte the program sent it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <ostream>
#include <variant>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace peer
{

using Bytes = std::vector<uint8_t>;
struct Pause {
    int ms;
};
struct Close {
};
// One step of a reply: bytes to send, a pause, or closing the connection.
using Step = std::variant<Bytes, Pause, Close>;
// The steps run in order once a request has arrived; no steps = no answer.
using Reply = std::vector<Step>;

// A whole valid frame: header followed by the data part.
Bytes frame(uint8_t order, uint16_t param, const Bytes &data = {});

class ScriptedPeer : public QObject
{
    Q_OBJECT
  public:
    enum class Medium { Tcp, Pty };

    explicit ScriptedPeer(Medium medium);
    ~ScriptedPeer() override;

    // False when the listening socket or the pseudo-terminal could not be made.
    bool isReady() const;
    // Where the program connects: a port on 127.0.0.1, or the terminal's slave device.
    quint16 tcpPort() const;
    QString ptyPath() const { return slavePath; }

    // Replies to the next requests, in the order they arrive.
    void script(std::vector<Reply> replies);
    // Steps that run at once, whether or not a request came.
    void play(Reply steps);

    // Everything the program sent, in order.
    const Bytes &received() const { return receivedBytes; }
    int requestCount() const { return requests; }
    // True once every byte the peer was to send has left it.
    bool allWritten() const;

  private:
    void openPty();
    void acceptConnection();
    void readPty();
    void takeBytes(const Bytes &bytes);
    void runSteps();
    void write(const Bytes &bytes);
    void flushPty();
    void closeConnection();

    Medium medium_;
    QTcpServer *server = nullptr;
    QTcpSocket *connection = nullptr;
    int masterFd = -1;
    // Holding the slave open keeps the master readable while the program has
    // the port closed; without it the master reports a hang-up in a tight loop.
    int slaveKeeperFd = -1;
    QString slavePath;
    QSocketNotifier *ptyReadable = nullptr;
    QSocketNotifier *ptyWritable = nullptr;
    Bytes ptyOutput;

    std::deque<Reply> replies;
    std::deque<Step> pending;
    bool pausing = false;
    Bytes requestBytes;
    Bytes receivedBytes;
    int requests = 0;
};

// Test names and failure messages name the medium.
inline const char *nameOf(ScriptedPeer::Medium medium)
{
    return medium == ScriptedPeer::Medium::Tcp ? "Tcp" : "Pty";
}
inline void PrintTo(ScriptedPeer::Medium medium, std::ostream *os)
{
    *os << nameOf(medium);
}

} // namespace peer
