#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QElapsedTimer>

#include <gtest/gtest.h>

// The headless monitor against the simulated fleet on loopback, with an alive
// time of 2 s: every device comes up, a device made silent is announced failed
// once, and it comes back when it restarts.
class MonitorWithSimulator : public ::testing::Test {
protected:
    static constexpr int Devices = 4;

    void SetUp() override
    {
        port = e2e::startHeadlessMonitor(monitor, root.path(), [](quint16 candidate) {
            return QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=2\r\n[Log]\r\nDeviceLog=1\r\n")
                .arg(candidate)
                .toUtf8();
        });
        ASSERT_NE(port, 0) << "the monitor opened no port: " << systemLog().toStdString();

        sim.setProgram(e2e::program("calderbeam-sim"));
        sim.setArguments({"--devices", QString::number(Devices), "--monitor", QStringLiteral("127.0.0.1:%1").arg(port),
                          "--report-interval", "500", "--reboot-seconds", "1",
                          // its tool responder on a port of its own, so parallel tests do not collide
                          "--tool-port", "0", "--verbose"});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted());
    }

    void TearDown() override
    {
        e2e::quitSimulator(sim);
        e2e::terminate(monitor);
    }

    QByteArray systemLog() const { return e2e::systemLogIn(root.path()); }
    QByteArray eventLog() const { return e2e::eventLogIn(root.path()); }
    QByteArray detail() const { return root.read("Cfg/DeviceDetail.ini"); }
    // What the simulator has printed so far (--verbose: every answer of every device).
    QByteArray simOutput()
    {
        simText += sim.readAllStandardOutput();
        return simText;
    }

    TempDir root;
    quint16 port = 0;
    QProcess monitor;
    QProcess sim;
    QByteArray simText;
};

TEST_F(MonitorWithSimulator, EveryDeviceComesUpAndASilentOneFailsOnceThenReturns)
{
    ASSERT_TRUE(e2e::waitFor([&] { return detail().count("ALIVE=YES") == Devices; }, 15000)) << detail().toStdString();

    // Device 3 falls silent: three sweeps later (6 to 9 s) it is announced failed, once.
    const QByteArray mac3 = "02CB00000003";
    sim.write("silent 3\n");
    QElapsedTimer silentFor;
    silentFor.start();
    ASSERT_TRUE(e2e::waitFor([&] { return eventLog().contains("System Connect Failed"); }, 15000));
    const qint64 seconds = silentFor.elapsed() / 1000;
    EXPECT_GE(seconds, 3);
    EXPECT_LE(seconds, 11);
    EXPECT_TRUE(e2e::waitFor([&] { return systemLog().contains("Mac<" + mac3 + ">, Alive Send Cnt fail.<3>"); }));
    // Later sweeps and tree updates do not announce it again: device 1 answers two more sweeps.
    const QByteArray polled = "device 1 02CB00000001: answer 88";
    const qsizetype pollsSoFar = simOutput().count(polled);
    EXPECT_TRUE(e2e::waitFor([&] { return simOutput().count(polled) >= pollsSoFar + 2; }, 15000));
    EXPECT_EQ(eventLog().count("System Connect Failed"), 1);
    EXPECT_EQ(systemLog().count("Alive Send Cnt fail."), 1);
    EXPECT_EQ(detail().count("ALIVE=YES"), Devices - 1);

    // It restarts: start packet, device info, up again.
    sim.write("restart 3 1\n");
    ASSERT_TRUE(e2e::waitFor([&] { return detail().count("ALIVE=YES") == Devices; }, 15000)) << detail().toStdString();
    // Logs reach the disk within a second.
    EXPECT_TRUE(e2e::waitFor([&] { return systemLog().count("Start Packet received CMD<FF> Mac<" + mac3 + ">") >= 2; }));

    // After shutdown every device has a node in the tree file.
    e2e::quitSimulator(sim);
    ASSERT_TRUE(e2e::terminate(monitor));
    EXPECT_EQ(monitor.exitCode(), 0);
    const QByteArray tree = root.read("Cfg/TreeList.txt");
    EXPECT_TRUE(tree.startsWith("Default\r\n\tDefault\r\n")) << tree.toStdString();
    for (int i = 1; i <= Devices; ++i)
        EXPECT_TRUE(tree.contains(QStringLiteral("<02CB0000000%1>\r\n").arg(i).toUtf8())) << tree.toStdString();
    EXPECT_EQ(tree.count("\t\t"), Devices);
}
