// A working day through a real device server: ser2net serves the simulated
// sensor's serial line (a pseudo-terminal) on a loopback TCP port, and the
// program, set up for TCP, identifies the sensor, runs RUN and VIDEO and makes
// a recording whose file holds exactly what the sensor sent.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"
#include "panel/recordings.h"

#include "codec/orders.h"
#include "core/calibrationData.h"
#include "core/recordFormat.h"
#include "deviceServer.h"
#include "link/runState.h"

#include <qcustomplot.h>

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

using paneltest::PanelTest;
using paneltest::SentFrame;

namespace
{

// Sanitizer builds on a loaded machine are slow: limits for "must happen".
constexpr int kStartLimitMs = 30000;
// The limit bounds each loop stage and the recording, so a stalled link ends in a failed test and
// not in a hang.
constexpr int kLoopLimitMs = 30000;

constexpr int kRunCycles = 30;
constexpr int kVideoCycles = 10;
constexpr int kSamples = 30;

// Takes the values in the container's key order and drops the keys, so the last element is the
// newest point and two traces can be compared as plain lists.
QVector<double> traceValues(const QCPGraph *graph)
{
    QVector<double> values;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        values.push_back(it->value);
    return values;
}

// The roll graph's trace of the measured value.
QVector<double> measuredValueTrace()
{
    return traceValues(mainPanel->main.GRAPHRaw->graph(3));
}

QVector<double> shownProfile()
{
    return traceValues(mainPanel->main.GRAPHVideo->graph(0));
}

// Two data bytes make one value, so 512 bytes give 256 values. Testing at + 1 against the size
// leaves out an odd last byte and also holds for an empty reply, where size() - 1 would wrap
// around.
QVector<double> profileOf(const SentFrame &reply)
{
    QVector<double> values;
    for (std::size_t at = 0; at + 1 < reply.data.size(); at += 2)
        values.push_back(frame::getU16(reply.data, at));
    return values;
}

// A file that cannot be opened gives the same empty array as an empty file; the comparison with a
// non-empty expected text then fails.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A recorder line as the sensor's data record gives it, after the time stamp.
QByteArray lineAfterTime(const SentFrame &reply)
{
    // The columns are not in the record's order: the value at offset 4 comes first, then those at
    // 0, 2, 6 and the signed 32-bit one at 8. A record with 100, 300, 200, 2 and -5 at offsets 0,
    // 2, 4, 6 and 8 gives "\t200\t100\t300\t2\t-5\r\n".
    const std::span<const uint8_t> d(reply.data);
    QByteArray line;
    for (const int64_t value :
         {int64_t(frame::getU16(d, 4)), int64_t(frame::getU16(d, 0)), int64_t(frame::getU16(d, 2)),
          int64_t(frame::getU16(d, 6)), int64_t(frame::getI32(d, 8))})
        line += '\t' + QByteArray::number(value);
    return line + "\r\n";
}

} // namespace

// Puts the server between the simulator's pseudo-terminal and the program's TCP link. What the
// program shows or writes is compared with what the tap and the request signal saw at the sensor's
// end.
class DeviceServerTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The skip returns from SetUp at once, and the test body does not run.
        if (!testsupport::DeviceServer::installed())
            GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh installs it)";
        // The order matters: the server needs the pseudo-terminal's path, and the settings need
        // the port of the started server. The signal is connected before the server starts, so the
        // list begins with the first request that comes through it.
        startPtySimulator();
        QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                         [this](const frame::FrameHeader &h) { orders.push_back(h.order); });
        ASSERT_TRUE(server.start(pty->devicePath(), dir.path(), kStartLimitMs))
            << server.report().toStdString();
        writeTcpSettings(server.port());
    }

    // Counts since the start of the test: clearing the tap does not reset this list.
    int requests(uint8_t order) const
    {
        return static_cast<int>(std::count(orders.begin(), orders.end(), order));
    }

    // The replies of this order the sensor sent since the tap was last cleared.
    std::vector<SentFrame> replies(uint8_t order) const
    {
        return paneltest::sentFrames(*tap, order);
    }

    // The click is expected to come back only when the recording has ended, so the timer must be
    // running before it. If the timer fires, it reports the failure and presses STOP, which lets
    // the click return.
    void record()
    {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] {
            ADD_FAILURE() << "the recording did not end";
            click(mainPanel->recorder.PICBTNStopRecord);
        });
        // Leaves only this recording's replies in the tap; the test pairs them one to one with the
        // file's lines.
        tap->clear();
        limit.start(kLoopLimitMs);
        click(mainPanel->recorder.CBTNStartRecord);
    }

    testsupport::DeviceServer server;
    std::vector<uint8_t> orders; // every request the sensor received, in order
};

