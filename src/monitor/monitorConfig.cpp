/*
 * Turns the monitor's INI text and its command line into settings, or into one reason why they are
 * refused. A file's bytes are first checked line by line for warnings, then parsed and read item
 * by item through a small reader that keeps the first fault and lets the reading go on, so that
 * the fault is looked at once, at the end. The command line is parsed on its own and laid over the
 * file's settings afterwards; that last step alone insists on a link and a folder. The [MQTT]
 * items go through one function, whether read with the rest or alone.
 */
#include "monitor/monitorConfig.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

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

    // A missing key gives the fallback without a range check; a key that is there but unreadable
    // or out of range is a fault. The number is returned even then, so a caller must look at error
    // before it hands the settings on.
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

    // An empty reason leaves error empty, so the result of a choose function can be passed
    // straight in: empty means accepted. Later faults are lost, and the order of the reads decides
    // which one the user sees, not the order in the file.
    void fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
    }

    QString error;

  private:
    // Not a copy: the file must outlive the reader.
    const IniFile &ini;
};

std::optional<LinkChoice> sensorLink(ConfigReader &in)
{
    const QString port = in.text("SENSOR", "PORT");
    const QString tcp = in.text("SENSOR", "TCP");
    if (!port.isEmpty() && !tcp.isEmpty())
        in.fail(QStringLiteral("[SENSOR] names PORT or TCP, not both"));
    // No link is no fault here, since the command line may still name one; withArguments refuses
    // when neither does. BAUD is not looked at in that case.
    if (port.isEmpty() && tcp.isEmpty())
        return std::nullopt;
    LinkChoice link;
    in.fail(tcp.isEmpty() ? chooseSerialPort(port, link) : chooseTcpServer(tcp, link));
    // Comes after the link is chosen, because the rate is applied to what that choice filled in.
    if (const QString baud = in.text("SENSOR", "BAUD"); !baud.isEmpty())
        in.fail(chooseBaudRate(baud, link));
    return link;
}

// A prefix is the first levels of every topic: no wildcard, no empty level.
bool goodTopicPrefix(const QString &prefix)
{
    // One or more levels joined by single slashes: "plant/line1" passes, while "", "/plant",
    // "plant/" and "plant//line1" fail for an empty level and "plant/+" for its wildcard. MQTT
    // also forbids the null character in a topic.
    static const QRegularExpression level(QStringLiteral("^[^/+#\\x00]+(/[^/+#\\x00]+)*$"));
    // Brokers keep topics that begin with $ for themselves, and a subscription to # does not match
    // them.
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
    // MQTT 3.1.1 allows no password without a user name.
    if (!mqtt.password.isEmpty() && mqtt.user.isEmpty())
        in.fail(QStringLiteral("[MQTT] PASSWORD needs a USER"));
    return mqtt;
}

// Every item the monitor reads, by section; a long text is split into
// "KEY Line0001" items, which count as the key.
const std::vector<std::pair<QString, QStringList>> &knownItems()
{
    static const std::vector<std::pair<QString, QStringList>> items{
        {QStringLiteral("SENSOR"),
         {QStringLiteral("PORT"), QStringLiteral("BAUD"), QStringLiteral("TCP"),
          QStringLiteral("TRACE")}},
        {QStringLiteral("DATA FILES"),
         {QStringLiteral("FOLDER"), QStringLiteral("MAX FILE SIZE MB"), QStringLiteral("CSV"),
          QStringLiteral("SYNC MS")}},
        {QStringLiteral("MQTT"),
         {QStringLiteral("HOST"), QStringLiteral("PORT"), QStringLiteral("CLIENT ID"),
          QStringLiteral("USER"), QStringLiteral("PASSWORD"), QStringLiteral("TOPIC PREFIX"),
          QStringLiteral("MAX RATE"), QStringLiteral("CA FILE")}},
        {QStringLiteral("MODBUS"),
         {QStringLiteral("PORT"), QStringLiteral("ADDRESS"), QStringLiteral("IDLE TIMEOUT S")}},
    };
    return items;
}

