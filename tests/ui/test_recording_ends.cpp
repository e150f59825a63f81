// The recorder where it meets the loops and the file system: START RECORD
// while RUN's last request still waits for its reply, a data file whose
// close fails once the last sample is written, and the requests pressed while
// a recording owns the link.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"
#include "panel/recordings.h"

#include "codec/orders.h"
#include "link/runState.h"
#include "parameterFrame.h"
#include "recorder/recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <span>
#include <unistd.h>

using paneltest::fileBytes;
using paneltest::PanelTest;
using paneltest::sampleLines;

namespace
{

constexpr int kLateReplyMs = 1200;

QString recorderStatus()
{
    return getText(mainPanel->recorder.TEXTRecorderStatus);
}

// The descriptor this process holds open on `path`, or -1.
int openDescriptorOf(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return fd.toInt();
    return -1;
}

} // namespace

class RecorderEndsTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(startProgramWithTcpSimulator());
        recordPath = dir.filePath(QStringLiteral("RECORD.DAT"));
        panelState().recordFile = recordPath;
        QObject::connect(simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
                         [this](const frame::FrameHeader &h) { orders.push_back(h.order); });
        enter(mainPanel->recorder.NUMinctime, 0.1);
    }

    QString recordPath;
    std::vector<uint8_t> orders;
};

// STOP while RUN's request waits for its late reply: the link is still RUN's.
// START RECORD stays dimmed, and its commit (from the keyboard, say) is
// refused without a file or a request; once RUN has ended it records.
TEST_F(RecorderEndsTest, StartRecordWhileRunsLastRequestIsUnansweredIsRefusedThenWorks)
{
    simulator->setFault({sim::FaultKind::Delay, -1, 1.0, kLateReplyMs});
    QPushButton *start = mainPanel->recorder.CBTNStartRecord;
    bool pressed = false;
    bool enabledWhileFinishing = true;
    QString refusal;
    std::size_t requestsAtPress = 0;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (pressed || orders.empty())
            return;
        pressed = true;
        QTest::mouseClick(mainPanel->main.BTNStop, Qt::LeftButton);
        enabledWhileFinishing = start->isEnabled();
        requestsAtPress = orders.size();
        QTest::mouseClick(start, Qt::LeftButton);
        CC_CBTNStartRecord(mainPanel->recorderPage, start, Event::Commit);
        refusal = statusLineText();
    });
    script.start(5);
    click(mainPanel->main.BTNRun);
    script.stop();

    ASSERT_TRUE(pressed);
    EXPECT_FALSE(enabledWhileFinishing);
    EXPECT_EQ(refusal,
              QStringLiteral("Data-Recorder not started - RUN or VIDEO is using the sensor link!"));
    EXPECT_EQ(orders.size(), requestsAtPress) << "the refused recording asked the sensor";
    EXPECT_FALSE(QFile::exists(recordPath));

    simulator->clearFaults();
    ASSERT_TRUE(start->isEnabled());
    enter(mainPanel->recorder.NUMsample, 3);
    click(start);
    EXPECT_EQ(recorderStatus(), QStringLiteral("DATA-RECORDER COMPLETED!"));
    EXPECT_EQ(sampleLines(fileBytes(recordPath)).size(), 3u);
}

