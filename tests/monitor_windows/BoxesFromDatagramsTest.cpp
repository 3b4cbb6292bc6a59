#include "tests/monitor_windows/DeviceWindowsFixture.h"

#include <QTest>

namespace {

QByteArray frame(const QString &mac, quint8 command, const QByteArray &payload)
{
    QByteArray d;
    d.append(char(2)).append(QByteArray::fromHex(mac.toLatin1())).append(char(command)).append(char(0));
    d.append(char(payload.size() & 0xFF)).append(char(payload.size() >> 8)).append(payload).append(char(3));
    return d;
}

// The prompter's boxes run the event loop while they are open, as real ones do. A box
// that a window opens while a datagram is handled would run the receive path inside
// itself; it must wait until the handling is over.
class BoxesFromDatagrams : public DeviceWindowsTest {
protected:
    const Device boiler{.label = "Boiler-3<0011223344AA>", .mac = "0011223344AA", .ip = "127.0.0.7", .ports = "4"};

    void SetUp() override
    {
        DeviceWindowsTest::SetUp();
        prompter.closeBoxWhen = [this] {
            boxOpenedWhileHandling = boxOpenedWhileHandling || handling;
            return true;
        };
    }
    void handle(const QByteArray &datagram)
    {
        handling = true;
        engine->handleDatagram(datagram, boiler.ip, 4100);
        handling = false;
    }

    bool handling = false;
    bool boxOpenedWhileHandling = false;
};

TEST_F(BoxesFromDatagrams, TheConfigurationWindowsFailureShowsAfterTheDatagramThatCausedIt)
{
    const int row = addDevice(boiler);
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    EXPECT_EQ(sent(), QStringList{"10 00 @127.0.0.7:4100"});
    engine->state().sockets.wipe(row); // the device failed meanwhile: the next request has nowhere to go
    handle(frame(boiler.mac, 0x10, "Ports=4,Name=Boiler"));
    EXPECT_TRUE(prompter.messages().isEmpty()) << "no box inside the handling of a datagram";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompter.messages().isEmpty(); }, 5000));
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration request fail!!"});
    EXPECT_FALSE(boxOpenedWhileHandling);
    EXPECT_FALSE(configuration->collecting());
    configuration->hide();
}

TEST_F(BoxesFromDatagrams, TheStatisticsChainsFailureShowsAfterTheDatagramThatCausedIt)
{
    const int row = addDevice(boiler);
    TstatisticsFrm *stats = openStatistics(boiler);
    ASSERT_TRUE(stats);
    EXPECT_EQ(sent(), QStringList{"11 01 @127.0.0.7:4100"});
    engine->state().sockets.wipe(row);
    handle(frame(boiler.mac, 0x11, "No=1,Name=Press,Socket_No=4001,Protocol=TCP"));
    EXPECT_EQ(engine->detail().read(boiler.mac, "PORT_01_NAME"), "Press");
    EXPECT_TRUE(prompter.messages().isEmpty()) << "no box inside the handling of a datagram";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompter.messages().isEmpty(); }, 5000));
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration request fail!!"});
    EXPECT_FALSE(boxOpenedWhileHandling);
    EXPECT_FALSE(stats->collectingDetails());
}

// Outside the handling of a datagram a box opens at once, as before.
TEST_F(BoxesFromDatagrams, ABoxFromATimerOpensAtOnce)
{
    addDevice(boiler);
    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    configuration->AnswerTimerTimer();
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration request fail!!"});
    configuration->hide();
}

} // namespace
