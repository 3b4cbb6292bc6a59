/*
 * Tests the scope window on a TestEngine whose server is never opened. The fixture feeds a
 * device-information datagram so the device has a socket record, then clears the send queue.
 * Windows are opened through TfrmScope::open, which registers each in the device's socket record
 * and refuses a second window per device or a third in all. Start and Stop queue 0x20 and 0x21
 * frames, and ScopeReqTimer sends alive frames meanwhile. Scope datagrams (0x71 Tx, 0x70 Rx) reach
 * a running window's layout queue, and each Timer1 tick lays them out into Tx and Rx rows. Capture
 * writes rows to a temporary file and, on stopping, sorts it into a chosen file through SortTimer.
 */
#include "monitor/diagnostics/windows/TfrmScope.h"

#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/support/TestEngine.h"
#include "monitor/core/SendQueue.h"
#include "monitor/core/SystemLog.h"
#include "tests/monitor_windows/Screenshot.h"
#include "tests/support/SpokenName.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QUdpSocket>

namespace {
// The device every test opens a scope for unless it adds others.
const QString Mac = "00A0B1C2D3E4";

// Same layout as a device datagram: 0x02, the six MAC bytes, the command, a zero byte, the
// little-endian payload length, the payload and 0x03. A 3-byte payload gives length bytes 03 00.
QByteArray deviceFrame(const QString &mac, quint8 command, const QByteArray &payload)
{
    QByteArray d;
    d.append(char(0x02));
    d.append(QByteArray::fromHex(mac.toLatin1()));
    d.append(char(command));
    d.append(char(0));
    d.append(char(payload.size() & 0xFF));
    d.append(char((payload.size() >> 8) & 0xFF));
    d.append(payload);
    d.append(char(0x03));
    return d;
}

// Each test gets a fresh folder, a fixed clock, fakes and an engine that already knows the device
// "Pump".
class ScopeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is never opened here; the port is only a valid one.
        QUdpSocket probe;
        // Binding to port 0 makes the system hand out a free local port, whose number is then
        // written into the file.
        probe.bind(QHostAddress::LocalHost, 0);
        // scope_width=700 is the width a new window must take; Alive_time is left out.
        dir.write("Cfg/Config.ini",
                  QStringLiteral("[Config]\r\nserver_port=%1\r\nscope_width=700\r\n").arg(probe.localPort()).toUtf8());
        engine = std::make_unique<TestEngine>(MonitorPaths::fromRoot(dir.path()), clock, sound, prompter);
        engine->startUp();
        engine->cancelServerOpen();
        addDevice(Mac, "Pump", 40001);
    }
    void TearDown() override
    {
        // Scope windows left open are deleted before the engine they were opened on is shut down.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmScope *>(w))
                delete w;
        engine->shutdown();
    }
    void addDevice(const QString &mac, const QByteArray &name, int port)
    {
        engine->handleDatagram(
            deviceFrame(mac, 0x10, "Ports=4,Model=CB-4,IP=127.0.0.1,Name=" + name), "127.0.0.1", quint16(port));
        // The device-information datagram may queue frames of its own; clearing them lets queued()
        // see only what the scope sends.
        engine->state().sendQueue.clear();
    }
    // Returns -1 for a MAC with no socket record, which open refuses.
    int slot(const QString &mac = Mac) const { return engine->sockets().find(mac); }
    TfrmScope *open(const QString &mac = Mac, const QString &label = "Pump", const QString &port = "03")
    {
        // caption turns ("Pump", "03") into "Scope Pump/03".
        TfrmScope *scope = TfrmScope::open(*engine, prompter, nullptr, mac, slot(mac), TfrmScope::caption(label, port), port);
        if (scope) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(scope));
            // Runs Timer2's tick at once, so tests need not wait for it the way
            // StartWaitsForTheRowCapacity does.
            scope->Timer2Timer();
        }
        return scope;
    }
    // A running scope that captures, with rows of two bytes so a few bytes complete rows.
    TfrmScope *capturingScope()
    {
        TfrmScope *scope = open();
        // Four characters make one row two hex bytes wide, so three bytes already fill a row and
        // start the next.
        scope->layout.setRowCapacity(4);
        scope->sButton1->click();
        scope->sButton4->click();
        return scope;
    }
    // The frames queued so far, oldest first: {command, argument}.
    QList<QPair<int, int>> queued()
    {
        QList<QPair<int, int>> out;
        while (auto parsed = engine->state().sendQueue.takeOldest()) {
            if (parsed && parsed->frame.size() == 4)
                out.append({quint8(parsed->frame[1]), quint8(parsed->frame[2])});
        }
        return out;
    }
    void scopeDatagram(quint8 command, const QByteArray &data, const QString &mac = Mac)
    {
        // Four zero bytes go ahead of the data in every scope payload.
        engine->handleDatagram(deviceFrame(mac, command, QByteArray(4, '\0') + data), "127.0.0.1", 40001);
    }
    QString systemLog()
    {
        engine->flushLogs();
        // The log file's name depends on the date, which is why the clock is fixed.
        QFile f(SystemLog::pathFor(dir.path() + "/Log", clock.now().date()));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    QString cell(TfrmScope *scope, int row, int column = 1)
    {
        // Column 0 holds the Tx/Rx labels; column 1, the default, holds the data.
        return scope->AdvStringGrid1->model()->index(row, column).data().toString();
    }

    TempDir dir;
    FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0))};
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    std::unique_ptr<TestEngine> engine;
};
} // namespace

