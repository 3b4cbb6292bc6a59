/*
 * Tests the configuration dialog, which reads one device's settings over UDP into three pages,
 * lets them be edited, and writes them back. It then tests how the device window opens that
 * dialog. Device answers are handed straight to `ConfigUDPUDPRead`, while the requests the form
 * sends are taken from the fake device's queue and identified by their second byte. A
 * configuration is an 81-byte network record, then one 41-byte operation record per port, then one
 * 16-byte serial record per port. `answerReads` slices `SettingsFile::build` in that order. The
 * second fixture drives the window's Configure and Import buttons and the double-clicked dialog,
 * which shares the window's socket.
 */
#include "tool/windows/TConfigForm.h"

#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/support/DeviceAnswer.h"
#include "tests/support/SpokenName.h"
#include "tests/support/TempDir.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/MacRequest.h"
#include "tool/protocol/SettingsFile.h"
#include "tool/windows/TFormDetect.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QDeadlineTimer>
#include <QTimer>
#include <QUdpSocket>

#include <optional>

namespace {
// The MAC of the device the form is prepared for; records carrying any other MAC are ignored, as
// one test checks.
const char *const Mac = "02-CB-00-00-00-03";

// Builds a configuration for `Mac` with `ports` ports; source ports run 4001, 4002, and only port
// 1 has the last flag set, which shows as Nodelay checked.
SettingsFile deviceConfiguration(int ports = 2, bool lanPort = true)
{
    SettingsFile f;
    NetworkRecord &n = f.network;
    n.macText = Mac;
    // Written as the bytes 7f 00 01 03, which the DHCP test expects at offset 9 of the network
    // record.
    n.ip = "127.0.1.3";
    n.gateway = "127.0.0.1";
    n.mask = "255.0.0.0";
    n.dns = "127.0.0.53";
    n.name = "Kiln-03";
    n.corvanelIp = "127.0.0.1";
    n.corvanelPort = "4000";
    n.telnet = 1;
    n.web = 1;
    n.lanPort = lanPort;
    n.bridge = 1;
    // Appears as 0a 01 01 03 at offset 69 of the network record, even when the LAN panel is hidden
    // or disabled.
    n.lanIp = "10.1.1.3";
    n.lanMask = "255.255.255.0";
    n.portCount = ports;
    // Carried back unchanged at offset 79 of the network record.
    n.deviceByte = 0x42;
    for (int i = 0; i < ports; ++i) {
        f.operations << PortOperationRecord{'O',        Mac, i,   "TCP_Server", QString::number(4001 + i),
                                            QStringLiteral("Line %1").arg(i + 1), "Data", "127.0.0.1", "0",
                                            "30",       "5", i == 1};
        f.serials << PortSerialRecord{'U', Mac, i, "RS232", "115200", "8", "1", "None", "RTS/CTS"};
    }
    return f;
}

class TConfigFormTest : public ::testing::Test {
protected:
    FakeDevice device;
    ScriptedPrompter prompter;
    ToolSocket socket{device.toolOptions()};
    TConfigForm form{socket, prompter};

    // The device answers the three read requests with `config`.
    void answerReads(const SettingsFile &config)
    {
        // For two ports the slices start at 0, 81, 122, 163 and 179, for 195 bytes in all.
        const QByteArray bytes = config.build();
        const int ports = config.network.portCount;
        form.ConfigUDPUDPRead(answered(bytes.left(81)));
        for (int i = 0; i < ports; ++i)
            form.ConfigUDPUDPRead(answered(bytes.mid(81 + 41 * i, 41)));
        for (int i = 0; i < ports; ++i)
            form.ConfigUDPUDPRead(answered(bytes.mid(81 + 41 * ports + 16 * i, 16)));
    }
    // Preparing binds the socket and sends the three read requests; an ASSERT here only leaves
    // this helper, so the calling test goes on.
    void prepare() { ASSERT_TRUE(form.prepareForDevice("CB-4400", Mac, "2.4.1")); }
    // What the form has sent so far (it sends from its handlers, on this thread).
    QByteArrayList sent()
    {
        // Tests call this on its own to skip past earlier requests, relying on each call giving
        // only what was sent since the previous one.
        QByteArrayList got;
        for (const QNetworkDatagram &d : device.queued())
            got << d.data();
        return got;
    }
    static QString letters(const QByteArrayList &datagrams)
    {
        QString text;
        // The second byte is the request letter; 0x3F, a question mark, stands in for a datagram
        // too short to have one.
        for (const QByteArray &d : datagrams)
            text += QChar::fromLatin1(d.size() > 1 ? d[1] : char(0x3F));
        return text;
    }
    void type(QWidget *widget, const QString &text) { QTest::keyClicks(widget, text); }
};
} // namespace

