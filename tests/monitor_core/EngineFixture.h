#pragma once

#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/support/TestEngine.h"
#include "monitor/core/SystemLog.h"
#include "monitor/core/EventLog.h"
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

// An engine on a scratch root folder with a fake clock, a recording sound player
// and a scripted prompter; its server on a free loopback port, and a socket that
// plays the device.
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
        engine = std::make_unique<TestEngine>(MonitorPaths::fromRoot(root.path()), clock, sound, prompter);
        engine->startUp();
        if (open) {
            ASSERT_TRUE(engine->StartTimerTimer());
        }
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
    std::unique_ptr<TestEngine> engine;
    QUdpSocket device;
};