TEST_F(ScopeWindowTest, StartWaitsForTheRowCapacity)
{
    TfrmScope *scope = TfrmScope::open(*engine, prompter, nullptr, Mac, slot(), "Scope Pump/03", "03");
    ASSERT_TRUE(scope);
    // Start stays disabled until the row capacity has been measured, which happens only once the
    // window is exposed.
    EXPECT_FALSE(scope->sButton1->isEnabled());
    EXPECT_EQ(scope->RowCapacity, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scope));
    QTRY_VERIFY(scope->sButton1->isEnabled());

    // The same as filling cell (1, 0) with spaces until it is wider than the data
    // column: the first such length, less four, and down to whole bytes (even).
    const QTableView *grid = scope->AdvStringGrid1;
    const int room = grid->viewport()->width() - TfrmScope::LabelWidth;
    const QFontMetrics metrics(grid->font());
    int n = 1;
    while (metrics.horizontalAdvance(QString(n, ' ')) <= room)
        ++n;
    // For example, if 40 spaces are the first that overflow, the capacity is (40 - 4) / 2 * 2 =
    // 36. For 41 spaces it is (37) / 2 * 2 = 36 again.
    EXPECT_EQ(scope->RowCapacity, (n - 4) / 2 * 2);
    EXPECT_EQ(scope->RowCapacity % 2, 0) << "no byte is split across rows";
    EXPECT_EQ(scope->layout.rowCapacity(), scope->RowCapacity);
}

TEST_F(ScopeWindowTest, OpensWithCaptionWidthAndRegistration)
{
    TfrmScope *scope = open();
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->windowTitle(), "Scope Pump/03");
    EXPECT_EQ(scope->Mac, Mac);
    EXPECT_EQ(scope->PortText, "03");
    EXPECT_EQ(scope->width(), 700) << "scope_width";
    EXPECT_EQ(engine->sockets().at(slot()).ScopeWindow, scope);
    EXPECT_EQ(engine->openScopeWindows(), 1);
    EXPECT_EQ(engine->settings().scope.txFontColor, 16777215u);
    EXPECT_EQ(scope->TxFontColor, 16777215u);
    EXPECT_EQ(scope->RxFontColor, 65535u);
    // The first row is a Tx row and the last of the 3000 rows an Rx row.
    EXPECT_EQ(cell(scope, 0, 0), "Tx");
    EXPECT_EQ(cell(scope, 2999, 0), "Rx");
    EXPECT_EQ(scope->AdvStringGrid1->model()->rowCount(), 3000);
    EXPECT_EQ(scope->AdvStringGrid1->columnWidth(0), 50);
    EXPECT_EQ(scope->AdvStringGrid1->model()->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 0));
}

