#pragma once
// The sensor's output line: chunks of bytes go out in order, each after its
// pause, optionally paced at a baud rate (10 bits a byte: start, 8 data,
// stop), so that link-limited rates can be measured over any transport.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

namespace sim
{

class Outbox : public QObject
{
    Q_OBJECT
  public:
    using Sink = std::function<void(const QByteArray &)>;

    explicit Outbox(Sink sink, QObject *parent = nullptr);

    // 0: bytes go out as fast as the transport takes them.
    void setBaudLimit(int baud) { baud_ = baud; }

    // `afterSent` runs once the last byte of `bytes` has gone out.
    void post(const QByteArray &bytes, int pauseMs, std::function<void()> afterSent = {});
    void clear();

  private:
    struct Item {
        QByteArray bytes;
        int pauseMs = 0;
        std::function<void()> afterSent;
    };

    double nowMs() const;
    void pump();
    // Sends what is due of the front item; false while some of it must wait.
    bool deliver(Item &item, double readyAtMs, double nowMs);
    void wakeAt(double atMs, double nowMs);

    Sink sink_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::deque<Item> items_;
    qsizetype sentOfFront_ = 0;
    double frontSinceMs_ = 0; // when the front item's pause began
    double lineFreeAtMs_ = 0; // when the last paced byte has finished
    int baud_ = 0;
};

} // namespace sim
