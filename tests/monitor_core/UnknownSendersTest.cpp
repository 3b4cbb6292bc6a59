#include "tests/monitor_core/EngineFixture.h"

#include "monitor/core/DeviceTable.h"

namespace {

QByteArray mac(qint64 i) { return QByteArray::fromHex(QByteArray::number(0xA00000000000LL + i, 16).rightJustified(12, '0')); }
QString macText(qint64 i) { return QString::fromLatin1(mac(i).toHex().toUpper()); }

class UnknownSenders : public EngineTest {
protected:
    int linesContaining(const QString &text) { return int(systemLog().count(text)); }
    // The once-a-second log timer, a minute later.
    void aMinuteLater()
    {
        clock.advanceSeconds(60);
        engine->LogTimerTimer();
    }
};

} // namespace

// A flood from senders nobody knows wrote a line per datagram (86.5 MB of system log
// for a million alive answers). Per kind of line, the first few are written, then one
// summary a minute.
TEST_F(UnknownSenders, LinesOfOneKindAreWrittenAFewTimesThenCountedOnceAMinute)
{
    const struct {
        const char *kind;
        std::function<QByteArray(int)> datagram;
        const char *line;
    } cases[] = {
        {"gfSetAliveFail() device, bind info not found", [](int i) { return deviceFrame(mac(i), 0x88, 0, {}); },
         "gfSetAliveFail() device, bind info not found mac<"},
        {"configuration window not found.", [](int i) { return deviceFrame(mac(i), 0x11, 0, "No=1,Name=x"); },
         "configuration window not found. "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        for (int i = 0; i < 2000; ++i)
            receive(c.datagram(i));
        EXPECT_EQ(linesContaining(c.line), RepeatedLineLimiter::FreeLines);
        aMinuteLater();
        EXPECT_TRUE(systemLog().contains(
            QStringLiteral("%1 more lines \"%2\" not written between").arg(2000 - RepeatedLineLimiter::FreeLines).arg(c.kind)))
            << systemLog().right(2000).toStdString();
        aMinuteLater(); // a quiet minute ends the spell
    }
    EXPECT_EQ(engine->counters().received, 4000u);
}

TEST_F(UnknownSenders, AFullTableLogsItsRefusalsInSummary)
{
    for (int i = 0; i < DeviceTable::MaxRows; ++i)
        receive(deviceFrame(mac(i), 0x10, 0, "Name=D" + QByteArray::number(i)));
    for (int i = 0; i < 1000; ++i)
        receive(deviceFrame(mac(100000 + i), 0x10, 0, "Name=Late"));
    // Each refused report gives two lines; the kind is counted as one.
    EXPECT_EQ(linesContaining("not stored."), RepeatedLineLimiter::FreeLines / 2);
    EXPECT_EQ(linesContaining("Data=<Name=Late>"), RepeatedLineLimiter::FreeLines / 2);
    engine->shutdown();
    EXPECT_TRUE(systemLog().contains(
        QStringLiteral("%1 more lines \"Device table full\" not written between").arg(2000 - RepeatedLineLimiter::FreeLines)));
}

// What a known device sends is logged line by line, as before, even without a socket record.
TEST_F(UnknownSenders, AKnownDeviceIsLoggedEveryTime)
{
    startAndReport("0011223344AA", "Boiler-3");
    engine->state().sockets.wipe(engine->sockets().find("0011223344AA"));
    const int before = linesContaining("gfSetAliveFail() device, bind info not found mac<0011223344AA>");
    for (int i = 0; i < 50; ++i)
        receive(deviceFrame(macBytes("0011223344AA"), 0x88, 0, {}));
    EXPECT_EQ(linesContaining("gfSetAliveFail() device, bind info not found mac<0011223344AA>"), before + 50);
}

// Start packets from a flood of new MACs get room among the started devices first;
// those that find none are answered, and logged in summary.
TEST_F(UnknownSenders, StartPacketsBeyondTheStartedOnesAreLoggedInSummary)
{
    const int flood = Engine::MaxPendingStarts + 500;
    for (int i = 0; i < flood; ++i) {
        receive(deviceFrame(mac(i), 0xFF, 0, {}));
        if (i % 32 == 31)
            deviceReceived(32);
    }
    EXPECT_EQ(linesContaining("Start Packet received CMD<FF>"), Engine::MaxPendingStarts + RepeatedLineLimiter::FreeLines);
    EXPECT_EQ(linesContaining("Send Cmd <10> Start Ok."), Engine::MaxPendingStarts + RepeatedLineLimiter::FreeLines);
    EXPECT_EQ(int(eventLog().count("System ready")), Engine::MaxPendingStarts + RepeatedLineLimiter::FreeLines);
}

// The sections of devices that sent a start packet and never reported were bounded per
// run only: 256 more at every restart. They count against the bound across restarts,
// the oldest going first, each removal logged in summary.
TEST_F(UnknownSenders, SectionsOfDevicesThatNeverReportedAreBoundedAcrossRestarts)
{
    const int bound = Engine::MaxPendingStarts;
    QByteArray detailText = "[0011223344AA]\r\nALIVE=NO\r\n[not a mac]\r\nkept=1\r\n";
    for (int i = 0; i < bound + 40; ++i)
        detailText += "[" + macText(i).toLatin1() + "]\r\nSTART_TIME=2026/11/30 10:00:00\r\n";
    engine->shutdown();
    engine.reset();
    root.write("Cfg/DeviceDetail.ini", detailText);
    root.write("Cfg/DeviceList.txt", "Default,Default,0011223344AA,4" + QByteArray(26, ',') + "\r\n");
    makeEngine();

    EXPECT_EQ(engine->detail().sectionCount(), bound + 2) << "the device of the table and the section that is no MAC stay";
    EXPECT_FALSE(engine->detail().hasSection(macText(39)));
    EXPECT_TRUE(engine->detail().hasSection(macText(40)));
    EXPECT_TRUE(engine->detail().hasSection("0011223344AA"));
    EXPECT_TRUE(systemLog().contains(
        QStringLiteral("DeviceDetail.ini: sections of 40 devices that never reported their information removed, oldest first "
                       "(Mac<%1> to Mac<%2>); %3 are kept.")
            .arg(macText(0), macText(39))
            .arg(bound)));

    // New devices start: each pushes out the oldest leftover, and the file stays bounded.
    for (int i = 0; i < 30; ++i)
        receive(deviceFrame(mac(100000 + i), 0xFF, 0, {}));
    EXPECT_EQ(engine->detail().sectionCount(), bound + 2);
    EXPECT_FALSE(engine->detail().hasSection(macText(69)));
    EXPECT_TRUE(engine->detail().hasSection(macText(70)));
    EXPECT_FALSE(detail(macText(100029), "START_TIME").isEmpty());
    EXPECT_EQ(linesContaining("never reported its information; room for"), RepeatedLineLimiter::FreeLines);

    // Restarts add nothing: still bounded.
    restart();
    restart();
    EXPECT_EQ(engine->detail().sectionCount(), bound + 2);
}
