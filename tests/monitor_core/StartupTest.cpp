#include "tests/monitor_core/EngineFixture.h"

#include "monitor/core/DeviceTable.h"

using Startup = FilesFirst<EngineTest>;

TEST_F(Startup, TemporaryFilesLeftByAKilledMonitorAreDeletedAndLogged)
{
    // A monitor killed between writing and renaming left its temporary copies; the
    // files themselves are whole, and so is anything that only looks alike.
    root.write("Cfg/DeviceList.txt", deviceListLine("Default", "Default", "0011223344BB", "Boiler", "Boiler", ""));
    root.write("Cfg/DeviceList.txt.4242.0.tmp", "cut,");
    root.write("Cfg/DeviceDetail.ini.4242.7.tmp", "[0011");
    root.write("Cfg/TreeList.txt.99.3.tmp", "Def");
    root.write("Cfg/Config.ini.1.0.tmp", "[Con");
    root.write("Cfg/notes.txt.4242.0.tmp", "an operator's own file");
    root.write("Cfg/DeviceList.txt.bak.tmp", "an operator's copy");
    start();
    for (const char *gone : {"Cfg/DeviceList.txt.4242.0.tmp", "Cfg/DeviceDetail.ini.4242.7.tmp", "Cfg/TreeList.txt.99.3.tmp",
                             "Cfg/Config.ini.1.0.tmp"}) {
        EXPECT_FALSE(root.exists(gone)) << gone;
        EXPECT_TRUE(systemLog().contains(QStringLiteral("Leftover temporary file deleted. <%1> ").arg(root.file(gone)))) << gone;
    }
    EXPECT_TRUE(root.exists("Cfg/notes.txt.4242.0.tmp"));
    EXPECT_TRUE(root.exists("Cfg/DeviceList.txt.bak.tmp"));
    EXPECT_EQ(cell(0, DeviceTable::Name), "Boiler");
}

TEST_F(Startup, APortThatCannotBeOpenedIsLoggedWithItsReasonAndReported)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
    struct Case { QByteArray port; QString reason; };
    const Case cases[] = {
        {QByteArray::number(holder.localPort()), "Address already in use"},
        {"70000", "not a port number from 1 to 65535"},
        {"", "not a port number from 1 to 65535"},
        {"4x", "not a port number from 1 to 65535"},
    };
    for (const Case &c : cases) {
        root.write("Cfg/Config.ini", "[Config]\r\nserver_port=" + c.port + "\r\n");
        start(false);
        QList<QStringList> failures;
        QObject::connect(engine.get(), &Engine::serverOpenFailed, [&](const QString &port, const QString &reason) {
            failures.append({port, reason});
        });
        prompter.clear();
        EXPECT_FALSE(engine->StartTimerTimer()) << c.port.constData();
        EXPECT_FALSE(engine->serverActive());
        EXPECT_EQ(failures, QList<QStringList>({{QString::fromUtf8(c.port), c.reason}})) << c.port.constData();
        EXPECT_EQ(prompter.messages(), QStringList{"Network check please."});
        EXPECT_TRUE(systemLog().contains(
            QStringLiteral("UDP Server open failed. Port <%1> <%2>").arg(QString::fromUtf8(c.port), c.reason)))
            << systemLog().toStdString();
        EXPECT_FALSE(engine->aliveCheckRunning());
        engine->shutdown();
        engine.reset();
    }
}
