#include "monitor/monitorConfig.h"

#include <QRegularExpression>

namespace
{

// Reads the items of one file in turn; the first fault is kept.
class ConfigReader
{
  public:
    explicit ConfigReader(const IniFile &file) : ini(file) {}

    QString text(const char *section, const char *key, const QString &fallback = {})
    {
        return ini.getString(QLatin1String(section), QLatin1String(key)).value_or(fallback);
    }

    int64_t number(const char *section, const char *key, int64_t fallback, int64_t lowest,
                   int64_t highest)
    {
        const QString name = QLatin1String(section), item = QLatin1String(key);
        if (!ini.hasKey(name, item))
            return fallback;
        const std::optional<int64_t> n = ini.getInt(name, item);
        if (!n || *n < lowest || *n > highest)
            fail(QStringLiteral("[%1] %2 takes a whole number from %3 to %4")
                     .arg(name, item, QString::number(lowest), QString::number(highest)));
        return n.value_or(fallback);
    }

    void fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
    }

    QString error;

  private:
    const IniFile &ini;
};

std::optional<LinkChoice> sensorLink(ConfigReader &in)
{
    const QString port = in.text("SENSOR", "PORT");
    const QString tcp = in.text("SENSOR", "TCP");
    if (!port.isEmpty() && !tcp.isEmpty())
        in.fail(QStringLiteral("[SENSOR] names PORT or TCP, not both"));
    if (port.isEmpty() && tcp.isEmpty())
        return std::nullopt;
    LinkChoice link;
    in.fail(tcp.isEmpty() ? chooseSerialPort(port, link) : chooseTcpServer(tcp, link));
    if (const QString baud = in.text("SENSOR", "BAUD"); !baud.isEmpty())
        in.fail(chooseBaudRate(baud, link));
    return link;
}

// A prefix is the first levels of every topic: no wildcard, no empty level.
bool goodTopicPrefix(const QString &prefix)
{
    static const QRegularExpression level(QStringLiteral("^[^/+#\\x00]+(/[^/+#\\x00]+)*$"));
    return level.match(prefix).hasMatch() && !prefix.startsWith(QLatin1Char('$'));
}

MqttSettings mqttSettings(ConfigReader &in)
{
    MqttSettings mqtt;
    mqtt.host = in.text("MQTT", "HOST");
    mqtt.port = static_cast<int>(in.number("MQTT", "PORT", mqtt.port, 1, 65535));
    mqtt.clientId = in.text("MQTT", "CLIENT ID");
    mqtt.user = in.text("MQTT", "USER");
    mqtt.password = in.text("MQTT", "PASSWORD");
    mqtt.topicPrefix = in.text("MQTT", "TOPIC PREFIX", mqtt.topicPrefix);
    mqtt.maxPerSecond = static_cast<int>(in.number("MQTT", "MAX RATE", 0, 0, 10000));
    mqtt.caFile = in.text("MQTT", "CA FILE");
    if (!goodTopicPrefix(mqtt.topicPrefix))
        in.fail(QStringLiteral("[MQTT] TOPIC PREFIX takes topic levels without + or #, "
                               "not '%1'")
                    .arg(mqtt.topicPrefix));
    if (!mqtt.password.isEmpty() && mqtt.user.isEmpty())
        in.fail(QStringLiteral("[MQTT] PASSWORD needs a USER"));
    return mqtt;
}

} // namespace

MonitorConfigReading monitorConfigFrom(const IniFile &ini)
{
    ConfigReader in(ini);
    MonitorConfig config;
    config.link = sensorLink(in);
    config.folder = in.text("DATA FILES", "FOLDER");
    config.maxFileBytes = in.number("DATA FILES", "MAX FILE SIZE MB", 0, 0, 1 << 20) * 1024 * 1024;
    config.csv = in.number("DATA FILES", "CSV", 1, 0, 1) == 1;
    config.syncMs = static_cast<int>(in.number("DATA FILES", "SYNC MS", config.syncMs, 0, 60000));
    config.traceFile = in.text("SENSOR", "TRACE");
    config.mqtt = mqttSettings(in);
    config.modbus.port = static_cast<int>(in.number("MODBUS", "PORT", 0, 0, 65535));
    config.modbus.address = in.text("MODBUS", "ADDRESS", config.modbus.address);
    if (!in.error.isEmpty())
        return {std::nullopt, in.error};
    return {config, {}};
}

