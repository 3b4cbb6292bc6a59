// The monitor's whole datagram path on a scratch root folder: a run of datagrams
// (each a 16-bit little-endian length and its bytes) goes through the frame reader
// and the dispatcher into the tables, the device detail file and both logs; the
// tree update and the alive sweeps run over what landed; the monitor shuts down and
// every file it wrote loads again whole, with the same devices in it.
#include "common/Prompter.h"
#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "monitor/core/DeviceListFile.h"
#include "monitor/core/Engine.h"
#include "monitor/organisation/DeviceTreeModel.h"
#include "monitor/organisation/TreeListFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace {

// Nobody to ask: messages are dropped, questions answered No or Cancel.
class NoPrompter final : public Prompter {
public:
    void message(Box, const QString &, const QString &) override {}
    bool confirm(const QString &, const QString &) override { return false; }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> openFileName(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<FontChoice> chooseFont(const FontChoice &) override { return {}; }
    std::optional<quint32> chooseColour(quint32) override { return {}; }
};

struct Fixture {
    QTemporaryDir root{fuzz::scratchTemplate()}; // in memory where it can be
    // Plays the devices' socket: start replies and alive requests go here, on loopback.
    QUdpSocket device;
    Fixture() { device.bind(QHostAddress::LocalHost, 0); }
};

Fixture &fixture()
{
    static Fixture *f = new Fixture;
    return *f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication();
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &f = fixture();
    // Every input starts on an empty root, so a finding replays alone.
    for (const char *folder : {"Cfg", "Log", "Data"})
        QDir(f.root.filePath(folder)).removeRecursively();
    QDir(f.root.path()).mkpath("Cfg");
    {
        QFile config(f.root.filePath("Cfg/Config.ini"));
        FUZZ_CHECK(config.open(QIODevice::WriteOnly));
        // The monitor takes no port 0; a port free a moment ago.
        QUdpSocket probe;
        probe.bind(QHostAddress::AnyIPv4, 0);
        config.write("[Config]\r\nserver_port=" + QByteArray::number(probe.localPort())
                     + "\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n");
    }
    while (f.device.hasPendingDatagrams())
        f.device.receiveDatagram();

    FakeClock clock(QDateTime(QDate(2007, 5, 9), QTime(10, 11, 12)));
    RecordingSoundPlayer sound;
    NoPrompter prompter;
    const MonitorPaths paths = MonitorPaths::fromRoot(f.root.path());
    DeviceTable before;
    {
        Engine engine(paths, clock, sound, prompter);
        engine.startUp();
        FUZZ_CHECK(engine.StartTimerTimer());
        const QList<QByteArray> datagrams = fuzz::datagrams(fuzz::bytes(data, size));
        for (const QByteArray &datagram : datagrams)
            engine.handleDatagram(datagram, QStringLiteral("127.0.0.1"), f.device.localPort());
        const Engine::Counters &c = engine.counters();
        FUZZ_CHECK(c.received == quint64(datagrams.size()) && c.handled + c.dropped == c.received);

        engine.TreeTimerTimer();
        for (int i = 0; i < 3; ++i) {
            clock.advanceSeconds(3);
            engine.CheckTimerTimer();
        }
        for (int i = 0; i < 400 && engine.aliveSweepRunning(); ++i)
            engine.AliveRcvChkTimerTimer();
        before = engine.deviceTable();
        engine.shutdown();
    }

    // What it wrote loads whole.
    DeviceTable table;
    table.setRowCount(DeviceTable::MaxRows + 1);
    const DeviceListLoadResult list = DeviceListFile::load(paths.deviceListFile, table);
    FUZZ_CHECK(list.ok && list.linesDropped == 0 && list.overlongLines == 0);
    DeviceTreeModel tree;
    const TreeListReadResult treeRead = TreeListFile::read(paths.treeFile, tree);
    FUZZ_CHECK(treeRead.ok && treeRead.errors.isEmpty());
    IniFile detail(paths.deviceDetailFile);
    FUZZ_CHECK(detail.load());
    for (int row = 0; row < DeviceTable::MaxRows; ++row)
        for (int column : {int(DeviceTable::Group), int(DeviceTable::SubGroup), int(DeviceTable::Mac), int(DeviceTable::DisplayName)})
            FUZZ_CHECK(table.cell(row, column).trimmed() == before.cell(row, column).trimmed());
    return 0;
}