TEST_F(TConfigFormTest, LooksAsDesigned)
{
    EXPECT_EQ(form.windowTitle(), "Configure");
    EXPECT_EQ(form.size(), QSize(793, 416));
    EXPECT_EQ(form.ProductLabel->text(), "N/A");
    EXPECT_EQ(form.ConfigTab->tabText(0), "Network");
    EXPECT_EQ(form.ConfigTab->tabText(1), "Operation Mode");
    EXPECT_EQ(form.ConfigTab->tabText(2), "Serial Option");
    EXPECT_EQ(form.FlatButton9->text(), "Export");
    EXPECT_EQ(form.TelnetCombo->currentText(), "Disable");
    EXPECT_EQ(form.BridgeCombo->currentIndex(), -1);
    const QStringList opTitles{"No", "Port Alias", "Operation", "Src Port", "Type", "Dest IP", "Dest Port", "Alive",
                               "Latency", "Nodelay"};
    // Widths of the ten operation columns, in the order of the titles above.
    const int opWidths[] = {31, 96, 99, 45, 60, 95, 45, 39, 40, 41};
    for (int c = 0; c < opTitles.size(); ++c) {
        EXPECT_EQ(form.OpGrid->model()->headerData(c, Qt::Horizontal).toString(), opTitles[c]);
        EXPECT_EQ(form.OpGrid->columnWidth(c), opWidths[c]);
    }
    const int serialWidths[] = {31, 81, 73, 80, 72, 58, 91};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(form.SerialGrid->columnWidth(c), serialWidths[c]);
    // Every input control must carry a name a screen reader can speak.
    for (QWidget *w : form.findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QPushButton *>(w)
            || qobject_cast<QTableView *>(w)) {
            EXPECT_FALSE(spokenName(w).isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }
}

TEST_F(TConfigFormTest, ShownValuesAreAnnouncedAsTheyReadLabelledByTheirCaptions)
{
    prepare();
    const struct {
        QLabel *value;
        const char *caption;
        QString shown;
    } cases[] = {{form.ProductLabel, "Model :", "CB-4400"},
                 {form.MACLabel, "MAC Address :", Mac},
                 {form.VersionLabel, "Firmware Version :", "2.4.1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(spokenName(c.value), c.shown) << "a screen reader reads the value, not only its caption";
        QAccessibleInterface *value = QAccessible::queryAccessibleInterface(c.value);
        ASSERT_NE(value, nullptr);
        // Exactly one label relation per value, pointing at its caption.
        const auto labels = value->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first().first->text(QAccessible::Name), c.caption);
    }
}

TEST_F(TConfigFormTest, ReadsTheDeviceAndEnablesEachPageWithItsFirstRecord)
{
    ASSERT_TRUE(device.isValid());
    prepare();
    // One read each for the network, operation and serial groups, sent as soon as the form is
    // prepared.
    EXPECT_EQ(letters(sent()), "NOU");
    EXPECT_EQ(form.MACLabel->text(), Mac);
    // Each page stays disabled until its first record arrives.
    EXPECT_FALSE(form.tabPanel1->isEnabled());
    EXPECT_FALSE(form.tabPanel2->isEnabled());
    EXPECT_FALSE(form.tabPanel3->isEnabled());
    const QByteArray bytes = deviceConfiguration().build();
    form.ConfigUDPUDPRead(answered(bytes.left(81)));
    EXPECT_TRUE(form.tabPanel1->isEnabled());
    EXPECT_FALSE(form.tabPanel2->isEnabled());
    EXPECT_EQ(form.DeviceNameText->text(), "Kiln-03");
    EXPECT_EQ(form.DNSText->text(), "127.0.0.53");
    EXPECT_EQ(form.CorvanelPortText->text(), "4000");
    EXPECT_EQ(form.TelnetCombo->currentText(), "Enable");
    EXPECT_EQ(form.BridgeCombo->currentText(), "Disable");
    // The network record alone sets the port count, which sizes the grid before any operation
    // record arrives.
    EXPECT_EQ(form.OpGrid->rowCount(), 2);
    EXPECT_EQ(form.portCount(), 2);
    EXPECT_EQ(form.deviceByte(), 0x42);
    form.ConfigUDPUDPRead(answered(bytes.mid(81 + 41, 41)));
    EXPECT_TRUE(form.tabPanel2->isEnabled());
    EXPECT_EQ(form.OpGrid->text(1, TConfigForm::OpAlias), "Line 2");
    EXPECT_EQ(form.OpGrid->model()->index(1, TConfigForm::OpNodelay).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    // With two ports, 81 + 82 = 163 is where the first serial record starts.
    form.ConfigUDPUDPRead(answered(bytes.mid(81 + 82, 16)));
    EXPECT_TRUE(form.tabPanel3->isEnabled());
    EXPECT_EQ(form.SerialGrid->text(0, TConfigForm::SerBaudrate), "115200");
    // Filling the network page counts as a change; filling the grids does not.
    EXPECT_TRUE(form.networkChanged());
    EXPECT_FALSE(form.operationChanged());
    EXPECT_FALSE(form.serialChanged());
}

TEST_F(TConfigFormTest, APortThatCannotBeBoundIsReported)
{
    QUdpSocket blocker;
    // An exclusive bind on the tool port makes the form's own bind fail.
    ASSERT_TRUE(blocker.bind(QHostAddress("127.0.0.1"), device.port(), QUdpSocket::DontShareAddress));
    EXPECT_FALSE(form.prepareForDevice("CB-4400", Mac, "2.4.1"));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages()[0], QStringLiteral("UDP port %1 is in use by another program").arg(device.port()));
    // After the failed bind the socket stays inactive.
    EXPECT_FALSE(socket.isActive());
}

TEST_F(TConfigFormTest, RecordsOfOtherDevicesAndPortsWithoutARowAreIgnored)
{
    prepare();
    SettingsFile other = deviceConfiguration();
    other.setMac("02-CB-00-00-00-04");
    other.network.name = "Other";
    // A network record for another MAC leaves the page disabled and empty.
    form.ConfigUDPUDPRead(answered(other.build().left(81)));
    EXPECT_FALSE(form.tabPanel1->isEnabled());
    EXPECT_TRUE(form.DeviceNameText->text().isEmpty());
    answerReads(deviceConfiguration());
    PortOperationRecord beyond = deviceConfiguration().operations[0];
    beyond.portIndex = 7;
    // Port index 7 has no row among two ports; the record is dropped and no row is added.
    form.ConfigUDPUDPRead(answered(beyond.build()));
    EXPECT_EQ(form.OpGrid->rowCount(), 2);
}

TEST_F(TConfigFormTest, AChoiceBeyondItsListFillsTheCellsBeforeItAndSaysSo)
{
    prepare();
    answerReads(deviceConfiguration());
    QByteArray record = answered(deviceConfiguration().build().mid(81, 41));
    record[28] = char(5); // type, after alias, operation and source port
    record[12] = 'X';     // alias "Xine 1"
    form.ConfigUDPUDPRead(record);
    QCoreApplication::processEvents(); // the box comes once the datagram is handled
    EXPECT_EQ(form.OpGrid->text(0, TConfigForm::OpAlias), "Xine 1");
    EXPECT_EQ(form.OpGrid->text(0, TConfigForm::OpType), "Data"); // kept
    // The out-of-range index is reported in one box, after the alias before it has been filled.
    EXPECT_EQ(prompter.messages(), QStringList{"List index out of bounds (5)"});
}

TEST_F(TConfigFormTest, ApplyWritesTheFlaggedGroupsThenTheApplyRequest)
{
    prepare();
    // Discards the read requests, so only what Apply sends is seen below.
    sent();
    answerReads(deviceConfiguration());
    // Only the network page was filled: the network record and the apply request.
    form.FlatButton1Click();
    EXPECT_FALSE(form.FlatButton1->isEnabled());
    QByteArrayList datagrams = sent();
    EXPECT_EQ(letters(datagrams), "NA");
    // The network record is sent byte for byte as built.
    EXPECT_EQ(datagrams[0], deviceConfiguration().build().left(81));
    // Pressing again sends again.
    form.FlatButton1Click();
    EXPECT_EQ(letters(sent()), "NA");
    // A change in a grid adds its group.
    form.SerialGrid->model()->setData(form.SerialGrid->model()->index(1, TConfigForm::SerParity), "Even");
    EXPECT_TRUE(form.serialChanged());
    form.FlatButton1Click();
    datagrams = sent();
    EXPECT_EQ(letters(datagrams), "NUUA");
    // The third datagram is the serial record of row 1, the one edited.
    EXPECT_EQ(quint8(datagrams[2][13]), 2);
    // The apply answer enables Apply and is reported.
    form.ConfigUDPUDPRead(MacRequest{'a', Mac}.build());
    QCoreApplication::processEvents(); // the box comes once the datagram is handled
    EXPECT_TRUE(form.FlatButton1->isEnabled());
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration was successfully applied"});
}

TEST_F(TConfigFormTest, NoBoxOpensInsideTheHandlingOfADatagram)
{
    // A box runs an event loop of its own, in which the socket would hand over the next
    // datagrams while this one is still being handled: the box comes right after.
    prepare();
    answerReads(deviceConfiguration());
    QByteArray record = answered(deviceConfiguration().build().mid(81, 41));
    // The operation list holds 13 entries, indexes 0 to 12, so 13 is one past its end.
    record[9] = char(13);
    form.ConfigUDPUDPRead(record);
    // Both boxes wait until the event loop runs and then come in the order of the datagrams.
    form.ConfigUDPUDPRead(MacRequest{'a', Mac}.build());
    EXPECT_TRUE(prompter.messages().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.messages(),
              (QStringList{"List index out of bounds (13)", "Configuration was successfully applied"}));
}

TEST_F(TConfigFormTest, AFieldThatIsNotANumberInALaterRecordSendsNoRecordAtAll)
{
    // Every record is built before the first is sent: no half configuration reaches the
    // device without its apply request.
    prepare();
    answerReads(deviceConfiguration());
    sent();
    QAbstractItemModel *ops = form.OpGrid->model();
    // The bad field is in the second operation record, yet even the valid network record ahead of
    // it is not sent.
    ops->setData(ops->index(1, TConfigForm::OpDestIp), "127.0.0.x");
    form.FlatButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"'x' is not a valid integer value"});
    EXPECT_EQ(letters(sent()), "");
    // Apply stays enabled after the refusal so the user can fix the field and try again.
    EXPECT_TRUE(form.FlatButton1->isEnabled());
}

