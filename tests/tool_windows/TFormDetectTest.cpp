/*
 * Drives the TFormDetect device-discovery window through its slots and widgets against a fake
 * device, a scripted prompter and a recording launcher, then checks what the grid, labels, socket,
 * timer and prompts show. Every test gets a fresh fixture whose window is built from the fake
 * device's tool options. Announcements reach the window either directly through UDPServerUDPRead
 * or through the real socket when the fake device replies. Searches are started by button slots
 * and the countdown is advanced by calling TimerFINDTimer by hand, so no test waits for the real
 * timer. Apply, telnet and web are judged by the datagrams the fake device receives, the
 * prompter's recorded messages and the launcher's recorded strings.
 */
#include "tool/windows/TFormDetect.h"

#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/SearchRequest.h"
#include "tool/protocol/SetAddressMessage.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
DeviceAnnouncement announcement(int n, const QString &name = "Line")
{
    return DeviceAnnouncement{QStringLiteral("00-1A-2B-3C-4D-%1").arg(n, 2, 10, QChar('0')),
                              QStringLiteral("127.0.0.%1").arg(10 + n),
                              "127.0.0.1",
                              "255.0.0.0",
                              name,
                              "127.0.0.1",
                              "2.1.07b",
                              "CB-4100 Quad Server Extra"};
}

// The window's initializer uses device, prompter and launcher. Members are built in declaration
// order, so window must stay declared after those three.
class TFormDetectTest : public ::testing::Test {
protected:
    FakeDevice device;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    TFormDetect window{device.toolOptions(), prompter, launcher, QString()};

    // Calls the datagram handler synchronously, bypassing the socket, so the row exists as soon as
    // this returns and no event loop is needed.
    void announce(int n, const QString &name = "Line") { window.UDPServerUDPRead(announcement(n, name).build()); }
    QModelIndex cellAt(int row, int column) { return window.RGrid->model()->index(row, column); }
    // Writes through the window's device list rather than an editor, so the Apply box is not
    // ticked. Tests that need a ticked row call tick as well.
    void setText(int row, int column, const QString &text) { window.devices().setText(row, column, text); }
    // The open cell editor (a closed one may linger until deferred deletion).
    QLineEdit *openEditor()
    {
        // findChildren can also return an editor that has closed but is not yet deleted. Only the
        // visible one is the editor in use.
        for (QLineEdit *editor : window.RGrid->findChildren<QLineEdit *>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }
    // Sets the check state through the model, the same path a click on the Apply box takes.
    void tick(int row) { window.RGrid->model()->setData(cellAt(row, TFormDetect::ColApply), Qt::Checked, Qt::CheckStateRole); }
};
} // namespace

