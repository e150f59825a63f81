// The STATISTICS page fed by RUN and by the recorder, Ctrl+S saving the graph on
// show, and the recorder's CSV beside its data file.
#include "fileSizeLimit.h"
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "codec/orders.h"
#include "core/hardwareInfo.h"
#include "core/programFiles.h"
#include "display/graphExport.h"
#include "display/rollGraph.h"
#include "display/statisticsPage.h"
#include "link/runState.h"
#include "recorder/recorder.h"
#include "toolkit/queuedRedraw.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

using paneltest::PanelTest;

namespace
{

// Splits on '\n' and takes the CR off each line, so "A\r\nB\r\n" gives A and B. The checks are
// EXPECTs because a function that returns a value cannot use ASSERT: on a failure the test is
// marked failed, but the lines still come back and the caller must check the count before it
// indexes.
QList<QByteArray> fileLines(const QString &path)
{
    QFile file(path);
    // Opened without the Text flag, which could turn "\r\n" into "\n" and hide a wrong line end.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QList<QByteArray> lines = file.readAll().split('\n');
    // The newline that ends the last line leaves one empty piece behind it. Only that piece goes:
    // a blank line earlier in the file stays and counts.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        EXPECT_TRUE(line.endsWith('\r'));
        line.chop(1);
    }
    return lines;
}

QString shown(QLineEdit *field)
{
    return field->text();
}

} // namespace

// Each test starts with the program connected to the simulator, the statistics page in front and
// its figures empty. dataRequests counts the data orders the simulator receives, an independent
// tally to hold the page's own count against.
class StatisticsTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(startProgramWithTcpSimulator({}, [this](const frame::FrameHeader &h) {
            if (h.order == ORDER_GET_DATA)
                ++dataRequests;
        }));
        // The page in front, as when a person reads its figures.
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->statisticsPage);
        // The page and the tally are emptied together, so records fetched while the program
        // started count in neither and the two can be compared for equality.
        click(mainPanel->statistics.CBTNResetStatistics);
        dataRequests = 0;
    }

    // Runs one whole recording: callers read the status line right after it, without a wait. With
    // the box ticked, the CSV is expected beside RECORD.DAT as RECORD.csv.
    void record(int samples, bool withCsv)
    {
        panelState().recordFile = dir.filePath(QStringLiteral("RECORD.DAT"));
        mainPanel->recorder.CheckWriteCsv->setChecked(withCsv);
        enter(mainPanel->recorder.NUMsample, samples);
        // In seconds: the samples are expected about 100 ms apart.
        enter(mainPanel->recorder.NUMinctime, 0.1);
        click(mainPanel->recorder.CBTNStartRecord);
    }

    int dataRequests = 0;
};

TEST_F(StatisticsTest, RunCountsEveryRecordOnceAndResetEmptiesThePage)
{
    const Ui::StatisticsPage &page = mainPanel->statistics;
    EXPECT_EQ(shown(page.TEXTStatCount), "0");
    // An en dash stands for a figure that has no samples to be worked out from, while the counts
    // show 0.
    EXPECT_EQ(shown(page.TEXTStatMeanPixel), QStringLiteral("\u2013"));
    EXPECT_EQ(shown(page.TEXTStatCpk), QStringLiteral("\u2013"));

    runLoopUntil(mainPanel->main.BTNRun, [&] { return dataRequests >= 200; });
    // The page is redrawn at a screen refresh, not with each record, so the count shown may lag
    // behind the loop and has to be waited for.
    ASSERT_TRUE(waitFor([&] { return shown(page.TEXTStatCount) == QString::number(dataRequests); }))
        << shown(page.TEXTStatCount).toStdString() << " of " << dataRequests;
    // Every record falls on exactly one side of the limits, so the two counts add up to the number
    // of requests.
    EXPECT_EQ(panelState().statistics.inside + panelState().statistics.outside, dataRequests);
    // The object moves: a spread, and figures for every field.
    EXPECT_GT(panelState().statistics.pixels.standardDeviation(), 0);
    for (QLineEdit *field : {page.TEXTStatSigmaPixel, page.TEXTStatSigmaMm, page.TEXTStatCp})
        EXPECT_NE(shown(field), QStringLiteral("\u2013")) << field->objectName().toStdString();

    click(mainPanel->statistics.CBTNResetStatistics);
    EXPECT_EQ(shown(page.TEXTStatCount), "0");
    EXPECT_EQ(shown(page.TEXTStatInside), "0");
    EXPECT_EQ(shown(page.TEXTStatMaxMm), QStringLiteral("\u2013"));
    EXPECT_EQ(shown(page.TEXTStatCp), QStringLiteral("\u2013"));
}