TEST_F(TConfigFormTest, GridCellsAreEditedThroughTheirEditors)
{
    prepare();
    answerReads(deviceConfiguration());
    form.show();
    form.ConfigTab->setCurrentIndex(1);
    ToolGrid *grid = form.OpGrid;
    // The editor open on the current cell, or null when that cell has no editor.
    const auto editor = [&]() -> QWidget * { return grid->indexWidget(grid->currentIndex()); };

    // A number cell takes digits up to 65535 only.
    grid->setCurrentCell(0, TConfigForm::OpSrcPort);
    auto *number = qobject_cast<QLineEdit *>(editor());
    ASSERT_NE(number, nullptr);
    number->selectAll();
    QTest::keyClicks(number, "7x0000");
    EXPECT_EQ(number->text(), "7000"); // the letter and the digit that would pass 65535 are refused
    QTest::keyClick(number, Qt::Key_Return);
    // The grid text and the change flag update only after that queued commit.
    QCoreApplication::processEvents(); // the view commits an editor's Return through its event queue
    EXPECT_EQ(grid->text(0, TConfigForm::OpSrcPort), "7000");
    EXPECT_TRUE(form.operationChanged());

    // A drop-down offers only its list; the typed Type column takes any text.
    grid->setCurrentCell(1, TConfigForm::OpOperation);
    auto *combo = qobject_cast<QComboBox *>(editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    // Thirteen operations, the list whose end the index 13 above passes.
    EXPECT_EQ(combo->count(), 13);
    EXPECT_EQ(combo->currentText(), "TCP_Server");
    // Down moves TCP_Server to the next entry, and the grid takes it at once, without Return.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(grid->text(1, TConfigForm::OpOperation), "TCP_Client");
    grid->setCurrentCell(1, TConfigForm::OpType);
    auto *typed = qobject_cast<QComboBox *>(editor());
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->isEditable());
    typed->lineEdit()->selectAll();
    QTest::keyClicks(typed->lineEdit(), "Fax");
    QTest::keyClick(typed->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->text(1, TConfigForm::OpType), "Fax");
    // The No column cannot be edited.
    grid->setCurrentCell(0, TConfigForm::OpNo);
    EXPECT_EQ(editor(), nullptr);

    sent();
    form.FlatButton1Click();
    const QByteArrayList datagrams = sent();
    ASSERT_EQ(letters(datagrams), "NOOA") << prompter.messages().join('|').toStdString();
    // 7000 is 0x1B58, sent low byte first as 58 1B.
    EXPECT_EQ(datagrams[1].mid(10, 2), QByteArray("\x58\x1b", 2)); // 7000
    EXPECT_EQ(quint8(datagrams[2][9]), 3);                           // TCP_Client
    EXPECT_EQ(quint8(datagrams[2][28]), 0xFF);                       // "Fax" is not in the list
}