// The window is never shown here, so PnlTime is checked only for not being visible. With no rows,
// selectedRow still reports 0.
TEST_F(TFormDetectTest, StartsEmpty)
{
    EXPECT_EQ(window.windowTitle(), "Tolvenic v1.0");
    EXPECT_EQ(window.objectName(), "TFormDetect");
    EXPECT_EQ(window.size(), QSize(977, 538));
    // The window opens centred on the primary screen's available area.
    EXPECT_EQ(window.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_EQ(window.deviceCount(), 0);
    EXPECT_EQ(window.selectedRow(), 0);
    EXPECT_EQ(window.lblcount->text(), "");
    EXPECT_FALSE(window.PnlTime->isVisible());
    EXPECT_FALSE(window.socket().isActive());
    EXPECT_TRUE(window.FlatButton8->isEnabled());
    EXPECT_TRUE(window.FlatButton10->isEnabled());
    EXPECT_TRUE(window.FlatButton7->isEnabled());
    const QStringList titles{"Model", "MAC Address", "Version", "Device Name", "IP Address", "Subnet Mask",
                             "Gateway", "Corvanel IP", "Apply"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(window.RGrid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    // Columns 9 to 11 come after the nine titled columns and stay hidden.
    for (int c : {9, 10, 11})
        EXPECT_TRUE(window.RGrid->isColumnHidden(c));
    EXPECT_EQ(window.RGrid->columnWidth(3), 150);
}

// One announcement fills the whole row. The applied-IP cell starts equal to the announced IP, and
// telnet and web later compare the typed IP against it.
TEST_F(TFormDetectTest, AnnouncementFillsARowCutToItsColumns)
{
    announce(1);
    ASSERT_EQ(window.deviceCount(), 1);
    EXPECT_EQ(window.cell(0, TFormDetect::ColModel), "CB-4100 Quad Ser"); // 16 of 20
    EXPECT_EQ(window.cell(0, TFormDetect::ColMac), "00-1A-2B-3C-4D-01");
    EXPECT_EQ(window.cell(0, TFormDetect::ColVersion), "2.1.07b");
    EXPECT_EQ(window.cell(0, TFormDetect::ColName), "Line");
    EXPECT_EQ(window.cell(0, TFormDetect::ColIp), "127.0.0.11");
    EXPECT_EQ(window.cell(0, TFormDetect::ColMask), "255.0.0.0");
    EXPECT_EQ(window.cell(0, TFormDetect::ColGateway), "127.0.0.1");
    EXPECT_EQ(window.cell(0, TFormDetect::ColCorvanelIp), "127.0.0.1");
    EXPECT_EQ(window.cell(0, TFormDetect::ColAppliedIp), "127.0.0.11");
    EXPECT_FALSE(window.applyTicked(0));
    EXPECT_EQ(window.lblcount->text(), "Current : 1");
}

// A second announcement with the same MAC is dropped, so the first row keeps its name "Line".
// Valid datagrams of other message kinds are ignored as well.
TEST_F(TFormDetectTest, DuplicatesAndForeignDatagramsAreDropped)
{
    announce(1);
    announce(1, "second copy");
    announce(2);
    window.UDPServerUDPRead(SearchRequest::build());
    window.UDPServerUDPRead(SetAddressMessage{"00-1A-2B-3C-4D-09", "1.1.1.1", "1.1.1.1", "1.1.1.1", "1.1.1.1", ""}.build());
    // An ETX byte inside the frame does not count; a frame is taken only when ETX is its last
    // byte.
    window.UDPServerUDPRead(announcement(3).build().left(84) + "\x03" + QByteArray(1, 'x')); // no ETX at the end
    EXPECT_EQ(window.deviceCount(), 2);
    EXPECT_EQ(window.cell(0, TFormDetect::ColName), "Line");
    EXPECT_EQ(window.lblcount->text(), "Current : 2");
}

// A datagram of this shape is not listed as a device. It is kept whole in a single slot until
// clearFirmwareAnswer empties it.
TEST_F(TFormDetectTest, FirmwareAnswerFillsTheSlot)
{
    const QByteArray answer = QByteArray("\x02" "f") + QByteArray(6, '\x01') + QByteArray("3") + QByteArray(7, '\0')
        + QByteArray(1, '\0') + "\x03";
    window.UDPServerUDPRead(answer);
    EXPECT_TRUE(window.firmwareAnswerReceived());
    EXPECT_EQ(window.firmwareAnswerText(), answer);
    window.clearFirmwareAnswer();
    EXPECT_FALSE(window.firmwareAnswerReceived());
}

// A broadcast search clears the grid, opens the socket with broadcast permission, shows a
// 10-second countdown and disables both button panels.
TEST_F(TFormDetectTest, SearchBroadcastsAndCountsDown)
{
    announce(5); // from an earlier search
    window.FlatButton2Click();
    EXPECT_EQ(window.deviceCount(), 0); // every search starts from an empty grid
    EXPECT_EQ(window.RGrid->rowCount(), 0);
    const QNetworkDatagram request = device.receive();
    ASSERT_TRUE(request.isValid());
    EXPECT_EQ(request.data(), SearchRequest::build());
    EXPECT_TRUE(window.socket().isActive());
    EXPECT_TRUE(window.socket().broadcastPermission());
    // A broadcast search sets searchMark to -1; the search by IP below sets it to 0.
    EXPECT_EQ(window.searchMark(), -1);
    EXPECT_FALSE(window.PnlTime->isHidden());
    EXPECT_EQ(window.PnlTimeCaption->text(), "        Remain timeout = 10sec");
    EXPECT_FALSE(window.FlatPanel1->isEnabled());
    EXPECT_FALSE(window.FlatPanel2->isEnabled());
    EXPECT_TRUE(window.FlatButton1->isEnabled()); // Apply stands outside the bar

    // A real answer through the socket.
    QSignalSpy received(&window.socket(), &ToolSocket::datagramReceived);
    device.reply(announcement(1).build());
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(window.deviceCount(), 1);

    // Every tick lowers the shown count by one: ticks 1 to 9 show 9 down to 1. The tenth tick ends
    // the search by hiding the panel, stopping the timer, closing the socket and re-enabling the
    // panels.
    for (int i = 9; i >= 1; --i) {
        window.TimerFINDTimer();
        EXPECT_EQ(window.PnlTimeCaption->text(), QStringLiteral("        Remain timeout = %1sec").arg(i));
    }
    window.TimerFINDTimer();
    EXPECT_TRUE(window.PnlTime->isHidden());
    EXPECT_FALSE(window.TimerFIND->isActive());
    EXPECT_FALSE(window.socket().isActive());
    EXPECT_TRUE(window.FlatPanel1->isEnabled());
    // A broadcast search that found a device shows no message when it ends.
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// Even with no rows after the ten ticks, a broadcast search ends without a prompt, unlike the
// search by IP.
TEST_F(TFormDetectTest, BroadcastSearchThatFindsNothingEndsSilently)
{
    window.FlatButton2Click();
    for (int i = 0; i < 10; ++i)
        window.TimerFINDTimer();
    EXPECT_TRUE(window.PnlTime->isHidden());
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// The rows are announced after the search starts, so the grid clearing at the start does not
// remove them. Stop ends the search the same way the timeout does and keeps those rows.
TEST_F(TFormDetectTest, StopKeepsTheRowsFoundSoFar)
{
    window.FlatButton2Click();
    announce(1);
    announce(2);
    window.TimerFINDTimer();
    window.FlatButton6Click();
    EXPECT_TRUE(window.PnlTime->isHidden());
    EXPECT_FALSE(window.TimerFIND->isActive());
    EXPECT_FALSE(window.socket().isActive());
    EXPECT_TRUE(window.FlatPanel1->isEnabled());
    EXPECT_EQ(window.deviceCount(), 2);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// askSearchAddress is swapped for a lambda so no dialog opens. An address starts a unicast search:
// the grid is cleared, searchMark becomes 0 and broadcast permission stays off.
TEST_F(TFormDetectTest, SearchByIpWithoutAnAnswer)
{
    announce(1);
    window.askSearchAddress = [] { return std::optional<QString>("127.0.0.2"); };
    window.FlatButton3Click();
    EXPECT_EQ(window.deviceCount(), 0);
    EXPECT_EQ(window.searchMark(), 0);
    const QNetworkDatagram request = device.receive();
    ASSERT_TRUE(request.isValid());
    EXPECT_EQ(request.data(), SearchRequest::build());
    EXPECT_FALSE(window.socket().broadcastPermission());
    for (int i = 0; i < 10; ++i)
        window.TimerFINDTimer();
    // When ten ticks pass with no row, a search by IP reports that nothing answered.
    EXPECT_EQ(prompter.messages(), QStringList{"There is no calderbeam."});
}

// The reply passes through the socket before the countdown runs out. With one row listed at the
// end, no message is shown.
TEST_F(TFormDetectTest, SearchByIpWithAnAnswer)
{
    window.askSearchAddress = [] { return std::optional<QString>("127.0.0.2"); };
    window.FlatButton3Click();
    ASSERT_TRUE(device.receive().isValid());
    QSignalSpy received(&window.socket(), &ToolSocket::datagramReceived);
    device.reply(announcement(4).build());
    ASSERT_TRUE(received.wait(2000));
    for (int i = 0; i < 10; ++i)
        window.TimerFINDTimer();
    EXPECT_EQ(window.deviceCount(), 1);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// An empty optional means the address dialog was cancelled: the old row stays, the socket is not
// opened and nothing is sent.
TEST_F(TFormDetectTest, SearchByIpCancelledDoesNothing)
{
    announce(1);
    window.askSearchAddress = [] { return std::optional<QString>(); };
    window.FlatButton3Click();
    EXPECT_EQ(window.deviceCount(), 1);
    EXPECT_FALSE(window.socket().isActive());
    EXPECT_FALSE(device.hasPending());
}

// With no rows, Apply only prompts to search first.
TEST_F(TFormDetectTest, ApplyWithoutDevices)
{
    window.FlatButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"There is no Calderbeam.\r\nPlease search the Calderbeam."});
}

// Apply checks the address cells of every row, ticked or not, before it sends anything. The first
// bad cell becomes current, ticks are kept and no datagram goes out.
TEST_F(TFormDetectTest, ApplyChecksEveryRowsAddressesFirst)
{
    struct Case { const char *what; int row; int column; const char *text; };
    const Case cases[] = {
        {"IP with a part above 255", 0, TFormDetect::ColIp, "127.0.0.256"},
        {"mask with three parts", 1, TFormDetect::ColMask, "255.0.0"},
        {"gateway with %", 0, TFormDetect::ColGateway, "127.0.0.1%"},
        {"Corvanel IP of an unticked row", 1, TFormDetect::ColCorvanelIp, "127.0.0.'1"},
    };
    for (const auto &c : cases) {
        // The same window serves every case, so the list and the prompts are reset first; each
        // case then starts from two rows with row 0 ticked.
        window.clearList();
        prompter.clear();
        announce(1);
        announce(2);
        tick(0);
        setText(c.row, c.column, c.text);
        window.FlatButton1Click();
        // The doubled quote is part of the text the window shows.
        EXPECT_EQ(prompter.messages(), QStringList{"Please check the IP''s setting."}) << c.what;
        EXPECT_EQ(window.RGrid->currentRow(), c.row) << c.what;
        EXPECT_EQ(window.RGrid->currentColumn(), c.column) << c.what;
        EXPECT_TRUE(window.applyTicked(0)) << c.what;
        EXPECT_FALSE(device.hasPending()) << c.what << ": nothing is sent";
    }
}

// Rows exist but none is ticked, so Apply prompts and sends nothing.
TEST_F(TFormDetectTest, ApplyWithNoRowTicked)
{
    announce(1);
    window.FlatButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"No device is applied."});
    EXPECT_FALSE(device.hasPending());
}

// Apply sends one address message for each ticked row, from top to bottom. Afterwards the rows are
// unticked, and each typed IP becomes the applied IP.
TEST_F(TFormDetectTest, ApplySendsTheTickedRowsInOrder)
{
    announce(1);
    announce(2);
    announce(3);
    setText(0, TFormDetect::ColIp, "127.0.0.50");
    setText(0, TFormDetect::ColName, "Renamed");
    tick(0);
    tick(2);
    window.FlatButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"2 Device(s) ' configuration is Successful"});

    // Row 0's message is received first and row 2's second; row 1 is unticked and sends nothing.
    const auto first = SetAddressMessage::read(device.receive().data());
    const auto second = SetAddressMessage::read(device.receive().data());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (SetAddressMessage{"00-1A-2B-3C-4D-01", "127.0.0.50", "127.0.0.1", "255.0.0.0", "127.0.0.1",
                                         "Renamed"}));
    EXPECT_EQ(second->macText, "00-1A-2B-3C-4D-03");
    EXPECT_FALSE(device.hasPending());

    EXPECT_FALSE(window.applyTicked(0));
    EXPECT_FALSE(window.applyTicked(2));
    EXPECT_EQ(window.cell(0, TFormDetect::ColAppliedIp), "127.0.0.50");
    // The socket stays open after Apply, so later announcements can still be listed.
    EXPECT_TRUE(window.socket().isActive()); // later announcements are still listed

    // Telnet now uses the new address without a warning.
    prompter.clear();
    // Row 0's IP now equals its applied IP, so telnet raises no warning about an unapplied
    // address.
    window.RGrid->setCurrentCell(0, 0);
    window.FlatButton5Click(TFormDetect::TagTelnet);
    EXPECT_TRUE(prompter.messages().isEmpty());
    EXPECT_EQ(launcher.launched.last(), "telnet:127.0.0.50");
}

