/*
 * Turns the arguments into an Options value, and an Options value into the SensorConfig the
 * simulated sensor starts from. Plain flags are handled in the parsing loop; options with a value
 * go through a table that maps the name to a setter, which stores the value and returns an error
 * text, empty on success. The first error ends parsing and the half-filled Options is dropped, so
 * setters may store before they check. sensorConfigFor relies on the checks made here: it narrows
 * numbers and looks up the model without testing again.
 */
#include "commandLine.h"

#include <functional>
#include <limits>
#include <map>

namespace sim
{

namespace
{

// Null when no model row has this title. The --model setter uses that as its check, while
// sensorConfigFor dereferences the result directly.
const ModelCode *modelByTitle(const QString &title)
{
    return findModelCode(title.toStdString());
}

// Writes `value` even when it returns false: 0 for text that is no number, the number itself when
// it is out of range. Callers must go by the result.
bool toInt(const QString &text, int minimum, int maximum, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= minimum && value <= maximum;
}

using Setter = std::function<QString(Options &, const QString &)>;

QString rangeError(const char *option, int minimum, int maximum)
{
    return QStringLiteral("%1 needs a whole number from %2 to %3")
        .arg(option)
        .arg(minimum)
        .arg(maximum);
}

// Makes a setter for one int member of Options, named by a member pointer. The lambda outlives
// this call and so captures by copy; of `option` that copies just the pointer, so pass a string
// literal.
Setter intSetter(const char *option, int minimum, int maximum, int Options::*field)
{
    return [=](Options &o, const QString &v) {
        return toInt(v, minimum, maximum, o.*field) ? QString()
                                                    : rangeError(option, minimum, maximum);
    };
}

// Built on the first call and shared by later ones. Keys carry their leading dashes, as
// parseCommandLine looks them up. An option with a value needs an entry here, a field in Options
// and a line in usageText().
const std::map<QString, Setter> &valueOptions()
{
    static const std::map<QString, Setter> setters{
        {"--tcp-port", intSetter("--tcp-port", 0, 65535, &Options::tcpPort)},
        {"--fw-version", intSetter("--fw-version", std::numeric_limits<int16_t>::min(),
                                   std::numeric_limits<int16_t>::max(), &Options::firmwareVersion)},
        {"--serial",
         intSetter("--serial", 0, std::numeric_limits<int16_t>::max(), &Options::serialNumber)},
        {"--baud-limit", intSetter("--baud-limit", 1, 10000000, &Options::baudLimit)},
        {"--trigger-burst", intSetter("--trigger-burst", 1, 10000000, &Options::triggerBurst)},
        {"--pty-link",
         [](Options &o, const QString &v) {
             // Asking for a link turns the pseudo-terminal on too, so `--tcp-port 0 --pty-link
             // PATH` passes the check for something to serve.
             o.pty = true;
             o.ptyLink = v;
             return QString();
         }},
        {"--model",
         [](Options &o, const QString &v) {
             o.model = v;
             return modelByTitle(v)
                        ? QString()
                        : QStringLiteral("unknown model '%1' (see --list-models)").arg(v);
         }},
        {"--firmware",
         [](Options &o, const QString &v) {
             o.firmwareText = v;
             // Measured after the conversion to Latin-1, the encoding sensorConfigFor hands on, so
             // the limit counts the bytes that reach the sensor's text.
             return v.toLatin1().size() <= static_cast<qsizetype>(kFirmwareTextSize)
                        ? QString()
                        : QStringLiteral("--firmware takes at most %1 characters")
                              .arg(kFirmwareTextSize);
         }},
        {"--eeprom",
         [](Options &o, const QString &v) {
             o.eepromFile = v;
             return QString();
         }},
        {"--object",
         [](Options &o, const QString &v) {
             // Any word but "moving" stores false here; the check below then lets only "static"
             // through.
             o.moving = v == "moving";
             return v == "moving" || v == "static"
                        ? QString()
                        : QStringLiteral("--object takes moving or static");
         }},
        {"--object-width",
         [](Options &o, const QString &v) {
             bool ok = false;
             o.objectWidthPx = v.toDouble(&ok);
             // 0 is a valid width: sensorConfigFor turns it into a sensor that sees no object.
             return ok && *o.objectWidthPx >= 0
                        ? QString()
                        : QStringLiteral("--object-width needs pixels >= 0");
         }},
        {"--seed",
         [](Options &o, const QString &v) {
             bool ok = false;
             o.seed = v.toULongLong(&ok);
             return ok ? QString() : QStringLiteral("--seed needs a whole number");
         }},
        {"--trigger-rate",
         [](Options &o, const QString &v) {
             bool ok = false;
             o.triggerRateHz = v.toDouble(&ok);
             // Both ends are allowed, so 0 and 1000 pass.
             return ok && o.triggerRateHz >= 0 && o.triggerRateHz <= 1000
                        ? QString()
                        : QStringLiteral("--trigger-rate needs frames per second from 0 to 1000");
         }},
        {"--fault",
         [](Options &o, const QString &v) {
             std::string error;
             const auto plan = parseFaultPlan(v.toStdString(), error);
             // The two-argument arg() fills both places in one pass, so a "%2" typed by the user
             // is not taken for a place to fill.
             if (!plan)
                 return QStringLiteral("--fault %1: %2").arg(v, QString::fromStdString(error));
             // Appended rather than assigned, which lets --fault be given several times.
             o.faults.push_back(*plan);
             return QString();
         }},
    };
    return setters;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> value;
        // Splits at the first '=' and leaves later ones in the value: `--fault=drop:count=2` gives
        // the name `--fault` and the value `drop:count=2`. The dashes are required, so an '=' in
        // another argument does not split it.
        if (const auto equals = name.indexOf('='); name.startsWith("--") && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--list-models") {
            options.listModels = true;
            continue;
        }
        if (name == "--pty") {
            options.pty = true;
            continue;
        }
        if (name == "--verbose") {
            options.verbose = true;
            continue;
        }
        const auto setter = valueOptions().find(name);
        if (setter == valueOptions().end())
            return {std::nullopt, QStringLiteral("unknown argument '%1' (see --help)").arg(name)};
        if (!value) {
            if (i + 1 >= arguments.size())
                return {std::nullopt, QStringLiteral("%1 needs a value").arg(name)};
            // Takes the next argument whatever it looks like, so a negative number works:
            // `--fw-version -5` stores -5. Advancing `i` keeps the loop from reading the value as
            // an option.
            value = arguments[++i];
        }
        if (const QString error = setter->second(options, *value); !error.isEmpty())
            return {std::nullopt, error};
    }
    // Checked after the loop because the order of the arguments is free. The port defaults to
    // 10001, so this is reached by an explicit `--tcp-port 0` without a pseudo-terminal. Help and
    // the model list need no endpoint.
    if (!options.help && !options.listModels && options.tcpPort == 0 && !options.pty)
        return {std::nullopt, QStringLiteral("nothing to serve: give a --tcp-port or --pty")};
    return {options, {}};
}

SensorConfig sensorConfigFor(const Options &options)
{
    // Starts from the model's own values; the lines below replace those the options govern.
    SensorConfig config = SensorConfig::forModel(*modelByTitle(options.model));
    // The parser limits both numbers to what int16_t holds, so the casts keep the value. Widening
    // a range in valueOptions() would break that.
    config.firmwareVersion = static_cast<int16_t>(options.firmwareVersion);
    config.serialNumber = static_cast<int16_t>(options.serialNumber);
    if (options.firmwareText)
        config.firmwareText = options.firmwareText->toLatin1().toStdString();
    config.object.moving = options.moving;
    // Without --object-width the width from forModel() stays.
    if (options.objectWidthPx)
        config.object.widthPx = *options.objectWidthPx;
    // Must follow the width override: `--object-width 0` makes the object absent, while a width of
    // 12.5 makes it present.
    config.object.present = config.object.widthPx > 0;
    config.seed = options.seed;
    return config;
}

// The defaults and limits in this text are written by hand, such as port 10001 and 72 characters.
// Change them together with Options, valueOptions() and the constants they use.
QString usageText()
{
    return QStringLiteral(
        "Usage: vk-sim [options]\n"
        "Simulates one sensor of the K-ZIR-VK family on TCP and/or a pseudo-terminal.\n"
        "\n"
        "  --tcp-port N        TCP server on 127.0.0.1:N (default 10001; 0 = none)\n"
        "  --pty               create a pseudo-terminal and print its device\n"
        "  --pty-link PATH     also make PATH a symlink to it (implies --pty)\n"
        "  --model TITLE       model row to simulate (default K-ZIR-VK-DUNO-50)\n"
        "  --firmware TEXT     firmware text (at most 72 characters)\n"
        "  --fw-version N      firmware version x 100 (default 205)\n"
        "  --serial N          serial number (default 4711)\n"
        "  --eeprom FILE       keep the EEPROM in FILE (54 bytes) across runs\n"
        "  --object MODE       moving (default) or static\n"
        "  --object-width PX   width of the shadow in pixels (0 = no object)\n"
        "  --seed N            seed of the video noise and of the faults (default 1)\n"
        "  --fault KIND[:OPT]  inject a fault; repeatable. KIND: drop, close, error,\n"
        "                      header-crc, data-crc, garbage, split, delay. OPT: comma-\n"
        "                      separated count=N, p=0..1, ms=N (delay), pieces=N and\n"
        "                      pause=MS (split), bytes=N (garbage)\n"
        "  --baud-limit BAUD   pace the output at BAUD (10 bits a byte)\n"
        "  --trigger-rate HZ   frames per second in external-trigger mode (default 2)\n"
        "  --trigger-burst N   on SIGUSR1, N triggered frames back to back, as fast as the\n"
        "                      line takes them, to the first client; then prints\n"
        "                      \"TRIGGERED n\" with the number that went out\n"
        "  --verbose           print \"REQ order=N param=0xPPPP length=N\" for each request\n"
        "  --list-models       print the model rows and exit\n"
        "  --help              print this text and exit\n"
        "\n"
        "Prints \"TCP 127.0.0.1:N\" and \"PTY /dev/pts/N\" when ready; SIGTERM or SIGINT end "
        "it.\n");
}

QString modelListText()
{
    QString text;
    // One line per model with tabs between the columns. The title is passed with its size, so
    // nothing depends on a terminating zero.
    for (const auto &model : modelCodes())
        text += QStringLiteral("%1\tfamily %2\tarticle %3\t%4 pixels\tvideo %5\n")
                    .arg(QString::fromLatin1(model.title.data(),
                                             static_cast<qsizetype>(model.title.size())))
                    .arg(model.familyCode)
                    .arg(model.articleCode)
                    .arg(model.pixelCount)
                    .arg(model.videoResolution);
    return text;
}

} // namespace sim
