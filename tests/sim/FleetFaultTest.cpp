/*
 * Runs a simulated fleet on a fake clock, moved by hand and acted on by tick(), and checks its
 * fault commands and scheduled faults. executeCommand() parses operator lines, replies with "ok
 * ..." or "error: ...", and moves a device's MonitorAgent between Running, Silent and Rebooting.
 * The tests reach devices through the fixture's monitor socket: request() and ask() send device
 * commands, and receive() reads what devices send back.
 */
#include "tests/sim/FleetTestSupport.h"

TEST_F(FleetTest, SilentDeviceNeitherReportsNorAnswersUntilWoken)
{
    startFleet(defaultOptions(3));
    drainStartPackets();
    ASSERT_TRUE(ask(3, DeviceCommand::DeviceInfo, 0));

    EXPECT_EQ(fleet->executeCommand("silent 3"), "ok silent 3");
    EXPECT_EQ(fleet->agent(3).mode(), MonitorAgent::Mode::Silent);
    request(3, DeviceCommand::Alive, 0);
    // A silent device counts requests it ignores instead of answering; waitUntil keeps polling
    // until the Alive request has been counted.
    ASSERT_TRUE(waitUntil([&] { return fleet->agent(3).statistics().ignoredWhileSilent == 1; }));
    const int before = fleet->agent(3).statistics().framesSent;
    // Five seconds of fake time pass with no frame sent, so periodic reports are held back as
    // well.
    clock.advanceMs(5000);
    fleet->tick();
    EXPECT_EQ(fleet->agent(3).statistics().framesSent, before);

    EXPECT_EQ(fleet->executeCommand("wake 3"), "ok wake 3");
    // Drain the start packets the other devices knock with, then find device 3's info.
    bool sawInfo = false;
    while (!sawInfo) {
        const auto r = receive();
        // The loop ends when receive() returns nothing, so a missing announcement fails the test
        // instead of hanging.
        if (!r)
            break;
        if (r->frame.mac == Fleet::macFor(3)) {
            EXPECT_EQ(r->frame.command, DeviceCommand::DeviceInfo);
            sawInfo = true;
        }
    }
    EXPECT_TRUE(sawInfo) << "a woken device announces itself";
}

TEST_F(FleetTest, RestartGoesSilentThenSendsANewStartPacket)
{
    startFleet(defaultOptions(2));
    drainStartPackets();
    ASSERT_TRUE(ask(2, DeviceCommand::DeviceInfo, 0));
    // A counter set before the restart shows below that a restart starts it again from zero.
    fleet->device(2).port(1)->bytesSent = 1234;

    // The second argument is the reboot time in seconds: at 2999 ms the device is still Rebooting,
    // at 3000 it runs again.
    EXPECT_EQ(fleet->executeCommand("restart 2 3"), "ok restart 2");
    clock.advanceMs(2999);
    fleet->tick();
    EXPECT_EQ(fleet->agent(2).mode(), MonitorAgent::Mode::Rebooting);
    clock.advanceMs(1);
    fleet->tick();
    EXPECT_EQ(fleet->agent(2).mode(), MonitorAgent::Mode::Running);

    bool sawStart = false;
    while (!sawStart) {
        const auto r = receive();
        if (!r)
            break;
        if (r->frame.mac == Fleet::macFor(2) && r->frame.command == DeviceCommand::Start)
            sawStart = true;
    }
    EXPECT_TRUE(sawStart);
    EXPECT_EQ(fleet->device(2).port(1)->bytesSent, 0u) << "counters start again from zero";
    EXPECT_FALSE(fleet->agent(2).monitorKnowsDevice());
}

TEST_F(FleetTest, RebootRequestSilencesTheDeviceForTheRebootTime)
{
    startFleet(defaultOptions(1));
    drainStartPackets();
    // A Reboot request from the monitor silences the device for 4 s: nothing arrives at 3999 ms,
    // and a Start frame arrives at 4000.
    request(1, DeviceCommand::Reboot, 0);
    ASSERT_TRUE(waitUntil([&] { return fleet->agent(1).mode() == MonitorAgent::Mode::Rebooting; }));
    clock.advanceMs(3999);
    fleet->tick();
    // tick() sends whatever is due before it returns, and loopback delivers at once.
    EXPECT_FALSE(monitor.hasPendingDatagrams());
    clock.advanceMs(1);
    fleet->tick();
    const auto r = receive();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame.command, DeviceCommand::Start);
}

TEST_F(FleetTest, ScheduledFaultsStrikeAtTheirTime)
{
    FleetOptions options = defaultOptions(3);
    // A fault target can be a device number or a MAC with colons; the time is in milliseconds from
    // start.
    options.silentAfter.push_back({"2", 5000});
    options.restartAfter.push_back({"02:CB:00:00:00:03", 2000});
    startFleet(options);

    clock.advanceMs(1999);
    fleet->tick();
    EXPECT_EQ(fleet->agent(3).mode(), MonitorAgent::Mode::Running);
    clock.advanceMs(1);
    fleet->tick();
    // Device 3 restarts at 2000 ms, device 2 goes silent at 5000, and device 3 runs again at 6000.
    EXPECT_EQ(fleet->agent(3).mode(), MonitorAgent::Mode::Rebooting);
    EXPECT_EQ(fleet->agent(2).mode(), MonitorAgent::Mode::Running);
    clock.advanceMs(3000);
    fleet->tick();
    EXPECT_EQ(fleet->agent(2).mode(), MonitorAgent::Mode::Silent);
    EXPECT_EQ(fleet->agent(3).mode(), MonitorAgent::Mode::Rebooting);
    clock.advanceMs(1000);
    fleet->tick();
    EXPECT_EQ(fleet->agent(3).mode(), MonitorAgent::Mode::Running) << "restarted after the 4 s reboot time";
    EXPECT_EQ(fleet->agent(1).mode(), MonitorAgent::Mode::Running);
}

