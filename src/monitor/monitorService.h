#pragma once
// The monitor at work: the sensor identified, every record taken (RUN by
// request, or the sensor's triggered frames) into the day's data files, onto
// the MQTT broker and into the Modbus registers, the link opened again after
// a loss with a growing pause, until a stop. Nothing on the sensor's side
// waits for the broker, the Modbus clients or the log.

#include "monitor/dayFiles.h"
#include "monitor/gaugePublishing.h"
#include "monitor/gaugeRegisters.h"
#include "monitor/journalLog.h"
#include "monitor/localClock.h"
#include "monitor/modbusServer.h"
#include "monitor/monitorConfig.h"
#include "monitor/serviceNotifier.h"

#include <QObject>

#include <optional>

class MonitorService : public QObject
{
    Q_OBJECT
  public:
    MonitorService(const MonitorConfig &config, JournalLog &log);

    // Until stop(): 0, or 2 when the Modbus server or the broker's settings
    // cannot be used at all.
    int run();
    // The record on the line is still taken and written; then everything is
    // closed and flushed.
    void stop();

  private:
    bool connectSensor();
    void useIdentifiedSensor();
    void measure();
    void takeSample();
    void showLink(GaugeLink link);
    void logFileEvents(const QString &refused);
    void pauseAfterFailure(const QString &key, const QString &what);
    void pauseWorking(int pauseMs);

    MonitorConfig config;
    JournalLog &log;
    DayFiles files;
    LocalClock clock;
    QString filePathLogged;
    bool filesRefusing = false;
    std::optional<GaugePublishing> mqtt;
    std::optional<ModbusServer> modbus;
    ServiceNotifier notifier;
    GaugeState gauge;
    int failuresInARow = 0;
    bool stopping = false;
    bool fatal = false;
};