TEST_F(TConfigFormTest, ApplyWithNoFlagSendsNothing)
{
    prepare();
    sent();
    form.FlatButton1Click();
    // With no group flagged, not even the apply request goes out.
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(form.FlatButton1->isEnabled());
}

TEST_F(TConfigFormTest, PortCountZeroStillSendsTheApplyRequest)
{
    prepare();
    sent();
    SettingsFile none = deviceConfiguration(0);
    answerReads(none);
    EXPECT_EQ(form.OpGrid->rowCount(), 0);
    form.FlatButton1Click();
    // With no ports there are no operation or serial records, but the flagged network record and
    // the apply request are still sent.
    EXPECT_EQ(letters(sent()), "NA");
}

TEST_F(TConfigFormTest, AFieldThatIsNotANumberStopsApplyAndApplyCanBeRetried)
{
    prepare();
    sent();
    answerReads(deviceConfiguration());
    // An empty port field fails the number check, and the message quotes the empty text.
    form.CorvanelPortText->setText("");
    form.FlatButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"'' is not a valid integer value"});
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(form.FlatButton1->isEnabled());
}

TEST_F(TConfigFormTest, ServiceChoiceDhcpAndBridgeRules)
{
    prepare();
    answerReads(deviceConfiguration());
    // Network flag cleared only by a new preparation: prepare again without answers.
    prepare();
    EXPECT_FALSE(form.networkChanged());
    // No answers followed the second preparation, so the page is enabled by hand to make its
    // combos reachable.
    form.tabPanel1->setEnabled(true);
    form.show();
    form.SSHCombo->setFocus();
    // Down moves SSH from Disable to Enable, which sets the network flag.
    QTest::keyClick(form.SSHCombo, Qt::Key_Down);
    EXPECT_EQ(form.SSHCombo->currentText(), "Enable");
    EXPECT_TRUE(form.networkChanged());

    form.NetworkTypeCombo->setFocus();
    QTest::keyClick(form.NetworkTypeCombo, Qt::Key_Down); // DHCP
    EXPECT_EQ(form.NetworkTypeCombo->currentText(), "DHCP");
    for (QLineEdit *e : {form.IPAddressText, form.SubnetMaskText, form.GatewayText, form.DNSText})
        EXPECT_FALSE(e->isEnabled());
    form.BridgeCombo->setFocus();
    QTest::keyClick(form.BridgeCombo, Qt::Key_Up); // Enable
    EXPECT_EQ(form.BridgeCombo->currentText(), "Enable");
    EXPECT_FALSE(form.IPAddressText2->isEnabled());
    EXPECT_FALSE(form.SubnetMaskText2->isEnabled());
    // Disabled boxes are still written.
    sent();
    form.FlatButton1Click();
    const QByteArray network = sent().value(0);
    ASSERT_EQ(network.size(), 81);
    EXPECT_EQ(quint8(network[8]), 1);                      // DHCP
    EXPECT_EQ(network.mid(9, 4), QByteArray("\x7f\x00\x01\x03", 4)); // IP still written
    EXPECT_EQ(quint8(network[64]), 1);                     // SSH
    EXPECT_EQ(quint8(network[68]), 0);                     // bridge Enable
    EXPECT_EQ(network.mid(69, 4), QByteArray("\x0a\x01\x01\x03", 4));
}

