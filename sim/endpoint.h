#pragma once
// One way into the simulated sensor: a TCP server or a pseudo-terminal. An
// endpoint moves bytes; what they mean is the simulator's business.

#include <QByteArray>
#include <QObject>

namespace sim
{

class Endpoint : public QObject
{
    Q_OBJECT
  public:
    using QObject::QObject;

    // True while someone is connected who can receive what the sensor sends.
    virtual bool hasPeer() const = 0;
    virtual void send(const QByteArray &bytes) = 0;
    // The sensor side ends the connection (a fault of the line).
    virtual void closeConnection() = 0;
    // The sensor now talks at this speed; only a serial line cares.
    virtual void applyBaudRate(int baud) { Q_UNUSED(baud); }

  signals:
    void received(const QByteArray &bytes);
    // A peer came or went: anything half received or still queued was meant
    // for the previous one.
    void peerChanged();
};

} // namespace sim
