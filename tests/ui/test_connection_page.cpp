// The connection page: address list, link mode, connect, disconnect, accept,
// baud-rate change and the hardware info file, against the simulated sensor.
#include "fileSizeLimit.h"
#include "link/sensorSession.h"
#include "panel/panelFixture.h"
#include "panel/recordings.h"

#include "calib/calibDataPage.h"
#include "connection/connectionPage.h"
#include "link/runState.h"
#include "settings/settings.h"

#include <QLineEdit>
#include <QSerialPort>
#include <QTabWidget>

using paneltest::PanelTest;

namespace
{

// Asks relative to the panel, so the answer does not depend on whether the panel itself is on the
// screen.
bool shown(const QWidget *w)
{
    return w->isVisibleTo(mainPanel);
}

// Types like a user, so the edit signals fire: the selected old text is replaced by the first key,
// and Return commits the address.
void typeAddress(const QString &address)
{
    QLineEdit *edit = mainPanel->connect.STRINGipAddress->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, address);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Keeps the order of the box, so the first item is the one at the top of the list.
QStringList addressList()
{
    QStringList items;
    const QComboBox *box = mainPanel->connect.STRINGipAddress;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

class ConnectionPage : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        writeSettings(paneltest::noSensorSettings());
        startProgram();
    }

    // Takes the ring's value, 0 for the serial line and 1 for TCP, and presses the connect button.
    // Address or port must have been put on the page before.
    void connectTo(int commType)
    {
        choose(mainPanel->connect.DROPComType, commType);
        click(mainPanel->connect.CBTNTryToConnect);
    }

    // Only fills in the page; nothing is connected until connectTo is called.
    void pointPageAtTcp(quint16 port)
    {
        auto &c = mainPanel->connect;
        setText(c.STRINGipAddress, "127.0.0.1");
        setText(c.StringPortNumber, QString::number(port));
    }
};

TEST_F(ConnectionPage, AddressListIsNewestFirstWithoutDuplicatesAndAtMostTen)
{
    for (int i = 1; i <= 11; ++i)
        typeAddress(QStringLiteral("127.0.0.%1").arg(i));
    QStringList expected;
    for (int i = 11; i >= 2; --i)
        expected << QStringLiteral("127.0.0.%1").arg(i);
    EXPECT_EQ(addressList(), expected);

    // This address is already in the list, so it moves to the top: it is found once and the length
    // stays at ten.
    typeAddress("127.0.0.5");
    EXPECT_EQ(addressList().first(), "127.0.0.5");
    EXPECT_EQ(addressList().count("127.0.0.5"), 1);
    EXPECT_EQ(addressList().size(), 10);
}

TEST_F(ConnectionPage, EditingAddressOrPortDimsAcceptUntilAConnectionSucceeds)
{
    auto &c = mainPanel->connect;
    choose(c.DROPComType, 1);
    // Enabled by hand, so that the dimming afterwards must come from the edit. The same is done
    // again before the port is edited.
    setDimmed(c.CBTNAcceptComSetting, false);
    typeAddress("127.0.0.9");
    EXPECT_FALSE(c.CBTNAcceptComSetting->isEnabled());

    setDimmed(c.CBTNAcceptComSetting, false);
    c.StringPortNumber->selectAll();
    QTest::keyClicks(c.StringPortNumber, "10002");
    QTest::keyClick(c.StringPortNumber, Qt::Key_Return);
    EXPECT_FALSE(c.CBTNAcceptComSetting->isEnabled());

    startTcpSimulator();
    pointPageAtTcp(tcpPort);
    // A successful connection is what enables the button again, without help from the test.
    connectTo(1);
    EXPECT_TRUE(c.CBTNAcceptComSetting->isEnabled());
}

TEST_F(ConnectionPage, SwitchingTheRingOnlyChangesWhatIsShown)
{
    auto &c = mainPanel->connect;
    choose(c.DROPComType, 1);
    EXPECT_TRUE(shown(c.STRINGipAddress));
    EXPECT_TRUE(shown(c.StringPortNumber));
    EXPECT_TRUE(shown(c.TEXTtcpNote));
    EXPECT_FALSE(shown(c.DROPBaudRate));
    EXPECT_FALSE(shown(c.CBTNChangeBaudRate));
    EXPECT_TRUE(shown(mainPanel->main.ipAddressIndicator));
    // The ring shows TCP but the session still says RS232: choosing a mode changes the view, and
    // the link's own mode waits for a connect or an accept.
    EXPECT_EQ(session().link.commType, COMM_RS232);

    choose(c.DROPComType, 0);
    EXPECT_FALSE(shown(c.STRINGipAddress));
    EXPECT_FALSE(shown(c.TEXTtcpNote));
    EXPECT_TRUE(shown(c.NUMrs232comport));
    EXPECT_TRUE(shown(mainPanel->main.comPortIndicator));
    EXPECT_EQ(session().link.commType, COMM_RS232);
}