TEST_F(TConfigFormTest, AHiddenLanPanelIsStillWrittenWithItsByteZero)
{
    prepare();
    sent();
    // With `lanPort` off, the LAN panel is hidden; its fields are still written, with the LAN flag
    // byte at offset 67 as 0.
    answerReads(deviceConfiguration(2, false));
    form.show();
    EXPECT_FALSE(form.LANPortPanel->isVisible());
    form.FlatButton1Click();
    const QByteArray network = sent().value(0);
    EXPECT_EQ(quint8(network[67]), 0);
    EXPECT_EQ(network.mid(69, 4), QByteArray("\x0a\x01\x01\x03", 4));
    EXPECT_EQ(quint8(network[77]), 0);
    EXPECT_EQ(quint8(network[79]), 0x42);
}

TEST_F(TConfigFormTest, KeyFilters)
{
    prepare();
    answerReads(deviceConfiguration());
    form.show();
    form.IPAddressText->clear();
    // The address filter drops letters and spaces and keeps digits, dots, '%' and the apostrophe.
    type(form.IPAddressText, "1a2.3%'x ");
    EXPECT_EQ(form.IPAddressText->text(), "12.3%'");
    form.CorvanelPortText->clear();
    // The port filter drops dots and letters but keeps '%'.
    type(form.CorvanelPortText, "4.0a0%");
    EXPECT_EQ(form.CorvanelPortText->text(), "400%");
    form.DeviceNameText->clear();
    type(form.DeviceNameText, "A name of twenty chars");
    // Typing stops at fifteen characters: "A name of twent" is exactly fifteen.
    EXPECT_EQ(form.DeviceNameText->text(), "A name of twent");
    // A longer name read from the device shows whole.
    SettingsFile longName = deviceConfiguration();
    longName.network.name = "Twenty-five characters ok";
    form.ConfigUDPUDPRead(answered(longName.build().left(81)));
    // The limit applies only to typing; a 25-character name read from the device shows in full.
    EXPECT_EQ(form.DeviceNameText->text(), "Twenty-five characters ok");
}