TEST_F(StatisticsTest, RecordsCountedBetweenTwoScreenRefreshesAreDrawnOnceAtTheNext)
{
    // Nothing here returns to the event loop, so no refresh can come between the 100 records and
    // the check that the page still shows 0. The wait afterwards lets the refresh happen.
    for (int i = 0; i < 100; ++i)
        countDataRecord();
    EXPECT_EQ(shown(mainPanel->statistics.TEXTStatCount), "0") << "drawn for a record";
    EXPECT_TRUE(waitFor([] { return shown(mainPanel->statistics.TEXTStatCount) == "100"; }));
}

TEST_F(StatisticsTest, BehindAnotherPageTheFiguresAreDrawnWhenThePageComesIntoView)
{
    mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
    for (int i = 0; i < 7; ++i)
        countDataRecord();
    // Long enough for a pending redraw to have fired; without this wait the 0 below would prove
    // nothing.
    QTest::qWait(3 * frameIntervalMs());
    EXPECT_EQ(shown(mainPanel->statistics.TEXTStatCount), "0") << "drawn while out of view";
    mainPanel->main.TABmain->setCurrentWidget(mainPanel->statisticsPage);
    // Read without a wait: the change of page must itself draw the figures, not leave them to the
    // next refresh.
    EXPECT_EQ(shown(mainPanel->statistics.TEXTStatCount), "7");
}

TEST_F(StatisticsTest, RecordingShowsTheFiguresOfItsDataFileAndItsCsvHoldsTheSameSamples)
{
    record(10, true);
    ASSERT_EQ(statusLineText(), QStringLiteral("Data-Recorder completed successfully!"));

    const QList<QByteArray> data = fileLines(panelState().recordFile);
    const QList<QByteArray> csv = fileLines(dir.filePath(QStringLiteral("RECORD.csv")));
    ASSERT_EQ(data.size(), 7 + 10);
    ASSERT_EQ(csv.size(), 1 + 10);
    EXPECT_EQ(csv[0], "TIME,M-VALUE,E-LEFT,E-RIGHT,EDGES,M-VAL[um]");
    static const QRegularExpression iso(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"));
    std::vector<double> pixels, mm;
    QDateTime previous;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const QList<QByteArray> d = data[7 + i].split('\t');
        const QList<QByteArray> c = csv[1 + i].split(',');
        ASSERT_EQ(d.size(), 6);
        ASSERT_EQ(c.size(), 6);
        ASSERT_TRUE(iso.match(QString::fromLatin1(c[0])).hasMatch()) << c[0].toStdString();
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(c[0]), Qt::ISODateWithMs);
        // The data file has only the local time of day, the CSV a full stamp with its zone, so the
        // stamp is brought to local time before the two are compared.
        EXPECT_EQ(at.toLocalTime().toString(QStringLiteral("HH:mm:ss")).toLatin1(), d[0]);
        // 10 ms of tolerance on the 100 ms interval. The first sample has no predecessor and
        // passes.
        EXPECT_TRUE(!previous.isValid() || previous.msecsTo(at) >= 90);
        previous = at;
        // Column 0 is left out because the files write the time differently. The others must match
        // as text, digit for digit.
        for (int column = 1; column < 6; ++column)
            EXPECT_EQ(c[column], d[column]) << column;
        pixels.push_back(d[1].toDouble());
        // The last column is in micrometres, the page shows millimetres: 7960 becomes 7.96.
        mm.push_back(d[5].toDouble() / 1000.0);
    }

    const Ui::StatisticsPage &page = mainPanel->statistics;
    ASSERT_TRUE(waitFor([&] { return shown(page.TEXTStatCount) == "10"; }));
    const auto mean = [](const std::vector<double> &v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    };
    // The sample standard deviation, divided by n - 1: for 1, 2, 3 the squares add up to 2 and the
    // result is 1.
    const auto sigma = [&](const std::vector<double> &v) {
        double sum = 0;
        for (double x : v)
            sum += (x - mean(v)) * (x - mean(v));
        return std::sqrt(sum / static_cast<double>(v.size() - 1));
    };
    EXPECT_EQ(shown(page.TEXTStatMeanPixel), QString::number(mean(pixels), 'f', 1));
    EXPECT_EQ(shown(page.TEXTStatSigmaPixel), QString::number(sigma(pixels), 'f', 1));
    EXPECT_EQ(shown(page.TEXTStatMinPixel),
              QString::number(*std::min_element(pixels.begin(), pixels.end())));
    EXPECT_EQ(shown(page.TEXTStatMaxPixel),
              QString::number(*std::max_element(pixels.begin(), pixels.end())));
    // Every millimetre figure carries the decimals the model gives the live
    // millimetre display: the sensor's own value, shown alike throughout.
    const int mmDecimals = mainPanel->main.NUMMeasValueMm->decimals();
    EXPECT_EQ(mmDecimals, session().model.mmPrecision);
    EXPECT_EQ(shown(page.TEXTStatMeanMm), QString::number(mean(mm), 'f', mmDecimals));
    EXPECT_EQ(shown(page.TEXTStatSigmaMm), QString::number(sigma(mm), 'f', mmDecimals));
    EXPECT_EQ(shown(page.TEXTStatMinMm),
              QString::number(*std::min_element(mm.begin(), mm.end()), 'f', mmDecimals));
    EXPECT_EQ(shown(page.TEXTStatMaxMm),
              QString::number(*std::max_element(mm.begin(), mm.end()), 'f', mmDecimals));
    EXPECT_EQ(shown(page.TEXTStatInside).toInt() + shown(page.TEXTStatOutside).toInt(), 10);
}

