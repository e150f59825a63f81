#pragma once
// The simulated sensor at work: the sensor model answering the requests that
// arrive on its endpoints, faults applied to what it sends, output paced and
// timed per endpoint, frames on the external trigger, and the EEPROM image
// kept in a file when asked.

#include "endpoint.h"
#include "faults.h"
#include "frameReader.h"
#include "outbox.h"
#include "sensorDevice.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace sim
{

class Simulator : public QObject
{
    Q_OBJECT
  public:
    explicit Simulator(SensorConfig config, QObject *parent = nullptr);
    ~Simulator() override;

    SensorDevice &device() { return device_; }

    // Keeps the EEPROM image in this file: read now when it exists (it must
    // hold exactly 54 bytes), written now when it does not, and written again
    // whenever the EEPROM changes. On failure `error` holds a one-line reason.
    bool useEepromFile(const QString &path, QString &error);

    // The simulator takes ownership of the endpoint.
    void attach(Endpoint *endpoint);

    // Faults act on every frame the sensor sends from now on, triggered frames
    // included; a plan replaces the one of the same kind.
    void setFault(const FaultPlan &plan) { faults_.setFault(plan); }
    void clearFaults() { faults_.clearFaults(); }
    const FaultInjector &faults() const { return faults_; }
    // 0: no pacing.
    void setBaudLimit(int baud);
    // Frames per second on the external trigger while rs232Mode in RAM is 1;
    // 0: only triggerNow().
    void setTriggerRate(double hz);
    // An edge on the trigger input: true when the sensor sent a frame for it.
    bool triggerNow();
    // `frames` edges as fast as the line takes their frames: the next frame
    // always waits behind the one going out, so a paced line never idles.
    // triggerBurstSent() tells how many went out; fewer when the mode is off,
    // nobody listens or the peer changes.
    void triggerBurst(int frames);

    double elapsedSeconds() const;
    // Bytes of frames already answered, delayed or split by a fault, are still
    // to go out: a reply sent now may reach the client behind them.
    bool outputPending() const;

  signals:
    void eepromWriteFailed(const QString &error);
    // Every whole request, its data part included, before the sensor answers it.
    void requestReceived(const frame::FrameHeader &header, const QByteArray &data);
    void triggerBurstSent(int frames);

  private:
    struct Channel {
        Endpoint *endpoint = nullptr;
        FrameReader reader;
        std::unique_ptr<Outbox> outbox;
    };

    void onReceived(Channel &channel, const QByteArray &bytes);
    // The reply goes out no earlier than its request is in on a paced line.
    void answer(Channel &channel, const RequestFrame &request, double requestInAtMs);
    void transmit(Channel &channel, std::vector<uint8_t> frame, std::function<void()> afterSent,
                  double notBeforeMs);
    void saveEeprom();
    void triggerNextOfBurst();
    void onBurstFrameSent();
    void endBurst();

    SensorDevice device_;
    FaultInjector faults_;
    QElapsedTimer clock_;
    QTimer triggerTimer_;
    std::vector<std::unique_ptr<Channel>> channels_;
    int baudLimit_ = 0;
    struct Burst {
        int toTrigger = 0;
        int inFlight = 0;
        int sent = 0;
        bool running = false;
    } burst_;
    QString eepromPath_;
};

} // namespace sim