TEST_F(TConfigFormTest, ImportedFileIsWrittenToTheShownDeviceAndExportWritesTheSameBytes)
{
    TempDir dir;
    SettingsFile file = deviceConfiguration();
    file.setMac("00-11-22-33-44-55");
    file.network.name = "From file";
    dir.write("in.tvq", file.build());
    // Loading from a file sends no read request, enables every page and flags every group.
    ASSERT_TRUE(form.prepareFromFile(dir.file("in.tvq"), "CB-4400", Mac, "2.4.1"));
    EXPECT_TRUE(sent().isEmpty()); // no read request
    EXPECT_TRUE(form.tabPanel2->isEnabled());
    EXPECT_TRUE(form.FlatButton1->isEnabled());
    EXPECT_EQ(form.DeviceNameText->text(), "From file");
    form.FlatButton1Click();
    const QByteArrayList datagrams = sent();
    // All three groups were flagged by the file, so every record goes out, then the apply request.
    EXPECT_EQ(letters(datagrams), "NOOUUA");
    SettingsFile expected = file;
    expected.setMac(Mac);
    // The first five datagrams together equal the file with its MAC replaced by the shown
    // device's.
    EXPECT_EQ(datagrams.mid(0, 5).join(), expected.build());

    // The name is given without an extension; export adds ".tvq", as the read of "out.tvq" shows.
    prompter.fileAnswers.enqueue(dir.file("out"));
    form.FlatButton9Click();
    EXPECT_EQ(dir.read("out.tvq"), expected.build());
}

