#pragma once
// What the monitor is told: the sensor's link, where the data files go, the
// MQTT broker and the Modbus server. A configuration file (INI, as the
// program's other files) holds it all; the command line may name the link and
// the folder over it. Parsing only: nothing here opens a file or a socket.

#include "core/iniFile.h"
#include "link/linkChoice.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct MqttSettings {
    QString host; // empty: no publishing
    int port = 1883;
    QString clientId; // empty: vk-divor-<serial number>
    QString user;
    // Only ever from the configuration file, never shown.
    QString password;
    QString topicPrefix = QStringLiteral("vk-divor");
    int maxPerSecond = 0; // measurement messages; 0: every record
    QString caFile;       // set: TLS, the broker's certificate checked against it
};

struct ModbusSettings {
    int port = 0; // 0: no server
    QString address = QStringLiteral("127.0.0.1");
    int idleTimeoutS = 60; // a client that sends nothing this long is closed
};

struct MonitorConfig {
    std::optional<LinkChoice> link;
    QString folder;
    int64_t maxFileBytes = 0;
    bool csv = true;
    int syncMs = 100; // the data files synced at most this long after a record; 0: each record
    QString traceFile;
    MqttSettings mqtt;
    ModbusSettings modbus;
};

struct MonitorConfigReading {
    std::optional<MonitorConfig> config;
    QString error;
    // What the file holds that the monitor ignores, each naming its line.
    QStringList warnings;
};

// The configuration file's sections [SENSOR], [DATA FILES], [MQTT] and [MODBUS].
MonitorConfigReading monitorConfigFrom(const IniFile &ini);
// The same from the file's bytes: refused, naming the first line that is no
// INI line, when they are no INI file; a warning for each line skipped and
// each section or item the monitor does not know (a typo would silently
// leave a setting at its default).
MonitorConfigReading monitorConfigFromText(const QByteArray &bytes);

struct MqttSettingsReading {
    std::optional<MqttSettings> settings;
    QString error;
};

// The [MQTT] section alone, as the window publishes by it: the other sections
// are the monitor's.
MqttSettingsReading mqttSettingsFrom(const IniFile &ini);

struct MonitorArguments {
    bool help = false;
    QString configFile;
    std::optional<LinkChoice> link;
    QString folder;
    QString traceFile;
    QString error;
};

// The arguments after "monitor".
MonitorArguments parseMonitorArguments(const QStringList &arguments);

// The command line's link, folder and trace over the file's; the reason when
// the result lacks a link or a folder.
MonitorConfigReading withArguments(MonitorConfig config, const MonitorArguments &arguments);

QString monitorHelp();
