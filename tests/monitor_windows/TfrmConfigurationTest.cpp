/*
 * Tests the configuration window of the DeviceWindowsTest fixture. showFor sends a
 * device-information request (command 10) to the device's address. Each information answer then
 * leads to port-configuration requests (command 11) for port 1, then 2, up to the device's port
 * count. The information goes one item per line into a rich-text field, and each port answer
 * becomes a grid row. Answers reach the window either by calling deviceInfoArrived and
 * portConfigArrived directly, or as datagrams through the engine's dispatcher. The dispatcher
 * hands over only the shown device's answers and only the port that was asked for. Further tests
 * cover the answer timeout, waiting on WaitTimer while a statistics window collects, closing, and
 * exporting to a text file whose column widths come from the header font.
 */
#include "tests/monitor_windows/DeviceWindowsFixture.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextEdit>

namespace {

class ConfigurationWindow : public DeviceWindowsTest {
protected:
    // The ports value is the device's port count, which bounds the request sequence: four ports
    // give requests for ports 1 to 4.
    const Device boiler{.label = "Boiler-3<0011223344AA>", .mac = "0011223344AA", .ip = "10.0.0.7", .ports = "4"};

    // Builds a port answer. For example, port 2 gives
    // "No=2;Name=P2;Socket_No=4002;Protocol=TCP_Server;Baudrate=9600", so the grid gets five
    // columns with Protocol as the fourth.
    QString portAnswer(int port, const QString &baud = "9600")
    {
        return QStringLiteral("No=%1;Name=P%1;Socket_No=400%1;Protocol=TCP_Server;Baudrate=%2").arg(port).arg(baud);
    }
    // A device datagram as the device sends it.
    static QByteArray frame(const QByteArray &mac, quint8 cmd, const QByteArray &payload)
    {
        QByteArray d;
        // Layout: byte 0x02, the six MAC bytes, the command, a zero byte, the payload length low
        // byte then high byte, the payload, and a closing 0x03. A 20-byte payload gives length
        // bytes 0x14 0x00.
        d.append(char(2)).append(mac).append(char(cmd)).append(char(0));
        d.append(char(payload.size() & 0xFF)).append(char(payload.size() >> 8)).append(payload).append(char(3));
        return d;
    }
    QString cell(int row, int column)
    {
        // A cell never filled has no item, so an empty string is returned instead of dereferencing
        // null.
        const QTableWidgetItem *item = configuration->AdvStringGrid1->item(row, column);
        return item ? item->text() : QString();
    }
};

TEST_F(ConfigurationWindow, AsksForTheDeviceInformationThenEachPortInTurn)
{
    addDevice(boiler);
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    EXPECT_EQ(configuration->windowTitle(), "Configuration Plant A/Line 1");
    EXPECT_TRUE(configuration->collecting());
    EXPECT_EQ(sent(), QStringList{"10 00 @10.0.0.7:4100"});
    EXPECT_TRUE(systemLog().contains("max port = 4"));
    EXPECT_TRUE(systemLog().contains("device Configuration req.  CMD=<10> ip<10.0.0.7:4100>"));

    // The items of the answer are shown one per line, in the order received.
    configuration->deviceInfoArrived("Ports=4;Model=CB-4;IP=10.0.0.7;Name=Boiler;Kernel_Version=4.4");
    EXPECT_EQ(configuration->sRichEdit1->toPlainText(), "Ports=4\nModel=CB-4\nIP=10.0.0.7\nName=Boiler\nKernel_Version=4.4");
    EXPECT_EQ(sent(), QStringList{"11 01 @10.0.0.7:4100"});
    EXPECT_TRUE(systemLog().contains(
        QString::fromUtf8("특정포트의 환경설정 정보 요청  CMD=<11> reqPort=<01>, ip<10.0.0.7:4100>")));
    EXPECT_EQ(configuration->requestedPort(), 1);

    for (int port = 1; port <= 4; ++port) {
        // Port 2's baud rate is a single space, which the grid shows as "-".
        configuration->portConfigArrived(portAnswer(port, port == 2 ? " " : "9600"));
        // Each answer except the last asks for the next port; after port 4 nothing more is sent
        // and collecting ends.
        if (port < 4) {
            EXPECT_EQ(sent(), QStringList{QStringLiteral("11 0%1 @10.0.0.7:4100").arg(port + 1)});
        }
    }
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_FALSE(configuration->collecting());
    QTableWidget *grid = configuration->AdvStringGrid1;
    EXPECT_EQ(grid->rowCount(), 4) << "one row per port under the header";
    EXPECT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), "Protocol");
    EXPECT_EQ(cell(0, 1), "P1");
    EXPECT_EQ(cell(3, 2), "4004");
    EXPECT_EQ(cell(1, 4), "-") << "a blank value shows as -";
    expectAccessibleNames(configuration.get());
    configuration->hide();
}

