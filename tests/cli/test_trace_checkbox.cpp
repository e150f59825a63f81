// The protocol trace from the window: the check box on the connection page
// starts and ends the trace file next to the program.

#include "core/programFiles.h"
#include "fileSizeLimit.h"
#include "link/protocolTrace.h"
#include "panel/panelFixture.h"

#include <QCheckBox>
#include <QDir>

namespace
{

using paneltest::PanelTest;

class TraceCheckBox : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        QFile::remove(tracePath);
    }
    void TearDown() override
    {
        stopProtocolTrace();
        QFile::remove(tracePath);
        PanelTest::TearDown();
    }

    // The identified sensor, and the trace ticked on the connection page.
    QCheckBox *startTracing()
    {
        startTcpSimulator();
        writeTcpSettings(tcpPort);
        EXPECT_EQ(startProgram(), 1) << statusLineText().toStdString();
        QCheckBox *box = mainPanel->connect.TOGGProtocolTrace;
        click(box);
        EXPECT_TRUE(protocolTraceActive());
        return box;
    }

    QStringList traceLines() const
    {
        QFile file(tracePath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    const QString tracePath =
        QDir(programDirectory()).filePath(QStringLiteral("VK-Divor-trace.txt"));
};

TEST_F(TraceCheckBox, TracesTheExchangesWhileChecked)
{
    QCheckBox *box = startTracing();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(statusLineText(), QStringLiteral("Protocol trace to ") + tracePath);
    click(mainPanel->main.BTNGet);
    // On disk at once, while the trace goes on: a crash keeps the lines that explain it.
    EXPECT_EQ(traceLines().size(), 2);
    click(box);
    click(mainPanel->main.BTNGet);

    EXPECT_FALSE(protocolTraceActive());
    const QStringList lines = traceLines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\tTX\tREAD_PARA_RAM\t0\t0\t55 02 ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\tRX\tREAD_PARA_RAM\t0\t54\t55 02 ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tOk")));
}

// A line the disk refuses ends the trace where the user sees it: the box is
// no longer ticked, and the log says why (the status line goes on to the GET).
TEST_F(TraceCheckBox, ADiskThatRefusesALineEndsTheTraceVisibly)
{
    QCheckBox *box = startTracing();
    ASSERT_FALSE(HasFailure());
    {
        const testsupport::FileSizeLimit full(0);
        click(mainPanel->main.BTNGet);
    }

    EXPECT_FALSE(protocolTraceActive());
    EXPECT_FALSE(box->isChecked());
    const QString said = QStringLiteral("Protocol trace stopped - %1: ").arg(tracePath);
    EXPECT_TRUE(connLogText().contains(said)) << connLogText().toStdString();
    EXPECT_TRUE(traceLines().isEmpty());
}

} // namespace