TEST_F(ScopeWindowTest, StartStopAndAliveTicks)
{
    TfrmScope *scope = open();
    const int row = engine->deviceTable().findRowByMac(Mac);
    scope->sButton1->click();
    EXPECT_EQ(scope->sButton1->text(), "Stop");
    EXPECT_TRUE(scope->Running);
    EXPECT_TRUE(scope->Timer1.isActive());
    EXPECT_TRUE(scope->ScopeReqTimer.isActive());
    // The first alive request follows 100 ms after Start; after it the interval becomes 1000 ms.
    EXPECT_EQ(scope->ScopeReqTimer.interval(), 100);
    EXPECT_EQ(scope->AliveRow, row);
    // The port argument is the number in the port text: "03" gives 3.
    EXPECT_EQ(queued(), (QList<QPair<int, int>>{{0x20, 3}}));
    EXPECT_TRUE(systemLog().contains("Scope Start req. CMD<20>, Mac<00A0B1C2D3E4>,Port<03>"));

    scope->ScopeReqTimerTimer();
    EXPECT_EQ(scope->ScopeReqTimer.interval(), 1000);
    EXPECT_TRUE(scope->ScopeReqTimer.isActive());
    // The request tick queues an alive frame, command 0x88, and logs both the tick and the send
    // with the device's table row.
    EXPECT_EQ(queued(), (QList<QPair<int, int>>{{0x88, 0}}));
    const QString log = systemLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ScopeReqTimerTimer row<%1>, mac<00A0B1C2D3E4>").arg(row)));
    EXPECT_TRUE(log.contains(QStringLiteral("msgAliveSend row<%1>, Mac<00A0B1C2D3E4>").arg(row)));

    scope->sButton1->click();
    EXPECT_EQ(scope->sButton1->text(), "Start");
    EXPECT_FALSE(scope->Running);
    EXPECT_FALSE(scope->ScopeReqTimer.isActive());
    EXPECT_FALSE(scope->Timer1.isActive());
    // Stop queues 0x21 for the same port and stops both the request and display timers.
    EXPECT_EQ(queued(), (QList<QPair<int, int>>{{0x21, 3}}));
    EXPECT_TRUE(systemLog().contains("Scope Stop req. CMD<21>"));
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_F(ScopeWindowTest, DataFromTheDeviceIsLaidOutOnTheTick)
{
    TfrmScope *scope = open();
    scopeDatagram(0x71, "AB"); // not running: the dispatcher does not hand it over
    // Handing data to a stopped window directly is also dropped, with a log line, so nothing is
    // queued.
    scope->scopeData("4142", true);
    EXPECT_EQ(scope->layout.queued(), 0);
    EXPECT_TRUE(systemLog().contains("msgScopeDataRecv queue push stoped."));
    scope->sButton1->click();
    scopeDatagram(0x71, QByteArray::fromHex("0102030405060708090A"));
    scopeDatagram(0x70, QByteArray::fromHex("41424344"));
    scopeDatagram(0x71, QByteArray::fromHex("1112"));
    // Three datagrams queue three items, laid out only when the display tick runs.
    EXPECT_EQ(scope->layout.queued(), 3);
    scope->Timer1Timer();
    EXPECT_EQ(scope->layout.queued(), 0) << "every queued item is laid out on a tick";
    EXPECT_TRUE(scope->Timer1.isActive());
    // Each direction continues where the other stopped. Tx takes columns 0-19 with ten bytes. Rx
    // then starts at column 20 with four bytes, ending at 28. The next Tx data is padded with 8
    // spaces to start at 28.
    EXPECT_EQ(cell(scope, 0), "0102030405060708090A" + QString(8, ' ') + "1112");
    EXPECT_EQ(cell(scope, 1), QString(20, ' ') + "41424344");

    scope->sButton2->click();
    EXPECT_EQ(scope->sButton2->text(), "Ascii");
    EXPECT_TRUE(scope->AsciiMode);
    scopeDatagram(0x70, QByteArray::fromHex("410D42"));
    scope->Timer1Timer();
    // In Ascii mode each byte takes two characters, and the 0x0D byte shows as a dot.
    EXPECT_TRUE(cell(scope, 1).endsWith("A . B ")) << cell(scope, 1).toStdString();
    scope->sButton2->click();
    EXPECT_EQ(scope->sButton2->text(), "Hex");
    EXPECT_FALSE(scope->AsciiMode);

    // Clear while running: empty, rows 0 and 1 again, still running.
    scope->sButton3->click();
    EXPECT_EQ(cell(scope, 0), "");
    EXPECT_EQ(cell(scope, 1), "");
    EXPECT_TRUE(scope->Running);
    // After Clear the rows start over, so a single Rx byte lands at the start of row 1.
    scopeDatagram(0x70, "\x01");
    scope->Timer1Timer();
    EXPECT_EQ(cell(scope, 1), "01");
    EXPECT_EQ(scope->layout.RxRow, 1);
}

TEST_F(ScopeWindowTest, TheDisplayTickStopsWhenTheScopeIsStopped)
{
    TfrmScope *scope = open();
    // Running is cleared by hand, so the tick finds a stopped scope and stops its own timer.
    scope->Running = false;
    scope->Timer1Timer();
    EXPECT_FALSE(scope->Timer1.isActive());
    EXPECT_TRUE(systemLog().contains("display stoped."));
}

// The window's modes are its own state: a caption that reads differently (another
// language, an accessibility tool) never turns Start into Stop or Hex into Ascii.
TEST_F(ScopeWindowTest, ModesFollowTheWindowNotItsCaptions)
{
    TfrmScope *scope = open();
    scope->sButton1->setText("Begin");
    scope->sButton2->setText("Hexadecimal");
    scope->sButton4->setText("Record");
    // Each click flips the window's own flags; the queued commands show Start and Stop were taken
    // from them, not from the changed captions.
    scope->sButton1->click();
    EXPECT_TRUE(scope->Running);
    EXPECT_TRUE(scope->StopOffered);
    EXPECT_EQ(queued(), (QList<QPair<int, int>>{{0x20, 3}}));
    scope->sButton2->click();
    EXPECT_TRUE(scope->AsciiMode);
    scope->sButton1->click();
    EXPECT_FALSE(scope->Running);
    EXPECT_FALSE(scope->StopOffered);
    EXPECT_EQ(queued(), (QList<QPair<int, int>>{{0x21, 3}}));
    prompter.fileAnswers.clear();
    scope->sButton4->click();
    EXPECT_TRUE(scope->Capturing);
    scope->close();
}

TEST_F(ScopeWindowTest, ADeviceThatLeftTheTableShowsSocketInfoNotFound)
{
    TfrmScope *scope = open();
    // The window keeps a MAC the device table no longer holds, so Start finds no socket record.
    scope->Mac = "FFFFFFFFFFFF";
    scope->sButton1->click();
    EXPECT_EQ(prompter.texts("warning"), QStringList{"socket info not found."});
    // The caption flips before the record is looked up, so a failed Start still reads Stop, while
    // Running stays false.
    EXPECT_EQ(scope->sButton1->text(), "Stop") << "the caption has already changed";
    EXPECT_FALSE(scope->Running);
    // The second click fails the same way but flips the caption back; no frame is queued by either
    // click.
    scope->sButton1->click();
    EXPECT_EQ(prompter.texts("warning").size(), 2);
    EXPECT_EQ(scope->sButton1->text(), "Start");
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(ScopeWindowTest, ClosingSendsTheStopAndFreesTheSlot)
{
    QPointer<TfrmScope> scope = open();
    // The width at close, not the opening width of 700, is written back as scope_width.
    scope->resize(640, scope->height());
    scope->sButton1->click();
    queued();
    // Closing a running scope queues the stop, clears the socket record's window, lowers the open
    // count and saves the width.
    scope->close();
    EXPECT_EQ(queued(), (QList<QPair<int, int>>{{0x21, 3}}));
    EXPECT_EQ(engine->sockets().at(slot()).ScopeWindow, nullptr);
    EXPECT_EQ(engine->openScopeWindows(), 0);
    EXPECT_EQ(engine->settings().read("Config", "scope_width"), "640");
    QTRY_VERIFY(scope.isNull()); // nothing left to report: freed
    // The dispatcher no longer reaches it.
    scopeDatagram(0x71, "AB");
}

TEST_F(ScopeWindowTest, OneWindowPerDeviceTwoInAll)
{
    // Two more devices, so the per-device and the overall limit can be reached separately.
    addDevice("0011223344AA", "Fan", 40002);
    addDevice("0011223344BB", "Gate", 40003);
    TfrmScope *first = open();
    ASSERT_TRUE(first);
    // Another port of the same device is refused, and the existing window stays shown.
    EXPECT_EQ(open(Mac, "Pump", "05"), nullptr) << "another port of the same device";
    EXPECT_EQ(prompter.texts("warning"), QStringList{"already scope windows"});
    EXPECT_TRUE(first->isVisible());
    ASSERT_TRUE(open("0011223344AA", "Fan", "01"));
    prompter.clear();
    // A third window for a third device is refused by the two-window limit.
    EXPECT_EQ(open("0011223344BB", "Gate", "01"), nullptr);
    EXPECT_EQ(prompter.texts("warning"), QStringList{"Can not create scope windows (max 2 windows)"});
    EXPECT_EQ(engine->openScopeWindows(), 2);
    // Closing one window frees a place, and the third device can then have its scope.
    first->close();
    EXPECT_EQ(engine->openScopeWindows(), 1);
    EXPECT_TRUE(open("0011223344BB", "Gate", "01"));
}

TEST_F(ScopeWindowTest, ADeviceWithoutASocketRecordGetsNoScope)
{
    // Slot -1 means no socket record, so no window is made or counted.
    EXPECT_EQ(TfrmScope::open(*engine, prompter, nullptr, "0011223344CC", -1, "Scope Gone/01", "01"), nullptr);
    EXPECT_EQ(prompter.texts("warning"), QStringList{"socket info not found."});
    EXPECT_EQ(engine->openScopeWindows(), 0);
}

TEST_F(ScopeWindowTest, CaptureSavesSortsAndConfirms)
{
    TfrmScope *scope = open();
    scope->layout.setRowCapacity(4); // small rows so a few bytes complete rows
    scope->sButton1->click();
    scope->sButton4->click();
    EXPECT_EQ(scope->sButton4->text(), "Capture stop");
    EXPECT_TRUE(scope->Capturing);
    // The temporary capture is named after the MAC and the port text in the Data folder.
    const QString tmp = dir.file("Data/00A0B1C2D3E4_03.tmp");
    EXPECT_TRUE(QFile::exists(tmp));
    scopeDatagram(0x71, "\x41");
    scopeDatagram(0x70, "\x42\x43");
    scopeDatagram(0x71, "\x44");
    // With two-byte rows the tick completes rows that go to the capture file as numbered lines.
    scope->Timer1Timer();

    QDir().mkpath(dir.file("elsewhere"));
    dir.write("elsewhere/cap.txt", "old");
    // The name is given without an extension: the result goes to cap.txt, replacing the file's old
    // content.
    prompter.fileAnswers.enqueue(dir.file("elsewhere/cap"));
    scope->sButton4->click();
    EXPECT_EQ(scope->sButton4->text(), "Capture");
    EXPECT_FALSE(scope->Capturing);
    EXPECT_FALSE(QFile::exists(tmp));
    // Sorting runs from SortTimer after the click, so the test waits for the timer to stop before
    // reading.
    QTRY_VERIFY(!scope->SortTimer.isActive());
    EXPECT_EQ(prompter.texts("information"), QStringList{"<cap.txt> saved ok."});
    // The lines are sorted by the five-digit row number at their start.
    EXPECT_EQ(dir.read("elsewhere/cap.txt"), QByteArray("0000041  \r\n00001  42\r\n00002  44\r\n0000343\r\n00004\r\n"));
    // No file is left beside the result once it has taken its place.
    EXPECT_FALSE(QFile::exists(dir.file("elsewhere/cap.txt_tmp")));
}

TEST_F(ScopeWindowTest, ACaptureThatCannotTakeItsPlaceIsKeptAndNamed)
{
    TfrmScope *scope = capturingScope();
    scopeDatagram(0x71, "\x41\x42\x43");
    scope->Timer1Timer();
    const QString tmp = dir.file("Data/00A0B1C2D3E4_03.tmp");
    // The chosen name is a folder holding a file: no rename can replace it.
    dir.write("Data/taken.txt/inside", "x");
    prompter.fileAnswers.enqueue(dir.file("Data/taken.txt"));
    scope->sButton4->click();
    ASSERT_EQ(prompter.texts("warning").size(), 1);
    const QString warning = prompter.texts("warning")[0];
    EXPECT_TRUE(warning.startsWith("<" + dir.file("Data/taken.txt") + "> save error.\r")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("<" + tmp + ">")) << "the message names where the capture is";
    // The kept file is in the order written, row 2 before row 1, since sorting never took its
    // place.
    EXPECT_EQ(dir.read("Data/00A0B1C2D3E4_03.tmp"), QByteArray("000004142\r\n0000243\r\n00001\r\n"))
        << "the capture is kept";
    EXPECT_FALSE(scope->SortTimer.isActive());
}

TEST_F(ScopeWindowTest, ClearKeepsTheUnfinishedRowsInTheCapture)
{
    TfrmScope *scope = capturingScope();
    scopeDatagram(0x71, "\x41\x42\x43");
    scopeDatagram(0x70, "\x44");
    scope->Timer1Timer();
    // Clear restarts row numbers at 0 while capture goes on. Rows from before and after the clear
    // share numbers 0 and 1, so both appear, sorted together.
    scope->sButton3->click(); // Clear: the display starts again, the capture goes on
    scopeDatagram(0x71, "\x45");
    scope->Timer1Timer();
    prompter.fileAnswers.enqueue(dir.file("Data/cleared.txt"));
    scope->sButton4->click();
    QTRY_VERIFY(!scope->SortTimer.isActive());
    EXPECT_EQ(dir.read("Data/cleared.txt"),
              QByteArray("000004142\r\n0000045\r\n00001    \r\n00001\r\n0000243\r\n00003  44\r\n"));
}

TEST_F(ScopeWindowTest, CaptureCancelledOrImpossible)
{
    TfrmScope *scope = open();
    scope->sButton4->click();
    // nullopt stands for a cancelled file dialog: the temporary file is removed and no sort
    // starts.
    prompter.fileAnswers.enqueue(std::nullopt);
    scope->sButton4->click();
    EXPECT_FALSE(QFile::exists(dir.file("Data/00A0B1C2D3E4_03.tmp")));
    EXPECT_FALSE(scope->SortTimer.isActive());

    // Without the Data folder the temporary file cannot be made, so the third click reports the
    // failure and leaves capture off.
    QDir(dir.file("Data")).removeRecursively();
    scope->sButton4->click();
    EXPECT_EQ(scope->sButton4->text(), "Capture");
    EXPECT_FALSE(scope->Capturing);
    ASSERT_EQ(prompter.texts("warning").size(), 1);
    EXPECT_TRUE(prompter.texts("warning")[0].startsWith("Capture file create error."));
}

TEST_F(ScopeWindowTest, ClosingWhileCapturingDiscardsTheCapture)
{
    TfrmScope *scope = open();
    scope->sButton4->click();
    const QString tmp = dir.file("Data/00A0B1C2D3E4_03.tmp");
    ASSERT_TRUE(QFile::exists(tmp));
    scope->close();
    EXPECT_FALSE(QFile::exists(tmp));
    // The temporary file is deleted on close without any question shown.
    EXPECT_TRUE(prompter.shown.isEmpty()) << "no question asked";
}

TEST_F(ScopeWindowTest, OpenShowsASavedCapture)
{
    TfrmScope *scope = open();
    // Each line's first five characters are taken as the row number and the rest is shown. The
    // three-character line puts no text in row 2.
    dir.write("Data/saved.txt", "000004142\r\n00001  4344\r\n000\r\n00003X\r\n");
    prompter.fileAnswers.enqueue(dir.file("Data/saved.txt"));
    scope->sButton6->click();
    EXPECT_EQ(cell(scope, 0), "4142");
    EXPECT_EQ(cell(scope, 1), "  4344");
    EXPECT_EQ(cell(scope, 2), "");
    EXPECT_EQ(cell(scope, 3), "X");
    EXPECT_FALSE(scope->Loading);

    prompter.fileAnswers.enqueue(dir.file("Data/none.txt"));
    scope->sButton6->click();
    // A missing file gives a warning and leaves Loading false.
    EXPECT_EQ(prompter.texts("warning"), QStringList{"file open error."});
    EXPECT_FALSE(scope->Loading);

    scope->sButton4->click();
    // Opening a file while a capture runs is refused with its own warning.
    scope->sButton6->click();
    EXPECT_EQ(prompter.texts("warning").last(), "Data capture processing..");
}

TEST_F(ScopeWindowTest, ScreenAppliesNewSettingsToThisWindowOnly)
{
    addDevice("0011223344AA", "Fan", 40002);
    TfrmScope *scope = open();
    TfrmScope *other = open("0011223344AA", "Fan", "01");
    // runScreenDialog stands in for the settings dialog. Settings it changes are taken over by
    // this window only when it returns Accepted.
    scope->runScreenDialog = [this](QWidget *) {
        engine->setSetting("Scope", "txFontColor", "255");
        engine->setSetting("Scope", "fontSize", "20");
        return int(QDialog::Accepted);
    };
    scope->sButton5->click();
    EXPECT_EQ(scope->TxFontColor, 255u);
    EXPECT_EQ(scope->AdvStringGrid1->font().pointSize(), 20);
    EXPECT_EQ(other->TxFontColor, 16777215u) << "other windows keep their copies";
    scope->runScreenDialog = [this](QWidget *) {
        // The setting is changed but the dialog is rejected, so the window keeps its copy of 255.
        engine->setSetting("Scope", "txFontColor", "0");
        return int(QDialog::Rejected);
    };
    scope->sButton5->click();
    EXPECT_EQ(scope->TxFontColor, 255u);
}

TEST_F(ScopeWindowTest, EveryControlHasAnAccessibleName)
{
    TfrmScope *scope = open();
    // Only push buttons and table views are checked; other child widgets may have no spoken name.
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QTableView *>(w)) {
            EXPECT_FALSE(spokenName(w).isEmpty()) << w->objectName().toStdString();
        }
    }
}

