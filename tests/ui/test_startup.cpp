// Start-up, the window's own events and shutdown, on the real window offscreen.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "app/panelCallbacks.h"
#include "link/runState.h"

#include <QTabWidget>

using paneltest::PanelTest;

namespace
{

// Tab positions in TABmain, compared with its current index. They must follow the order of the
// pages there.
constexpr int kParaPage = 0;
constexpr int kConnectPage = 4;

// Asks whether the widget would show if the window did, so it works without the window being on
// screen. Widgets on a tab page that is not the current one count as hidden.
bool shownInWindow(const QWidget *w)
{
    return w->isVisibleTo(mainPanel);
}

} // namespace

TEST_F(PanelTest, WithoutSensorTheWindowOpensOnTheConnectionPageWithStartValues)
{
    writeSettings(paneltest::noSensorSettings());
    // A start that reached the sensor returns 1, as the pseudo-terminal test checks. Here any
    // other value will do.
    EXPECT_NE(startProgram(), 1);

    const auto &m = mainPanel->main;
    EXPECT_EQ(m.TABmain->currentIndex(), kConnectPage);
    EXPECT_EQ(mainPanel->windowTitle(), "K-ZIR-VK-DUNO-Series CONTROL-PANEL");
    EXPECT_EQ(statusLineText(), "No serial port found");
    EXPECT_TRUE(connLogText().endsWith("No serial port found"));
    for (auto [box, text] :
         {std::pair{m.helpBox1, "HELPTEXT1"}, std::pair{m.helpBox2, "HELPTEXT2"}}) {
        EXPECT_FALSE(shownInWindow(box));
        EXPECT_EQ(box->pos(), QPoint(10, 110));
        EXPECT_EQ(box->text(), text);
    }
    // RS-232 link: the COM port shows, the TCP controls do not.
    EXPECT_TRUE(shownInWindow(m.comPortIndicator));
    EXPECT_FALSE(shownInWindow(m.ipAddressIndicator));
    EXPECT_EQ(getInt(m.comPortIndicator), 200);
    EXPECT_FALSE(shownInWindow(mainPanel->connect.STRINGipAddress));
    // The checks on connection page widgets mean something only because that page is the current
    // one, which was verified above.
    EXPECT_TRUE(shownInWindow(mainPanel->connect.DROPBaudRate));
    // Analog output mode 0 and internal trigger 0 hide their groups.
    EXPECT_FALSE(shownInWindow(m.NUMMeasValue));
    EXPECT_FALSE(shownInWindow(m.ButtonReset));
    EXPECT_FALSE(shownInWindow(m.NUMDarkPixels));
    EXPECT_FALSE(shownInWindow(m.LEDTrigger));
    // Focus is demanded only when the window is active, since a platform without a window manager
    // may never activate it.
    EXPECT_TRUE(m.BTNStop->hasFocus() || !mainPanel->isActiveWindow());
    EXPECT_EQ(session().runState, RUN_IDLE);
    EXPECT_EQ(session().quitRequested, 0);
}

// The ways a start can fail: the first two never get a link, the third gets one but no answer to
// its echo.
enum class FailedStart { NoSerialPort, NoTcpServer, SilentSensor };

class FailedStartTest : public PanelTest, public ::testing::WithParamInterface<FailedStart>
{
};