TEST_F(ConnectionPage, ConnectOverTcpEnablesTheSensorButtonsAndDisconnectDimsThem)
{
    startTcpSimulator();
    pointPageAtTcp(tcpPort);
    auto &m = mainPanel->main;
    // Dimmed on purpose, so finding them enabled later proves that the connection did it.
    for (QWidget *w : {(QWidget *)m.BTNRun, (QWidget *)m.BTNStop, (QWidget *)m.BTNVideo})
        setDimmed(w, true);
    connectTo(1);
    EXPECT_EQ(session().link.tcpConnected, 1);
    EXPECT_EQ(session().link.tcpPort, tcpPort);
    EXPECT_TRUE(connLogText().contains("TRY TO CONNECT! ..."));
    // The casts give the braced list one element type, which the loop needs. The same set is
    // checked again after the disconnect.
    for (QWidget *w :
         {(QWidget *)m.BTNRun, (QWidget *)m.BTNStop, (QWidget *)m.BTNVideo, (QWidget *)m.BTNSend,
          (QWidget *)m.BTNGet, (QWidget *)mainPanel->recorder.CBTNStartRecord,
          (QWidget *)mainPanel->para.ButtonTeach})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    click(mainPanel->connect.CBTNDisconnect);
    EXPECT_EQ(session().link.tcpConnected, 0);
    EXPECT_EQ(statusLineText(), "SENSOR DISCONNECTED!");
    for (QWidget *w :
         {(QWidget *)m.BTNRun, (QWidget *)m.BTNStop, (QWidget *)m.BTNVideo, (QWidget *)m.BTNSend,
          (QWidget *)m.BTNGet, (QWidget *)mainPanel->recorder.CBTNStartRecord,
          (QWidget *)mainPanel->para.ButtonTeach})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(ConnectionPage, SwitchesBetweenATcpAndAPseudoTerminalSimulator)
{
    // The TCP sensor is local to this test while the fixture starts the serial one, so both are
    // running when the page switches between them.
    sim::Simulator tcpSensor{sim::SensorConfig{}};
    auto *endpoint = new sim::TcpEndpoint;
    QString error;
    // Port 0 lets the system pick a free port, which is read back from the endpoint below.
    ASSERT_TRUE(endpoint->listen(0, error));
    tcpSensor.attach(endpoint);
    startPtySimulator();
    // Maps a COM port number, which is what the page offers, to the device path of the pseudo
    // terminal.
    session().comPortDevices[simComPort] = pty->devicePath();

    pointPageAtTcp(endpoint->port());
    connectTo(1);
    ASSERT_EQ(session().link.tcpConnected, 1);

    setValue(mainPanel->connect.NUMrs232comport, simComPort);
    connectTo(0);
    // Connecting over the other medium has to close the previous link; the way back below checks
    // the same for the serial port.
    EXPECT_EQ(session().link.tcpConnected, 0);
    EXPECT_TRUE(linkTransport().serial().isOpen());
    EXPECT_TRUE(connLogText().endsWith("Echo Check - Line Ok!\n") ||
                connLogText().contains("RS232 open-com-port: successful!"));
    // An echo without payload is answered by a frame of 8 bytes. It goes over whichever link is
    // current, so it shows that the new one really carries traffic.
    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    EXPECT_TRUE(transact(8).ok());

    connectTo(1);
    EXPECT_EQ(session().link.tcpConnected, 1);
    EXPECT_FALSE(linkTransport().serial().isOpen());
    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    EXPECT_TRUE(transact(8).ok());
}

TEST_F(ConnectionPage, AcceptWritesTheSettingsAndShowsTheParameterPage)
{
    auto &c = mainPanel->connect;
    choose(c.DROPComType, 1);
    pointPageAtTcp(4321);
    rememberAddress("127.0.0.7");
    setText(c.STRINGipAddress, "127.0.0.7");
    setValue(c.NUMrs232comport, 17);
    choose(c.DROPBaudRate, 2);
    // As after a connection that succeeded: a failed open dims it.
    setDimmed(c.CBTNAcceptComSetting, false);
    click(c.CBTNAcceptComSetting);
    EXPECT_EQ(mainPanel->main.TABmain->currentIndex(), 0);
    EXPECT_EQ(session().link.commType, COMM_TCP);
    EXPECT_EQ(session().link.comPort, 17);
    EXPECT_EQ(session().link.baudIndex, 2);
    QFile file(panelState().settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("COMM TYPE = 1\r\n"));
    EXPECT_TRUE(text.contains("RS232 PORT = 17\r\n"));
    EXPECT_TRUE(text.contains("RS232 BAUDRATE = 2\r\n"));
    EXPECT_TRUE(text.contains("IP ADDRESS = \"127.0.0.7\"\r\n"));
    EXPECT_TRUE(text.contains("PORT NUMBER = \"4321\"\r\n"));
    EXPECT_TRUE(text.contains("IP ADDR 1 = \"127.0.0.7\"\r\n"));
}

// A settings file the disk refuses: said on the page the user is on, which
// stays; the file keeps what it held.
TEST_F(ConnectionPage, AcceptOnAFullDiskSaysTheSettingsWereNotSaved)
{
    auto &c = mainPanel->connect;
    mainPanel->main.TABmain->setCurrentWidget(mainPanel->connectPage);
    setDimmed(c.CBTNAcceptComSetting, false);
    {
        const testsupport::FileSizeLimit full(0);
        click(c.CBTNAcceptComSetting);
    }
    EXPECT_EQ(mainPanel->main.TABmain->currentWidget(), mainPanel->connectPage);
    const QString said = QStringLiteral("Settings not saved - %1: ").arg(panelState().settingsPath);
    EXPECT_TRUE(statusLineText().startsWith(said)) << statusLineText().toStdString();
    EXPECT_TRUE(connLogText().contains(said)) << connLogText().toStdString();
    QFile file(panelState().settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), paneltest::noSensorSettings()) << "the file of the start stays";
}

