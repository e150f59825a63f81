/*
 * Records a series of samples into a data file without the recorder page. The RS-232 mode in
 * parameterFrame chooses the sample source, the file is opened with its header, and each sample
 * signal then appends session().dataRecord as a line. Link failures and refused lines are judged
 * after the run, when both can be joined in one statusText.
 */
#include "cli/seriesRecorder.h"
#include "link/sensorSession.h"

#include "core/calibrationData.h"
#include "core/parameterFrame.h"
#include "core/recordFormat.h"
#include "core/recordingFiles.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/samplingMode.h"
#include "link/status.h"

#include <QDateTime>

CliExit recordSeries(const CliCommand &command, SeriesSummary &summary)
{
    const int mode = session().parameterFrame.rs232Mode;
    if (mode != RS232_STATIC_REC && mode != RS232_EXT_TRIGGER) {
        session().statusText = QStringLiteral(
            "Data-Recorder not started - the sensor's RS-232-MODE sends nothing to record!");
        return EXIT_LINK_FAILURE;
    }
    const QDateTime start = QDateTime::currentDateTime();
    // The header is written before the first sample, so it is built from the requested number of
    // samples, not from the number reached.
    const RecordHeader header = recordingHeader(start, headerIntervalS(mode, command.intervalS),
                                                command.samples, session().calibrationData);
    RecordingFiles files;
    // On a refusal summary.started stays false, and the caller prints no summary line.
    if (!files.start(command.file, recordHeaderBytes(header), false)) {
        session().statusText = files.startRefusal();
        return EXIT_BAD_ARGUMENTS;
    }
    summary.started = true;
    SamplingMode sampling(session(),
                          mode == RS232_STATIC_REC ? SamplingMode::Source::Interval
                                                   : SamplingMode::Source::Trigger,
                          command.intervalS, command.samples);
    QObject::connect(&sampling, &SamplingMode::sampleTaken, [&] {
        // An empty result means the line was written. Only then does the time move on, so a
        // refused last sample does not lengthen the series.
        if (files.append(QDateTime::currentDateTime(), session().dataRecord).isEmpty())
            summary.seconds = sampling.secondsRunning();
    });
    sampling.run();
    files.finish();
    summary.samples = files.linesWritten();
    summary.notWritten = files.linesNotWritten();
    CliExit exit = EXIT_OK;
    if (!sampling.failure().ok()) {
        setFailureStatus(sampling.failure(), LinkOperation::Command);
        exit = EXIT_LINK_FAILURE;
    }
    if (summary.notWritten == 0)
        return exit;
    // One arg() call with all four texts replaces in a single pass, so a "%1" in the file name is
    // left alone. 97 lines written and 3 refused read "3 of 100 samples not written".
    const QString lost = QStringLiteral("%1 of %2 samples not written to %3 - %4")
                             .arg(QString::number(summary.notWritten),
                                  QString::number(summary.samples + summary.notWritten),
                                  command.file, files.dataErrorText());
    // After a link failure its text comes first and the lost lines are added behind it.
    session().statusText = exit == EXIT_OK
                               ? QStringLiteral("Data-Recorder: ") + lost
                               : session().statusText.trimmed() + QStringLiteral(" - ") + lost;
    return EXIT_LINK_FAILURE;
}