TEST_F(FleetTest, UnknownFaultTargetStopsTheStart)
{
    FleetOptions options = defaultOptions(2);
    options.silentAfter.push_back({"9", 1000});
    Fleet badFleet(options, clock);
    QString error;
    // An unknown target is caught by start(), which returns false and quotes the target in the
    // error.
    EXPECT_FALSE(badFleet.start(&error));
    EXPECT_TRUE(error.contains("\"9\"")) << error.toStdString();
}

TEST_F(FleetTest, CommandsReportTheirErrors)
{
    startFleet(defaultOptions(2));
    struct Case {
        const char *command;
        const char *replyStart;
    };
    // Device 0 and one past the fleet are refused, while a MAC without colons, extra spaces and an
    // upper-case command word are all accepted.
    const Case cases[] = {
        {"silent 0", "error: no device \"0\""},
        {"silent 3", "error: no device \"3\""},
        {"wake", "error: wake needs"},
        {"restart 1 soon", "error: \"soon\" is not"},
        {"explode 1", "error: unknown command"},
        {"silent 02CB00000002", "ok silent 2"},
        {"  WAKE   2 ", "ok wake 2"},
    };
    for (const Case &c : cases) {
        const QString reply = fleet->executeCommand(c.command);
        EXPECT_TRUE(reply.startsWith(c.replyStart)) << c.command << " -> " << reply.toStdString();
    }
    EXPECT_TRUE(fleet->executeCommand("   ").isEmpty()) << "a blank line is no command";
    bool quit = false;
    QObject::connect(fleet.get(), &Fleet::quitRequested, [&] { quit = true; });
    fleet->executeCommand("quit");
    EXPECT_TRUE(quit);
    const QString list = fleet->executeCommand("list");
    // list gives one line per device, number then MAC without colons then address, so two devices
    // leave one newline between them.
    EXPECT_EQ(list.count('\n'), 1);
    EXPECT_TRUE(list.startsWith("1 02CB00000001 127.0.1.1:")) << list.toStdString();
}

TEST_F(FleetTest, FlapFailsAndRecoversTheGivenNumberOfTimesThenStaysUp)
{
    startFleet(defaultOptions(2));
    drainStartPackets();
    ASSERT_TRUE(ask(2, DeviceCommand::DeviceInfo, 0));

    EXPECT_EQ(fleet->executeCommand("flap 2 3 10"), "ok flap 2");
    // Each phase: silent for 10 s, then back (announced by its device info) for 10 s.
    QStringList modes;
    int infos = 0;
    QObject::connect(&fleet->agent(2), &MonitorAgent::activity, fleet.get(), [&](const QString &line) {
        infos += line == QLatin1String("awake, device info");
    });
    // 81 one-second ticks cover the 60 s of three silent-and-running pairs; the list records
    // changes only, so it ends on Running.
    for (int second = 0; second <= 80; ++second) {
        fleet->tick();
        const QString mode = MonitorAgent::modeName(fleet->agent(2).mode());
        if (modes.isEmpty() || modes.last() != mode)
            modes << mode;
        clock.advanceMs(1000);
    }
    const QString silent = MonitorAgent::modeName(MonitorAgent::Mode::Silent);
    const QString running = MonitorAgent::modeName(MonitorAgent::Mode::Running);
    EXPECT_EQ(modes, (QStringList{silent, running, silent, running, silent, running}));
    EXPECT_EQ(infos, 3) << "each recovery announces itself once";
    EXPECT_EQ(fleet->agent(2).flapsLeft(), 0);
    EXPECT_EQ(fleet->agent(1).mode(), MonitorAgent::Mode::Running) << "the other devices go on";
}

TEST_F(FleetTest, FlapRefusesBadArgumentsAndTheOperatorsOwnCommandEndsIt)
{
    startFleet(defaultOptions(1));
    const struct {
        const char *line;
        const char *reply;
    } refused[] = {
        {"flap 1", "error: flap needs a number of failures from 1 to 10000 and the seconds of each phase"},
        {"flap 1 0 5", "error: flap needs a number of failures from 1 to 10000 and the seconds of each phase"},
        {"flap 1 x 5", "error: flap needs a number of failures from 1 to 10000 and the seconds of each phase"},
        {"flap 1 2", "error: \"\" is not a number of seconds from 0.1 to 86400"},
        {"flap 1 2 0", "error: \"0\" is not a number of seconds from 0.1 to 86400"},
        {"flap 1 2 nan", "error: \"nan\" is not a number of seconds from 0.1 to 86400"},
        {"flap 9 2 5", "error: no device \"9\" in a fleet of 1"},
    };
    for (const auto &c : refused)
        EXPECT_EQ(fleet->executeCommand(c.line), c.reply) << c.line;
    EXPECT_EQ(fleet->agent(1).mode(), MonitorAgent::Mode::Running);

    // Fractional seconds are accepted within 0.1 to 86400.
    EXPECT_EQ(fleet->executeCommand("flap 1 5 2.5"), "ok flap 1");
    // The flap starts at once with the device silent.
    EXPECT_EQ(fleet->agent(1).mode(), MonitorAgent::Mode::Silent);
    EXPECT_EQ(fleet->executeCommand("wake 1"), "ok wake 1");
    // After the wake, 10 s covers four 2.5 s phases, yet the device stays Running and no flaps are
    // left.
    clock.advanceMs(10000);
    fleet->tick();
    EXPECT_EQ(fleet->agent(1).mode(), MonitorAgent::Mode::Running) << "woken by hand, the flap is over";
    EXPECT_EQ(fleet->agent(1).flapsLeft(), 0);
}