TEST_F(PanelTest, ThePortTextIsKeptWholeFromTheFileToThePageAndBack)
{
    // The simulator comes first because its port number goes into the settings file and the
    // program connects during the start.
    startTcpSimulator();
    // Only the number at the start of the text is the port.
    const QString portText = QStringLiteral("  %1 (line 3, hall B)").arg(tcpPort);
    const QByteArray portLine = "PORT NUMBER = \"" + portText.toLatin1() + "\"\r\n";
    writeSettings("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n" + portLine +
                  "\r\n");
    // A result of 1 means the start found its sensor, here in spite of the leading spaces and the
    // words after the port number.
    EXPECT_EQ(startProgram(), 1) << connLogText().toStdString();
    EXPECT_EQ(session().link.tcpPort, tcpPort);
    EXPECT_EQ(getText(mainPanel->connect.StringPortNumber), portText);

    // What closing the window writes; a real close would end every later wait here.
    saveSettings(panelState().settingsPath);
    QFile file(panelState().settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(portLine));
}

// The baud ring is the link's: a start that finds no sensor keeps the stored
// rate in it, so closing keeps it and the next CONNECT speaks at that rate.
TEST_F(PanelTest, AStartWithoutAnAnsweringSensorKeepsTheStoredBaudRate)
{
    writeSettings("[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 200\r\nRS232 BAUDRATE = "
                  "4\r\n\r\n");
    // Makes sure that the start really found no sensor, otherwise the checks on the kept rate
    // would prove nothing.
    ASSERT_NE(startProgram(), 1);
    auto &c = mainPanel->connect;
    EXPECT_EQ(getInt(c.DROPBaudRate), 4);
    ASSERT_TRUE(saveSettings(panelState().settingsPath));
    EXPECT_TRUE(paneltest::fileBytes(panelState().settingsPath).contains("RS232 BAUDRATE = 4\r\n"));

    // The sensor appears only now, after the failed start, so the connect has to use the rate
    // still standing in the ring.
    startPtySimulator();
    session().comPortDevices[simComPort] = pty->devicePath();
    setValue(c.NUMrs232comport, simComPort);
    click(c.CBTNTryToConnect);
    ASSERT_TRUE(linkTransport().serial().isOpen()) << connLogText().toStdString();
    // The ring holds an index and not a speed: 4 stands for 115200, as 2 stands for 38400 in the
    // baud-rate change below.
    EXPECT_EQ(linkTransport().serial().baudRate(), 115200);
}

