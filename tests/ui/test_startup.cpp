// Start-up, the window's own events and shutdown, on the real window offscreen.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "app/panelCallbacks.h"
#include "link/runState.h"

#include <QTabWidget>

using paneltest::PanelTest;

namespace
{

constexpr int kParaPage = 0;
constexpr int kConnectPage = 4;

bool shownInWindow(const QWidget *w)
{
    return w->isVisibleTo(mainPanel);
}

} // namespace

TEST_F(PanelTest, WithoutSensorTheWindowOpensOnTheConnectionPageWithStartValues)
{
    writeSettings(paneltest::noSensorSettings());
    EXPECT_NE(startProgram(), 1);

    const auto &m = mainPanel->main;
    EXPECT_EQ(m.TABmain->currentIndex(), kConnectPage);
    EXPECT_EQ(mainPanel->windowTitle(), "K-ZIR-VK-DUNO-Series CONTROL-PANEL");
    EXPECT_EQ(statusLineText(), "No serial port found");
    EXPECT_TRUE(connLogText().endsWith("No serial port found"));
    EXPECT_EQ(m.statusLine->palette().color(QPalette::Text), QColor(Qt::black));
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
    EXPECT_TRUE(shownInWindow(mainPanel->connect.DROPBaudRate));
    // Analog output mode 0 and internal trigger 0 hide their groups.
    EXPECT_FALSE(shownInWindow(m.NUMMeasValue));
    EXPECT_FALSE(shownInWindow(m.ButtonReset));
    EXPECT_FALSE(shownInWindow(m.NUMDarkPixels));
    EXPECT_FALSE(shownInWindow(m.LEDTrigger));
    EXPECT_TRUE(m.BTNStop->hasFocus() || !mainPanel->isActiveWindow());
    EXPECT_EQ(session().runState, RUN_IDLE);
    EXPECT_EQ(session().quitRequested, 0);
}

TEST_F(PanelTest, TcpWithoutServerFailsAndLandsOnTheConnectionPage)
{
    writeSettings("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n"
                  "PORT NUMBER = \"1\"\r\n\r\n");
    EXPECT_NE(startProgram(), 1);
    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), kConnectPage);
    EXPECT_EQ(statusLineText(), "FailedToConnect");
    EXPECT_EQ(session().link.tcpConnected, 0);
    EXPECT_TRUE(shownInWindow(mainPanel->main.ipAddressIndicator));
    EXPECT_FALSE(shownInWindow(mainPanel->main.comPortIndicator));
}

TEST_F(PanelTest, EchoExchangeWithTheSimulatorOverTcp)
{
    startTcpSimulator();
    writeTcpSettings(tcpPort);
    EXPECT_EQ(startProgram(), 1);
    EXPECT_EQ(session().link.tcpPort, tcpPort);
    EXPECT_TRUE(connLogText().contains("TCP-server-connect successful!"));
    EXPECT_TRUE(connLogText().contains("Echo Check - Line Ok!"));
    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), kParaPage);
}

TEST_F(PanelTest, EchoExchangeWithTheSimulatorOverAPseudoTerminal)
{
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
    QTimer::singleShot(300, mainPanel, [] { mainPanel->close(); });
    QElapsedTimer clock;
    clock.start();
    startProgram();
    EXPECT_LT(clock.elapsed(), 1500) << "the wait should end with the close, not by its time limit";
    EXPECT_EQ(session().quitRequested, 1);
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
    mainPanel->resize(900, 700);
    rightDoubleClick(mainPanel);
    EXPECT_EQ(mainPanel->size(), QSize(kPanelWidth, kPanelHeight));
}

TEST_F(PanelTest, RightClickOnTheTabsShowsTheInfoPopup)
{
    writeSettings(paneltest::noSensorSettings());
    startProgram();
    rightClick(mainPanel->main.TABmain);
    EXPECT_TRUE(popups.wasShown("INFO!", "TabInfoMain"));
}
