/*
 * Turns the program's arguments into one of three results: a request for the help text, a
 * complaint, or a filled CliCommand. parseCommandLine settles help and the verb, then leaves the
 * rest to ArgumentReader, which writes each option straight into the command. Once the reader's
 * error string is set, the walk stops and the half-filled command is dropped. The verb must be set
 * before the walk, because it decides which options are accepted.
 */
#include "cli/commandLine.h"

#include <array>
#include <utility>

namespace
{

// The match is exact, case included, so Read is no verb. A new verb also needs a higher array
// size, a choice in takesFile and a case in runVerb.
constexpr std::array<std::pair<const char *, CliVerb>, 5> kVerbs{{
    {"identify", CliVerb::Identify},
    {"get-params", CliVerb::GetParams},
    {"send-params", CliVerb::SendParams},
    {"read", CliVerb::Read},
    {"record", CliVerb::Record},
}};

std::optional<CliVerb> verbNamed(const QString &name)
{
    for (const auto &[text, verb] : kVerbs)
        if (name == QLatin1String(text))
            return verb;
    return std::nullopt;
}

// ArgumentReader asks this twice: to let a bare word through as the file name, and to refuse a
// missing one at the end.
bool takesFile(CliVerb verb)
{
    return verb == CliVerb::GetParams || verb == CliVerb::SendParams || verb == CliVerb::Record;
}

// Walks the arguments after the verb; the first fault ends the walk.
class ArgumentReader
{
  public:
    // Keeps references to both, so they must outlive the reader, and command.verb must be set
    // before read() runs.
    ArgumentReader(const QStringList &arguments, CliCommand &command)
        : args(arguments), cmd(command)
    {
    }

    QString read()
    {
        bool linkGiven = false;
        // Starts behind the verb in args[0]. value() moves index on as well: with read --count 5
        // --port COM1, --count stands at 1, its value at 2, and the loop goes on at 3.
        for (index = 1; index < args.size() && error.isEmpty(); ++index) {
            const QString &arg = args[index];
            if (arg == QLatin1String("--port"))
                linkGiven = takeLink(linkGiven, arg, chooseSerialPort);
            else if (arg == QLatin1String("--tcp"))
                linkGiven = takeLink(linkGiven, arg, chooseTcpServer);
            else if (arg == QLatin1String("--baud"))
                takeBaudRate(arg);
            else if (arg == QLatin1String("--trace"))
                cmd.traceFile = value(arg);
            else if (arg == QLatin1String("--eeprom") && paramsVerb())
                cmd.eeprom = true;
            else if (arg == QLatin1String("--count") && cmd.verb == CliVerb::Read)
                cmd.count = integer(arg, 1, 1000000);
            else if (arg == QLatin1String("--samples") && cmd.verb == CliVerb::Record)
                cmd.samples = integer(arg, 1, 32000);
            else if (arg == QLatin1String("--interval") && cmd.verb == CliVerb::Record)
                takeInterval(arg);
            else if (!arg.startsWith(QLatin1Char('-')) && takesFile(cmd.verb) && cmd.file.isEmpty())
                cmd.file = arg;
            else
                error = QStringLiteral("unexpected argument '%1' for %2").arg(arg, args[0]);
        }
        if (error.isEmpty() && !linkGiven)
            error = QStringLiteral("give the link: --port COMn|DEVICE or --tcp HOST:PORT");
        if (error.isEmpty() && takesFile(cmd.verb) && cmd.file.isEmpty())
            error = QStringLiteral("%1 needs a FILE").arg(args[0]);
        return error;
    }

  private:
    bool paramsVerb() const
    {
        return cmd.verb == CliVerb::GetParams || cmd.verb == CliVerb::SendParams;
    }

    // Takes the next argument whatever it looks like, so a negative number reaches the range check
    // instead of being read as an option. At the end of the list it sets error and gives an empty
    // string.
    QString value(const QString &option)
    {
        if (index + 1 < args.size())
            return args[++index];
        error = QStringLiteral("%1 needs a value").arg(option);
        return {};
    }

    int integer(const QString &option, int lowest, int highest)
    {
        const QString text = value(option);
        bool ok = false;
        const int n = text.toInt(&ok);
        // A missing value fails toInt as well, so the test of error keeps the message value() has
        // set. The user's text goes in last: a %1 inside it would otherwise be filled by a later
        // arg().
        if (error.isEmpty() && (!ok || n < lowest || n > highest))
            error = QStringLiteral("%1 takes a whole number from %2 to %3, not '%4'")
                        .arg(option)
                        .arg(lowest)
                        .arg(highest)
                        .arg(text);
        return n;
    }