TEST_F(DeviceServerTest, AWorkingDayThroughSer2net)
{
    {
        SCOPED_TRACE("identification");
        ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString() << '\n'
                                     << server.report().toStdString();
        const std::vector<uint8_t> identification{ORDER_ECHO, ORDER_FIRMWARE_INFO,
                                                  ORDER_HARDWARE_INFO, ORDER_READ_CALIB,
                                                  ORDER_READ_PARA_RAM};
        // Must stop the test when requests are missing: the range below would otherwise run past
        // the end of the list. Further requests after these five are allowed.
        ASSERT_GE(orders.size(), identification.size());
        EXPECT_EQ(std::vector<uint8_t>(orders.begin(),
                                       orders.begin() + static_cast<long>(identification.size())),
                  identification);
        EXPECT_EQ(session().link.commType, COMM_TCP);
        EXPECT_EQ(session().link.tcpPort, server.port());
        EXPECT_EQ(session().calibrationData.umSlopeX16384, sim::kDefaultSlopeX16384);
    }
    {
        SCOPED_TRACE("RUN");
        QVector<double> earlyTrace;
        tap->clear();
        runLoopUntil(
            mainPanel->main.BTNRun,
            [&] {
                // Taken once, from the 10th of 30 requests on, and tried again as long as the
                // graph is still empty.
                if (earlyTrace.isEmpty() && requests(ORDER_GET_DATA) >= kRunCycles / 3)
                    earlyTrace = measuredValueTrace();
                return requests(ORDER_GET_DATA) >= kRunCycles;
            },
            kLoopLimitMs);
        EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
        EXPECT_EQ(session().runState, RUN_IDLE);
        // The displays and the roll graph end on the last record the sensor sent.
        const std::vector<SentFrame> sent = replies(ORDER_GET_DATA);
        ASSERT_GE(sent.size(), std::size_t{kRunCycles});
        const std::span<const uint8_t> last(sent.back().data);
        // The displays may lag behind the last reply, hence the wait. The check for an empty trace
        // must come before back().
        EXPECT_TRUE(waitFor([&] {
            return getInt(mainPanel->main.NUMMeasValuePixel) == frame::getU16(last, 4) &&
                   getInt(mainPanel->main.NUMEdgeLeft) == frame::getU16(last, 0) &&
                   !measuredValueTrace().isEmpty() &&
                   measuredValueTrace().back() == frame::getU16(last, 4);
        })) << getInt(mainPanel->main.NUMMeasValuePixel)
            << " shown, " << frame::getU16(last, 4) << " sent";
        EXPECT_FALSE(earlyTrace.isEmpty());
        EXPECT_NE(measuredValueTrace(), earlyTrace) << "the roll graph did not move";
        EXPECT_TRUE(mainPanel->main.GRAPHRaw->isVisible());
    }
    {
        SCOPED_TRACE("VIDEO");
        tap->clear();
        runLoopUntil(
            mainPanel->main.BTNVideo, [&] { return requests(ORDER_GET_VIDEO) >= kVideoCycles; },
            kLoopLimitMs);
        EXPECT_EQ(statusLineText(), QStringLiteral("Data-Transfer Stopped!"));
        EXPECT_EQ(session().runState, RUN_IDLE);
        std::vector<SentFrame> profiles = replies(ORDER_GET_VIDEO);
        // Only replies with param 0 are compared with graph 0, so the others must go before back()
        // picks the last one.
        std::erase_if(profiles, [](const SentFrame &f) { return f.header.param != 0; });
        ASSERT_FALSE(profiles.empty());
        const QVector<double> sentProfile = profileOf(profiles.back());
        ASSERT_EQ(sentProfile.size(), 256);
        EXPECT_TRUE(waitFor([&] { return shownProfile() == sentProfile; }))
            << testing::PrintToString(shownProfile().mid(0, 16)) << " shown, "
            << testing::PrintToString(sentProfile.mid(0, 16)) << " sent";
        EXPECT_TRUE(mainPanel->main.GRAPHVideo->isVisible());
    }
    {
        SCOPED_TRACE("recording");
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->recorderPage);
        choose(mainPanel->recorder.DROPrs232mode, RS232_STATIC_REC);
        const QString recordPath = dir.filePath(QStringLiteral("DAY.DAT"));
        // The answer has to be in place before the click that opens the file dialog.
        popups.fileAnswers = {recordPath};
        click(mainPanel->recorder.PICBTNrecfile);
        ASSERT_EQ(getText(mainPanel->recorder.TEXTRecordFile), recordPath);
        enter(mainPanel->recorder.NUMsample, kSamples);
        enter(mainPanel->recorder.NUMinctime, 0.1);
        record();

        EXPECT_EQ(getText(mainPanel->recorder.TEXTRecorderStatus),
                  QStringLiteral("DATA-RECORDER COMPLETED!"))
            << statusLineText().toStdString();
        EXPECT_EQ(getInt(mainPanel->recorder.NUMSampleCount), kSamples);
        EXPECT_EQ(session().runState, RUN_IDLE);

        // The whole file, byte for byte: the header, then one line per record
        // the sensor sent, each behind the time it was written.
        const QByteArray file = fileBytes(recordPath);
        // Date and time come from the panel, as the test cannot know them beforehand. The text is
        // Latin-1, with the micro sign as the single byte B5. The slope is 130056 / 16384 =
        // 7.93798828125.
        QByteArray expected = "Date:\t" + getText(mainPanel->recorder.TEXTRecordDate).toLatin1() +
                              "\r\nTime:\t" +
                              getText(mainPanel->recorder.TEXTRecordTime).toLatin1() +
                              "\r\nTime-Increment[s]:\t0.1\r\n"
                              "Number of Samples:\t" +
                              QByteArray::number(kSamples) +
                              "\r\n"
                              "Offset-Value [\xB5m]:\t0\r\n"
                              "Slope-Value [\xB5m/pixel]:\t7.93798828125\r\n"
                              "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n";
        const std::vector<SentFrame> sent = replies(ORDER_GET_DATA);
        ASSERT_EQ(sent.size(), std::size_t{kSamples});
        static const QRegularExpression timeStamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        for (const SentFrame &reply : sent) {
            // The expected text so far is as long as the part of the file already covered, so its
            // size is the offset of the next line. The stamp is copied from the file and only its
            // form is checked; past the end, mid() gives too few characters and the match fails.
            const QByteArray stamp = file.mid(expected.size(), 8);
            if (!timeStamp.match(QString::fromLatin1(stamp)).hasMatch()) {
                ADD_FAILURE() << "no time stamp at line " << expected.count('\n') + 1;
                // Leaves only the loop, so the comparison below still shows both texts.
                break;
            }
            expected += stamp + lineAfterTime(reply);
        }
        EXPECT_EQ(file, expected);
        // The object moves: the records are not all alike.
        EXPECT_NE(lineAfterTime(sent.front()), lineAfterTime(sent.back()));
    }
    // The server must have lasted through all three stages.
    EXPECT_TRUE(server.running()) << server.report().toStdString();
}