TEST_F(TFormDetectTest, AddressesTypedWithLeadingZerosAreUsedInPlainFormAfterTheCheck)
{
    // arp, telnet and browsers read "010.000.000.077" as octal (8.0.0.63): after the
    // check, every use of an address sees the plain form that is also sent.
    announce(1);
    announce(2);
    setText(0, TFormDetect::ColIp, "127.000.000.050");
    setText(0, TFormDetect::ColMask, "255.000.000.000");
    setText(0, TFormDetect::ColGateway, "127.0.0.001");
    setText(1, TFormDetect::ColCorvanelIp, "0127.0.0.01"); // a row that is not ticked is written back too
    tick(0);
    window.FlatButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"1 Device(s) ' configuration is Successful"});
    const auto sent = SetAddressMessage::read(device.receive().data());
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, (SetAddressMessage{"00-1A-2B-3C-4D-01", "127.0.0.50", "127.0.0.1", "255.0.0.0", "127.0.0.1", "Line"}));
    EXPECT_EQ(window.cell(0, TFormDetect::ColIp), "127.0.0.50");
    EXPECT_EQ(window.cell(0, TFormDetect::ColMask), "255.0.0.0");
    EXPECT_EQ(window.cell(0, TFormDetect::ColGateway), "127.0.0.1");
    EXPECT_EQ(window.cell(0, TFormDetect::ColAppliedIp), "127.0.0.50");
    EXPECT_EQ(window.cell(1, TFormDetect::ColCorvanelIp), "127.0.0.1");

    prompter.clear();
    launcher.launched.clear();
    window.RGrid->setCurrentCell(0, 0);
    window.FlatButton5Click(TFormDetect::TagWeb);
    window.FlatButton5Click(TFormDetect::TagTelnet);
    // Each web or telnet press first runs arp -s with the IP and the MAC, its dashes turned into
    // colons, and only then opens the browser or telnet.
    EXPECT_EQ(launcher.launched, (QStringList{"start:arp -s 127.0.0.50 00:1A:2B:3C:4D:01", "url:http://127.0.0.50",
                                              "start:arp -s 127.0.0.50 00:1A:2B:3C:4D:01", "telnet:127.0.0.50"}));
    EXPECT_TRUE(prompter.messages().isEmpty());

    // Typed but not applied: arp gets the plain form, and the same address written
    // with zeros is no new address.
    launcher.launched.clear();
    window.RGrid->setCurrentCell(1, 0);
    setText(1, TFormDetect::ColIp, "127.0.0.012");
    window.FlatButton5Click(TFormDetect::TagTelnet);
    EXPECT_EQ(launcher.launched, (QStringList{"start:arp -s 127.0.0.12 00:1A:2B:3C:4D:02", "telnet:127.0.0.12"}));
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// A second fake device supplies separate options. With the three-argument constructor, the local
// server name comes from ToolServerName::current() and starts with "TFormDetect-".
TEST_F(TFormDetectTest, TheLocalServerIsNamedForThisUserAndDisplay)
{
    FakeDevice other;
    TFormDetect named(other.toolOptions(), prompter, launcher);
    EXPECT_EQ(named.localServerName(), ToolServerName::current());
    EXPECT_TRUE(named.localServerName().startsWith("TFormDetect-"));
}