TEST_F(ConfigurationWindow, OnlyTheShownDevicesAnswersReachItThroughTheDispatcher)
{
    addDevice(boiler);
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    // Called only to take the frames sent so far, so later checks see only what follows.
    sent();
    // Through the dispatcher: another device's info is handled as usual.
    const QByteArray other = QByteArray::fromHex("0011223344BB");
    // The payload here uses commas between items; this MAC is not the shown device, so the answer
    // goes to the engine's socket records instead of the window.
    engine->handleDatagram(frame(other, 0x10, "Ports=2,Name=Other,IP=127.0.0.9"), "127.0.0.9", 4001);
    EXPECT_TRUE(configuration->sRichEdit1->toPlainText().isEmpty());
    EXPECT_GE(engine->sockets().find("0011223344BB"), 0);
    engine->handleDatagram(frame(QByteArray::fromHex(boiler.mac.toLatin1()), 0x10, "Ports=4,Name=Boiler"),
                           "10.0.0.7", 4100);
    EXPECT_EQ(configuration->sRichEdit1->toPlainText(), "Ports=4\nName=Boiler");
    EXPECT_EQ(sent(), QStringList{"11 01 @10.0.0.7:4100"});
    // A port answer for the wrong port is not shown and does not advance.
    engine->handleDatagram(frame(QByteArray::fromHex(boiler.mac.toLatin1()), 0x11, "No=3,Name=X"), "10.0.0.7", 4100);
    // No grid is built until a port answer for the requested port is accepted, so a refused answer
    // leaves zero columns.
    EXPECT_EQ(configuration->AdvStringGrid1->columnCount(), 0);
    EXPECT_TRUE(sent().isEmpty());
    engine->handleDatagram(frame(QByteArray::fromHex(boiler.mac.toLatin1()), 0x11, "No=1,Name=X"), "10.0.0.7", 4100);
    EXPECT_EQ(cell(0, 1), "X");
    EXPECT_EQ(sent(), QStringList{"11 02 @10.0.0.7:4100"});

    // An answer that never comes ends the sequence after the timeout.
    configuration->AnswerTimerTimer();
    EXPECT_FALSE(configuration->collecting());
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration request fail!!"});
    configuration->hide();
}

TEST_F(ConfigurationWindow, RefusalsInTheirOwnWords)
{
    Device none = boiler;
    // An empty port count means a maximum of 0 ports, which is refused at once with its own
    // message and no request.
    none.ports = "";
    addDevice(none);
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    EXPECT_EQ(prompter.messages(), QStringList{"Request fail. <Max port count = 0>"});
    EXPECT_FALSE(configuration->collecting());

    // Even with a valid count of 4 restored, a refresh after the engine's closeQuery is refused
    // with the general failure text.
    engine->state().deviceTable.setCell(0, DeviceTable::Ports, "4");
    engine->closeQuery();
    prompter.clear();
    configuration->btnRefreshClick();
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration request fail!!"});
    EXPECT_FALSE(configuration->collecting());
    configuration->hide();
}

TEST_F(ConfigurationWindow, ShowingAgainOnlyRaisesAndASecondDeviceWaits)
{
    addDevice(boiler);
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    // A second showFor while the window is open changes neither title nor device; the second
    // device is not taken on.
    configuration->showFor("Configuration Plant A/Line 2", "0011223344BB");
    EXPECT_EQ(configuration->windowTitle(), "Configuration Plant A/Line 1");
    EXPECT_EQ(configuration->deviceMac, boiler.mac);
    configuration->hide();
}

