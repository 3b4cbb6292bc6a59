/*
 * Checks that PortCounterTotals turns a registered device's 0x72 counter reports into per-report
 * steps. The first report after a start, a clear answer or an unexplained drop yields zero steps
 * flagged as restarted. Growth yields the difference, and a wrap yields the distance across the
 * 32-bit range. The fixture records every advanced signal in order.
 */
#include "monitor/core/PortCounterTotals.h"
#include "tests/monitor_core/EngineFixture.h"

#include <vector>

namespace {

const char *const Mac = "0011223344AA";

class PortCounterTotalsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        totals = std::make_unique<PortCounterTotals>(*engine);
        QObject::connect(totals.get(), &PortCounterTotals::advanced,
                         [this](const QString &mac, int port, const PortCounterTotals::Steps &s, bool restarted) {
                             EXPECT_EQ(mac, Mac);
                             heard.push_back({port, s, restarted});
                         });
        // The device is stored before any report, so its counter frames come from a known device
        // rather than being dropped as unknown.
        startAndReport(Mac, "Line-1");
    }
    void report(int port, quint32 tx, quint32 rx = 0)
    {
        receive(deviceFrame(macBytes(Mac), 0x72, quint8(port), countersPayload(tx, rx)));
    }
    struct Heard {
        int port;
        PortCounterTotals::Steps steps;
        bool restarted;
    };
    std::unique_ptr<PortCounterTotals> totals;
    std::vector<Heard> heard;
};

} // namespace

TEST_F(PortCounterTotalsTest, StepsAreTheGrowthAndNeverAJumpAfterAClearRestartOrWrap)
{
    report(3, 5000, 100);     // first report: only a baseline
    report(3, 5600, 150);     // +600 +50
    // From 5600, a wrap to 100 would need a step of 4294961796, at least half the range, so it
    // counts as a restart.
    report(3, 100, 160);      // a drop no wrap explains: the device restarted unheard
    receive(deviceFrame(macBytes(Mac), 0x40, 3, {})); // the device answers a clear
    report(3, 40, 5);         // starts again from here
    report(3, 90, 25);        // +50 +20
    receive(deviceFrame(macBytes(Mac), 0xFF, 0, {})); // the device restarts
    report(3, 7, 7);
    report(3, 4294967000u, 7); // growth across most of the range is still growth
    report(3, 300, 9);         // a wrap: +596 +2

    // Eight reports give eight signals; the clear and start frames themselves emit none.
    ASSERT_EQ(heard.size(), 8u);
    const std::vector<std::pair<PortCounterTotals::Steps, bool>> expected = {
        {{0, 0, 0, 0, 0}, true},
        {{600, 50, 0, 0, 0}, false},
        {{0, 0, 0, 0, 0}, true},
        {{0, 0, 0, 0, 0}, true},
        {{50, 20, 0, 0, 0}, false},
        {{0, 0, 0, 0, 0}, true},
        {{4294966993u, 0, 0, 0, 0}, false},
        {{596, 2, 0, 0, 0}, false},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(heard[i].port, 3) << "report " << i;
        EXPECT_EQ(heard[i].steps, expected[i].first) << "report " << i;
        EXPECT_EQ(heard[i].restarted, expected[i].second) << "report " << i;
    }
    // 7 from the restart report, plus 4294966993, plus 596 (296 to reach the range, then 300)
    // gives 4294967596.
    EXPECT_EQ(totals->tracker(Mac, 3).total(PortCounters::TransmitBytes), 4294967596u)
        << "the totals the metrics read are the ones the steps add up to since the restart";
}

TEST_F(PortCounterTotalsTest, AClearOfAllPortsRestartsEveryPort)
{
    report(1, 10);
    report(2, 10);
    // Port 0 in a clear answer stands for all ports, so the next report on each port is flagged as
    // a restart.
    receive(deviceFrame(macBytes(Mac), 0x40, 0, {}));
    report(1, 3);
    report(2, 4);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_TRUE(heard[2].restarted);
    EXPECT_TRUE(heard[3].restarted);
}