// The pointer leads into the static table, so it stays good after the call; null means an unknown
// section.
const QStringList *keysOf(const QString &section)
{
    for (const auto &[name, keys] : knownItems())
        if (name.compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return &keys;
    return nullptr;
}

bool knownKey(const QStringList &keys, const QString &key)
{
    // "PASSWORD Line0001" is looked up as "PASSWORD". Exactly four digits count: "PASSWORD Line1"
    // is looked up whole and found unknown.
    static const QRegularExpression splitPart(QStringLiteral("^(.*) Line\\d{4}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString name = key.trimmed();
    const QRegularExpressionMatch part = splitPart.match(name);
    return keys.contains(part.hasMatch() ? part.captured(1) : name, Qt::CaseInsensitive);
}

const QString kNoIniLine =
    QStringLiteral("line %1 is no INI line (a [SECTION], a KEY = value, a ; comment or blank)");

// The lines as the INI reader takes them, each judged against the known items.
struct LineCheck {
    QStringList warnings;
    // Counted from 1; 0 while no line is bad.
    int firstBadLine = 0;
};

LineCheck checkLines(const QByteArray &bytes)
{
    LineCheck check;
    QString section;
    bool inSection = false;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        // Trimming also takes the \r of a file with Windows line ends, which would otherwise hide
        // the closing bracket of a section.
        const QByteArray trimmed = lines[i].trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        // A line with a null byte is bad even when it looks like a section or an item.
        const bool binary = trimmed.contains('\0');
        if (!binary && trimmed.startsWith('[') && trimmed.endsWith(']') && trimmed.size() >= 2) {
            section = QString::fromLatin1(trimmed.mid(1, trimmed.size() - 2));
            inSection = true;
            if (!keysOf(section))
                check.warnings << QStringLiteral("line %1: [%2] is no section the monitor knows; "
                                                 "its items are ignored")
                                      .arg(number)
                                      .arg(section);
            continue;
        }
        const qsizetype eq = trimmed.indexOf('=');
        if (binary || eq < 0) {
            // Keeps the first bad line, for the message when the whole file is refused; the later
            // ones still get their warnings.
            check.firstBadLine = check.firstBadLine > 0 ? check.firstBadLine : number;
            check.warnings << kNoIniLine.arg(number) + QStringLiteral("; it is ignored");
            continue;
        }
        const QString key = QString::fromLatin1(trimmed.left(eq)).trimmed();
        // The items of an unknown section get no warning each: keysOf gives null for it, and the
        // warning at its heading already covers them.
        if (!inSection)
            check.warnings << QStringLiteral("line %1: %2 stands before any section; it is ignored")
                                  .arg(number)
                                  .arg(key);
        else if (const QStringList *keys = keysOf(section); keys && !knownKey(*keys, key))
            check.warnings << QStringLiteral("line %1: [%2] %3 is no item the monitor knows; "
                                             "it is ignored")
                                  .arg(number)
                                  .arg(section, key);
    }
    return check;
}

} // namespace

MonitorConfigReading monitorConfigFromText(const QByteArray &bytes)
{
    const LineCheck check = checkLines(bytes);
    // Decides whether the file is refused; the check above only supplies the words. When the parse
    // succeeds, bad lines stay warnings. When it fails and no line was bad, what is missing is a
    // section heading.
    const std::optional<IniFile> ini = IniFile::parse(bytes);
    if (!ini)
        return {std::nullopt,
                check.firstBadLine > 0
                    ? kNoIniLine.arg(check.firstBadLine)
                    : QStringLiteral("no [SECTION] line: its items stand in no section"),
                {}};
    MonitorConfigReading reading = monitorConfigFrom(*ini);
    // Replaces nothing, as monitorConfigFrom returns no warnings of its own.
    reading.warnings = check.warnings;
    return reading;
}

// The defaults are the initial values in MonitorConfig, passed as fallbacks. All items are read
// even after a fault, and the settings are given out only when there was none.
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
    config.modbus.idleTimeoutS = static_cast<int>(
        in.number("MODBUS", "IDLE TIMEOUT S", config.modbus.idleTimeoutS, 1, 86400));
    if (!in.error.isEmpty())
        return {std::nullopt, in.error, {}};
    return {config, {}, {}};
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
    // Moves the loop's own index on to the value, so that the loop does not take it for an option.
    // At the end of the list it sets the error and returns an empty text.
    const auto value = [&](qsizetype &i) {
        if (i + 1 < arguments.size())
            return arguments[++i];
        parsed.error = QStringLiteral("%1 needs a value").arg(arguments[i]);
        return QString();
    };
    // For "--port COM3 --baud 9600" the first call starts from an empty link and moves i from 0 to
    // 1; the second, at 2, goes on with that link and adds the rate. A second --port or --tcp is
    // refused.
    const auto takeLink = [&](QString (*choose)(const QString &, LinkChoice &), qsizetype &i) {
        // Must look at arguments[i] before value moves i off the option's name.
        if (parsed.link && arguments[i] != QLatin1String("--baud"))
            parsed.error = QStringLiteral("give one link only");
        LinkChoice link = parsed.link.value_or(LinkChoice{});
        // The choose function runs even when the value is missing, but its refusal does not
        // replace an error set before it.
        if (const QString refused = choose(value(i), link); parsed.error.isEmpty())
            parsed.error = refused;
        parsed.link = link;
    };
    // Ends at the first error, so that one is reported. Help does not end it, and a later --folder
    // or --trace replaces an earlier one.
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
    // The link is replaced whole: the file's BAUD does not carry over to a port named on the
    // command line.
    if (arguments.link)
        config.link = arguments.link;
    if (!arguments.folder.isEmpty())
        config.folder = arguments.folder;
    if (!arguments.traceFile.isEmpty())
        config.traceFile = arguments.traceFile;
    if (!config.link)
        return {std::nullopt,
                QStringLiteral("give the link: --port COMn|DEVICE or --tcp "
                               "HOST:PORT, or [SENSOR] PORT or TCP in --config"),
                {}};
    if (config.folder.isEmpty())
        return {std::nullopt,
                QStringLiteral("give the data files' folder: --folder DIR, or [DATA FILES] "
                               "FOLDER in --config"),
                {}};
    return {config, {}, {}};
}

QString monitorHelp()
{
    // Kept by hand: the options must match parseMonitorArguments, and exit code 2 is kBadArguments
    // in monitorRun.cpp.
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