TEST_F(ScopeWindowTest, ButtonsWhoseCaptionChangesAnnounceTheStateTheyShow)
{
    TfrmScope *scope = open();
    const struct {
        QPushButton *button;
        const char *before;
        const char *after;
    } cases[] = {{scope->sButton1, "Start", "Stop"},
                 {scope->sButton2, "Hex", "Ascii"},
                 {scope->sButton4, "Capture", "Capture stop"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        // The spoken name follows the caption in each state, so a screen reader announces what the
        // button now shows.
        EXPECT_EQ(spokenName(c.button), c.before);
        c.button->click();
        ASSERT_EQ(c.button->text(), c.after);
        EXPECT_EQ(spokenName(c.button), c.after);
    }
}

TEST_F(ScopeWindowTest, EveryCaptionFitsItsButtonAndTheButtonsDoNotOverlap)
{
    TfrmScope *scope = open();
    const struct {
        QPushButton *button;
        QStringList captions;
    } buttons[] = {{scope->sButton1, {"Start", "Stop"}},
                   {scope->sButton2, {"Hex", "Ascii"}},
                   {scope->sButton3, {"Clear"}},
                   {scope->sButton4, {"Capture", "Capture stop"}},
                   {scope->sButton5, {"Screen"}},
                   {scope->sButton6, {"Open"}}};
    int right = 0;
    for (const auto &b : buttons) {
        const QString shown = b.button->text();
        for (const QString &caption : b.captions) {
            // The style's content rectangle for each caption is measured, so the button's frame
            // and padding are counted against the text.
            QStyleOptionButton option;
            option.initFrom(b.button);
            option.text = caption;
            const QRect room = b.button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b.button);
            EXPECT_LE(b.button->fontMetrics().horizontalAdvance(caption), room.width())
                << caption.toStdString() << " is cut off";
        }
        // Buttons are listed left to right: each must start after the previous one's right edge,
        // and be at least ButtonWidth wide.
        EXPECT_GE(b.button->x(), right) << shown.toStdString();
        EXPECT_GE(b.button->width(), TfrmScope::ButtonWidth);
        right = b.button->geometry().right() + 1;
    }
}