TEST_F(StatisticsTest, RecordingWithoutTheCsvWritesNoneAndOneThatCannotBeWrittenDoesNotStart)
{
    record(2, false);
    EXPECT_EQ(statusLineText(), QStringLiteral("Data-Recorder completed successfully!"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("RECORD.csv"))));

    // A folder where the CSV should go.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("RECORD.csv")));
    // RECORD.DAT is still there from the first recording, so a yes is ready for a confirmation.
    popups.confirmAnswers = {true};
    record(2, true);
    EXPECT_TRUE(statusLineText().startsWith(QStringLiteral("Data-Recorder not started - ") +
                                            dir.filePath(QStringLiteral("RECORD.csv")) +
                                            QStringLiteral(" cannot be written")))
        << statusLineText().toStdString();
    EXPECT_EQ(session().runState, RUN_IDLE);
    EXPECT_EQ(getInt(mainPanel->recorder.NUMSampleCount), 2) << "a recording ran";
}

// Ctrl+S writes to the program's own folder, not the test's directory, so each saved path is
// remembered and its file removed at the end.
class SavedGraphTest : public StatisticsTest
{
  protected:
    void TearDown() override
    {
        for (const QString &path : saved)
            QFile::remove(path);
        StatisticsTest::TearDown();
    }

    // Ctrl+S on the window: the two paths the status line names.
    QStringList pressCtrlS()
    {
        mainPanel->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(mainPanel));
        QTest::keyClick(mainPanel, Qt::Key_S, Qt::ControlModifier);
        static const QRegularExpression said(QStringLiteral("^Graph saved as (.+) and (.+)$"));
        const auto m = said.match(statusLineText());
        EXPECT_TRUE(m.hasMatch()) << statusLineText().toStdString();
        // An empty list lets the caller fail on its size or on value(0) instead of indexing past
        // the end.
        if (!m.hasMatch())
            return {};
        // Noted before the caller checks anything, so the files are removed even if the test ends
        // early.
        saved << m.captured(1) << m.captured(2);
        return {m.captured(1), m.captured(2)};
    }

    QStringList saved;
};