// The last sample is written, then the data file's close fails (its
// descriptor is gone, as a medium pulled out leaves it): the end does not
// call the recording whole, and says how many samples may be missing.
TEST_F(RecorderEndsTest, ADataFileWhoseCloseFailsAtTheEndIsReportedAsALoss)
{
    constexpr int kSamples = 5;
    enter(mainPanel->recorder.NUMsample, kSamples);
    bool descriptorTaken = false;
    const auto show = session().reports.showStatusLine;
    session().reports.showStatusLine = [&, show](const QString &text) {
        show(text);
        if (text == QStringLiteral("Data-Recorder active!   Sample: %1").arg(kSamples)) {
            const int fd = openDescriptorOf(recordPath);
            descriptorTaken = fd >= 0 && ::close(fd) == 0;
        }
    };
    click(mainPanel->recorder.CBTNStartRecord);
    session().reports.showStatusLine = show;

    ASSERT_TRUE(descriptorTaken);
    EXPECT_EQ(recorderStatus(),
              QStringLiteral("DATA-RECORDER COMPLETED - 1 OF %1 SAMPLES NOT WRITTEN TO RECORD.DAT!")
                  .arg(kSamples));
    EXPECT_EQ(statusLineText(),
              QStringLiteral("Data-Recorder completed - 1 of %1 samples not written to %2!")
                  .arg(kSamples)
                  .arg(recordPath));
    EXPECT_EQ(session().runState, RUN_IDLE);
}

// SEND and GET pressed while a recording owns the link go out at its end, in
// that order, before RUN is offered again: when it completes, and when ■ came
// while its request waits for a late reply. SEND writes what the page showed
// at the press, not an edit made after it.
TEST_F(RecorderEndsTest, RequestsPressedDuringARecordingGoOutAtItsEnd)
{
    struct Case {
        const char *name;
        bool stopped;
        const char *ending;
    };
    QSpinBox *teach = mainPanel->para.NEDITTeach;
    for (const Case c : {Case{"completed", false, "DATA-RECORDER COMPLETED!"},
                         Case{"stopped", true, "DATA-RECORDER STOPPED!"}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(recordPath);
        simulator->setFault({sim::FaultKind::Delay, -1, 1.0, kLateReplyMs});
        enter(mainPanel->recorder.NUMsample, c.stopped ? 1000 : 2);
        const int pressedTeach = teach->value() == 100 ? 200 : 100;
        std::vector<std::pair<uint8_t, bool>> received; // order, RUN enabled then
        std::optional<int> writtenTeach;
        const auto tell = QObject::connect(
            simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
            [&](const frame::FrameHeader &h, const QByteArray &data) {
                received.emplace_back(h.order, mainPanel->main.BTNRun->isEnabled());
                if (h.order != ORDER_WRITE_PARA_RAM)
                    return;
                const auto frame = sim::ParameterFrame::fromBytes(
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(data.constData()),
                                             static_cast<std::size_t>(data.size())));
                if (frame)
                    writtenTeach = frame->get(sim::Param::TeachValue);
            });
        bool pressed = false;
        QTimer script;
        QObject::connect(&script, &QTimer::timeout, [&] {
            if (pressed || received.empty())
                return;
            pressed = true;
            if (c.stopped)
                QTest::mouseClick(mainPanel->recorder.PICBTNStopRecord, Qt::LeftButton);
            enter(teach, pressedTeach);
            QTest::mouseClick(mainPanel->main.BTNSend, Qt::LeftButton);
            enter(teach, pressedTeach + 1);
            QTest::mouseClick(mainPanel->main.BTNGet, Qt::LeftButton);
        });
        script.start(5);
        click(mainPanel->recorder.CBTNStartRecord);
        script.stop();
        QObject::disconnect(tell);
        simulator->clearFaults();

        ASSERT_TRUE(pressed);
        EXPECT_EQ(recorderStatus(), QString::fromLatin1(c.ending));
        ASSERT_GE(received.size(), 3u);
        const std::vector<std::pair<uint8_t, bool>> last(received.end() - 2, received.end());
        EXPECT_EQ(last, (std::vector<std::pair<uint8_t, bool>>{{ORDER_WRITE_PARA_RAM, false},
                                                               {ORDER_READ_PARA_RAM, false}}));
        EXPECT_EQ(writtenTeach, pressedTeach);
        EXPECT_EQ(statusLineText(), QStringLiteral("Parameter-frame received! - Line Ok!"));
        EXPECT_TRUE(mainPanel->main.BTNRun->isEnabled());
    }
}
