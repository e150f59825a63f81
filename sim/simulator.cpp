/*
 * Moves bytes between the endpoints and the sensor model. Received bytes pass through the
 * channel's reader, each whole request goes to device_, and the reply runs through the fault
 * injector into that channel's outbox, which hands it to the endpoint. Triggered frames join the
 * same path at transmit(), so faults and pacing apply to them too. A burst keeps itself going: the
 * completion of one frame triggers the next, with the counters in burst_. One clock, started in
 * the constructor, times both requests and scans.
 */
#include "simulator.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace sim
{

namespace
{

// The fault decisions use their own stream, so that turning a fault on does
// not change the noise of the video.
constexpr uint64_t kFaultSeedSalt = 0x5A17FA17u;

// A view, not a copy: the byte array must outlive the span.
std::span<const uint8_t> asBytes(const QByteArray &bytes)
{
    return {reinterpret_cast<const uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QByteArray toQByteArray(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

} // namespace

Simulator::Simulator(SensorConfig config, QObject *parent)
    : QObject(parent), device_(config), faults_(config.seed ^ kFaultSeedSalt)
{
    // The clock has to run before the first frame or request, because elapsedSeconds() has no
    // meaning on a timer that was not started.
    clock_.start();
    triggerTimer_.setTimerType(Qt::PreciseTimer);
    connect(&triggerTimer_, &QTimer::timeout, this, &Simulator::triggerNow);
}

Simulator::~Simulator() = default;

double Simulator::elapsedSeconds() const
{
    return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

bool Simulator::outputPending() const
{
    return std::any_of(channels_.begin(), channels_.end(),
                       [](const auto &channel) { return !channel->outbox->idle(); });
}

bool Simulator::useEepromFile(const QString &path, QString &error)
{
    // Set before the file is looked at, since saveEeprom() writes to this path and does nothing
    // while it is empty.
    eepromPath_ = path;
    QFile file(path);
    if (!file.exists()) {
        // saveEeprom() returns no result, so the existence of the file afterwards tells whether
        // the write worked.
        saveEeprom();
        if (QFile::exists(path))
            return true;
        error = QStringLiteral("cannot create the EEPROM file %1").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the EEPROM file %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    const auto image = ParameterFrame::fromBytes(asBytes(bytes));
    if (!image) {
        error = QStringLiteral("the EEPROM file %1 holds %2 bytes, not %3")
                    .arg(path)
                    .arg(bytes.size())
                    .arg(kParamFrameBytes);
        return false;
    }
    device_.loadEeprom(*image);
    return true;
}

void Simulator::saveEeprom()
{
    if (eepromPath_.isEmpty())
        return;
    const auto bytes = device_.eeprom().toBytes();
    // QSaveFile writes to a temporary file and replaces the old one only in commit(), so a failure
    // at any step leaves the previous image whole.
    QSaveFile file(eepromPath_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(bytes.data()), bytes.size()) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit())
        emit eepromWriteFailed(QStringLiteral("cannot write the EEPROM file %1: %2")
                                   .arg(eepromPath_, file.errorString()));
}

void Simulator::attach(Endpoint *endpoint)
{
    endpoint->setParent(this);
    auto channel = std::make_unique<Channel>();
    // The channel lives on the heap, so this pointer, held by the slots below, stays valid when
    // channels_ grows.
    Channel *raw = channel.get();
    raw->endpoint = endpoint;
    raw->outbox = std::make_unique<Outbox>([endpoint](const QByteArray &b) { endpoint->send(b); });
    // A limit set before this endpoint was attached applies to it as well.
    raw->outbox->setBaudLimit(baudLimit_);
    connect(endpoint, &Endpoint::received, this,
            [this, raw](const QByteArray &bytes) { onReceived(*raw, bytes); });
    connect(endpoint, &Endpoint::peerChanged, this, [this, raw] {
        // Half a request from the old peer must not be joined to the first bytes of the new one,
        // nor may replies meant for the old peer reach it.
        raw->reader.clear();
        raw->outbox->clear();
        // The cleared output took the frames' completions with it.
        endBurst();
    });
    channels_.push_back(std::move(channel));
}

void Simulator::setBaudLimit(int baud)
{
    baudLimit_ = baud;
    for (auto &channel : channels_)
        channel->outbox->setBaudLimit(baud);
}

void Simulator::setTriggerRate(double hz)
{
    if (hz <= 0) {
        triggerTimer_.stop();
        return;
    }
    // The timer counts whole milliseconds: 30 Hz gives 33 ms, and 5000 Hz rounds to 0 and is
    // raised to 1. An interval of 0 would fire on every pass of the event loop.
    triggerTimer_.start(std::max(1, static_cast<int>(std::lround(1000.0 / hz))));
}

bool Simulator::triggerNow()
{
    if (!device_.externalTriggerEnabled())
        return false;
    // One scan serves all endpoints with a peer, but each copy goes through the faults on its own.
    const auto frame = device_.triggeredFrame(elapsedSeconds());
    bool sent = false;
    for (auto &channel : channels_) {
        if (!channel->endpoint->hasPeer())
            continue;
        transmit(*channel, frame, {}, 0.0);
        sent = true;
    }
    return sent;
}

void Simulator::triggerBurst(int frames)
{
    // A burst still running reports its count before its counters are overwritten. With 3 frames,
    // two are queued here and one is left to trigger; the first completion queues it, and the
    // third brings inFlight to 0 and reports 3.
    endBurst();
    burst_ = {frames, 0, 0, true};
    // Two queued: while one goes out the next is ready behind it.
    triggerNextOfBurst();
    triggerNextOfBurst();
    // Nothing could be queued, so no completion will come to end the burst; it reports 0 now.
    if (burst_.inFlight == 0)
        endBurst();
}

void Simulator::triggerNextOfBurst()
{
    if (!burst_.running || burst_.toTrigger == 0 || !device_.externalTriggerEnabled())
        return;
    const auto frame = device_.triggeredFrame(elapsedSeconds());
    for (auto &channel : channels_) {
        if (!channel->endpoint->hasPeer())
            continue;
        --burst_.toTrigger;
        ++burst_.inFlight;
        // Queued: on an unpaced line the frame is out at once, and the next
        // one would otherwise start inside this call, a frame deeper each time.
        transmit(
            *channel, frame,
            [this] {
                QMetaObject::invokeMethod(this, &Simulator::onBurstFrameSent, Qt::QueuedConnection);
            },
            0.0);
        // Unlike triggerNow(), a burst serves only the first endpoint with a peer.
        return;
    }
}

void Simulator::onBurstFrameSent()
{
    // A completion already in the event queue can arrive after the burst has ended and must not be
    // counted.
    if (!burst_.running)
        return;
    --burst_.inFlight;
    ++burst_.sent;
    triggerNextOfBurst();
    if (burst_.inFlight == 0)
        endBurst();
}

void Simulator::endBurst()
{
    if (!burst_.running)
        return;
    // Cleared before the signal, so that a slot may start a new burst and the count is reported
    // once.
    burst_.running = false;
    emit triggerBurstSent(burst_.sent);
}

void Simulator::onReceived(Channel &channel, const QByteArray &bytes)
{
    const double inAtMs = channel.outbox->receive(bytes.size());
    // One delivery may complete several requests or none; they all share the arrival time of its
    // last byte.
    for (const auto &request : channel.reader.feed(asBytes(bytes), elapsedSeconds())) {
        emit requestReceived(request.header, toQByteArray(request.data));
        answer(channel, request, inAtMs);
    }
}

void Simulator::answer(Channel &channel, const RequestFrame &request, double requestInAtMs)
{
    DeviceOutput out = device_.handle(request.header, request.data, elapsedSeconds());
    // The file is written before the reply is queued.
    if (out.eepromChanged)
        saveEeprom();
    std::function<void()> afterSent;
    if (out.newBaudIndex) {
        // The reply still goes out at the old speed; the line changes after it.
        Endpoint *endpoint = channel.endpoint;
        const int baud = baudRateForIndex(*out.newBaudIndex);
        afterSent = [endpoint, baud] { endpoint->applyBaudRate(baud); };
    }
    transmit(channel, std::move(out.reply), std::move(afterSent), requestInAtMs);
}

// The fault injector decides between three outcomes: close the connection, send nothing, or send
// one or more chunks with pauses.
void Simulator::transmit(Channel &channel, std::vector<uint8_t> frame,
                         std::function<void()> afterSent, double notBeforeMs)
{
    Delivery delivery = faults_.apply(std::move(frame));
    if (delivery.closeConnection) {
        Endpoint *endpoint = channel.endpoint;
        // The close goes through the outbox as an empty entry, so it keeps to notBeforeMs like a
        // reply; the frame and afterSent are dropped.
        channel.outbox->post(
            {}, 0, [endpoint] { endpoint->closeConnection(); }, notBeforeMs);
        return;
    }
    // A swallowed frame still runs afterSent, so a burst goes on and a baud change takes effect
    // although no reply is seen.
    if (delivery.chunks.empty()) {
        if (afterSent)
            channel.outbox->post({}, 0, std::move(afterSent), notBeforeMs);
        return;
    }
    for (std::size_t i = 0; i < delivery.chunks.size(); ++i) {
        const bool last = i + 1 == delivery.chunks.size();
        channel.outbox->post(toQByteArray(delivery.chunks[i].bytes), delivery.chunks[i].pauseMs,
                             last ? std::move(afterSent) : std::function<void()>{}, notBeforeMs);
    }
}

} // namespace sim