    bool takeLink(bool linkGiven, const QString &option,
                  QString (*choose)(const QString &, LinkChoice &))
    {
        const QString given = value(option);
        if (linkGiven)
            error = QStringLiteral("give one link only");
        // choose runs even after a fault, but its refusal counts when none came before it. An
        // empty refusal lets the walk go on.
        if (const QString refused = choose(given, cmd.link); error.isEmpty())
            error = refused;
        return true;
    }

    // Does not count as giving a link: with --baud alone, read() still asks for one.
    void takeBaudRate(const QString &option)
    {
        if (const QString refused = chooseBaudRate(value(option), cmd.link); error.isEmpty())
            error = refused;
    }

    void takeInterval(const QString &option)
    {
        const QString text = value(option);
        bool ok = false;
        cmd.intervalS = text.toDouble(&ok);
        if (error.isEmpty() && (!ok || cmd.intervalS < 0 || cmd.intervalS > 3600))
            error = QStringLiteral("--interval takes seconds from 0 to 3600, not '%1'").arg(text);
    }

    const QStringList &args;
    CliCommand &cmd;
    qsizetype index = 1;
    QString error;
};

bool asksForHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

} // namespace

// An empty first argument has no dash either, so it counts as a word and parseCommandLine reports
// it as an unknown verb.
bool isCommandLineCall(const QStringList &arguments)
{
    // The window takes options only, so a first word is a verb, even a misspelt one.
    return !arguments.isEmpty() &&
           (!arguments[0].startsWith(QLatin1Char('-')) || asksForHelp(arguments[0]));
}

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    ParsedCommandLine parsed;
    // Help wins over a fault elsewhere in the arguments, even where -h stands as an option's
    // value. The empty list must be caught here, before arguments[0] is read.
    if (arguments.isEmpty() || arguments.contains(QStringLiteral("--help")) ||
        arguments.contains(QStringLiteral("-h"))) {
        parsed.help = true;
        return parsed;
    }
    const std::optional<CliVerb> verb = verbNamed(arguments[0]);
    if (!verb) {
        parsed.error = QStringLiteral("unknown verb '%1'").arg(arguments[0]);
        return parsed;
    }
    CliCommand command;
    command.verb = *verb;
    parsed.error = ArgumentReader(arguments, command).read();
    if (parsed.error.isEmpty())
        parsed.command = command;
    return parsed;
}

// The ranges and defaults are typed in by hand: 32000 and 3600 repeat the checks in
// ArgumentReader, 100 and 1 the defaults of CliCommand. Change them together.
QString commandLineHelp()
{
    return QStringLiteral(
        "Usage: vk-divor [VERB ARGUMENTS LINK [--trace FILE]]\n"
        "Without a verb the program opens its window.\n"
        "\n"
        "Verbs (each identifies the sensor first, as the window does at start-up):\n"
        "  identify                 model, firmware, serial number, pixel count, range\n"
        "                           as key=value lines\n"
        "  get-params FILE          sensor's parameter frame (and the calibration values)\n"
        "                           into the parameter file FILE\n"
        "  send-params FILE         the parameter file FILE into the sensor\n"
        "      --eeprom             with get-params and send-params: EEPROM instead of RAM\n"
        "  read [--count N]         N data records (default 1) as CSV with a header line\n"
        "  record FILE [--samples N] [--interval S]\n"
        "                           the recorder's data file: N samples (1..32000, default\n"
        "                           100), one request every S seconds (0..3600, default 1;\n"
        "                           0 = as fast as the link allows) when the sensor's\n"
        "                           RS-232 mode is STATIC(REC), or one sample per trigger\n"
        "                           frame in mode EXT-IN0-L/H; prints a summary line\n"
        "\n"
        "Link (one of):\n"
        "  --port COMn|DEVICE       serial port; COMn is /dev/ttyS(n-1)\n"
        "      --baud RATE          9600, 19200, 38400, 57600 or 115200 (default)\n"
        "  --tcp HOST:PORT          serial-to-Ethernet server\n"
        "\n"
        "  --trace FILE             append every frame to FILE, one line each\n"
        "  -h, --help               this text\n"
        "\n"
        "Exit codes: 0 success; 1 sensor or link failure (its message on standard\n"
        "error), or a recording whose file refused lines; 2 bad arguments, or a FILE\n"
        "that cannot be read or written.\n");
}
