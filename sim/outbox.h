#pragma once
// The sensor's line: chunks of bytes go out in order, each after its pause,
// optionally paced at a baud rate (10 bits a byte: start, 8 data, stop), so
// that link-limited rates can be measured over any transport. A paced line
// also carries the requests in, one byte time each, and a reply cannot start
// before its request is in.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>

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
    ~Outbox() override;

    // 0: bytes go out as fast as the transport takes them.
    void setBaudLimit(int baud) { baud_ = baud; }

    // `count` bytes reached the sensor now. On a paced line they come in after
    // whatever is still coming in; the result is the moment the last of them is
    // through, to be handed to post() for the reply. 0 on an unpaced line.
    double receive(qsizetype count);

    // `afterSent` runs once the last byte of `bytes` has gone out. On a paced
    // line the first byte does not start before `notBeforeMs` (from receive()).
    void post(const QByteArray &bytes, int pauseMs, std::function<void()> afterSent = {},
              double notBeforeMs = 0);
    void clear();
    // Nothing is waiting to go out.
    bool idle() const { return items_.empty(); }

  private:
    struct Item {
        QByteArray bytes;
        int pauseMs = 0;
        double notBeforeMs = 0;
        std::function<void()> afterSent;
    };

    double nowMs() const;
    void onWake();
    void pump(double now);
    // Sends what is due of the front item; false while some of it must wait.
    bool deliver(Item &item, double pauseEndMs, double now);
    void wakeIn(double ms);

    Sink sink_;
    QElapsedTimer clock_;
    int wakeFd_;
    QSocketNotifier wakeNotifier_;
    std::deque<Item> items_;
    qsizetype sentOfFront_ = 0;
    double frontSinceMs_ = 0;    // when the front item's pause began
    double lineFreeAtMs_ = 0;    // when the last paced byte out has finished
    double inboundFreeAtMs_ = 0; // when the last paced byte in has finished
    int baud_ = 0;
};

} // namespace sim