// Editing goes through a real cell editor and real key events. Unlike setText, this ticks the
// edited row's Apply box and applies the key filter of address cells.
TEST_F(TFormDetectTest, TypingInARowTicksItsApplyBoxAndAddressCellsFilterKeys)
{
    announce(1);
    announce(2);
    // The window must be shown so the editor is visible and receives key events.
    window.show();
    window.RGrid->setFocus();

    window.RGrid->setCurrentCell(1, TFormDetect::ColName);
    window.RGrid->edit(cellAt(1, TFormDetect::ColName));
    auto *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes the typed keys replace the old cell text.
    editor->selectAll();
    QTest::keyClicks(editor, "Xyz");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits the editor through a queued call
    EXPECT_EQ(window.cell(1, TFormDetect::ColName), "Xyz");
    EXPECT_TRUE(window.applyTicked(1));
    EXPECT_FALSE(window.applyTicked(0));

    window.RGrid->setCurrentCell(0, TFormDetect::ColIp);
    window.RGrid->edit(cellAt(0, TFormDetect::ColIp));
    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // Letters and spaces are dropped while digits, dots, % and ' are kept, giving
    // "10.0%'.0.1234567890123". Keeping the first 15 characters of that leaves "10.0%'.0.123456".
    QTest::keyClicks(editor, "1a0.b0%'.c0.x1 234567890123");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits the editor through a queued call
    EXPECT_EQ(window.cell(0, TFormDetect::ColIp), "10.0%'.0.123456"); // filtered, then 15 characters kept
    EXPECT_TRUE(window.applyTicked(0));
}