TEST_F(ScopeWindowTest, ASecondWindowOpensBesideTheFirst)
{
    addDevice("0011223344AA", "Fan", 40002);
    TfrmScope *first = open();
    TfrmScope *second = open("0011223344AA", "Fan", "01");
    ASSERT_TRUE(first && second);
    // A second window is placed CascadeStep down and right of the first, not on top of it.
    EXPECT_EQ(second->pos(), first->pos() + QPoint(TfrmScope::CascadeStep, TfrmScope::CascadeStep));
}

TEST_F(ScopeWindowTest, Screenshots)
{
    // A fixed-pitch font: every character as wide as the space the row capacity is measured in.
    engine->setSetting("Scope", "fontName", "DejaVu Sans Mono");
    engine->setSetting("Scope", "fontSize", "11");
    TfrmScope *scope = open();
    scope->resize(760, 420);
    // The new size reaches the window through its events: wait for them, not for a time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope->size() == QSize(760, 420); }, 5000));
    // Any events still posted are handled, so the grid has its final width before Start.
    QCoreApplication::sendPostedEvents();
    scope->sButton1->click();
    const QByteArray requests[] = {"READ T1\r\n", "STAT?\r\n", "READ P2\r\n"};
    // The second reply holds control bytes among text, so the Ascii screenshot shows non-printable
    // bytes.
    const QByteArray replies[] = {"OK 417\r\n", QByteArray("\x06\x01\x00\x7F", 4) + "OK 1\r\n", "OK 238\r\n"};
    // Nine rounds cycle the three request and reply pairs three times each.
    for (int i = 0; i < 9; ++i) {
        scopeDatagram(0x71, requests[i % 3]);
        scopeDatagram(0x70, replies[i % 3]);
    }
    scope->Timer1Timer();
    EXPECT_TRUE(saveScreenshot(*scope, "scope-hex.png"));
    scope->sButton3->click();
    scope->sButton2->click();
    // Clear, Ascii and Capture together show every button in its second caption.
    scope->sButton4->click(); // capturing: every caption in its other state
    ASSERT_EQ(scope->sButton4->text(), "Capture stop");
    for (int i = 0; i < 9; ++i) {
        scopeDatagram(0x71, requests[i % 3]);
        scopeDatagram(0x70, replies[i % 3]);
    }
    scope->Timer1Timer();
    EXPECT_TRUE(saveScreenshot(*scope, "scope-ascii.png"));
}