TEST_F(SavedGraphTest, CtrlSSavesTheShownGraphAsPictureAndDataInTheProgramsFolder)
{
    // The loop has ended before the save, so the traces stand still and can be compared with the
    // file.
    runLoopUntil(mainPanel->main.BTNRun, [&] { return dataRequests >= 20; });
    auto &m = mainPanel->main;
    ASSERT_TRUE(m.GRAPHRaw->isVisible());

    const QStringList roll = pressCtrlS();
    ASSERT_EQ(roll.size(), 2);
    const QRegularExpression name(QStringLiteral(
        "/roll-graph_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.(png|csv)$"));
    for (const QString &path : roll) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(programDirectory()).absolutePath());
        EXPECT_TRUE(name.match(path).hasMatch()) << path.toStdString();
    }
    const QImage picture(roll[0]);
    EXPECT_EQ(picture.size(), m.GRAPHRaw->size());
    // The CSV holds every point of every trace as drawn, each under its graph's name.
    const QList<QByteArray> rows = fileLines(roll[1]);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0], "series,x,y");
    // The comma belongs to the prefix, so a series whose name merely begins with this one is not
    // picked up.
    const QByteArray series = m.GRAPHRaw->graph(3)->name().toUtf8() + ',';
    const auto trace4 = m.GRAPHRaw->graph(3)->data();
    QList<QByteArray> expected;
    // QByteArray::number writes six significant digits by default, so 1234.567 is expected as
    // 1234.57.
    for (auto p = trace4->constBegin(); p != trace4->constEnd(); ++p)
        expected << series + QByteArray::number(p->key) + ',' + QByteArray::number(p->value);
    QList<QByteArray> written;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(written),
                 [&](const QByteArray &row) { return row.startsWith(series); });
    EXPECT_EQ(written, expected);
    // One header row, and every trace has as many points as the fourth.
    EXPECT_EQ(rows.size(), 1 + kRollTraces * trace4->size());

    // The save follows what is visible: the roll graph, then the video profile, and with both
    // hidden the position bar.
    setShown(m.GRAPHRaw, false);
    setShown(m.GRAPHVideo, true);
    QTest::qWait(2); // a second stamp to the millisecond
    EXPECT_TRUE(pressCtrlS().value(0).contains(QStringLiteral("/video-profile_")));

    setShown(m.GRAPHVideo, false);
    QTest::qWait(2);
    const QStringList bar = pressCtrlS();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_TRUE(bar[0].contains(QStringLiteral("/position-bar_")));
    const QList<QByteArray> barRows = fileLines(bar[1]);
    EXPECT_EQ(std::count_if(barRows.begin(), barRows.end(),
                            [](const QByteArray &row) { return row.startsWith("cursor "); }),
              3);
}

// RUN dims itself when pressed, so the keyboard focus lands on STOP, which
// stops on a key press: the Ctrl of Ctrl+S must not count as one. The next
// record overwrites the status line at once: the connection log keeps what
// became of the save, also on a full disk.
TEST_F(SavedGraphTest, CtrlSDuringRunWithStopFocusedSavesAndTheLoopGoesOn)
{
    mainPanel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainPanel));
    // -1 until the save is done. The condition is called again and again while the loop runs, and
    // this makes the key presses happen only once.
    int requestsAtSave = -1;
    QString savedText;
    QString fullDiskText;
    runLoopUntil(mainPanel->main.BTNRun, [&] {
        if (requestsAtSave < 0 && dataRequests >= 20) {
            mainPanel->main.BTNStop->setFocus();
            // Sent to the focused widget, not the window, so that STOP is the first to see the
            // key.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
            savedText = statusLineText();
            static const QRegularExpression said(QStringLiteral("^Graph saved as (.+) and (.+)$"));
            const auto m = said.match(savedText);
            EXPECT_TRUE(m.hasMatch()) << savedText.toStdString();
            saved << m.captured(1) << m.captured(2);
            {
                // While this object lives no file can grow past 0 bytes, which acts as a full
                // disk. The inner block lifts the limit before the run goes on.
                const testsupport::FileSizeLimit full(0);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
            }
            fullDiskText = statusLineText();
            requestsAtSave = dataRequests;
        }
        // Twenty further records prove that the loop survived both presses: saved at 20, it ends
        // at 40.
        return requestsAtSave >= 0 && dataRequests >= requestsAtSave + 20;
    });
    ASSERT_GE(requestsAtSave, 0);
    EXPECT_GE(dataRequests, requestsAtSave + 20) << "Ctrl+S stopped the run";
    EXPECT_TRUE(fullDiskText.startsWith(QStringLiteral("Graph not saved: ")))
        << fullDiskText.toStdString();
    EXPECT_NE(statusLineText(), savedText) << "the run wrote the status line again";
    EXPECT_TRUE(connLogText().contains(savedText)) << connLogText().toStdString();
    EXPECT_TRUE(connLogText().contains(fullDiskText)) << connLogText().toStdString();
}

TEST_F(SavedGraphTest, AFolderThatCannotBeWrittenIsReported)
{
    // Called directly because Ctrl+S offers no choice of folder. Neither level of this path
    // exists, and the failure must come back as an error text with no file left behind.
    const SavedGraph result = saveGraph(mainPanel->main.GRAPHData, dir.filePath("missing/folder"),
                                        QDateTime::currentDateTime());
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(result.png));
    EXPECT_FALSE(QFileInfo::exists(result.csv));
}