TEST_F(ConfigurationWindow, WaitsWhileAStatisticsWindowCollects)
{
    addDevice(boiler);
    TstatisticsFrm *stats = openStatistics(boiler);
    ASSERT_TRUE(stats->collectingDetails());
    sent();
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    // While the statistics window collects details for the same device, the request is held back
    // and WaitTimer runs instead.
    EXPECT_TRUE(configuration->WaitTimer.isActive());
    EXPECT_TRUE(sent().isEmpty());
    // A tick while statistics still collects sends nothing and keeps waiting.
    configuration->WaitTimerTimer();
    EXPECT_TRUE(sent().isEmpty());
    // Only after the statistics answer times out does the next wait tick send the information
    // request and stop WaitTimer.
    stats->AnswerTimerTimer();
    configuration->WaitTimerTimer();
    EXPECT_FALSE(configuration->WaitTimer.isActive());
    EXPECT_EQ(sent(), QStringList{"10 00 @10.0.0.7:4100"});
    configuration->hide();
}

// A device's name travels as UTF-8 and may be cut inside its last character, so the
// answer as a whole is no UTF-8: the name is still shown, and exported, as a name.
TEST_F(ConfigurationWindow, ANameCutInsideACharacterShowsAndExportsDecoded)
{
    addDevice(boiler);
    configuration->showFor("Configuration Plant A/Line 1/Boiler-3<0011223344AA>", boiler.mac);
    sent();
    // The last character's bytes are cut short; the complete characters before it are still
    // decoded and shown.
    engine->handleDatagram(frame(QByteArray::fromHex(boiler.mac.toLatin1()), 0x10,
                                 "Ports=4,Name=\xED\x95\x9C\xED\x95,IP=10.0.0.7"),
                           "10.0.0.7", 4100);
    const QString shown = QString::fromUtf8("Ports=4\nName=한\nIP=10.0.0.7");
    EXPECT_EQ(configuration->sRichEdit1->toPlainText(), shown);

    const QString file = dir.file("Data/name.txt");
    prompter.fileAnswers.clear();
    prompter.fileAnswers << file;
    configuration->btnSaveClick();
    // The export writes the shown information with CRLF line ends, followed by a line break before
    // the rest of the file.
    EXPECT_TRUE(QString::fromUtf8(dir.read("Data/name.txt")).startsWith(QString(shown).replace("\n", "\r\n") + "\r\n"));
    configuration->hide();
}

TEST_F(ConfigurationWindow, ClosingEndsTheSequenceSoNoFailureIsReportedLater)
{
    addDevice(boiler);
    configuration->showFor("Configuration Plant A/Line 1/Boiler-3<0011223344AA>", boiler.mac);
    ASSERT_TRUE(configuration->collecting());
    ASSERT_TRUE(configuration->AnswerTimer.isActive());
    configuration->close();
    EXPECT_FALSE(configuration->AnswerTimer.isActive()) << "no \"Configuration request fail!!\" 10 s later";
    EXPECT_FALSE(configuration->collecting()) << "the device's reports are no longer held back";
    EXPECT_TRUE(prompter.shown.isEmpty());

    // The device's info is handled as usual again: stored in its socket record.
    engine->state().sockets.wipe(0);
    engine->handleDatagram(frame(QByteArray::fromHex(boiler.mac.toLatin1()), 0x10, "Ports=4,Name=Boiler,IP=10.0.0.7"),
                           "10.0.0.7", 4100);
    EXPECT_GE(engine->sockets().find(boiler.mac), 0);

    // Shown again: a new sequence.
    sent();
    configuration->showFor("Configuration Plant A/Line 1/Boiler-3<0011223344AA>", boiler.mac);
    EXPECT_TRUE(configuration->collecting());
    EXPECT_EQ(sent(), QStringList{"10 00 @10.0.0.7:4100"});
    configuration->hide();
}

TEST_F(ConfigurationWindow, SaveProposesAFileInTheDataFolderWhateverTheLabelHolds)
{
    Device slashed = boiler;
    slashed.label = "Line 1/2<0011223344AA>";
    addDevice(slashed);
    configuration->showFor("Configuration Plant A/Line 1/Line 1/2<0011223344AA>", boiler.mac);
    const QFileInfo proposed(configuration->proposedFileName());
    EXPECT_EQ(proposed.absolutePath(), QFileInfo(dir.file("Data")).absoluteFilePath());
    EXPECT_EQ(proposed.fileName(), "Plant A-Line 1-10.0.0.7-Line 1_2(0011223344AA).txt");
    configuration->hide();
}