// A link that does not open, and one whose sensor stays silent: the window
// looks the same, its sensor controls dimmed and its texts red.
TEST_P(FailedStartTest, DimsTheSensorControlsAndTurnsTheTextsRed)
{
    // Created in every case but used only by SilentSensor. Listening without a port number lets
    // the system pick a free one, and the connection succeeds although nothing ever replies.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Shortens the wait for a reply header so that the silent case fails quickly. It has to be set
    // before the program starts, as the wait happens during the start.
    session().times.tcpHeaderMs = 300;
    // Stays null for the silent sensor, which skips the check of the status text for that case.
    const char *status = nullptr;
    switch (GetParam()) {
    case FailedStart::NoSerialPort:
        writeSettings(paneltest::noSensorSettings());
        status = "No serial port found";
        break;
    case FailedStart::NoTcpServer:
        // Port 1 on the local host is expected to have no listener, so the connection is refused.
        writeSettings("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n"
                      "PORT NUMBER = \"1\"\r\n\r\n");
        status = "FailedToConnect";
        break;
    case FailedStart::SilentSensor:
        writeTcpSettings(silent.serverPort());
        break;
    }
    EXPECT_NE(startProgram(), 1);
    const auto &m = mainPanel->main;
    EXPECT_EQ(m.TABmain->currentIndex(), kConnectPage);
    if (status) {
        EXPECT_EQ(statusLineText(), status);
    }
    // The casts give the list one element type. Without them it could not be deduced from
    // different widget classes.
    for (QWidget *w : {static_cast<QWidget *>(m.BTNRun), static_cast<QWidget *>(m.BTNVideo),
                       static_cast<QWidget *>(m.BTNSend), static_cast<QWidget *>(m.BTNGet),
                       static_cast<QWidget *>(m.ButtonReset),
                       static_cast<QWidget *>(mainPanel->para.ButtonTeach),
                       static_cast<QWidget *>(mainPanel->connect.CBTNAcceptComSetting)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The red is read from the palette's text role, so colouring the texts by other means, such as
    // a style sheet, may not be seen here.
    EXPECT_EQ(m.statusLine->palette().color(QPalette::Text), QColor(0xFF0000));
    EXPECT_EQ(mainPanel->connect.connLog->palette().color(QPalette::Text), QColor(0xFF0000));
}

INSTANTIATE_TEST_SUITE_P(Starts, FailedStartTest,
                         testing::Values(FailedStart::NoSerialPort, FailedStart::NoTcpServer,
                                         FailedStart::SilentSensor),
                         [](const auto &info) {
                             // The names become part of the test names, so they must be unique and
                             // made of letters, digits or underscores. The default branch serves
                             // SilentSensor and gives every path a return value.
                             switch (info.param) {
                             case FailedStart::NoSerialPort:
                                 return std::string("NoSerialPort");
                             case FailedStart::NoTcpServer:
                                 return std::string("NoTcpServer");
                             default:
                                 return std::string("SilentSensor");
                             }
                         });

TEST_F(PanelTest, TcpWithoutServerFailsAndLandsOnTheConnectionPage)
{
    writeSettings("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n"
                  "PORT NUMBER = \"1\"\r\n\r\n");
    EXPECT_NE(startProgram(), 1);
    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), kConnectPage);
    EXPECT_EQ(statusLineText(), "FailedToConnect");
    EXPECT_EQ(session().link.tcpConnected, 0);
    // The reverse of the RS-232 case: the link type in the settings decides which of the two
    // indicators shows, even if the connection fails.
    EXPECT_TRUE(shownInWindow(mainPanel->main.ipAddressIndicator));
    EXPECT_FALSE(shownInWindow(mainPanel->main.comPortIndicator));
}

TEST_F(PanelTest, EchoExchangeWithTheSimulatorOverTcp)
{
    EXPECT_TRUE(startProgramWithTcpSimulator());
    EXPECT_EQ(session().link.tcpPort, tcpPort);
    EXPECT_TRUE(connLogText().contains("TCP-server-connect successful!"));
    EXPECT_TRUE(connLogText().contains("Echo Check - Line Ok!"));
    // A successful echo leads to the parameter page, while the failed starts above end on the
    // connection page.
    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), kParaPage);
}

TEST_F(PanelTest, EchoExchangeWithTheSimulatorOverAPseudoTerminal)
{
    // The pseudo-terminal has to exist before the settings are written, because they refer to its
    // device.
    startPtySimulator();
    writePtySettings();
    EXPECT_EQ(startProgram(), 1);
    EXPECT_TRUE(connLogText().contains("RS232 open-com-port: successful!"));
    EXPECT_TRUE(connLogText().contains("Echo Check - Line Ok!"));
    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), kParaPage);
}

TEST_F(PanelTest, ClosingTheWindowDuringAWaitEndsItAtOnceAndWritesTheSettings)
{
    // A server that accepts but never answers: the echo waits for its reply.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    writeTcpSettings(silent.serverPort());
    // Must be armed before startProgram, which does not return while it waits for the echo. The
    // timer can fire only because that wait keeps processing events.
    QTimer::singleShot(300, mainPanel, [] { mainPanel->close(); });
    QElapsedTimer clock;
    clock.start();
    startProgram();
    // The close comes after 300 ms, which leaves about 1200 ms for the rest of the start and a
    // slow machine.
    EXPECT_LT(clock.elapsed(), 1500) << "the wait should end with the close, not by its time limit";
    EXPECT_EQ(session().quitRequested, 1);
    // Breaking off the wait must leave no run state behind: quitting is recorded in quitRequested
    // alone.
    EXPECT_EQ(session().runState, RUN_IDLE);
    QFile written(panelState().settingsPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        written.readAll().contains("PORT NUMBER = \"" + QByteArray::number(silent.serverPort())));
}

TEST_F(PanelTest, RightDoubleClickRestoresTheLayoutSize)
{
    writeSettings(paneltest::noSensorSettings());
    startProgram();
    // Moves away from the layout size first, so that the final comparison can hold only if the
    // double click changed the size back.
    mainPanel->resize(900, 700);
    rightDoubleClick(mainPanel);
    EXPECT_EQ(mainPanel->size(), QSize(kPanelWidth, kPanelHeight));
}

TEST_F(PanelTest, RightClickOnTheTabsShowsTheInfoPopup)
{
    writeSettings(paneltest::noSensorSettings());
    startProgram();
    rightClick(mainPanel->main.TABmain);
    // The popup is looked up in the fixture's record by title and name, so the test needs nobody
    // to close a dialog.
    EXPECT_TRUE(popups.wasShown("INFO!", "TabInfoMain"));
}