// Model, MAC and version cannot be edited; name, IP and Corvanel IP can.
TEST_F(TFormDetectTest, ReadOnlyColumnsDoNotEdit)
{
    announce(1);
    for (int c : {TFormDetect::ColModel, TFormDetect::ColMac, TFormDetect::ColVersion})
        EXPECT_FALSE(window.RGrid->model()->flags(cellAt(0, c)) & Qt::ItemIsEditable) << c;
    for (int c : {TFormDetect::ColName, TFormDetect::ColIp, TFormDetect::ColCorvanelIp})
        EXPECT_TRUE(window.RGrid->model()->flags(cellAt(0, c)) & Qt::ItemIsEditable) << c;
}

// Web with an empty grid gives the same prompt as Apply with an empty grid and launches nothing.
TEST_F(TFormDetectTest, TelnetAndWeb)
{
    window.FlatButton5Click(TFormDetect::TagWeb);
    EXPECT_EQ(prompter.messages(), QStringList{"There is no Calderbeam.\r\nPlease search the Calderbeam."});
    EXPECT_TRUE(launcher.launched.isEmpty());

    prompter.clear();
    announce(1);
    announce(2);
    // selectedRow follows the grid's current cell, so the launches use row 1's address,
    // 127.0.0.12.
    window.RGrid->setCurrentCell(1, 0);
    EXPECT_EQ(window.selectedRow(), 1);
    window.FlatButton5Click(TFormDetect::TagWeb);
    window.FlatButton5Click(TFormDetect::TagTelnet);
    EXPECT_EQ(launcher.launched, (QStringList{"start:arp -s 127.0.0.12 00:1A:2B:3C:4D:02", "url:http://127.0.0.12",
                                              "start:arp -s 127.0.0.12 00:1A:2B:3C:4D:02", "telnet:127.0.0.12"}));
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// If the typed IP differs from the applied IP, a warning is shown and the browser opens the
// applied 127.0.0.11. The arp entry, however, is made with the typed 127.0.0.99.
TEST_F(TFormDetectTest, TelnetOnAnEditedButUnappliedAddressUsesThePreviousOne)
{
    announce(1);
    setText(0, TFormDetect::ColIp, "127.0.0.99");
    window.FlatButton5Click(TFormDetect::TagWeb);
    EXPECT_EQ(prompter.messages(), QStringList{"You do not apply the new ip. so, This time use the previous IP"});
    EXPECT_EQ(launcher.launched.last(), "url:http://127.0.0.11");
    EXPECT_EQ(launcher.launched.first(), "start:arp -s 127.0.0.99 00:1A:2B:3C:4D:01");
}

// A typed IP that is not an IPv4 address is not given to arp. Telnet still opens the applied IP,
// with the usual warning about an unapplied address.
TEST_F(TFormDetectTest, OnlyAnIpv4AddressReachesArpTelnetOrTheBrowser)
{
    announce(1);
    window.RGrid->setCurrentCell(0, 0);
    // Typed, not applied, and no address: arp is not run with it.
    setText(0, TFormDetect::ColIp, "-f/etc/ethers");
    window.FlatButton5Click(TFormDetect::TagTelnet);
    EXPECT_EQ(launcher.launched, QStringList{"telnet:127.0.0.11"});
    EXPECT_EQ(prompter.messages(), QStringList{"You do not apply the new ip. so, This time use the previous IP"});

    // The address the device is reached at is no address: nothing starts.
    for (const int tag : {TFormDetect::TagWeb, TFormDetect::TagTelnet}) {
        SCOPED_TRACE(tag);
        setText(0, TFormDetect::ColIp, "127.0.0.11");
        setText(0, TFormDetect::ColAppliedIp, "--trace=/tmp/victim");
        launcher.launched.clear();
        prompter.clear();
        window.FlatButton5Click(tag);
        EXPECT_TRUE(launcher.launched.isEmpty());
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_EQ(prompter.shown[0].kind, "warning");
        EXPECT_TRUE(prompter.shown[0].text.endsWith("\r<--trace=/tmp/victim> is not an IPv4 address."));
    }
}

// With launcher.fail set, the web warning ends with the launcher's own failReason. The telnet
// warning gives a fixed reason instead.
TEST_F(TFormDetectTest, ABrowserOrTelnetThatCannotStartSaysWhy)
{
    announce(1);
    window.RGrid->setCurrentCell(0, 0);
    launcher.fail = true;
    window.FlatButton5Click(TFormDetect::TagWeb);
    window.FlatButton5Click(TFormDetect::TagTelnet);
    EXPECT_EQ(prompter.texts("warning"),
              QStringList({"Web browser could not be started.\r" + launcher.failReason,
                           "Telnet could not be started.\rNo terminal emulator with a telnet client was found."}));
}

// While redraws are held, the grid turns updates off but keeps adding rows, so the count and label
// stay current. redrawNow or the redraw timer releases the hold.
TEST_F(TFormDetectTest, RowsArrivingSoonAfterTheGridWasDrawnAreDrawnWithTheNextRedraw)
{
    // Under a flood the grid is drawn a few times a second, not after every few rows;
    // the rows are listed at once all the same.
    announce(1);
    EXPECT_FALSE(window.RGrid->isHoldingRedraws()); // not drawn lately: shown at once
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A one-minute interval keeps the hold in place for the checks below, and repaint marks the
    // grid as just drawn.
    window.RGrid->setRedrawInterval(60'000);
    window.RGrid->repaint();
    announce(2);
    announce(3);
    EXPECT_TRUE(window.RGrid->isHoldingRedraws());
    EXPECT_FALSE(window.RGrid->updatesEnabled());
    EXPECT_EQ(window.deviceCount(), 3);
    EXPECT_EQ(window.lblcount->text(), "Current : 3");
    window.RGrid->redrawNow();
    EXPECT_FALSE(window.RGrid->isHoldingRedraws());
    EXPECT_TRUE(window.RGrid->updatesEnabled());

    // The redraw comes by itself.
    window.RGrid->setRedrawInterval(50);
    window.RGrid->repaint();
    announce(4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.RGrid->updatesEnabled(); }, 5000));
}