TEST_F(ConfigurationWindow, SaveProposesTheNameAndWritesTheWidthsOfTheHeaders)
{
    addDevice(boiler);
    // Before any device is shown there is nothing to save, so no dialog or message appears.
    configuration->btnSaveClick();
    EXPECT_TRUE(prompter.shown.isEmpty()) << "nothing to save";
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    configuration->deviceInfoArrived("Ports=4;Name=Boiler");
    for (int port = 1; port <= 4; ++port)
        configuration->portConfigArrived(portAnswer(port, port == 3 ? "" : "9600"));
    EXPECT_EQ(configuration->proposedFileName(),
              QDir(dir.file("Data")).filePath("Plant A-Line 1-10.0.0.7-Boiler-3(0011223344AA).txt"));

    const QFontMetrics metrics(configuration->AdvStringGrid1->horizontalHeader()->font());
    const QList<int> widths = configuration->exportWidths();
    ASSERT_EQ(widths.size(), 5);
    // Each export width is the header text's pixel width divided by 8: a "Baudrate" header 64
    // pixels wide gives a width of 8 characters.
    EXPECT_EQ(widths[4], metrics.horizontalAdvance("Baudrate") / 8);

    const QString file = dir.file("Data/out.txt");
    prompter.fileAnswers.clear();
    prompter.fileAnswers << file;
    configuration->btnSaveClick();
    EXPECT_EQ(prompter.messages(), QStringList{file + " saved ok."});
    const QString text = QString::fromUtf8(dir.read("Data/out.txt"));
    const QStringList lines = text.split("\r\n");
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[0], "Ports=4");
    EXPECT_EQ(lines[2], QString(147, '-'));
    EXPECT_EQ(lines[4], QString(147, '-'));
    // Each value is padded with spaces to its column's width and followed by two spaces.
    EXPECT_TRUE(lines[3].startsWith("No" + QString(qMax(0, widths[0] - 2), ' ') + "  Name"));
    EXPECT_TRUE(lines[7].endsWith("-" + QString(qMax(0, widths[4] - 1), ' ') + "  ")) << "a blank value exports as -";
    EXPECT_TRUE(lines[5].endsWith("9600" + QString(qMax(0, widths[4] - 4), ' ') + "  "));
    configuration->hide();
}

// The grid reads each key where an item begins, as the dispatcher does when it matches
// the answer to the port asked for: "No=" inside "Socket_No=" is not the port number.
TEST_F(ConfigurationWindow, EachColumnTakesTheItemThatBeginsWithItsKey)
{
    addDevice(boiler);
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    configuration->deviceInfoArrived("Ports=2;Name=Boiler");
    // The items begin with their keys only after a leading space is dropped, as " DDNS=x" shows.
    // The value is everything after the first "=", so "Name=Socket_No=5" gives "Socket_No=5".
    configuration->portConfigArrived("Socket_No=91;No=1;Name=Press; DDNS=x;DNS=127.0.0.53");
    configuration->portConfigArrived("Socket_No=92;No=2;Name=Socket_No=5; DDNS=y;DNS=");
    QTableWidget *grid = configuration->AdvStringGrid1;
    ASSERT_EQ(grid->columnCount(), 5);
    const struct {
        int row;
        const char *column;
        const char *value;
    } cases[] = {
        {0, "Socket_No", "91"}, {0, "No", "1"}, {0, "Name", "Press"}, {0, "DDNS", "x"}, {0, "DNS", "127.0.0.53"},
        {1, "Socket_No", "92"}, {1, "No", "2"}, {1, "Name", "Socket_No=5"}, {1, "DDNS", "y"}, {1, "DNS", "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " of row " + std::to_string(c.row));
        int column = -1;
        // The column is found by its trimmed header text, so the test does not depend on the order
        // in which the columns were built.
        for (int i = 0; i < grid->columnCount(); ++i)
            if (grid->horizontalHeaderItem(i)->text().trimmed() == c.column)
                column = i;
        ASSERT_GE(column, 0);
        EXPECT_EQ(cell(c.row, column).toStdString(), c.value);
    }
    configuration->hide();
}

} // namespace
