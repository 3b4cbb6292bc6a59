#include "monitor/alarms/AlarmNotifier.h"

#include "tests/monitor_alarms/QtPrinters.h"
#include "tests/monitor_core/EngineFixture.h"

namespace {

const char *Mac = "0011223344AA";

// A device that flaps as the simulator's "flap N TIMES S" makes one flap (silent
// for S seconds, back with its device information for S seconds, TIMES times),
// reporting to the real engine with the notifier beside it, on a clock the test
// moves a second at a time. The end-to-end test runs the simulator itself.
class FlappingDeviceTest : public EngineTest {
protected:
    void start(const QByteArray &alarmLines)
    {
        root.write("Cfg/Config.ini", configText() + "[Alarm]\r\n" + alarmLines);
        engine.reset();
        makeEngine();
        QStringList problems;
        notifier = std::make_unique<AlarmNotifier>(*engine, AlarmSettings::readFile(engine->paths().settingsFile, &problems), clock);
        ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        notifier->journalEcho = [this](const QString &line) { told << line.section(' ', 2, 2); };
        notifier->start();
        startAndReport(Mac, "Boiler-3");
    }
    void TearDown() override
    {
        notifier.reset();
        EngineTest::TearDown();
    }

    // One second: a running device answers, the monitor's timers run.
    void second()
    {
        clock.advanceMs(1000);
        if (running)
            receive(deviceFrame(macBytes(Mac), 0x88, 0, {}));
        engine->CheckTimerTimer();
        while (engine->aliveSweepRunning())
            engine->AliveRcvChkTimerTimer();
        notifier->pollDue();
    }
    void run(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            second();
    }
    void flap(int times, int phaseSeconds)
    {
        for (int i = 0; i < times; ++i) {
            running = false;
            run(phaseSeconds);
            running = true;
            receive(deviceFrame(macBytes(Mac), 0x10, 0, deviceInfoText("Boiler-3")));
            run(phaseSeconds);
        }
    }
    bool up() const { return engine->deviceState(Mac).up; }

    std::unique_ptr<AlarmNotifier> notifier;
    QStringList told;
    bool running = true;
};

struct FlapCase {
    const char *name;
    QByteArray alarmLines;
    QStringList expected;
    int quietMinutes; // enough for the flapping to end, not more
};

void PrintTo(const FlapCase &c, std::ostream *os) { *os << c.name; }

class FlappingDevice : public FlappingDeviceTest, public ::testing::WithParamInterface<FlapCase> {};

TEST_P(FlappingDevice, TellsAtMostThreeThingsPerFlappingEpisode)
{
    const FlapCase &c = GetParam();
    start(c.alarmLines);
    run(20);
    ASSERT_TRUE(up());
    ASSERT_TRUE(told.isEmpty()) << "coming up after start-up is no news";

    const int times = 8;
    int failures = 0;
    QObject::connect(engine.get(), &Engine::deviceStateChanged, engine.get(),
                     [&](const QString &, bool isUp) { failures += !isUp; });
    flap(times, 12);
    EXPECT_EQ(failures, times) << "each silence of 12 s is a failure in the monitor's eyes";
    ASSERT_TRUE(up());
    const QStringList beforeQuiet = told;
    run(c.quietMinutes * 60);

    EXPECT_EQ(told, c.expected);
    // The episode, from flapping-start on: at most three notifications.
    const qsizetype start = told.indexOf("flapping-start");
    ASSERT_GE(start, 0);
    EXPECT_LE(told.size() - start, 3);
    EXPECT_FALSE(beforeQuiet.contains("flapping-end")) << "it flapped till the end of the run";
    EXPECT_TRUE(systemLog().contains(QStringLiteral("flapping-end mac=%1 name=\"Boiler-3<%1>\" state=up").arg(Mac)));
    // Without suppression all 16 changes would have been told.
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FlappingDevice,
    ::testing::Values(FlapCase{"Defaults", "", {"device-down", "device-up", "flapping-start", "flapping-end"}, 16},
                      FlapCase{"FiveMinutesHalfAndAQuarter",
                               "flap_minutes=5\r\nflap_high_percent=50\r\nflap_low_percent=25\r\n",
                               {"device-down", "device-up", "device-down", "device-up", "flapping-start", "flapping-end"},
                               5}),
    [](const ::testing::TestParamInfo<FlapCase> &info) { return std::string(info.param.name); });

TEST_F(FlappingDeviceTest, WithoutFlapSuppressionEveryFailureAndRecoveryIsTold)
{
    start("flap_minutes=0\r\n");
    run(20);
    flap(8, 12);
    run(60);
    EXPECT_EQ(told.size(), 16);
    EXPECT_EQ(told.count("device-down"), 8);
}

} // namespace
