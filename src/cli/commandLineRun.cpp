/*
 * Carries out one command-line verb and gives the process its exit code. runCommandLine parses,
 * and runOnSensor then opens trace and link, identifies the sensor, calls the verb's function and
 * closes both again. The verbs share session(): identification and frame reads fill it, and a
 * failed exchange leaves its message in statusText for failWith. Results go to standard output and
 * messages to standard error, so a script can keep them apart.
 */
#include "cli/commandLineRun.h"

#include "cli/commandLine.h"
#include "cli/seriesRecorder.h"
#include "core/calibrationData.h"
#include "core/dataRecord.h"
#include "core/firmwareInfo.h"
#include "core/hardwareInfo.h"
#include "core/modelTable.h"
#include "core/parameterFile.h"
#include "core/parameterFrame.h"
#include "core/parameterLimits.h"
#include "link/linkTexts.h"
#include "link/protocolTrace.h"
#include "link/samplingMode.h"
#include "link/sensorSession.h"
#include "link/status.h"
#include "link/transport.h"
#include "link/unattendedSensor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace
{

// One shared stream for all writers: a second one on stdout would buffer by itself and could mix
// up the order.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

CliExit failWith(CliExit code, const QString &text)
{
    err() << "vk-divor: " << text.trimmed() << Qt::endl;
    return code;
}

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Sends nothing, as runOnSensor has identified the sensor before. The firmware version is held in
// hundredths, so 215 prints as 2.15.
CliExit identify(const QString &modelName)
{
    out() << "model=" << modelName << '\n'
          << "firmware=" << session().firmwareText << '\n'
          << "firmware-version="
          << QString::number(session().hardwareInfo.firmwareVersion / 100.0, 'f', 2) << '\n'
          << "serial-number=" << session().hardwareInfo.serialNumber << '\n'
          << "pixel-count=" << session().model.pixelCount << '\n'
          << "range-mm=" << QString::number(session().model.rangeMm) << Qt::endl;
    return EXIT_OK;
}

uint16_t targetOf(const CliCommand &command)
{
    return command.eeprom ? TARGET_EEPROM : TARGET_RAM;
}

// The file is written after the frame has arrived, so a link failure leaves an existing file as it
// was.
CliExit getParams(const CliCommand &command)
{
    if (!readParameterFrame(targetOf(command)))
        return failWith(EXIT_LINK_FAILURE, session().statusText);
    if (const WriteResult saved =
            saveParameterFile(command.file, session().parameterFrame, session().calibrationData);
        !saved)
        return failWith(EXIT_BAD_ARGUMENTS,
                        QStringLiteral("cannot write %1: %2").arg(command.file, saved.error));
    return EXIT_OK;
}

// The limits of the window's controls for the identified model.
ControlLimits windowControlLimits()
{
    const ModelSettings model = applyModelTable(session().hardwareInfo, session().model);
    return {session().model.pixelCount,
            {session().hardwareInfo.evalMinPixel, session().hardwareInfo.evalMaxPixel},
            ringLimits(model.ccdModeItems, model.triggerModeItems, model.outputModeItems)};
}

// As GET from a file in the window, then SEND: the file's values over the
// frame the sensor holds in RAM, so that a file naming only some fields
// changes only those, and each change as the window's controls take an entry.
CliExit sendParams(const CliCommand &command)
{
    if (!readParameterFrame(TARGET_RAM))
        return failWith(EXIT_LINK_FAILURE, session().statusText);
    // Copied before loadParameterFile writes over the same session frame; holdInsideControls needs
    // the earlier values beside the new ones.
    const ParameterFrame held = session().parameterFrame;
    if (!loadParameterFile(command.file, session().parameterFrame, session().calibrationData))
        return failWith(EXIT_BAD_ARGUMENTS,
                        QStringLiteral("Parameter not read from file! %1 cannot be read or "
                                       "names no parameter of the frame")
                            .arg(command.file));
    correctParameterFrame(session().parameterFrame, session().model.pixelCount);
    holdInsideControls(session().parameterFrame, held, windowControlLimits());
    if (!writeParameterFrame(targetOf(command)))
        return failWith(EXIT_LINK_FAILURE, session().statusText);
    return EXIT_OK;
}

// The 14 columns must keep the order in which printCsvRecord writes them.
constexpr const char *kCsvHeader = "sample,ms,eLeft,eRight,mValue,edges,mValUm,setPoint,sideLeft,"
                                   "sideRight,minValue,maxValue,statusBits,darkPixels";

// mValUm goes out as a signed 32-bit number: 0xFFFFFFFF prints as -1. Each line is flushed, so a
// reader on a pipe gets it at once.
void printCsvRecord(int sample, qint64 ms, const DataRecord &r)
{
    out() << sample << ',' << ms << ',' << r.eLeft << ',' << r.eRight << ',' << r.mValue << ','
          << r.edges << ',' << static_cast<int32_t>(r.mValUm) << ',' << r.setPoint << ','
          << r.sideLeft << ',' << r.sideRight << ',' << r.minValue << ',' << r.maxValue << ','
          << r.statusBits << ',' << r.darkPixels << Qt::endl;
}

CliExit readRecords(const CliCommand &command)
{
    out() << kCsvHeader << Qt::endl;
    QElapsedTimer clock;
    clock.start();
    // Back to back: each record is printed while the request for the next one is on the line.
    SamplingMode reading(session(), SamplingMode::Source::Interval, 0.0, command.count);
    // Connected before run(), or the first samples would go unprinted. The clock is declared
    // before reading and so outlives it, which the captured reference needs.
    QObject::connect(&reading, &SamplingMode::sampleTaken, [&clock](int sample) {
        printCsvRecord(sample, clock.elapsed(), session().dataRecord);
    });
    reading.run();
    // Records printed before a failure stay on standard output; the exit code tells that the
    // series is short.
    if (!reading.failure().ok()) {
        setFailureStatus(reading.failure(), LinkOperation::Fetch);
        return failWith(EXIT_LINK_FAILURE, session().statusText);
    }
    return EXIT_OK;
}

CliExit record(const CliCommand &command)
{
    if (!readParameterFrame(TARGET_RAM))
        return failWith(EXIT_LINK_FAILURE, session().statusText);
    SeriesSummary summary;
    const CliExit exit = recordSeries(command, summary);
    // What the data file holds, once it exists; a failure says the rest on standard error.
    if (summary.started) {
        // The test avoids a division by zero: 50 samples in 20 s give 2.5, a series without
        // duration gives 0.0.
        const double rate = summary.seconds > 0 ? summary.samples / summary.seconds : 0.0;
        out() << "samples=" << summary.samples
              << " seconds=" << QString::number(summary.seconds, 'f', 3)
              << " rate=" << QString::number(rate, 'f', 1) << Qt::endl;
    }
    return exit == EXIT_OK ? exit : failWith(exit, session().statusText);
}

CliExit runVerb(const CliCommand &command, const QString &modelName)
{
    switch (command.verb) {
    case CliVerb::Identify:
        return identify(modelName);
    case CliVerb::GetParams:
        return getParams(command);
    case CliVerb::SendParams:
        return sendParams(command);
    case CliVerb::Read:
        return readRecords(command);
    case CliVerb::Record:
        return record(command);
    }
    // Reached by a value outside the enum; without a default label the compiler can warn when a
    // verb has no case.
    return EXIT_BAD_ARGUMENTS;
}

CliExit runOnSensor(const CliCommand &command)
{
    // Declared at this level because the trace's callback holds a reference to it until
    // stopProtocolTrace.
    QString traceFailure;
    // Started before the link is opened, so that the identification is traced too. If the start
    // fails, there is no link to close yet.
    if (!command.traceFile.isEmpty()) {
        QString error;
        if (!startProtocolTrace(command.traceFile, error, [&traceFailure](const QString &failure) {
                traceFailure = failure;
            }))
            return failWith(EXIT_BAD_ARGUMENTS,
                            QStringLiteral("cannot write %1: %2").arg(command.traceFile, error));
    }
    // Stands for a link that does not open or a sensor that is not identified; a verb that runs
    // replaces it.
    CliExit exit = EXIT_LINK_FAILURE;
    const std::optional<QString> modelName =
        openChosenLink(command.link) ? identifyConnectedSensor() : std::nullopt;
    if (!modelName)
        failWith(exit, session().statusText);
    else
        exit = runVerb(command, *modelName);
    closeLink();
    // Stopped after the link, and traceFailure is read after both, so that a loss reported while
    // closing still counts.
    stopProtocolTrace();
    // The verb's own outcome comes first; a trace that lost lines fails a run that went well.
    if (!traceFailure.isEmpty() && exit == EXIT_OK)
        return failWith(EXIT_BAD_ARGUMENTS, QStringLiteral("cannot write %1").arg(traceFailure));
    return exit;
}

} // namespace

bool commandLineRequested(int argc, char **argv)
{
    return isCommandLineCall(argumentsOf(argc, argv));
}

int runCommandLine(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const ParsedCommandLine parsed = parseCommandLine(argumentsOf(argc, argv));
    if (parsed.help) {
        out() << commandLineHelp() << Qt::flush;
        return EXIT_OK;
    }
    if (!parsed.command) {
        err() << "vk-divor: " << parsed.error << "\nTry 'vk-divor --help'." << Qt::endl;
        return EXIT_BAD_ARGUMENTS;
    }
    // Created after the help and error returns, which need no sensor, and kept until runOnSensor
    // has closed the link.
    const ActiveSession sensor;
    return runOnSensor(*parsed.command);
}