TEST_F(ConnectionPage, BaudRateChangeReopensThePortAtTheNewSpeed)
{
    startPtySimulator();
    session().comPortDevices[simComPort] = pty->devicePath();
    setValue(mainPanel->connect.NUMrs232comport, simComPort);
    connectTo(0);
    ASSERT_TRUE(linkTransport().serial().isOpen());

    // Sets the index of the new speed; nothing is sent until the change button is pressed.
    setValue(mainPanel->connect.DROPBaudRate, 2);
    click(mainPanel->connect.CBTNChangeBaudRate);
    EXPECT_TRUE(connLogText().contains("Try to change baudrate..."));
    EXPECT_TRUE(connLogText().contains("Baudrate-change OK!"));
    // Both ends must have changed: the simulated sensor holds the new index and the reopened port
    // runs at the matching speed.
    EXPECT_EQ(simulator->device().baudIndex(), 2);
    ASSERT_TRUE(linkTransport().serial().isOpen());
    EXPECT_EQ(linkTransport().serial().baudRate(), 38400);
    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    EXPECT_TRUE(transact(8).ok());
}

// The port keeps its rate when the sensor does not confirm the change: the
// ring shows that rate again, and it is the one saved at close.
TEST_F(ConnectionPage, BaudRateChangeWithoutAnswerReportsTheTimeoutAndKeepsTheRateInUse)
{
    startPtySimulator();
    simulator->setFault({sim::FaultKind::Drop});
    openSerialLink(pty->devicePath(), simComPort, 4);
    session().times.serialReplyMs = 300;
    setValue(mainPanel->connect.DROPBaudRate, 0);
    click(mainPanel->connect.CBTNChangeBaudRate);
    EXPECT_EQ(statusLineText(), "Timeout: changing RS-232-baudrate...");
    EXPECT_TRUE(connLogText().endsWith("Timeout: changing RS-232-baudrate..."));
    EXPECT_EQ(getInt(mainPanel->connect.DROPBaudRate), 4);
    EXPECT_EQ(session().link.baudIndex, 4);
    EXPECT_EQ(linkTransport().serial().baudRate(), 115200);

    mainPanel->close();
    QFile saved(panelState().settingsPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("RS232 BAUDRATE = 4\r\n"));
}

TEST_F(ConnectionPage, HardwareInfoFileIsWrittenWhereTheUserSays)
{
    startTcpSimulator();
    pointPageAtTcp(tcpPort);
    connectTo(1);
    const QString path = dir.filePath("hw.ini");
    // Queues one answer for the file dialog. The first click uses it up, so the second finds none
    // and counts as cancelled.
    popups.fileAnswers.push_back(path);
    click(mainPanel->connect.CBTNGenerateHWInfoFile);
    EXPECT_EQ(statusLineText(), "Transmission [HW-INFO-FILE] successful!");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(
        text.startsWith("[GENERAL INFO]\r\nFILE TYPE:     = \"Hardware Initial File\"\r\n"));
    EXPECT_TRUE(text.contains("DATA Line0013 = \""));
    EXPECT_TRUE(text.contains("[CALIBDATA]\r\n"));

    // Cancelled: nothing written, the transfer's text stays.
    const QString other = dir.filePath("other.ini");
    click(mainPanel->connect.CBTNGenerateHWInfoFile);
    EXPECT_FALSE(QFile::exists(other));
    // The transfer runs before the file question, so its success text stands even when the user
    // then cancels.
    EXPECT_EQ(statusLineText(), "Transmission [HW-INFO-FILE] successful!");

    // A path that cannot be written is reported.
    popups.fileAnswers.push_back(dir.filePath("missing-folder/hw.ini"));
    click(mainPanel->connect.CBTNGenerateHWInfoFile);
    EXPECT_TRUE(statusLineText().startsWith("Hardware info file could not be written"));
}

