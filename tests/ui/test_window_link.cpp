// What the window shows of the link: the COM port an open is tried on, and a
// busy link's refusal when an operation is asked for while an exchange waits.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "fakeLinkPort.h"

#include "codec/orders.h"
#include "core/parameterFrame.h"
#include "display/videoData.h"
#include "link/runState.h"
#include "params/parameterTransfer.h"

#include <QTimer>

#include <functional>

using paneltest::PanelTest;

namespace
{

const QString kBusyText =
    QStringLiteral("Link busy: the previous request is still waiting for its reply!");

class LinkWindow : public PanelTest
{
};

TEST_F(LinkWindow, FailedOpenShowsTheNewPortInTheIndicator)
{
    writeSettings(paneltest::noSensorSettings());
    startProgram();
    ASSERT_EQ(getInt(mainPanel->main.comPortIndicator), 200);
    session().comPortDevices[77] = QStringLiteral("/nonexistent/vk-link-window-tty");
    setValue(mainPanel->connect.NUMrs232comport, 77);

    click(mainPanel->connect.CBTNTryToConnect);

    EXPECT_EQ(getText(mainPanel->main.statusLine), QStringLiteral("No serial port found"));
    EXPECT_EQ(getInt(mainPanel->main.comPortIndicator), 77);
}

// An exchange waits on a silent sensor while a callback asks for another operation.
class BusyLink : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        linkTransport().setPort(COMM_RS232, &port);
        session().link.commType = COMM_RS232;
    }

    void TearDown() override
    {
        linkTransport().setPort(COMM_RS232, nullptr);
        PanelTest::TearDown();
    }

    // Runs `operation` from inside the wait of an echo that gets no reply.
    void duringAWait(const std::function<void()> &operation)
    {
        QTimer::singleShot(5, mainPanel, operation);
        buildFrame(ORDER_ECHO, 0, nullptr, 0);
        transact(8);
    }

    peer::FakeLinkPort port;
};

TEST_F(BusyLink, VideoFetchShowsTheRefusalAndLeavesTheLoopRunning)
{
    session().runState = RUN_ACTIVE;
    LinkOutcome result;
    QString status;

    duringAWait([&] {
        result = fetchVideo(kVideoParamProfile);
        status = session().statusText;
    });

    EXPECT_EQ(result.result, LinkResult::Busy);
    EXPECT_EQ(status, kBusyText);
    EXPECT_EQ(session().runState, RUN_ACTIVE);
    EXPECT_EQ(port.requestCount(), 1) << "the refused request was sent";
}

TEST_F(BusyLink, ParameterTransferShowsTheRefusal)
{
    const std::pair<const char *, std::function<LinkOutcome()>> operations[] = {
        {"send", [] { return sendParameterFrame(TARGET_RAM); }},
        {"get", [] { return getParameterFrame(TARGET_RAM); }},
    };
    for (const auto &[name, operation] : operations) {
        setText(mainPanel->main.statusLine, QString());
        session().runState = RUN_ACTIVE;
        QString shown;
        LinkOutcome outcome;

        duringAWait([&] {
            outcome = operation();
            shown = getText(mainPanel->main.statusLine);
        });

        EXPECT_EQ(outcome.result, LinkResult::Busy) << name;
        EXPECT_EQ(shown, kBusyText) << name;
        EXPECT_EQ(session().runState, RUN_ACTIVE) << name;
    }
}

} // namespace
