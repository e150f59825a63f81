#pragma once
// The byte link under the frame layer: one interface for the serial port, the
// TCP connection and the stand-ins of tests. Opening is particular to each kind
// (a device and a baud rate, or an address); everything the transaction needs
// afterwards is here.

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <span>

class LinkPort : public QObject
{
    Q_OBJECT
  public:
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Queue bytes for the other end. A write that fails shows up as the reply's time-out.
    virtual void write(std::span<const uint8_t> bytes) = 0;
    // Move received bytes into `into`; the number moved. What does not fit stays queued.
    virtual std::size_t read(std::span<uint8_t> into) = 0;
    // Drop everything received and not yet read (flush of the input queue).
    virtual void discardInput() = 0;
    // How long a reply header and a reply's data part may take on this line.
    virtual int headerLimitMs() const = 0;
    virtual int dataLimitMs() const = 0;
    // True when the port, with everything it owns, may be moved to another
    // thread and work there: a loop then runs its cycles on a thread of its own.
    virtual bool servesAnotherThread() const { return false; }

  signals:
    void bytesArrived();
    // Line-status bits: 0x01 input lost, 0x10 parity, 0x40 framing.
    void lineError(int lineStatus);
    // The other end went away: the server closed the connection, the device vanished.
    void closedByPeer();
    // A connect attempt settled, either way.
    void stateChanged();
};