// Saves two screenshots into the test binary's directory: the idle window, and the window during a
// countdown.
TEST_F(TFormDetectTest, RendersWithDevicesAndCountdown)
{
    const char *names[] = {"Pump room", "Dock 3", "Packing line", "Boiler house"};
    for (int n = 1; n <= 4; ++n)
        announce(n, names[n - 1]);
    tick(1);
    window.RGrid->setCurrentCell(1, 0);
    window.show();
    // Kept beside the test binary for a look at the window.
    const QImage idle = window.grab().toImage();
    EXPECT_EQ(idle.size(), QSize(977, 538));
    EXPECT_TRUE(idle.save(QStringLiteral(TEST_BINARY_DIR) + "/tolvenic-main.png"));
    window.startCountdown(true);
    // One tick after the countdown starts, the panel shows 9 seconds in the second screenshot.
    window.TimerFINDTimer();
    EXPECT_TRUE(window.grab().toImage().save(QStringLiteral(TEST_BINARY_DIR) + "/tolvenic-searching.png"));
    // Stops the countdown started above, which hides the panel and stops the timer.
    window.FlatButton6Click();
}

// Each point is (column, row). Keyboard moves stay inside the editable columns: from the name
// column (3) to Apply (8), wrapping to the next or previous row.
TEST_F(TFormDetectTest, MovingBetweenCellsSkipsTheReadOnlyColumns)
{
    announce(1);
    announce(2);
    window.show();
    window.RGrid->setFocus();
    const auto at = [this] { return QPoint(window.RGrid->currentColumn(), window.RGrid->currentRow()); };
    struct Case { const char *what; int row; int column; int key; Qt::KeyboardModifiers modifiers; QPoint to; };
    const Case cases[] = {
        {"Tab from Apply to the next row's name", 0, TFormDetect::ColApply, Qt::Key_Tab, {}, {3, 1}},
        {"Tab from the name to the address", 0, TFormDetect::ColName, Qt::Key_Tab, {}, {4, 0}},
        {"Back-tab from the name to the previous row's Apply", 1, TFormDetect::ColName, Qt::Key_Backtab, {},
         {8, 0}},
        {"Left from the name stays", 1, TFormDetect::ColName, Qt::Key_Left, {}, {3, 1}},
        {"Right from Apply stays (hidden columns follow)", 1, TFormDetect::ColApply, Qt::Key_Right, {}, {8, 1}},
        {"Home goes to the name", 1, TFormDetect::ColGateway, Qt::Key_Home, {}, {3, 1}},
        {"End goes to Apply", 0, TFormDetect::ColName, Qt::Key_End, {}, {8, 0}},
        {"Down keeps the column", 0, TFormDetect::ColMask, Qt::Key_Down, {}, {5, 1}},
    };
    for (const auto &c : cases) {
        window.RGrid->setCurrentCell(c.row, c.column);
        QTest::keyClick(window.RGrid, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(at(), c.to) << c.what;
    }

    // Tab out of an open editor moves on the same way.
    window.RGrid->setCurrentCell(0, TFormDetect::ColCorvanelIp);
    window.RGrid->edit(cellAt(0, TFormDetect::ColCorvanelIp));
    ASSERT_NE(openEditor(), nullptr);
    QTest::keyClick(openEditor(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(at(), QPoint(8, 0));
    // From Apply, Tab wraps to the name column of the next row.
    QTest::keyClick(window.RGrid, Qt::Key_Tab);
    EXPECT_EQ(at(), QPoint(3, 1));
}