TEST_F(TConfigFormTest, ExportAsksBeforeReplacingTheFileTheAddedExtensionNames)
{
    // The file dialog asks about the name typed ("out"); ".tvq" is added after it, so the
    // dialog asks again when that names a file that is there.
    prepare();
    answerReads(deviceConfiguration());
    const QByteArray exported = deviceConfiguration().build();
    const QString question = "out.tvq already exists.\rDo you want to replace it?";
    struct Case {
        const char *what;
        const char *typed;
        bool fileThere;
        std::optional<bool> answer; // none: no question
        bool replaced;
    };
    const Case cases[] = {
        {"extension added, file there, No", "out", true, false, false},
        {"extension added, file there, Yes", "out", true, true, true},
        {"extension added, no file", "out", false, std::nullopt, true},
        {"extension typed: the file dialog asked", "out.tvq", true, std::nullopt, true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        if (c.fileThere)
            dir.write("out.tvq", "kept");
        // Clears the recorded boxes and answers so each case checks only its own.
        prompter.clear();
        prompter.fileAnswers.enqueue(dir.file(c.typed));
        if (c.answer)
            prompter.confirmAnswers.enqueue(*c.answer);
        form.FlatButton9Click();
        EXPECT_EQ(prompter.texts("confirm"), c.answer ? QStringList{question} : QStringList{}) << c.what;
        // A "no" leaves the old "kept" content; otherwise the exported bytes replace it.
        EXPECT_EQ(dir.read("out.tvq"), c.replaced ? exported : QByteArray("kept")) << c.what;
        EXPECT_TRUE(prompter.messages().isEmpty()) << c.what;
    }
}

TEST_F(TConfigFormTest, AShortFileIsRefusedAndNothingLoaded)
{
    TempDir dir;
    // 150 bytes is less than the 195 a two-port configuration takes.
    dir.write("short.tvq", deviceConfiguration().build().left(150));
    EXPECT_FALSE(form.prepareFromFile(dir.file("short.tvq"), "CB-4400", Mac, "2.4.1"));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages()[0].contains("too short")) << prompter.messages()[0].toStdString();
    // A refused file leaves the form untouched, still showing "N/A" and with nothing flagged.
    EXPECT_EQ(form.MACLabel->text(), "N/A");
    EXPECT_FALSE(form.networkChanged());
}

TEST_F(TConfigFormTest, CancelGivesOkOnlyAfterAChangeAndLetsThePortGo)
{
    prepare();
    EXPECT_TRUE(socket.isActive());
    // Cancel before any change gives Rejected and releases the port.
    form.FlatButton2Click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(socket.isActive());
    prepare();
    answerReads(deviceConfiguration());
    form.FlatButton2Click();
    // The network record filled the page, which counts as a change, so Cancel now gives Accepted.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Records after closing are not taken.
    SettingsFile later = deviceConfiguration();
    later.network.name = "Late";
    // Once the form is closed, incoming records no longer reach its fields.
    form.ConfigUDPUDPRead(answered(later.build().left(81)));
    EXPECT_EQ(form.DeviceNameText->text(), "Kiln-03");
}

namespace {
class TFormDetectConfigureTest : public ::testing::Test {
protected:
    FakeDevice device;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    TFormDetect window{device.toolOptions(), prompter, launcher, QString()};

    void announce()
    {
        // One announcement lists one device in the grid, which Configure and Import then act on.
        window.UDPServerUDPRead(DeviceAnnouncement{Mac, "127.0.1.3", "127.0.0.1", "255.0.0.0", "Kiln-03", "127.0.0.1",
                                                   "2.4.1", "CB-4400"}
                                    .build());
    }
    // The letters of what the window has sent so far (it sends from its handlers, on this thread).
    QString nextLetters()
    {
        QString text;
        for (const QNetworkDatagram &d : device.queued())
            text += QChar::fromLatin1(d.data().size() > 1 ? d.data()[1] : char(0x3F));
        return text;
    }
};
} // namespace

