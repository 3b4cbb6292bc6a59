#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/HttpReceiver.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// The headless monitor with alarm notifications on, against the simulated fleet
// on loopback: a device made to flap by the simulator's "flap" command reaches a
// real alarm script and a real HTTP receiver as one failure, one recovery and one
// flapping-start, however often it fails after that.
class AlarmsWithSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(receiver.listening());
        scripts.write("alarm.sh", "#!/bin/sh\nprintf '%s\\n' \"$CORVANEL_EVENT $CORVANEL_MAC $CORVANEL_NAME\" >> \"$1\"\n");
        QFile::setPermissions(scripts.file("alarm.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        port = e2e::startHeadlessMonitor(monitor, root.path(), [&](quint16 candidate) {
            return QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=2\r\n[Alarm]\r\n"
                                  "command='%2' '%3'\r\nwebhook=%4\r\nflap_minutes=1\r\n")
                .arg(QString::number(candidate), scripts.file("alarm.sh"), scripts.file("told.txt"), receiver.url())
                .toUtf8();
        });
        ASSERT_NE(port, 0) << "the monitor opened no port: " << systemLog().toStdString();

        sim.setProgram(e2e::program("calderbeam-sim"));
        sim.setArguments({"--devices", "2", "--monitor", QStringLiteral("127.0.0.1:%1").arg(port), "--report-interval", "500",
                          "--ports", "1:0", "--ports", "2:0", "--tool-port", "0"});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted());
    }

    void TearDown() override
    {
        e2e::quitSimulator(sim);
        e2e::terminate(monitor);
    }

    QByteArray systemLog() const { return e2e::systemLogIn(root.path()); }
    QByteArray detail() const { return root.read("Cfg/DeviceDetail.ini"); }
    QStringList told() const
    {
        if (!scripts.exists("told.txt"))
            return {};
        return QString::fromUtf8(scripts.read("told.txt")).split('\n', Qt::SkipEmptyParts);
    }

    HttpReceiver receiver;
    TempDir scripts;
    TempDir root;
    quint16 port = 0;
    QProcess monitor;
    QProcess sim;
};

TEST_F(AlarmsWithSimulator, AFlappingDeviceIsToldOnceAsFlappingThroughTheCommandAndTheWebhook)
{
    ASSERT_TRUE(e2e::waitFor([&] { return detail().count("ALIVE=YES") == 2; }, 15000)) << detail().toStdString();
    // Silent for 7 s (failed after three unanswered sweeps of 2 s), back for 7 s, three times.
    sim.write("flap 1 3 7\n");
    ASSERT_TRUE(e2e::waitFor([&] { return told().size() >= 3; }, 40000)) << told().join('\n').toStdString();
    // The flap runs to its end and the device stays up: nothing more is told.
    ASSERT_TRUE(e2e::waitFor([&] { return systemLog().count("Mac<02CB00000001>, Alive Send Cnt fail.<3>") == 3; }, 40000));
    ASSERT_TRUE(e2e::waitFor([&] { return systemLog().count("Mac<02CB00000001>,newG<Default>") >= 4; }, 20000));
    ASSERT_TRUE(e2e::waitFor([&] { return receiver.requests().size() >= 3; }, 10000));
    const QStringList expected = {"device-down 02CB00000001 Boiler-01<02CB00000001>",
                                  "device-up 02CB00000001 Boiler-01<02CB00000001>",
                                  "flapping-start 02CB00000001 Boiler-01<02CB00000001>"};
    EXPECT_EQ(told(), expected);
    ASSERT_EQ(receiver.requests().size(), 3);
    QStringList alertNames;
    for (const HttpReceiver::Request &r : receiver.requests())
        alertNames << QJsonDocument::fromJson(r.body).object().value("groupLabels").toObject().value("alertname").toString();
    EXPECT_EQ(alertNames, (QStringList{"CorvanelDeviceDown", "CorvanelDeviceDown", "CorvanelDeviceFlapping"}));

    // The service's journal gets the same lines from standard error.
    e2e::quitSimulator(sim);
    ASSERT_TRUE(e2e::terminate(monitor));
    const QString standardError = QString::fromUtf8(monitor.readAllStandardError());
    EXPECT_EQ(standardError.count("corvanel alarm "), 3) << standardError.toStdString();
    EXPECT_TRUE(standardError.contains(R"(corvanel alarm flapping-start mac=02CB00000001 name="Boiler-01<02CB00000001>" state=)"));
    // What the notifier keeps for the next run: the flapping device.
    EXPECT_TRUE(root.read("Cfg/AlarmState.json").contains("\"flapping\""));
}