MqttSettingsReading mqttSettingsFrom(const IniFile &ini)
{
    ConfigReader in(ini);
    const MqttSettings mqtt = mqttSettings(in);
    if (!in.error.isEmpty())
        return {std::nullopt, in.error};
    return {mqtt, {}};
}

MonitorArguments parseMonitorArguments(const QStringList &arguments)
{
    MonitorArguments parsed;
    const auto value = [&](qsizetype &i) {
        if (i + 1 < arguments.size())
            return arguments[++i];
        parsed.error = QStringLiteral("%1 needs a value").arg(arguments[i]);
        return QString();
    };
    const auto takeLink = [&](QString (*choose)(const QString &, LinkChoice &), qsizetype &i) {
        if (parsed.link && arguments[i] != QLatin1String("--baud"))
            parsed.error = QStringLiteral("give one link only");
        LinkChoice link = parsed.link.value_or(LinkChoice{});
        if (const QString refused = choose(value(i), link); parsed.error.isEmpty())
            parsed.error = refused;
        parsed.link = link;
    };
    for (qsizetype i = 0; i < arguments.size() && parsed.error.isEmpty(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            parsed.help = true;
        else if (arg == QLatin1String("--config"))
            parsed.configFile = value(i);
        else if (arg == QLatin1String("--folder"))
            parsed.folder = value(i);
        else if (arg == QLatin1String("--trace"))
            parsed.traceFile = value(i);
        else if (arg == QLatin1String("--port"))
            takeLink(chooseSerialPort, i);
        else if (arg == QLatin1String("--tcp"))
            takeLink(chooseTcpServer, i);
        else if (arg == QLatin1String("--baud"))
            takeLink(chooseBaudRate, i);
        else
            parsed.error = QStringLiteral("unexpected argument '%1' for monitor").arg(arg);
    }
    return parsed;
}

MonitorConfigReading withArguments(MonitorConfig config, const MonitorArguments &arguments)
{
    if (arguments.link)
        config.link = arguments.link;
    if (!arguments.folder.isEmpty())
        config.folder = arguments.folder;
    if (!arguments.traceFile.isEmpty())
        config.traceFile = arguments.traceFile;
    if (!config.link)
        return {std::nullopt, QStringLiteral("give the link: --port COMn|DEVICE or --tcp "
                                             "HOST:PORT, or [SENSOR] PORT or TCP in --config")};
    if (config.folder.isEmpty())
        return {std::nullopt,
                QStringLiteral("give the data files' folder: --folder DIR, or [DATA FILES] "
                               "FOLDER in --config")};
    return {config, {}};
}

QString monitorHelp()
{
    return QStringLiteral(
        "Usage: vk-divor monitor [--config FILE] [LINK] [--folder DIR] [--trace FILE]\n"
        "Measures without end: identifies the sensor, takes every record (one per request\n"
        "in STATIC(REC) mode, one per trigger frame in EXT-IN0-L/H), writes the data files\n"
        "of each day into DIR, publishes over MQTT and serves Modbus TCP as FILE says,\n"
        "reconnects by itself and ends on SIGTERM or SIGINT. Its log is on standard error.\n"
        "\n"
        "  --config FILE            the monitor's configuration (INI); keep it mode 0600\n"
        "                           when it holds the broker's password\n"
        "  --port COMn|DEVICE [--baud RATE]  or  --tcp HOST:PORT\n"
        "                           the link, over the file's [SENSOR]\n"
        "  --folder DIR             the data files' folder, over the file's [DATA FILES]\n"
        "  --trace FILE             append every frame to FILE, one line each\n"
        "\n"
        "Exit codes: 0 ended by a signal; 2 bad arguments or configuration.\n");
}