TEST_F(TFormDetectConfigureTest, NothingWithoutADevice)
{
    bool shown = false;
    // The comma expression sets `shown` and returns Rejected, so the hook records whether it ran.
    window.showConfigureModal = [&](TConfigForm &) { return (shown = true), int(QDialog::Rejected); };
    window.FlatButton8Click();
    window.FlatButton10Click();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(TFormDetectConfigureTest, ConfigureReadsTheDeviceAndSearchesAfterAChange)
{
    announce();
    window.showConfigureModal = [&](TConfigForm &dialog) {
        // By the time the hook runs, the dialog has already sent its three read requests.
        EXPECT_EQ(nextLetters(), "NOU");
        dialog.ConfigUDPUDPRead(answered(deviceConfiguration().build().left(81)));
        dialog.FlatButton2Click();
        return dialog.result();
    };
    window.FlatButton8Click();
    // The network page was filled, so the dialog reported a change: a new search.
    EXPECT_EQ(nextLetters(), "g");
    EXPECT_TRUE(window.PnlTime->isVisibleTo(&window));
    EXPECT_EQ(window.deviceCount(), 0);
    // Stops the countdown the search started.
    window.FlatButton6Click();
}

TEST_F(TFormDetectConfigureTest, ImportAsksForAFileAndNoSearchWithoutOk)
{
    announce();
    TempDir dir;
    dir.write("a.tvq", deviceConfiguration().build());
    prompter.fileAnswers.enqueue(dir.file("a.tvq"));
    window.showConfigureModal = [&](TConfigForm &dialog) {
        EXPECT_EQ(dialog.DeviceNameText->text(), "Kiln-03");
        EXPECT_TRUE(dialog.networkChanged());
        return int(QDialog::Rejected);
    };
    window.FlatButton10Click();
    EXPECT_EQ(prompter.texts("open"), QStringList{"Import Configuration from file"});
    // A Rejected import dialog leads to no search, and importing itself reads nothing from the
    // device.
    EXPECT_EQ(nextLetters(), "");
    // Cancelled file dialog: nothing.
    prompter.fileAnswers.enqueue(std::nullopt);
    // If a dialog were shown anyway, its empty name would fail the hook's expectation above.
    window.FlatButton10Click();
}

TEST_F(TFormDetectConfigureTest, ADoubleClickedDialogAndASearchShareThePort)
{
    announce();
    window.show();
    const QRect cell = window.RGrid->visualRect(window.RGrid->model()->index(0, TFormDetect::ColModel));
    // A single click first selects the row, then the double-click on it opens the dialog.
    QTest::mouseClick(window.RGrid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(window.RGrid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(window.ConfigForm->isVisible());
    EXPECT_FALSE(window.ConfigForm->isModal());
    EXPECT_EQ(nextLetters(), "NOU");
    // The search goes out on the socket the open dialog is already using.
    window.FlatButton2Click(); // search while the dialog is open
    EXPECT_EQ(nextLetters(), "g");
    // Ending the search must not close the socket, since the dialog still needs it.
    window.FlatButton6Click(); // the search ends: the dialog still hears its device
    EXPECT_TRUE(window.socket().isActive());
    // This answer travels through the real socket, so the test waits for it to be handled.
    device.reply(answered(deviceConfiguration().build().left(81)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.ConfigForm->tabPanel1->isEnabled(); }, 2000));
    window.ConfigForm->FlatButton2Click();
    // Closing the last user of the socket releases the port.
    EXPECT_FALSE(window.socket().isActive());
}

TEST_F(TFormDetectConfigureTest, TheRealModalDialogAfterADoubleClickedOne)
{
    announce();
    // The double-click opens the same form without a modal loop.
    window.RGridDblClick();
    ASSERT_TRUE(window.ConfigForm->isVisible());
    // Looks from inside the dialog's own event loop until it runs modal (or gives up after
    // a generous bound), then cancels it.
    bool wasModal = false;
    QDeadlineTimer bound(10000);
    QTimer watch;
    watch.setInterval(10);
    // With the form as context, the timer keeps firing inside the modal loop that Configure starts
    // below.
    QObject::connect(&watch, &QTimer::timeout, window.ConfigForm, [&] {
        wasModal = window.ConfigForm->isModal() && window.ConfigForm->isVisible();
        // Keeps polling until the form runs modal or the ten-second bound passes, then cancels
        // either way so that loop returns.
        if (!wasModal && !bound.hasExpired())
            return;
        watch.stop();
        window.ConfigForm->FlatButton2Click();
    });
    watch.start();
    window.FlatButton8Click(); // runs the dialog's own event loop until Cancel
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(window.ConfigForm->isVisible());
    // Each preparation sent its own three reads; the cancelled dialog reported no change, so no
    // search followed.
    EXPECT_EQ(nextLetters(), "NOUNOU"); // both preparations read the device; no search after Cancel
    EXPECT_FALSE(window.socket().isActive());
}
