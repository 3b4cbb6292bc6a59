#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QNetworkDatagram>

#include <gtest/gtest.h>

namespace {

QByteArray frame(quint8 command, quint8 port, const QByteArray &payload)
{
    QByteArray d("\x02\x00\x11\x22\x33\x44\xAA", 7);
    d.append(char(command));
    d.append(char(port));
    d.append(char(payload.size() & 0xFF));
    d.append(char(payload.size() >> 8));
    d.append(payload);
    d.append(char(0x03));
    return d;
}

class HeadlessMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = e2e::freeUdpPort();
        root.write("Cfg/Config.ini", QStringLiteral("[Config]\r\nserver_port=%1\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n")
                                         .arg(port)
                                         .toUtf8());
        ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    }

    void start()
    {
        monitor.setProgram(e2e::program("corvanel"));
        monitor.setArguments({"--headless", "--root", root.path()});
        monitor.start();
        ASSERT_TRUE(monitor.waitForStarted());
        ASSERT_TRUE(e2e::waitFor([&] { return systemLog().contains(QStringLiteral("UDP Server Port <%1>").arg(port).toUtf8()); }))
            << systemLog().toStdString();
    }

    void stop()
    {
        ASSERT_TRUE(e2e::terminate(monitor));
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(monitor.exitCode(), 0);
        stderrText = monitor.readAllStandardError();
    }

    void send(const QByteArray &datagram) { device.writeDatagram(datagram, QHostAddress::LocalHost, port); }

    QByteArray systemLog() const
    {
        const QDate today = QDate::currentDate();
        return root.read("Log/" + today.toString("yyyyMM") + "/" + today.toString("dd") + ".log");
    }
    QByteArray eventLog() const { return root.read("Log/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log"); }

    TempDir root;
    quint16 port = 0;
    QUdpSocket device;
    QProcess monitor;
    QByteArray stderrText;
};

} // namespace

TEST_F(HeadlessMonitor, PlaysADeviceThenSavesEverythingAndRestartsCleanly)
{
    start();
    send(frame(0xFF, 0, {}));
    ASSERT_TRUE(device.waitForReadyRead(5000));
    EXPECT_EQ(device.receiveDatagram().data(), QByteArray::fromHex("02100003"));

    send(frame(0x10, 0, "Ports=2,Model=CB-2,IP=127.0.0.1,Name=Boiler-3,Corvanel=127.0.0.1"));
    QByteArray states(16, '\0');
    states[0] = 2;
    states[1] = 1;
    send(frame(0x30, 0, states));
    send(frame(0x72, 2, QByteArray::fromHex("102700000100000000000000000000000000000000")));
    send(frame(0x40, 1, {}));
    send(QByteArray("\x02\x01", 2)); // too short: dropped

    ASSERT_TRUE(e2e::waitFor([&] { return root.read("Cfg/DeviceDetail.ini").contains("PORT_COUNT_TX_02=10000"); }));
    stop();

    EXPECT_TRUE(stderrText.contains("datagrams received=6 handled=5 dropped=1")) << stderrText.toStdString();
    const QByteArray list = root.read("Cfg/DeviceList.txt");
    EXPECT_TRUE(list.startsWith("Default,Default,0011223344AA,2,CB-2, ,")) << list.left(120).toStdString();
    EXPECT_EQ(list.count("\r\n"), 200);
    const QByteArray detail = root.read("Cfg/DeviceDetail.ini");
    EXPECT_TRUE(detail.contains("[0011223344AA]\r\n"));
    EXPECT_TRUE(detail.contains("ALIVE=YES\r\n"));
    EXPECT_TRUE(detail.contains("PORT_LED_01=02\r\n"));
    EXPECT_TRUE(detail.contains("PORT_COUNT_TX_01=\r\n"));
    const QByteArray log = systemLog();
    EXPECT_TRUE(log.contains("]Corvanel Start \r\n"));
    EXPECT_TRUE(log.contains("]Send Cmd <10> Start Ok. \r\n"));
    EXPECT_TRUE(log.contains("]CMD<40>received. <01> Ports clear ok. \r\n"));
    EXPECT_TRUE(log.endsWith("]Corvanel End.  \r\n")) << log.right(400).toStdString();
    EXPECT_TRUE(eventLog().contains("[Default name<0011223344AA>] System ready\r\n"));
    EXPECT_TRUE(eventLog().contains("[Boiler-3<0011223344AA>]port 01  Connect Successfully\r\n"));

    // A clean restart: the device is still known, nobody starts alive.
    start();
    ASSERT_TRUE(e2e::waitFor([&] { return root.read("Cfg/DeviceDetail.ini").contains("ALIVE=NO"); }));
    stop();
    EXPECT_TRUE(stderrText.contains("datagrams received=0 handled=0 dropped=0"));
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").startsWith("Default,Default,0011223344AA,2,CB-2, ,"));
    EXPECT_EQ(systemLog().count("]Corvanel Start \r\n"), 2);
}

TEST_F(HeadlessMonitor, APortHeldByAnotherProgramIsReportedAndTheMonitorKeepsRunning)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, port));
    monitor.setProgram(e2e::program("corvanel"));
    monitor.setArguments({"--headless", "--root", root.path()});
    monitor.start();
    ASSERT_TRUE(monitor.waitForStarted());
    ASSERT_TRUE(e2e::waitFor([&] { return systemLog().contains("Network check please."); })) << systemLog().toStdString();
    stop();
    EXPECT_TRUE(stderrText.contains("Network check please."));
}
