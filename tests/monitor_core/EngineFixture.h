#pragma once

#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/support/TestEngine.h"
#include "monitor/core/SystemLog.h"
#include "monitor/core/EventLog.h"
#include "tests/monitor_core/EngineHandle.h"
#include "tests/monitor_core/FakeDeviceTree.h"
#include "tests/support/TempDir.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

// A device frame: STX, MAC, command, port, 16-bit little-endian length, payload, ETX.
inline QByteArray deviceFrame(const QByteArray &mac, quint8 command, quint8 port, const QByteArray &payload)
{
    QByteArray d;
    d.append(char(0x02));
    d.append(mac);
    d.append(char(command));
    d.append(char(port));
    d.append(char(payload.size() & 0xFF));
    d.append(char((payload.size() >> 8) & 0xFF));
    d.append(payload);
    d.append(char(0x03));
    return d;
}

inline QByteArray macBytes(const char *hex) { return QByteArray::fromHex(hex); }

// The port counters payload: five little-endian 32-bit counters.
inline QByteArray countersPayload(quint32 tx, quint32 rx, quint32 pe = 0, quint32 fe = 0, quint32 oe = 0)
{
    QByteArray payload;
    for (quint32 v : {tx, rx, pe, fe, oe})
        for (int shift = 0; shift < 32; shift += 8)
            payload.append(char((v >> shift) & 0xFF));
    return payload;
}

inline QByteArray deviceInfoText(const QByteArray &name, const QByteArray &ip = "127.0.0.1")
{
    return "Ports=4,Model=CB-4,Firmware_Version=2.1.0,Line=RS232,IP=" + ip
        + ",Mask=255.255.255.0,Gateway=127.0.0.254,DNS=127.0.0.53,DDNS=off,NTP=pool,Corvanel=127.0.0.1,Name=" + name
        + ",SNMP=on,TELNET_Server=on,FTP_Server=off,WEB_Server=on,SSH_Server=off,Bootloader_Version=1.0,"
          "Kernel_Version=4.4";
}

// One line of DeviceList.txt: the cells a test sets, the others blank.
inline QByteArray deviceListLine(const QString &group, const QString &sub, const QString &mac, const QString &name,
                                 const QString &display, const QString &failMark)
{
    QStringList cells(30, " ");
    cells[0] = group;
    cells[1] = sub;
    cells[2] = mac;
    cells[14] = name;
    cells[19] = display;
    cells[21] = "0";
    cells[22] = failMark.isEmpty() ? " " : failMark;
    return cells.join(',').toUtf8() + "\r\n";
}

// The engine over a fake device tree, the two made and ended together.
struct EngineOverFakeTree {
    EngineOverFakeTree(const MonitorPaths &paths, const Clock &clock, SoundPlayer &sound, Prompter &prompter)
        : engine(paths, clock, sound, prompter, tree)
    {
    }
    FakeDeviceTree tree;
    TestEngine engine;
};

// An engine on a scratch root folder with a fake clock, a recording sound player
// and a scripted prompter; its server on a free loopback port, and a socket that
// plays the device. Its device tree is a fake one; a fixture of the whole monitor
// composes the real tree instead (compose()).
class EngineTest : public ::testing::Test {
protected:
    // A UDP port that was free on every address a moment ago (the monitor takes no
    // port 0: that would be a random port no device sends to).
    static quint16 freePort()
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::AnyIPv4, 0);
        return probe.localPort();
    }

    void SetUp() override
    {
        root.write("Cfg/Config.ini", configText());
        makeEngine();
        ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    }

    virtual QByteArray configText() const
    {
        return "[Config]\r\nserver_port=" + QByteArray::number(freePort())
            + "\r\nAlive_time=3\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n"
               "[Sound]\r\nconnect_error=err.wav\r\nconnect_ok=Beep\r\n";
    }

    void makeEngine(bool open = true)
    {
        compose(MonitorPaths::fromRoot(root.path()));
        engine->startUp();
        if (open) {
            ASSERT_TRUE(engine->StartTimerTimer());
        }
    }

    // Makes the engine (and what it is composed with) and hands it to `engine`.
    virtual void compose(const MonitorPaths &paths)
    {
        auto composed = std::make_unique<EngineOverFakeTree>(paths, clock, sound, prompter);
        fakeTree = &composed->tree;
        TestEngine &made = composed->engine;
        engine.own(std::move(composed), made);
    }

    void restart()
    {
        engine->shutdown();
        engine.reset();
        makeEngine();
    }

    // One whole alive sweep, as the check timer starts it (the alive time's worth of ticks).
    void sweepOnce()
    {
        for (int i = 0; i < 20 && !engine->aliveSweepRunning(); ++i)
            engine->CheckTimerTimer();
        while (engine->aliveSweepRunning())
            engine->AliveRcvChkTimerTimer();
    }

    // One full sweep as sweepOnce(), which must take one tick per row.
    void sweep()
    {
        for (int i = 0; i < 20 && !engine->aliveSweepRunning(); ++i)
            engine->CheckTimerTimer();
        ASSERT_TRUE(engine->aliveSweepRunning());
        int ticks = 0;
        while (engine->aliveSweepRunning() && ticks++ < 1000)
            engine->AliveRcvChkTimerTimer();
        ASSERT_EQ(ticks, DeviceTable::MaxRows + 1);
    }
    // Sends everything queued, one step per record.
    void drainQueue()
    {
        while (!engine->sendQueue().isEmpty())
            engine->state().sender.sendStep();
    }

    // Hands a datagram to the engine as if it came from the device socket.
    void receive(const QByteArray &datagram)
    {
        engine->handleDatagram(datagram, "127.0.0.1", device.localPort());
    }

    void startAndReport(const char *mac, const QByteArray &name)
    {
        receive(deviceFrame(macBytes(mac), 0xFF, 0, {}));
        receive(deviceFrame(macBytes(mac), 0x10, 0, deviceInfoText(name)));
    }

    // Everything the device socket received so far.
    QList<QByteArray> deviceReceived(int expected, int waitMs = 1000)
    {
        QList<QByteArray> out;
        while (out.size() < expected && (device.hasPendingDatagrams() || device.waitForReadyRead(waitMs)))
            while (device.hasPendingDatagrams())
                out << device.receiveDatagram().data();
        return out;
    }

    QString systemLog()
    {
        engine->flushLogs();
        return QString::fromUtf8(root.read(SystemLog::pathFor(root.path() + "/Log", clock.now().date()).mid(root.path().size() + 1)));
    }
    QString eventLog()
    {
        engine->flushLogs();
        return QString::fromUtf8(root.read(EventLog::pathFor(root.path() + "/Log", clock.now().date()).mid(root.path().size() + 1)));
    }
    QString detail(const QString &mac, const QString &key) { return engine->detail().read(mac, key); }
    QString cell(int row, int column) { return engine->deviceTable().cell(row, column); }

    TempDir root;
    FakeClock clock{QDateTime(QDate(2007, 5, 9), QTime(10, 11, 12))};
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    EngineHandle engine;
    FakeDeviceTree *fakeTree = nullptr; // the engine's tree while it is composed with a fake one
    QUdpSocket device;
};

// A fixture whose tests lay out their files first and then start the engine (start()).
template <class Base>
class FilesFirst : public Base {
protected:
    void SetUp() override {}
    void start(bool open = true) { this->makeEngine(open); }
};