TEST_F(ConnectionPage, HardwareInfoFileWithoutSensorReportsTheTransferError)
{
    click(mainPanel->connect.CBTNGenerateHWInfoFile);
    EXPECT_EQ(statusLineText(), "Transmission error [GENERATE HW-INFO-FILE]!");
    // After a failed transfer the user is not asked for a file name.
    EXPECT_TRUE(popups.fileRequests.empty());
}

// A sensor of another family answers the identification, but nothing may be
// written into it: whatever the user does on this page, its controls stay dimmed.
enum class PagePath {
    ConnectTcp,
    ConnectSerialThenAccept,
    ConnectSerialThenChangeBaudRate,
    ConnectTcpThenServiceMode
};

void PrintTo(PagePath path, std::ostream *os)
{
    *os << static_cast<int>(path);
}

class UnsupportedSensor : public ConnectionPage, public ::testing::WithParamInterface<PagePath>
{
  protected:
    // A simulator that differs from the default one in its firmware text, which is enough for the
    // program to treat it as another family.
    static sim::SensorConfig otherFamily()
    {
        sim::SensorConfig config;
        config.firmwareText = "K-ZIR-LT-20.V2-05.fw Build-1";
        return config;
    }
};

TEST_P(UnsupportedSensor, KeepsTheSensorControlsDimmed)
{
    auto &c = mainPanel->connect;
    if (GetParam() == PagePath::ConnectTcp || GetParam() == PagePath::ConnectTcpThenServiceMode) {
        startTcpSimulator(otherFamily());
        pointPageAtTcp(tcpPort);
        connectTo(1);
        // The link itself stays up: an unsupported sensor is connected, and it is the controls
        // that are held back.
        ASSERT_EQ(session().link.tcpConnected, 1);
    } else {
        startPtySimulator(otherFamily());
        session().comPortDevices[simComPort] = pty->devicePath();
        setValue(c.NUMrs232comport, simComPort);
        connectTo(0);
        ASSERT_TRUE(linkTransport().serial().isOpen());
    }
    EXPECT_EQ(statusLineText(), "Please use K-ZIR-LT-Divor software version!");
    if (GetParam() == PagePath::ConnectSerialThenAccept) {
        // The accept button is enabled by hand so that the click takes effect and the path through
        // accept is really run.
        setDimmed(c.CBTNAcceptComSetting, false);
        click(c.CBTNAcceptComSetting);
    } else if (GetParam() == PagePath::ConnectSerialThenChangeBaudRate) {
        setValue(c.DROPBaudRate, 2);
        click(c.CBTNChangeBaudRate);
        EXPECT_TRUE(connLogText().contains("Baudrate-change OK!"));
    } else if (GetParam() == PagePath::ConnectTcpThenServiceMode) {
        // Opens service mode and closes it again. Closing normally enables Send and Get, which
        // must not happen with this sensor.
        rightDoubleClick(mainPanel->calib.TEXTcalibration);
        rightDoubleClick(mainPanel->calib.TEXTcalibration);
        ASSERT_EQ(panelState().calibLocked, 1);
    }
    auto &m = mainPanel->main;
    for (QWidget *w :
         {(QWidget *)m.BTNSend, (QWidget *)m.BTNGet, (QWidget *)m.BTNRun, (QWidget *)m.BTNVideo,
          (QWidget *)m.ButtonReset, (QWidget *)mainPanel->para.ButtonTeach})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The warning has to remain in red after the chosen path, not just right after the connect.
    EXPECT_EQ(m.statusLine->palette().color(QPalette::Text), QColor(0xFF, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Paths, UnsupportedSensor,
                         ::testing::Values(PagePath::ConnectTcp, PagePath::ConnectSerialThenAccept,
                                           PagePath::ConnectSerialThenChangeBaudRate,
                                           PagePath::ConnectTcpThenServiceMode),
                         [](const auto &info) {
                             // The names become part of the test names, so they must be unique and
                             // free of blanks. The empty string after the switch gives the lambda
                             // a result for values outside the enum.
                             switch (info.param) {
                             case PagePath::ConnectTcp:
                                 return "ConnectTcp";
                             case PagePath::ConnectSerialThenAccept:
                                 return "ConnectSerialThenAccept";
                             case PagePath::ConnectSerialThenChangeBaudRate:
                                 return "ConnectSerialThenChangeBaudRate";
                             case PagePath::ConnectTcpThenServiceMode:
                                 return "ConnectTcpThenServiceMode";
                             }
                             return "";
                         });
